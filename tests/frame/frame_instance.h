// Test helpers: the frame's test model loaded as a master loads it, and instances driven into a given state.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "counting_logger.h"
#include "fmi2_library.h"

// Must equal the GUID built into the test model, since fmi2Instantiate refuses a different one;
// WrongGuidOrTypeYieldsNoInstanceAndOneFatalMessage also quotes it in the message it expects.
inline constexpr const char* kTestModelGuid = "{8f5a0c7e-3b1d-4e26-9a47-1c2d3e4f5a6b}";
inline constexpr const char* kTestResources = "file:///srv/frame-test/resources";

// The test model library, loaded once per process.
inline Fmi2Library& TestModel() {
    // The first call runs the load and later calls reuse its result. If the load throws, the
    // static stays uninitialized and the next call tries again.
    static Fmi2Library library = [] {
        Fmi2Library loaded;
        std::string error;
        if (!loadFmi2Library(FRAME_TEST_MODEL_PATH, loaded, error)) throw std::runtime_error(error);
        return loaded;
    }();
    return library;
}

// One instance with its own message log; freed with the object.
struct TestInstance {
    // A refused instantiation does not throw: component is then null, and a test that expects
    // success has to check it before using the instance.
    explicit TestInstance(const std::string& name, bool loggingOn = true, const char* resources = kTestResources,
                          Fmi2Library& library = TestModel(), const char* guid = kTestModelGuid)
        : fmi(library), log(std::make_unique<MessageLog>()), callbacks(CountingCallbacks(*log)) {
        component = fmi.fmi2Instantiate(name.c_str(), fmi2CoSimulation, guid, resources, &callbacks,
                                        fmi2False, loggingOn ? fmi2True : fmi2False);
    }
    ~TestInstance() {
        // Runs before the members are destroyed, so the log and the callbacks still exist if the
        // model reports something while it is being freed.
        if (component) fmi.fmi2FreeInstance(component);
    }
    // A copy would free the same component twice, and the model was given the address of this
    // object's callbacks.
    TestInstance(const TestInstance&) = delete;
    TestInstance& operator=(const TestInstance&) = delete;

    fmi2Status Setup(double start = 0.0, double stop = 1.0) {
        return fmi.fmi2SetupExperiment(component, fmi2False, 0.0, start, fmi2True, stop);
    }
    fmi2Status SetupWithTolerance(double tolerance, double start, double stop) {
        return fmi.fmi2SetupExperiment(component, fmi2True, tolerance, start, fmi2True, stop);
    }
    fmi2Status Enter() { return fmi.fmi2EnterInitializationMode(component); }
    fmi2Status Exit() { return fmi.fmi2ExitInitializationMode(component); }
    fmi2Status Step(double from, double size = 0.1) { return fmi.fmi2DoStep(component, from, size, fmi2True); }
    fmi2Status Terminate() { return fmi.fmi2Terminate(component); }

    // Setup, enter and exit initialization.
    bool Initialize() { return Setup() == fmi2OK && Enter() == fmi2OK && Exit() == fmi2OK; }

    Fmi2Library& fmi;
    // Has to stay declared before callbacks: members are initialized in declaration order, and
    // callbacks is built from *log.
    std::unique_ptr<MessageLog> log;
    fmi2CallbackFunctions callbacks;
    fmi2Component component = nullptr;
};
