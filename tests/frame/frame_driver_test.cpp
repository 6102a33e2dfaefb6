// The solver driver through the FMI functions of the driver test model: initialization with the consistent
// start, communication steps on the exact time grid, state events, event iteration, termination and the
// failures of model code.
#include <math.h>

#include <string>

#include <gtest/gtest.h>

#include "driver_instance.h"

namespace {

using namespace driver_model;

constexpr double kBinaryTick = 1.0 / 1048576.0; // 2^-20: every grid time below is exact in binary

struct GridCase {
    const char* name;
    double dtMin;    // 0: the default 1e-8
    double period;
    double stepSize;
    int steps;       // reaching the stop time 1.0
};

TEST(FrameDriver, SampleHitsAndStopTimeFallExactlyOnTheTickGrid) {
    const GridCase cases[] = {
        {"binary ticks", kBinaryTick, 0.125, 0.125, 8},
        {"default ticks", 0.0, 0.1, 0.25, 4},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverInstance model;
        ASSERT_EQ(model.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
        if (c.dtMin > 0.0) {
            ASSERT_EQ(model.SetReal(kVrDtMin, c.dtMin), fmi2OK);
        }
        ASSERT_EQ(model.SetReal(kVrSamplePeriod, c.period), fmi2OK);
        ASSERT_EQ(model.Enter(), fmi2OK);
        ASSERT_EQ(model.Exit(), fmi2OK);
        // The consistent start fires the clock at tStart.
        EXPECT_EQ(model.Integer(kVrSampleCount), 1);
        EXPECT_EQ(model.Integer(kVrGear), 1);
        const double dtMin = c.dtMin > 0.0 ? c.dtMin : 1e-8;
        const long long periodTicks = llround(c.period / dtMin);
        for (int k = 0; k < c.steps; ++k) {
            ASSERT_EQ(model.Step(k * c.stepSize, c.stepSize), fmi2OK) << k;
            const double t = (k + 1) * c.stepSize;
            const long long hits = static_cast<long long>(floor(t / c.period + 1e-9));
            EXPECT_EQ(model.Integer(kVrSampleCount), hits + 1);
            // A hit is its tick count times the resolution.
            EXPECT_EQ(model.Real(kVrLastSampleTime), static_cast<double>(hits * periodTicks) * dtMin);
            EXPECT_NEAR(model.Real(kVrX0), cos(t), 1e-5);
        }
        // The last step ended exactly at the stop time, where the clock fired once more.
        EXPECT_EQ(model.Real(kVrLastSampleTime), 1.0);
        EXPECT_EQ(model.log->Count("Error"), 0u);
    }
}

TEST(FrameDriver, StateEventIsLocatedAndSwitchesTheGearOnce) {
    DriverInstance model;
    ASSERT_TRUE(model.Start(0.0, 2.0));
    const double crossing = acos(0.5); // x0 = cos t falls through the level 0.5
    for (int k = 0; k < 12; ++k) {
        ASSERT_EQ(model.Step(k * 0.1, 0.1), fmi2OK);
        EXPECT_EQ(model.Integer(kVrGear), (k + 1) * 0.1 < crossing ? 1 : 0) << k;
    }
    EXPECT_NEAR(model.Real(kVrSwitchTime), crossing, 1e-6);
}

TEST(FrameDriver, InitializationModeReadsEvaluateTheModelOnce) {
    DriverInstance model;
    ASSERT_EQ(model.Setup(0.0, 1.0), fmi2OK);
    ASSERT_EQ(model.Enter(), fmi2OK);
    EXPECT_EQ(model.Real(kVrOutputX0), 1.0);
    EXPECT_EQ(model.last, fmi2OK);
    EXPECT_EQ(model.Real(Vr(0, kSum)), 1.0);
    ASSERT_EQ(model.SetReal(kVrInput, 3.0), fmi2OK);
    EXPECT_EQ(model.Real(Vr(0, kInputSeen)), 3.0); // the input reached the model by a new evaluation
    ASSERT_EQ(model.Exit(), fmi2OK);
    EXPECT_EQ(model.Integer(kVrSampleCount), 1);
}

TEST(FrameDriver, ToggleForeverIsACycleInEventIteration) {
    DriverInstance model;
    ASSERT_EQ(model.SetInteger(kVrAction, kActionToggle), fmi2OK);
    ASSERT_TRUE(model.Start());
    ASSERT_EQ(model.Step(0.0, 0.125), fmi2OK);
    ASSERT_EQ(model.Step(0.125, 0.125), fmi2OK);
    EXPECT_EQ(model.Step(0.25, 0.125), fmi2Error); // the hit at 0.375 toggles forever
    EXPECT_EQ(model.log->Count("Cycle in Event Iteration"), 1u);
    // The discrete value that still moved in the last passes is reported.
    for (int pass = 996; pass <= 999; ++pass)
        EXPECT_TRUE(model.log->Has("Event step " + std::to_string(pass) + ": z_int[2] = ")) << pass;
    EXPECT_FALSE(model.log->Has("Event step 995:"));
    EXPECT_EQ(model.Step(0.375, 0.125), fmi2Error);
}

TEST(FrameDriver, ModelStopEndsTheStepWithDiscard) {
    DriverInstance model;
    ASSERT_EQ(model.SetInteger(kVrAction, kActionTerminate), fmi2OK);
    ASSERT_TRUE(model.Start());
    ASSERT_EQ(model.Step(0.0, 0.125), fmi2OK);
    ASSERT_EQ(model.Step(0.125, 0.125), fmi2OK);
    fmi2Boolean terminated = fmi2True;
    EXPECT_EQ(model.fmi.fmi2GetBooleanStatus(model.component, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2False);
    EXPECT_EQ(model.Step(0.25, 0.125), fmi2Discard); // the hit at 0.375 asks to stop
    EXPECT_TRUE(model.log->Has("Terminating:: the model asks to stop"));
    EXPECT_EQ(model.fmi.fmi2GetBooleanStatus(model.component, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2True);
    EXPECT_EQ(model.Integer(kVrSampleCount), 4);
    EXPECT_EQ(model.Step(0.375, 0.125), fmi2Error);
}

TEST(FrameDriver, FailuresOfModelCodeFailTheCall) {
    {
        DriverInstance model;
        ASSERT_EQ(model.SetInteger(kVrAction, kActionFailStart), fmi2OK);
        ASSERT_EQ(model.Setup(), fmi2OK);
        EXPECT_EQ(model.Enter(), fmi2Error);
        EXPECT_TRUE(model.log->Has("Initialization of model failed."));
        EXPECT_TRUE(model.log->Has("Error during initialization of FMU."));
    }
    {
        DriverInstance model;
        ASSERT_EQ(model.SetInteger(kVrAction, kActionAssert), fmi2OK);
        ASSERT_TRUE(model.Start());
        ASSERT_EQ(model.Step(0.0, 0.25), fmi2OK);
        EXPECT_EQ(model.Step(0.25, 0.25), fmi2Error);
        EXPECT_TRUE(model.log->Has("In DriverTestModel assert failed: the run went too far assert(time <= 0.35)"));
        EXPECT_EQ(model.Step(0.5, 0.25), fmi2Error);
    }
    {
        DriverInstance model; // x2 follows the input -5 and falls below its minimum -1
        ASSERT_TRUE(model.Start());
        ASSERT_EQ(model.SetReal(kVrInput, -5.0), fmi2OK);
        EXPECT_EQ(model.Step(0.0, 1.0), fmi2Error);
        // The bound is the minimum less the absolute tolerance 1e-8.
        EXPECT_TRUE(model.log->Has("is below the minimum (-1.0000000099999999) of the state(2)."));
        EXPECT_TRUE(model.log->Has("repeated recoverable right-hand side function errors."));
    }
}

TEST(FrameDriver, WarningAssertReportsEachChangeOnce) {
    DriverInstance model;
    ASSERT_TRUE(model.Start());
    for (int k = 0; k < 4; ++k) ASSERT_EQ(model.Step(k * 0.125, 0.125), fmi2OK);
    EXPECT_EQ(model.log->Count("In DriverTestModel assert warning failed: x0 exceeds 0.95: assert(x0 <= 0.95, Warning)"), 1u);
    EXPECT_EQ(model.log->Count("assert warning no longer fails: x0 exceeds 0.95"), 1u);
}

} // namespace

namespace {

TEST(FrameDriver, TimesToleranceAndStepSizesOfTheMasterAreChecked) {
    DriverInstance model;
    for (double tolerance : {0.0, -1e-6, double(NAN), double(INFINITY)}) {
        EXPECT_EQ(model.SetupWithTolerance(tolerance, 0.0, 1.0), fmi2Error) << tolerance;
    }
    EXPECT_EQ(model.fmi.fmi2SetupExperiment(model.component, fmi2False, 0.0, NAN, fmi2False, 0.0), fmi2Error);
    EXPECT_TRUE(model.log->Has("The tolerance 0 is not a positive finite number."));
    ASSERT_TRUE(model.Start()); // the refusals changed nothing
    for (double size : {0.0, -0.125, double(NAN)}) {
        EXPECT_EQ(model.Step(0.0, size), fmi2Error) << size;
    }
    EXPECT_EQ(model.Step(0.0, 0.125), fmi2OK);
    EXPECT_EQ(model.Integer(driver_model::kVrSampleCount), 2);
}

} // namespace

namespace {

using namespace driver_model;

TEST(FrameDriver, SampleClocksBeforeTheStartAndBelowTheResolution) {
    {
        DriverInstance model; // offset 0 lies 0.25 before the start: the first hit comes 0.75 after it
        ASSERT_EQ(model.SetupWithTolerance(1e-8, 0.25, 2.0), fmi2OK);
        ASSERT_EQ(model.SetReal(kVrDtMin, kBinaryTick), fmi2OK);
        ASSERT_EQ(model.SetReal(kVrSamplePeriod, 1.0), fmi2OK);
        ASSERT_EQ(model.Enter(), fmi2OK);
        ASSERT_EQ(model.Exit(), fmi2OK);
        EXPECT_EQ(model.Integer(kVrSampleCount), 0);
        ASSERT_EQ(model.Step(0.25, 0.5), fmi2OK);
        EXPECT_EQ(model.Integer(kVrSampleCount), 0);
        ASSERT_EQ(model.Step(0.75, 0.5), fmi2OK);
        EXPECT_EQ(model.Integer(kVrSampleCount), 1);
        EXPECT_EQ(model.Real(kVrLastSampleTime), 1.0);
    }
    {
        DriverInstance model; // a period below dtMin reduces dtMin to it
        ASSERT_EQ(model.SetupWithTolerance(1e-8, 0.0, 2.0), fmi2OK);
        ASSERT_EQ(model.SetReal(kVrDtMin, 1.0), fmi2OK);
        ASSERT_EQ(model.SetReal(kVrSamplePeriod, 0.5), fmi2OK);
        ASSERT_EQ(model.Enter(), fmi2OK);
        ASSERT_EQ(model.Exit(), fmi2OK);
        EXPECT_TRUE(model.log->Has("CVODE Warning: The model contains a sample time of 0.5 s which is smaller than the "
                                   "minimum step size dtMin (1 s). The minimum step size is reduced to that value in "
                                   "order to represent the sample time precisely."));
        ASSERT_EQ(model.Step(0.0, 1.0), fmi2OK);
        EXPECT_EQ(model.Integer(kVrSampleCount), 3);
    }
    {
        DriverInstance model; // start and stop time alike: no step goes anywhere, the run is over at once
        ASSERT_TRUE(model.Start(0.5, 0.5));
        EXPECT_EQ(model.Step(0.5, 0.25), fmi2Discard);
        EXPECT_EQ(model.Real(kVrX0), 1.0);
    }
}

} // namespace

namespace {

using namespace driver_model;

TEST(FrameDriver, StateReinitialisedByAnInputChangeIsWhereTheIntegratorGoesOn) {
    DriverInstance model;
    ASSERT_TRUE(model.Start());
    ASSERT_EQ(model.SetReal(kVrInput, 1.0), fmi2OK);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(model.Step(k * 0.125, 0.125), fmi2OK);
    EXPECT_NEAR(model.Real(kVrX2), 1.0 - exp(-0.5), 1e-6);
    ASSERT_EQ(model.SetInteger(kVrDiscreteInput, kResetCommand), fmi2OK); // x2 := 0 at 0.5
    ASSERT_EQ(model.Step(0.5, 0.125), fmi2OK);
    EXPECT_NEAR(model.Real(kVrX2), 1.0 - exp(-0.125), 1e-6);
}

} // namespace
