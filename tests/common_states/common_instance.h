// Test helpers: Calvorin and Pellidar loaded as a master loads them, instances with their own message log.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calvorin_identity.h"
#include "counting_logger.h"
#include "declared_log_categories.h"
#include "fmi2_library.h"
#include "fmu_state_bytes.h"
#include "pellidar_identity.h"
#include "vek_value_reference.h"

namespace common_states {

// Drives the two models through the FMI 2 co-simulation interface for tests. A Model describes
// what to load, LibraryOf loads its shared library at the first request, and each Instance
// instantiates one component from it with a log of its own. Instances of one model share that
// library, while the log and callbacks belong to the instance. Calls follow the FMI order: Setup,
// Initialize, then Step.
struct Model {
    const char* name;
    const char* libraryPath;
    const char* guid;
    std::string resources;
    std::set<std::string> logCategories;  // declared by its model description
};

inline const Model& Calvorin() {
    static const Model model{"Calvorin", CALVORIN_LIBRARY_PATH, calvorin::kGuid,
                             std::string("file://") + CALVORIN_RESOURCES_DIR,
                             DeclaredLogCategories(CALVORIN_MODEL_DESCRIPTION)};
    return model;
}

inline const Model& Pellidar() {
    static const Model model{"Pellidar", PELLIDAR_LIBRARY_PATH, pellidar::kGuid,
                             std::string("file://") + PELLIDAR_RESOURCES_DIR,
                             DeclaredLogCategories(PELLIDAR_MODEL_DESCRIPTION)};
    return model;
}

// The library of a model, loaded once per process.
inline Fmi2Library& LibraryOf(const Model& model) {
    static Fmi2Library calvorin, pellidar;
    // The choice goes by address, not by name, so a copy of Calvorin's Model would select the
    // other library. Pass on the references that Calvorin() and Pellidar() return.
    Fmi2Library& library = &model == &Calvorin() ? calvorin : pellidar;
    if (!library.handle) {
        std::string error;
        if (!loadFmi2Library(model.libraryPath, library, error)) throw std::runtime_error(error);
    }
    return library;
}

// The value reference of a named position in its category's vector.
template <positions::Position P>
constexpr fmi2ValueReference Ref(uint32_t category, P position) {
    // A bare number does not compile here, but Ref does not tie the category to P: the caller must
    // pair a position with its own vector's category.
    return vek::EncodeValueReference(category, position);
}

// One instance with its own message log; freed with the object.
struct Instance {
    explicit Instance(const Model& model)
        : model(model), fmi(LibraryOf(model)), log(std::make_unique<MessageLog>()), callbacks(CountingCallbacks(*log)) {
        component = fmi.fmi2Instantiate(model.name, fmi2CoSimulation, model.guid, model.resources.c_str(), &callbacks,
                                        fmi2False, fmi2False);
        // After this throw the destructor does not run, so fmi2FreeInstance never sees a null
        // component.
        if (!component) throw std::runtime_error(std::string("cannot instantiate ") + model.name);
    }
    ~Instance() {
        // Freed before the loop, so that messages logged while freeing are checked too.
        fmi.fmi2FreeInstance(component);
        for (const LoggedMessage& m : log->messages) ExpectDeclaredCategory(model.logCategories, m.category, m.message);
    }
    // A copy would free the same component twice.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    fmi2Status Setup(double tolerance, double start, double stop) {
        return fmi.fmi2SetupExperiment(component, fmi2True, tolerance, start, fmi2True, stop);
    }
    fmi2Status Initialize() {
        const fmi2Status entered = fmi.fmi2EnterInitializationMode(component);
        // Any status but fmi2OK, even a warning, ends here and leaves initialization mode
        // unexited.
        return entered == fmi2OK ? fmi.fmi2ExitInitializationMode(component) : entered;
    }
    fmi2Status Step(double from, double size) { return fmi.fmi2DoStep(component, from, size, fmi2True); }
    fmi2Status Set(fmi2ValueReference vr, double value) { return fmi.fmi2SetReal(component, &vr, 1, &value); }
    fmi2Status SetInteger(fmi2ValueReference vr, int value) { return fmi.fmi2SetInteger(component, &vr, 1, &value); }
    std::vector<double> Reals(uint32_t category, unsigned count) {
        std::vector<double> values(count);
        for (unsigned k = 0; k < count; ++k) {
            const fmi2ValueReference vr = vek::EncodeValueReferenceAt(category, k); // the whole vector
            // Each value is read by its own call, so a failed read spoils one entry: if only k = 1
            // of 3 fails, the result is {v0, -infinity, v2}.
            if (fmi.fmi2GetReal(component, &vr, 1, &values[k]) != fmi2OK) values[k] = -1.0 / 0.0;
        }
        return values;
    }
    std::vector<uint8_t> State() { return FmuStateBytes(fmi, component); }
    fmi2Status Restore(const std::vector<uint8_t>& bytes) { return RestoreFmuStateBytes(fmi, component, bytes); }
    // Whether a message with a status other than fmi2OK names call.
    bool Reported(const std::string& call) const {
        for (const LoggedMessage& m : log->messages)
            if (m.status != fmi2OK && m.message.find(call) != std::string::npos) return true;
        return false;
    }

    const Model& model;
    Fmi2Library& fmi;
    // Declared before callbacks, whose initializer dereferences it.
    std::unique_ptr<MessageLog> log;
    // The component is given this member's address, so it must stay in place until
    // fmi2FreeInstance.
    fmi2CallbackFunctions callbacks;
    fmi2Component component = nullptr;
};

} // namespace common_states
