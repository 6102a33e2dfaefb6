// Calvorin stepping through its FMI functions: the filters, the clutch sliding, stuck, breaking away and free,
// the static torque balance and the power balance through the drivetrain, the outputs, the selections at the
// ends of the integer range, and the failures. Fixture tables are constants, so that the losses are known
// exactly.
#include <math.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_stepping.h"

namespace calvorin_test {
namespace {

using calvorin::Output;
constexpr double kPole = -6.298122279675803; // the gear filters' pole at 1 Hz
constexpr double kC1 = 4000.0, kC2 = 350.0, kC3 = 10000.0; // default stiffnesses, Nm/rad

double Zero(int, int, int) { return 0.0; }

// The filtered gear ratio moves from gear 1 to gear 2 as a first-order lag with the filter's pole. (With the
// integrator's default tolerance the filter is off by 3e-4 at 0.1 s.)
TEST(CalvorinStep, GearRatioFilterFollowsTheShift) {
    TableFolder folder(Zero);
    Stepping s(folder, 1e-6);
    s.SetInteger(IntInput(calvorin::kShift), 1);
    ASSERT_EQ(s.Exit(), fmi2OK);
    s.SetInteger(IntInput(calvorin::kShift), 2);
    const double points[] = {0.1, 0.5, 1.0};
    const double expected[] = {3.18968, 2.49025, 2.43163};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.RunTo(points[i]));
        const double decay = exp(kPole * points[i]);
        EXPECT_NEAR(s.Output(calvorin::kGearRatioOut), kRatio2 + (kRatio1 - kRatio2) * decay, 1e-4) << points[i];
        EXPECT_NEAR(s.Output(calvorin::kGearRatioOut), expected[i], 1e-4) << points[i];
        EXPECT_NEAR(s.Real(State(calvorin::kInertiaFilterState)), 0.005 - 0.002 * decay, 1e-4) << points[i];
    }
}

// Engine side at 300 rad/s, wheels held: the sliding clutch's torque passes the gear and the final drive.
TEST(CalvorinStep, SlippingClutchLoadsTheHeldOutputStatically) {
    TableFolder folder(Zero);
    Stepping s(folder);
    s.SetInteger(IntInput(calvorin::kShift), 1);
    s.SetInteger(IntInput(calvorin::kNGear), 1);
    s.EngineAt(300.0);
    ASSERT_EQ(s.Exit(), fmi2OK);
    double energy = 0.0;
    ASSERT_TRUE(s.RunTo(30.0, [&] {
        if (s.time > 0.0) energy += s.Output(calvorin::kQfSD) * kStep * 1e-6;
        s.SetReal(RealInput(calvorin::kTauCapIn), std::min(s.time + kStep, 2.0) * 50.0);
    }));
    energy += s.Output(calvorin::kQfSD) * kStep * 1e-6;
    const double gearTorque = 100.0 * kRatio1;
    ExpectRelative(s.Output(calvorin::kTauOutSD), -100.0, 1e-4, "tauOutSD");
    ExpectRelative(s.Output(calvorin::kTauStoG), 100.0, 1e-4, "tauStoG");
    ExpectRelative(s.Output(calvorin::kTauGtoF), gearTorque, 1e-4, "tauGtoF");
    ExpectRelative(s.Output(calvorin::kTauFtoD), kFinalDrive * gearTorque, 1e-4, "tauFtoD");
    ExpectRelative(s.Output(calvorin::kTauOutDS), 1658.51, 1e-4, "tauOutDS");
    ExpectRelative(s.Output(calvorin::kQfSD), 30000.0, 1e-4, "QfSD");
    ExpectRelative(s.Output(calvorin::kGearRatioOut), kRatio1, 1e-4, "GearRatioOut");
    EXPECT_EQ(s.Integer(ClutchMode()), -1);
    // The energy state starts at 1e10 MJ: every integrator step rounds its increment to 1.9e-6 MJ, which over
    // the run's steps adds up to a few tenths of a percent.
    ExpectRelative(s.Real(State(calvorin::kClutchDissipatedEnergy)) - 1e10, energy, 1e-2, "energy");
}

// Wheels turning at 5 rad/s through a lossy gearbox: the engine's power goes to the clutch heat, the gearbox
// heat and the wheels.
TEST(CalvorinStep, SteadyPowerBalanceWithGearLosses) {
    const double torqueLoss = 1.25, speedLoss = 0.5, loss = torqueLoss + speedLoss;
    TableFolder folder([&](int family, int, int) {
        return family == kTorque ? torqueLoss : (family == kSpeed ? speedLoss : 0.0);
    });
    Stepping s(folder);
    const double wheels = 5.0, gearbox = wheels * kFinalDrive * kRatio1;
    s.SetInteger(IntInput(calvorin::kShift), 1);
    s.SetInteger(IntInput(calvorin::kNGear), 1);
    s.EngineAt(300.0);
    s.WheelsAt(wheels, gearbox);
    s.SetReal(RealInput(calvorin::kTauCapIn), 100.0);
    ASSERT_EQ(s.Exit(), fmi2OK);
    ASSERT_TRUE(s.RunTo(30.0));
    const double engine = -s.Output(calvorin::kTauOutSD) * 300.0;
    const double sinks = s.Output(calvorin::kQfSD) + s.Output(calvorin::kQfGB) + s.Output(calvorin::kTauOutDS) * wheels;
    ExpectRelative(sinks, engine, 1e-6, "power balance");
    ExpectRelative(s.Output(calvorin::kQfGB), fabs(s.Output(calvorin::kWGtoS)) * loss, 1e-9, "QfGB");
    ExpectRelative(s.Output(calvorin::kTauGtoF), (100.0 - loss) * kRatio1, 1e-6, "tauGtoF");
    EXPECT_EQ(s.Integer(ClutchMode()), -1);
}

// Stuck at the start, the clutch winds up the drivetrain compliance until its torque reaches tauCapIn.
TEST(CalvorinStep, StuckClutchBreaksAwayAtItsCapacity) {
    TableFolder folder(Zero);
    Stepping s(folder);
    const double capacity = 100.0;
    s.SetInteger(IntInput(calvorin::kShift), 1);
    s.SetReal(RealInput(calvorin::kTauCapIn), capacity);
    ASSERT_EQ(s.Exit(), fmi2OK);
    EXPECT_EQ(s.Integer(ClutchMode()), 0);
    s.SetReal(RealInput(calvorin::kWInSD), 1.0);
    const double reduction = kFinalDrive * kRatio1;
    const double compliance = 2.0 / kC1 + 1.0 / kC2 + reduction * reduction / kC3;
    EXPECT_NEAR(compliance, 0.03086, 1e-5);
    double breakaway = -1.0, largest = 0.0;
    while (breakaway < 0.0 && s.time < 3.5) {
        ASSERT_EQ(s.Step(), fmi2OK) << s.time;
        if (s.Integer(ClutchMode()) == -1) {
            breakaway = s.time;
            break;
        }
        EXPECT_EQ(s.Integer(ClutchMode()), 0) << s.time;
        EXPECT_EQ(s.Output(calvorin::kQfSD), 0.0) << s.time;
        largest = std::max(largest, -s.Output(calvorin::kTauOutSD));
        if (fabs(s.time - 1.0) < kStep / 2 || fabs(s.time - 2.0) < kStep / 2) {
            EXPECT_NEAR(s.Output(calvorin::kTauOutSD), -s.time / compliance, 0.02 * s.time / compliance) << s.time;
        }
    }
    ASSERT_TRUE(s.RunTo(3.6));
    EXPECT_NEAR(breakaway, capacity * compliance, 0.05);
    EXPECT_LE(largest, capacity * (1 + 1e-3));
    EXPECT_EQ(s.Integer(ClutchMode()), -1);
    EXPECT_GT(s.Output(calvorin::kQfSD), 0.0);
}

// Engine side at 200 rad/s, wheels at 14 rad/s, capacity 200 Nm: in gear 1 the gearbox side runs at
// 14 * 4.3 * 3.857 = 232.2 rad/s, so the clutch starts sliding forward; its torque stops the slip within
// milliseconds and it sticks, winds the drivetrain up at dw / C until the torque reaches the capacity and slides
// forward. Shifting up (the gearbox side falls towards 146.2 rad/s) makes the forward slip vanish, so it
// sticks, winds up the other way and slides backward; shifting back down ends the backward slip the same way.
TEST(CalvorinStep, ClutchSticksWheneverTheSlipVanishesBelowItsCapacity) {
    TableFolder folder(Zero);
    const double engine = 200.0, wheels = 14.0, capacity = 200.0, end = 1.5;
    Stepping s(folder, 0.0, end);
    const double gearbox = wheels * kFinalDrive * kRatio1;
    s.SetInteger(IntInput(calvorin::kShift), 1);
    s.SetInteger(IntInput(calvorin::kNGear), 1);
    s.EngineAt(engine);
    s.WheelsAt(wheels, gearbox);
    s.SetReal(RealInput(calvorin::kTauCapIn), capacity);
    ASSERT_EQ(s.Exit(), fmi2OK);
    ASSERT_EQ(s.Integer(ClutchMode()), 1);
    s.fmi.fmi2SetDebugLogging(s.component, fmi2True, 0, nullptr);
    // The stuck clutch passes the torque of the compliance C wound up at the speed difference.
    const double reduction = kFinalDrive * kRatio1;
    const double windup = (gearbox - engine) / (2.0 / kC1 + 1.0 / kC2 + reduction * reduction / kC3);
    const struct {
        int step, gear;
    } shifts[] = {{30, 2}, {80, 1}};
    std::vector<int> phases = {1};
    double firstTorque = NAN;
    while (s.time < end - kStep / 2) {
        for (const auto& shift : shifts) {
            if (s.steps != shift.step) continue;
            s.SetInteger(IntInput(calvorin::kShift), shift.gear);
            s.SetInteger(IntInput(calvorin::kNGear), shift.gear);
        }
        ASSERT_EQ(s.Step(), fmi2OK) << s.time;
        const int mode = s.Integer(ClutchMode());
        const double w = s.Real(State(calvorin::kClutchRelativeSpeed));
        const double torque = s.Real(Local(calvorin::var::clutchTorque));
        if (mode == 0) {
            EXPECT_LT(fabs(w), 1e-6) << s.time;
            EXPECT_LT(fabs(s.Output(calvorin::kQfSD)), 1e-3) << s.time;
            EXPECT_LE(fabs(torque), capacity * (1.0 + 1e-9)) << s.time;
        } else {
            ASSERT_TRUE(mode == 1 || mode == -1) << s.time << " " << mode;
            EXPECT_NEAR(torque, mode * capacity, 1e-6 * capacity) << s.time;
            EXPECT_GE(mode * w, 0.0) << s.time;
        }
        if (mode != phases.back()) phases.push_back(mode);
        if (s.steps == 5) firstTorque = torque;
        if (s.steps == 15) {
            EXPECT_EQ(mode, 0);
            EXPECT_NEAR((torque - firstTorque) / 0.1, windup, 0.01 * windup);
            // Both springs beside the clutch (c1 each) wind up with it: the gearbox side leads the engine.
            EXPECT_NEAR(s.Output(calvorin::kWGtoS), engine + 2.0 * windup / kC1, 1e-3);
        }
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 0, 1, 0, -1, 0, 1}));
    EXPECT_FALSE(s.log->Has("without a consistent set of relations")) << s.log->Text().substr(0, 2000);
}

// No capacity and no drag: the clutch is free and the engine side spins up alone.
TEST(CalvorinStep, FreeClutchCarriesNothing) {
    TableFolder folder(Zero);
    Stepping s(folder);
    s.SetReal(RealInput(calvorin::kWInSD), 100.0);
    ASSERT_EQ(s.Exit(), fmi2OK);
    ASSERT_TRUE(s.RunTo(3.0));
    EXPECT_EQ(s.Integer(ClutchMode()), 2);
    EXPECT_NEAR(s.Real(Local(calvorin::var::inertia1Speed)), 100.0, 1e-6);
    EXPECT_NEAR(s.Output(calvorin::kTauOutSD), 0.0, 1e-6);
    EXPECT_EQ(s.Output(calvorin::kQfSD), 0.0);
    EXPECT_EQ(s.Output(calvorin::kTauStoG), 0.0);
}

// The pump tables 1, 2, 4, 8, 16 over the viscosity grid 7.5, 13, 23, 40, 70, extended linearly outside.
TEST(CalvorinStep, OutputsBlendThePumpAndMultiplyTheCurrents) {
    TableFolder folder([](int family, int, int k) { return family == kPump ? static_cast<double>(1 << (k - 1)) : 0.0; });
    Stepping s(folder);
    const double wInSD = 50.0;
    s.EngineAt(wInSD);
    s.SetReal(RealInput(calvorin::kEopI1), 12.0);
    s.SetReal(RealInput(calvorin::kEActuatorI1), 2.0);
    s.SetReal(RealInput(calvorin::kEopActV1), 3.5);
    ASSERT_EQ(s.Exit(), fmi2OK);
    const struct {
        double nu, tauOutEop;
    } cases[] = {{80e-6, -18.666666666666664}, {5e-6, -0.5454545454545454}, {30e-6, -5.647058823529411},
                 {7.5e-6, -1.0},           {70e-6, -16.0}};
    for (const auto& c : cases) {
        s.SetReal(RealInput(calvorin::kNuIn), c.nu);
        ASSERT_EQ(s.Step(), fmi2OK) << c.nu;
        EXPECT_NEAR(s.Output(calvorin::kTauOutEop), c.tauOutEop, 1e-12) << c.nu;
        EXPECT_NEAR(s.Output(calvorin::kQfQuorrel), -c.tauOutEop * wInSD, 1e-10) << c.nu;
        EXPECT_EQ(s.Output(calvorin::kTauOutToFW), s.Output(calvorin::kTauOutSD) + s.Output(calvorin::kTauOutEop));
        EXPECT_EQ(s.Output(calvorin::kQfEop), 42.0);
        EXPECT_EQ(s.Output(calvorin::kQfActuator), 7.0);
    }
    s.SetReal(RealInput(calvorin::kEopActV1), 0.0);
    ASSERT_EQ(s.Step(), fmi2OK);
    EXPECT_EQ(s.Output(calvorin::kQfEop), 0.0);
    EXPECT_EQ(s.Output(calvorin::kQfActuator), 0.0);
}

// Integer inputs at the ends of their range select the end groups and positions at every evaluation.
TEST(CalvorinStep, ExtremeIntegerInputsSaturateTheSelections) {
    TableFolder folder(Zero);
    const struct {
        int u, nGear, group, position;
    } cases[] = {{2147483647, -2147483647 - 1, 3, 1}, {-2147483647 - 1, 2147483647, 1, 21}, {-5, 0, 1, 1},
                 {1, 5, 2, 5},                        {2, 21, 3, 21}};
    for (const auto& c : cases) {
        Stepping s(folder);
        ASSERT_EQ(s.Exit(), fmi2OK);
        s.SetInteger(IntInput(calvorin::kU), c.u);
        s.SetInteger(IntInput(calvorin::kNGear), c.nGear);
        ASSERT_EQ(s.Step(), fmi2OK) << c.u;
        EXPECT_EQ(s.Integer(IntLocal(calvorin::ivar::dragMapSelector)), c.group) << c.u;
        EXPECT_EQ(s.Integer(IntLocal(calvorin::ivar::lossMapGearIndexW)), c.position) << c.nGear;
        EXPECT_EQ(s.Integer(IntLocal(calvorin::ivar::lossMapGearIndexTau)), c.position) << c.nGear;
    }
}

// The clutch's torque limit is the larger of tauCapIn and the selected drag torque.
TEST(CalvorinStep, DragTorqueBoundsTheClutchLimitFromBelow) {
    TableFolder folder([](int family, int group, int) { return family == kDrag ? 7.0 + group : 0.0; });
    const struct {
        int u;
        double tauCapIn, limit;
    } cases[] = {{0, 3.0, 7.0}, {1, 3.0, 8.0}, {2, 3.0, 9.0}, {0, 20.0, 20.0}};
    for (const auto& c : cases) {
        Stepping s(folder);
        s.SetInteger(IntInput(calvorin::kU), c.u);
        ASSERT_EQ(s.Exit(), fmi2OK);
        s.SetReal(RealInput(calvorin::kTauCapIn), c.tauCapIn);
        ASSERT_EQ(s.Step(), fmi2OK);
        EXPECT_NEAR(s.Real(Local(calvorin::var::clutchTorqueLimit)), c.limit, 1e-12) << c.u << " " << c.tauCapIn;
        EXPECT_EQ(s.Integer(IntLocal(calvorin::ivar::clutchFree)), 0);
    }
}

// At rest with no gear filtered yet the guarded ratio holds its floor and the ratio's rate is 0.
TEST(CalvorinStep, NeutralAtRestKeepsTheRatioGuard) {
    TableFolder folder(Zero);
    Stepping s(folder);
    ASSERT_EQ(s.Exit(), fmi2OK);
    ASSERT_EQ(s.Step(), fmi2OK);
    EXPECT_EQ(s.Real(State(calvorin::kGearFilterState)), 0.0);
    EXPECT_EQ(s.Real(Local(calvorin::var::gearRatioGuarded)), 1e-10);
    EXPECT_EQ(s.Real(Local(calvorin::var::gearRatioRate)), 0.0);
    EXPECT_EQ(s.Integer(ClutchMode()), 2);
}

TEST(CalvorinStep, ASingularDriveShaftFailsTheStepWithItsText) {
    TableFolder folder(Zero);
    Stepping s(folder);
    s.SetReal(Parameter(param::J2), 0.0);
    ASSERT_EQ(s.Exit(), fmi2OK);
    s.SetReal(RealInput(calvorin::kWInDS), 1.0);
    EXPECT_EQ(s.Step(), fmi2Error);
    EXPECT_TRUE(s.log->Has("Singular inconsistent scalar system for der(strevon1.inertiaDS.w) assert(_b__187==0.)"));
}

// A non-finite input that meets a comparison fails the step with the floating-point text instead of
// delivering stale outputs: the viscosity in the blends, the capacity in the clutch's torque limit, the engine
// speed in the pump tables' lookups.
TEST(CalvorinStep, NonFiniteInputsFailTheStep) {
    TableFolder folder(Zero);
    for (calvorin::RealInput input : {calvorin::kNuIn, calvorin::kTauCapIn, calvorin::kWInSD}) {
        Stepping s(folder);
        s.SetReal(RealInput(calvorin::kTauCapIn), 10.0);
        ASSERT_EQ(s.Exit(), fmi2OK);
        ASSERT_EQ(s.Step(), fmi2OK);
        // A trap in the outputs reaches the log as a warning, which only debug logging lets through.
        s.fmi.fmi2SetDebugLogging(s.component, fmi2True, 0, nullptr);
        s.SetReal(RealInput(input), NAN);
        EXPECT_EQ(s.Step(), fmi2Error) << positions::Index(input);
        EXPECT_TRUE(s.log->Has("Floating Point exception")) << positions::Index(input);
    }
}

// Reverse gear with the default inertia table is unphysical (a negative inertia): it may fail, but cleanly.
TEST(CalvorinStep, ReverseGearFailsCleanlyIfAtAll) {
    TableFolder folder(Zero);
    Stepping s(folder);
    s.SetInteger(IntInput(calvorin::kShift), 1);
    s.SetReal(RealInput(calvorin::kTauCapIn), 50.0);
    s.EngineAt(100.0);
    ASSERT_EQ(s.Exit(), fmi2OK);
    ASSERT_TRUE(s.RunTo(0.2));
    s.SetInteger(IntInput(calvorin::kShift), -1);
    if (!s.RunTo(1.0)) {
        EXPECT_TRUE(s.log->Has("Error")) << "a failure without a message";
    }
}

} // namespace
} // namespace calvorin_test
