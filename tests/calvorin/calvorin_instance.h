// Test helpers: Calvorin loaded as a master loads it and instances with their own message log (the value
// references of the variables the tests read are in calvorin_references.h).
#pragma once

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_identity.h"
#include "calvorin_references.h"
#include "counting_logger.h"
#include "declared_log_categories.h"
#include "fmi2_library.h"

namespace calvorin_test {

inline constexpr const char* kGuid = calvorin::kGuid;
inline const std::string kResources = std::string("file://") + CALVORIN_RESOURCES_DIR;

// Calvorin's library, loaded once per process.
inline Fmi2Library& Library() {
    static Fmi2Library library = [] {
        Fmi2Library loaded;
        std::string error;
        if (!loadFmi2Library(CALVORIN_LIBRARY_PATH, loaded, error)) throw std::runtime_error(error);
        return loaded;
    }();
    return library;
}

// One instance with its own message log; freed with the object.
struct Instance {
    explicit Instance(const char* guid = kGuid, const std::string& resources = kResources)
        : fmi(Library()), log(std::make_unique<MessageLog>()), callbacks(CountingCallbacks(*log)) {
        component = fmi.fmi2Instantiate("calvorin", fmi2CoSimulation, guid, resources.c_str(), &callbacks,
                                        fmi2False, fmi2False);
    }
    ~Instance() {
        if (!component) return;
        fmi.fmi2FreeInstance(component);
        static const std::set<std::string> declared = DeclaredLogCategories(CALVORIN_MODEL_DESCRIPTION);
        for (const LoggedMessage& m : log->messages) ExpectDeclaredCategory(declared, m.category, m.message);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    fmi2Status Setup() { return fmi.fmi2SetupExperiment(component, fmi2False, 0.0, 0.0, fmi2True, 1.0); }
    fmi2Status Enter() { return fmi.fmi2EnterInitializationMode(component); }
    fmi2Status Exit() { return fmi.fmi2ExitInitializationMode(component); }
    void SetReal(fmi2ValueReference vr, double value) { EXPECT_EQ(fmi.fmi2SetReal(component, &vr, 1, &value), fmi2OK); }
    void SetInteger(fmi2ValueReference vr, int value) {
        EXPECT_EQ(fmi.fmi2SetInteger(component, &vr, 1, &value), fmi2OK);
    }
    void SetString(fmi2ValueReference vr, const std::string& value) {
        const char* text = value.c_str();
        EXPECT_EQ(fmi.fmi2SetString(component, &vr, 1, &text), fmi2OK);
    }

    // The value, or NaN / INT32_MIN / "<none>" when it cannot be read.
    double Real(fmi2ValueReference vr) {
        double value = NAN;
        return fmi.fmi2GetReal(component, &vr, 1, &value) == fmi2OK ? value : NAN;
    }
    int Integer(fmi2ValueReference vr) {
        fmi2Integer value = 0;
        return fmi.fmi2GetInteger(component, &vr, 1, &value) == fmi2OK ? value : INT32_MIN;
    }
    std::string String(fmi2ValueReference vr) {
        fmi2String value = nullptr;
        return fmi.fmi2GetString(component, &vr, 1, &value) == fmi2OK && value ? value : "<none>";
    }
    // The bytes of an FMU state taken now; empty when it cannot be taken.
    std::vector<unsigned char> StateBytes() {
        fmi2FMUstate state = nullptr;
        if (fmi.fmi2GetFMUstate(component, &state) != fmi2OK) return {};
        size_t size = 0;
        std::vector<unsigned char> bytes;
        if (fmi.fmi2SerializedFMUstateSize(component, state, &size) == fmi2OK) {
            bytes.resize(size);
            if (fmi.fmi2SerializeFMUstate(component, state, reinterpret_cast<fmi2Byte*>(bytes.data()), size) != fmi2OK)
                bytes.clear();
        }
        fmi.fmi2FreeFMUstate(component, &state);
        return bytes;
    }

    Fmi2Library& fmi;
    std::unique_ptr<MessageLog> log;
    fmi2CallbackFunctions callbacks;
    fmi2Component component = nullptr;
};

} // namespace calvorin_test
