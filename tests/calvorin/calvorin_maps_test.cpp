// Calvorin's loss maps while it runs, through its FMI functions: every table evaluated at the operating point
// of each evaluation, every group blended over the oil viscosity on the branch its relations select (a jump of
// the viscosity between steps, a ramp inside one step), the oil pump extrapolating instead, and the gear
// position and drag group following the integer inputs without an event of their own. Fixture tables are
// planes, so that the table layer's values are known exactly; the blends are recomputed here.
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_stepping.h"
#include "loss_map_reference.h"

namespace calvorin_test {
namespace {

// The families whose groups hold their end values: first group result and number of groups.
struct HeldFamily {
    Family family;
    calvorin::RealVar firstResult;
    int groups;
};
constexpr HeldFamily kHeldFamilies[] = {{kDrag, var::dragGroupLosses, 3},
                                        {kTorque, var::torqueLossGroupLosses, 21},
                                        {kSpeed, var::speedLossGroupLosses, 21}};
constexpr calvorin::RealVar kPumpTorque = var::pumpTorque;

// Five values per group that grow unevenly with the viscosity point and differ between families and groups.
double GroupConstant(int family, int group, int k) {
    static const double weights[] = {1.0, 1.5, 2.5, 4.0, 7.0};
    return 1e-3 * (family + 0.05 * group) * weights[k - 1];
}

// The input nuIn (m²/s) whose scaling by 1e6 gives nu (mm²/s) exactly, where a neighbour of nu * 1e-6 does
// (7.5e-6 * 1e6 is 7.4999999999999991): the grid's ends are then met exactly.
double NuIn(double nu) {
    const double guess = nu * 1e-6;
    for (double candidate = nextafter(guess, 0.0); candidate <= nextafter(nextafter(guess, 1.0), 1.0);
         candidate = nextafter(candidate, 1.0))
        if (candidate * 1e6 == nu) return candidate;
    return guess;
}

std::vector<double> Values(const std::function<double(int, int, int)>& value, int family, int group) {
    std::vector<double> y;
    for (int k = 1; k <= 5; ++k) y.push_back(value(family, group, k));
    return y;
}

// Every group of the three held families and the pump's blend at the viscosity nu (mm²/s).
void ExpectBlendsAt(Instance& s, const std::function<double(int, int, int)>& value, double nu,
                    const std::string& what) {
    for (const HeldFamily& f : kHeldFamilies)
        for (int g = 0; g < f.groups; ++g) {
            const double expected = HeldBlend(Values(value, f.family, g), nu);
            EXPECT_NEAR(s.Real(Local(Member(f.firstResult, g))), expected, 1e-12 * fabs(expected))
                << what << ": family " << f.family << " group " << g;
        }
    const double pump = ExtrapolatedBlend(Values(value, kPump, 0), nu);
    EXPECT_NEAR(s.Real(Local(kPumpTorque)), pump, 1e-12 * fabs(pump)) << what << ": pump";
}

// lossQuorrel k = k * n / 3000 with n the pump speed in rpm: after each change of wInSD between steps the
// pump torque is -(wInSD * 30 / pi / 3000) times the viscosity blend of k.
TEST(CalvorinMaps, PumpTablesFollowTheEngineSpeedBetweenSteps) {
    TableFolder folder([](int family, int, int k) { return family == kPump ? Plane{0.0, k / 3000.0, 0.0} : Plane{}; });
    Stepping s(folder);
    const double nu = 30.0;
    s.SetReal(RealInput(calvorin::kNuIn), nu * 1e-6);
    s.SetReal(RealInput(calvorin::kP1In), 3e5);
    ASSERT_EQ(s.Exit(), fmi2OK);
    const double slope = 3.0 + 7.0 / 17.0; // k between the grid points 23 and 40
    for (double w : {50.0, -80.0, 210.0, 0.0}) {
        s.SetReal(RealInput(calvorin::kWInSD), w);
        ASSERT_EQ(s.Step(), fmi2OK) << w;
        const double torque = w * kRpmPerRadPerSecond / 3000.0 * slope;
        EXPECT_NEAR(s.Output(calvorin::kTauOutEop), -torque, 1e-12 * (1.0 + fabs(torque))) << w;
        EXPECT_NEAR(s.Output(calvorin::kQfQuorrel), torque * w, 1e-10 * (1.0 + fabs(torque * w))) << w;
    }
}

// Gearbox losses linear in speed and torque (torque-dependent map) and in speed and pressure (speed-dependent
// map), larger for higher gear positions and viscosity points. The clutch slides with tauCapIn into a gearbox
// turned by the wheels. At every step the loss is that of the engaged gear position at the gearbox's speed and
// driving torque of that moment: QfGB is the loss times the speed, and the torque passed on is the shaft's
// torque less the loss, times the ratio. In the steady state the gearbox carries tauCapIn at the speed the
// wheels impose, so QfGB, tauGtoF and the power balance are known in closed form.
TEST(CalvorinMaps, GearLossesAtTheCurrentSpeedTorqueAndGear) {
    static const double factors[] = {1.0, 1.2, 1.5, 1.9, 2.4};
    const auto plane = [](int family, int group, int k) {
        const double f = factors[k - 1];
        if (family == kTorque) return Plane{0.1 * (group + 1) * f, 2e-4 * f, 0.004 * f};
        if (family == kSpeed) return Plane{0.05 * (group + 1) * f, 1e-4 * f, 0.001 * f};
        return Plane{};
    };
    TableFolder folder(plane);
    const double nu = 30.0, factor = 1.5 + (1.9 - 1.5) * 7.0 / 17.0;
    // Loss at gear position p (1-based) for the gearbox speed w (rad/s), driving torque and pressure P1In.
    const auto loss = [&](int p, double w, double torque, double pressure) {
        const double n = fabs(w) * kRpmPerRadPerSecond;
        return factor *
               (plane(kTorque, p - 1, 1).At(n, fabs(torque)) + plane(kSpeed, p - 1, 1).At(n, pressure * 1e-3));
    };
    Stepping s(folder, 0.0, 100.0);
    const double engine = 300.0;
    s.SetInteger(IntInput(calvorin::kShift), 1);
    s.SetReal(RealInput(calvorin::kNuIn), nu * 1e-6);
    s.SetReal(RealInput(calvorin::kWInSD), engine);
    s.SetReal(Parameter(param::wIn0), engine);
    // The loss of this moment: QfGB, and the shaft's torque less the loss passed on through the gear ratio.
    const auto expectCurrentLoss = [&](int position, double pressure, const std::string& what) {
        const double w = s.Real(Local(calvorin::var::gearBoxInertiaSpeed));
        const double l = loss(position, w, s.Real(Local(calvorin::var::gearBoxDriveTorque)), pressure);
        EXPECT_NEAR(s.Real(Local(var::torqueLossTorque)) + s.Real(Local(var::speedLossTorque)), l, 1e-12 * l) << what;
        EXPECT_NEAR(s.Output(calvorin::kQfGB), fabs(w) * l, 1e-9 * fabs(w) * l) << what;
        const double passed = -s.Real(Local(calvorin::var::shaftKTorque)) - l;
        EXPECT_NEAR(s.Output(calvorin::kTauGtoF), passed * s.Output(calvorin::kGearRatioOut), 1e-9 * fabs(passed))
            << what;
    };
    const struct {
        double wheels, capacity, pressure;
        int nGear;
        double until;
        bool steady;
    } points[] = {{5.0, 100.0, 2e5, 1, 20.0, true}, {8.0, 150.0, 5e5, 4, 23.0, false}};
    for (const auto& p : points) {
        const std::string what = "at wheel speed " + std::to_string(p.wheels);
        const double gearbox = p.wheels * kFinalDrive * kRatio1;
        s.SetReal(RealInput(calvorin::kWInDS), p.wheels);
        s.SetReal(RealInput(calvorin::kTauCapIn), p.capacity);
        s.SetReal(RealInput(calvorin::kP1In), p.pressure);
        s.SetInteger(IntInput(calvorin::kNGear), p.nGear);
        if (s.steps == 0) {
            s.SetReal(Parameter(param::w1), p.wheels);
            s.SetReal(Parameter(param::w0), gearbox);
            s.SetReal(Parameter(param::wOut0), gearbox);
            ASSERT_EQ(s.Exit(), fmi2OK);
        }
        while (s.time < p.until - kStep / 2) {
            ASSERT_TRUE(s.RunTo(s.time + 1.0)) << what;
            expectCurrentLoss(p.nGear, p.pressure, what + " at " + std::to_string(s.time));
        }
        if (p.steady) {
            // C's scenario with the loss of its speed and torque: the gearbox turns as the wheels impose and
            // carries tauCapIn (still settling by a few 1e-5).
            const double l = loss(p.nGear, gearbox, p.capacity, p.pressure);
            ExpectRelative(s.Output(calvorin::kQfGB), gearbox * l, 2e-4, what.c_str());
            ExpectRelative(s.Output(calvorin::kTauGtoF), (p.capacity - l) * kRatio1, 2e-4, what.c_str());
            const double sinks = s.Output(calvorin::kQfSD) + s.Output(calvorin::kQfGB) +
                                 s.Output(calvorin::kTauOutDS) * p.wheels;
            ExpectRelative(sinks, -s.Output(calvorin::kTauOutSD) * engine, 1e-4, what.c_str());
        }
        // Another gear position: its loss in the next step.
        s.SetInteger(IntInput(calvorin::kNGear), p.nGear + 3);
        ASSERT_EQ(s.Step(), fmi2OK);
        expectCurrentLoss(p.nGear + 3, p.pressure, what + " three positions up");
        s.SetInteger(IntInput(calvorin::kNGear), p.nGear);
        ASSERT_EQ(s.Step(), fmi2OK);
    }
}

// The viscosity jumps between steps across both ends of the grid: real inputs are continuous, so the jump is
// no input event; the root finder finds the range relations changed at the step's start and the event
// iteration switches each group between holding y1, interpolating and holding y5 within that step. On the
// grid's ends: 7.5 interpolates (to y1), 70 holds y5. The pump extrapolates from its end intervals.
TEST(CalvorinMaps, ViscosityJumpsBetweenStepsSwitchEveryGroup) {
    TableFolder folder(GroupConstant);
    Stepping s(folder);
    s.SetReal(RealInput(calvorin::kNuIn), 30e-6);
    ASSERT_EQ(s.Exit(), fmi2OK);
    ExpectBlendsAt(s, GroupConstant, 30.0, "after initialization");
    for (double nu : {5.0, 7.5, 50.0, 100.0, 70.0, 69.9, 3.0, 13.0, 80.0, 7.5, 40.0}) {
        s.SetReal(RealInput(calvorin::kNuIn), NuIn(nu));
        ASSERT_EQ(s.Step(), fmi2OK) << nu;
        ExpectBlendsAt(s, GroupConstant, nu, "nu " + std::to_string(nu));
    }
}

// The viscosity ramps inside one step (input derivative) across an end of the grid: the crossing is located as
// a state event and every gearbox and drag group holds its end value after the step; the pump, which has no
// range relations, extrapolates from its end interval.
TEST(CalvorinMaps, ViscosityRampInsideOneStepCrossesAGridEnd) {
    TableFolder folder(GroupConstant);
    const struct {
        double from, to;
    } ramps[] = {{50.0, 100.0}, {10.0, 5.0}, {70.0, 100.0}, {7.5, 5.0}};
    const double h = 0.1;
    for (const auto& r : ramps) {
        Stepping s(folder);
        s.SetReal(RealInput(calvorin::kNuIn), NuIn(r.from));
        ASSERT_EQ(s.Exit(), fmi2OK);
        ExpectBlendsAt(s, GroupConstant, r.from, "before the ramp");
        const fmi2ValueReference vr = RealInput(calvorin::kNuIn);
        const fmi2Integer order = 1;
        const fmi2Real rate = (NuIn(r.to) - NuIn(r.from)) / h;
        ASSERT_EQ(s.fmi.fmi2SetRealInputDerivatives(s.component, &vr, 1, &order, &rate), fmi2OK);
        ASSERT_EQ(s.fmi.fmi2DoStep(s.component, 0.0, h, fmi2True), fmi2OK);
        for (const HeldFamily& f : kHeldFamilies)
            for (int g = 0; g < f.groups; ++g) {
                const std::vector<double> y = Values(GroupConstant, f.family, g);
                const double end = r.to > r.from ? y.back() : y.front();
                EXPECT_NEAR(s.Real(Local(Member(f.firstResult, g))), end, 1e-12 * end)
                    << r.from << " family " << f.family << " group " << g;
            }
        // The pump's tables 1 to 5 over the viscosity: the end intervals continued straight.
        const auto table = [](int k) { return GroupConstant(kPump, 0, k); };
        const double pump = r.to > r.from ? table(5) + (table(5) - table(4)) * (r.to - 70.0) / 30.0
                                          : table(1) + (table(2) - table(1)) * (r.to - 7.5) / 5.5;
        EXPECT_NEAR(s.Real(Local(kPumpTorque)), pump, 1e-9 * pump) << r.from;
    }
}

// nGear and u select the gear position and the drag group at every evaluation: after a change between steps
// torqueLossTorque, speedLossTorque and dragTorqueSelected are the new groups' values, and the clutch, sliding
// with tauCapIn 0, carries the new group's drag torque.
TEST(CalvorinMaps, SelectionsFollowTheIntegerInputsInTheNextStep) {
    const auto value = [](int family, int group, int k) {
        return family == kDrag ? 2.0 * (group + 1) + 0.1 * k : GroupConstant(family, group, k);
    };
    TableFolder folder(value);
    Stepping s(folder);
    const double nu = 50.0;
    s.SetReal(RealInput(calvorin::kNuIn), nu * 1e-6);
    s.SetReal(RealInput(calvorin::kWInSD), 300.0);
    s.SetReal(Parameter(param::wIn0), 300.0);
    s.SetInteger(IntInput(calvorin::kShift), 1);
    ASSERT_EQ(s.Exit(), fmi2OK);
    const struct {
        int nGear, u;
    } inputs[] = {{1, 0}, {5, 1}, {21, 2}, {3, 0}, {12, 2}, {0, 1}};
    for (const auto& in : inputs) {
        s.SetInteger(IntInput(calvorin::kNGear), in.nGear);
        s.SetInteger(IntInput(calvorin::kU), in.u);
        ASSERT_EQ(s.Step(), fmi2OK) << in.nGear;
        const int position = std::max(in.nGear, 1);
        const double drag = HeldBlend(Values(value, kDrag, in.u), nu);
        EXPECT_NEAR(s.Real(Local(var::torqueLossTorque)), HeldBlend(Values(value, kTorque, position - 1), nu), 1e-15)
            << in.nGear;
        EXPECT_NEAR(s.Real(Local(var::speedLossTorque)), HeldBlend(Values(value, kSpeed, position - 1), nu), 1e-15)
            << in.nGear;
        EXPECT_NEAR(s.Real(Local(var::dragTorqueSelected)), drag, 1e-12) << in.u;
        EXPECT_NEAR(s.Real(Local(calvorin::var::clutchTorqueLimit)), drag, 1e-12) << in.u;
        EXPECT_NEAR(fabs(s.Real(Local(calvorin::var::clutchTorque))), drag, 1e-12) << in.u;
        EXPECT_EQ(s.Integer(ClutchMode()), -1) << in.u;
    }
}

} // namespace
} // namespace calvorin_test
