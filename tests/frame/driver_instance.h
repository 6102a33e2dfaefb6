// Instances of the driver test model, loaded as a master loads it, with typed value access.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "driver_model.h"
#include "fmu_state_bytes.h"
#include "frame_instance.h"

// Loads the driver test model's library once per program and wraps an instance of it in helpers
// that take and return plain C++ values. The first call initializes the static; a failed load
// throws and leaves it uninitialized, so the next call tries again. Each DriverInstance passes
// this one library to its base class. Reads return the value and keep their status in last, while
// writes return the status directly. Start runs setup, Enter and Exit in one go, so settings that
// initialization depends on have to be made before it.
inline Fmi2Library& DriverModel() {
    static Fmi2Library library = [] {
        Fmi2Library loaded;
        std::string error;
        if (!loadFmi2Library(FRAME_DRIVER_MODEL_PATH, loaded, error)) throw std::runtime_error(error);
        return loaded;
    }();
    return library;
}

struct DriverInstance : TestInstance {
    explicit DriverInstance(const std::string& name = "driver")
        : TestInstance(name, true, kTestResources, DriverModel(), driver_model::kGuid) {}

    double Real(uint32_t vr) {
        // If the call fails without writing, the test sees -12345 rather than a plausible 0; the
        // status is in last until the next read overwrites it.
        double value = -12345.0;
        last = fmi.fmi2GetReal(component, &vr, 1, &value);
        return value;
    }
    int Integer(uint32_t vr) {
        fmi2Integer value = -12345;
        last = fmi.fmi2GetInteger(component, &vr, 1, &value);
        return value;
    }
    fmi2Status SetReal(uint32_t vr, double value) { return fmi.fmi2SetReal(component, &vr, 1, &value); }
    fmi2Status SetInteger(uint32_t vr, int value) {
        const fmi2Integer v = value;
        return fmi.fmi2SetInteger(component, &vr, 1, &v);
    }
    fmi2Status SetDerivative(uint32_t vr, int order, double value) {
        const fmi2Integer o = order;
        return fmi.fmi2SetRealInputDerivatives(component, &vr, 1, &o, &value);
    }
    // Setup (tolerance, start, stop), optional settings in state 0, then initialization.
    bool Start(double start = 0.0, double stop = 1.0, double tolerance = 1e-8) {
        // The chain stops at the first status other than fmi2OK, so even a warning from setup
        // keeps Enter and Exit from running.
        return SetupWithTolerance(tolerance, start, stop) == fmi2OK && Enter() == fmi2OK && Exit() == fmi2OK;
    }

    std::vector<uint8_t> State() { return FmuStateBytes(fmi, component); }
    fmi2Status Restore(const std::vector<uint8_t>& bytes) { return RestoreFmuStateBytes(fmi, component, bytes); }

    fmi2Status last = fmi2OK;
};

namespace driver_model {
// Value references used by the tests.
inline constexpr uint32_t kVrX0 = Vr(8, 0);
inline constexpr uint32_t kVrX2 = Vr(8, 2);
inline constexpr uint32_t kVrInput = Vr(2, 0);
inline constexpr uint32_t kVrDiscreteInput = Vr(3, 0);
inline constexpr uint32_t kVrOutputX0 = Vr(4, 0);
inline constexpr uint32_t kVrGear = Vr(5, 0);
inline constexpr uint32_t kVrSampleCount = Vr(1, kSampleCount);
inline constexpr uint32_t kVrToggle = Vr(1, kToggle);
inline constexpr uint32_t kVrLastSampleTime = Vr(1, kLastSampleTime);
// Equal to kVrSampleCount, since both are index 1 of category 1: Real reads the switch time there
// and Integer the sample count.
inline constexpr uint32_t kVrSwitchTime = Vr(1, kSwitchTime);
inline constexpr uint32_t kVrInputProbe = Vr(0, kInputProbe);
inline constexpr uint32_t kVrAction = Vr(6, kActionParam);
inline constexpr uint32_t kVrLevel = Vr(7, kLevelParam);
inline constexpr uint32_t kVrSamplePeriod = Vr(6, kSamplePeriodParam);
inline constexpr uint32_t kVrDtMin = Vr(10, 0);
inline constexpr uint32_t kVrDtMax = Vr(10, 1);
inline constexpr uint32_t kVrAbsTol = Vr(10, 2);
inline constexpr uint32_t kVrRelTol = Vr(10, 3);
// The same number as kVrDtMin; SetInteger reaches the mode and SetReal the step size.
inline constexpr uint32_t kVrMode = Vr(10, 0);
inline constexpr uint32_t kVrMaxOrder = Vr(10, 1);
} // namespace driver_model
