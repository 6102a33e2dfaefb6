// Test helper: a Calvorin instance set up for a run in communication steps of 0.01 s, and what the stepping
// tests read of it.
#pragma once

#include <math.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "calvorin_instance.h"
#include "table_folder.h"

namespace calvorin_test {

inline constexpr double kStep = 0.01;

// Numbers of the default parameters: rad/s to rpm (30/pi), the final drive and the ratios of gears 1 to 3.
inline constexpr double kRpmPerRadPerSecond = 9.549296585513721;
inline constexpr double kFinalDrive = 4.3;
inline constexpr double kRatios[] = {3.857, 2.429, 1.676};
inline constexpr double kRatio1 = kRatios[0], kRatio2 = kRatios[1], kRatio3 = kRatios[2];

constexpr fmi2ValueReference Out(calvorin::Output k) { return Ref(vek::kContinuousOutput, k); }

// An instance set up to run until stopTime, in initialization mode.
struct Stepping : Instance {
    // tolerance 0: the integrator's default.
    explicit Stepping(const TableFolder& folder, double tolerance = 0.0, double stopTime = 40.0)
        : Stepping(folder.Uri(), tolerance, stopTime) {}
    explicit Stepping(const std::string& resources, double tolerance = 0.0, double stopTime = 40.0)
        : Instance(kGuid, resources) {
        EXPECT_EQ(fmi.fmi2SetupExperiment(component, tolerance > 0.0 ? fmi2True : fmi2False, tolerance, 0.0, fmi2True,
                                          stopTime),
                  fmi2OK);
        EXPECT_EQ(Enter(), fmi2OK);
    }
    fmi2Status Step() {
        const fmi2Status status = fmi.fmi2DoStep(component, time, kStep, fmi2True);
        if (status == fmi2OK) time = (++steps) * kStep;
        return status;
    }
    // Steps until time reaches until; false at the first step that does not answer fmi2OK.
    bool RunTo(double until, const std::function<void()>& beforeStep = {}) {
        while (time < until - kStep / 2) {
            if (beforeStep) beforeStep();
            if (Step() != fmi2OK) return false;
        }
        return true;
    }
    double Output(calvorin::Output k) { return Real(Out(k)); }
    // The engine side turning at speed (rad/s) from the start: the input wInSD and its inertia's start speed.
    void EngineAt(double speed) {
        SetReal(RealInput(calvorin::kWInSD), speed);
        SetReal(Parameter(calvorin::param::wIn0), speed);
    }
    // The wheels turning at speed (rad/s) from the start, the gearbox at the speed of the gear they drive: the
    // input wInDS and the start speeds of the drive shaft and of the gearbox's two sides.
    void WheelsAt(double speed, double gearbox) {
        SetReal(RealInput(calvorin::kWInDS), speed);
        SetReal(Parameter(calvorin::param::w1), speed);
        SetReal(Parameter(calvorin::param::w0), gearbox);
        SetReal(Parameter(calvorin::param::wOut0), gearbox);
    }
    int steps = 0;
    double time = 0.0;
};

inline void ExpectRelative(double actual, double expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual, expected, tolerance * fabs(expected)) << what;
}

} // namespace calvorin_test
