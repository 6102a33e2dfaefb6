// Calvorin on its default data through FMI: drives given as input profiles (engine speed, wheel speed consistent
// with the engaged gear, clutch capacity, oil warming, pressure, shifts). Every output stays finite and the
// pump and gearbox heat flows non-negative throughout; at steady points with the clutch stuck the engine's power
// goes to the heat flows and the wheels, and every table value, group blend and selection equals an
// evaluation of the generated files made here.
#include <math.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_stepping.h"
#include "loss_map_reference.h"

namespace calvorin_test {
namespace {


// One row of a profile: real inputs interpolated linearly up to the next row, integer inputs held from it.
struct Row {
    double time, engine, wheels, capacity, nu, pressure; // rad/s, rad/s, Nm, mm²/s, Pa
    int gear;                                             // Shift and nGear
};

// The wheel speed at which a gear of this ratio turns the engine side at engine.
double Wheels(double engine, double ratio) { return engine / (ratio * kFinalDrive); }

// The drives run with the drag-map group input u at 1.
constexpr int kDragGroup = 1;

Row At(const std::vector<Row>& profile, double t) {
    size_t i = 0;
    while (i + 1 < profile.size() && profile[i + 1].time <= t) ++i;
    if (i + 1 == profile.size()) return profile.back();
    const Row& a = profile[i];
    const Row& b = profile[i + 1];
    const double s = (t - a.time) / (b.time - a.time);
    const auto mix = [s](double x, double y) { return x + (y - x) * s; };
    return {t, mix(a.engine, b.engine), mix(a.wheels, b.wheels), mix(a.capacity, b.capacity), mix(a.nu, b.nu),
            mix(a.pressure, b.pressure), a.gear};
}

// The 46 default files, read once.
struct DefaultMaps {
    std::vector<TableFile> drag, torque, speed;
    TableFile pump;
    DefaultMaps() {
        const std::string folder = std::string(CALVORIN_RESOURCES_DIR) + "/";
        for (int g = 0; g < 3; ++g)
            drag.push_back(ReadTableFile(folder + "lossClutchDrag" + std::to_string(g) + ".txt"));
        for (int g = 1; g <= 21; ++g) {
            torque.push_back(ReadTableFile(folder + "lossTorque" + std::to_string(g) + ".txt"));
            speed.push_back(ReadTableFile(folder + "lossRevolution" + std::to_string(g) + ".txt"));
        }
        pump = ReadTableFile(folder + "lossQuorrel1.txt");
    }
    static const DefaultMaps& Get() {
        static const DefaultMaps maps;
        return maps;
    }
};

// One family's slot values at (u1, u2), checked against the instance, and its group blends if held.
struct FamilyCheck {
    const char* name;
    const std::vector<TableFile>* files;
    const char* matrix;
    calvorin::RealVar firstValue;
    std::optional<calvorin::RealVar> firstResult; // none in the evaluation: kNoGroupResults
};
constexpr std::nullopt_t kNoGroupResults = std::nullopt;

std::vector<double> CheckFamily(Stepping& s, const FamilyCheck& f, double u1, double u2, double nu, double t) {
    std::vector<double> groups;
    for (size_t g = 0; g < f.files->size(); ++g) {
        std::vector<double> y;
        for (int k = 1; k <= 5; ++k) {
            const Matrix& m = (*f.files)[g].matrices.at(f.matrix + std::to_string(k));
            y.push_back(Bilinear(m, u1, u2));
            const double actual = s.Real(Local(Member(f.firstValue, 5 * static_cast<int>(g) + k - 1)));
            EXPECT_NEAR(actual, y.back(), 1e-10 * (1.0 + fabs(y.back())))
                << f.name << " group " << g << " table " << k << " at " << t;
        }
        if (!f.firstResult) {
            groups.push_back(ExtrapolatedBlend(y, nu));
            continue;
        }
        groups.push_back(HeldBlend(y, nu));
        EXPECT_NEAR(s.Real(Local(Member(*f.firstResult, static_cast<int>(g)))), groups.back(),
                    1e-10 * (1.0 + fabs(groups.back())))
            << f.name << " blend of group " << g << " at " << t;
    }
    return groups;
}

// A steady point: the power balance, and the maps at the operating point the instance is at.
void ExpectSteadyPoint(Stepping& s, const Row& in) {
    const double t = s.time;
    const double engine = -s.Output(calvorin::kTauOutSD) * in.engine;
    const double sinks =
        s.Output(calvorin::kQfSD) + s.Output(calvorin::kQfGB) + s.Output(calvorin::kTauOutDS) * in.wheels;
    EXPECT_NEAR(sinks, engine, 1e-4 * fabs(engine)) << "power balance at " << t;

    const DefaultMaps& maps = DefaultMaps::Get();
    const double w1 = s.Real(Local(calvorin::var::inertia1Speed)), w2 = s.Real(Local(calvorin::var::inertia2Speed));
    const double gearbox = fabs(s.Real(Local(calvorin::var::gearBoxInertiaSpeed))) * kRpmPerRadPerSecond;
    const double torque = fabs(s.Real(Local(calvorin::var::gearBoxDriveTorque)));
    const double pressure = in.pressure * 1e-3, nu = in.nu;
    const std::vector<double> drag =
        CheckFamily(s, {"drag", &maps.drag, "lossClutchDrag", var::dragTableValues, var::dragGroupLosses},
                    w1 * kRpmPerRadPerSecond, w1 * kRpmPerRadPerSecond - w2 * kRpmPerRadPerSecond, nu, t);
    const std::vector<TableFile> pumpFile = {maps.pump};
    const double pump = CheckFamily(s, {"pump", &pumpFile, "lossQuorrel", var::pumpTableValues, kNoGroupResults},
                                    in.engine * kRpmPerRadPerSecond, pressure, nu, t)
                            .front();
    const std::vector<double> torqueLoss = CheckFamily(
        s, {"torque-dependent", &maps.torque, "lossTorque", var::torqueLossTableValues, var::torqueLossGroupLosses},
        gearbox, torque, nu, t);
    const std::vector<double> speedLoss = CheckFamily(
        s, {"speed-dependent", &maps.speed, "lossRevolution", var::speedLossTableValues, var::speedLossGroupLosses},
        gearbox, pressure, nu, t);
    EXPECT_NEAR(s.Real(Local(var::dragTorqueSelected)), drag[kDragGroup], 1e-10 * (1.0 + fabs(drag[kDragGroup])))
        << "drag group of u = 1 at " << t;
    const double loss = torqueLoss[in.gear - 1] + speedLoss[in.gear - 1];
    EXPECT_NEAR(s.Real(Local(var::torqueLossTorque)) + s.Real(Local(var::speedLossTorque)), loss, 1e-10 * loss)
        << "gear " << in.gear << " at " << t;
    EXPECT_NEAR(s.Output(calvorin::kQfGB), gearbox / kRpmPerRadPerSecond * loss, 1e-9 * (1.0 + gearbox * loss))
        << t;
    EXPECT_NEAR(s.Output(calvorin::kTauOutEop), -pump, 1e-10 * (1.0 + fabs(pump))) << t;
}

// Runs the profile in steps of 0.01 s; the steady points are checked at the given times.
void Drive(const std::vector<Row>& profile, const std::vector<double>& steadyPoints) {
    Stepping s(kResources, 0.0, profile.back().time);
    const auto set = [&s](const Row& in) {
        s.SetReal(RealInput(calvorin::kWInSD), in.engine);
        s.SetReal(RealInput(calvorin::kWInDS), in.wheels);
        s.SetReal(RealInput(calvorin::kTauCapIn), in.capacity);
        s.SetReal(RealInput(calvorin::kNuIn), in.nu * 1e-6);
        s.SetReal(RealInput(calvorin::kP1In), in.pressure);
        s.SetInteger(IntInput(calvorin::kShift), in.gear);
        s.SetInteger(IntInput(calvorin::kNGear), in.gear);
    };
    // The start: the engine side at its speed, the gearbox side and the drive shaft at the wheels' speed.
    const Row& start = profile.front();
    const double gearbox = start.wheels * kRatios[start.gear - 1] * kFinalDrive;
    s.SetInteger(IntInput(calvorin::kU), kDragGroup);
    s.SetReal(Parameter(param::wIn0), start.engine);
    s.SetReal(Parameter(param::wOut0), gearbox);
    s.SetReal(Parameter(param::w0), gearbox);
    s.SetReal(Parameter(param::w1), start.wheels);
    set(start);
    ASSERT_EQ(s.Exit(), fmi2OK) << s.log->Text();
    size_t next = 0;
    while (s.time < profile.back().time - kStep / 2) {
        const Row in = At(profile, s.time);
        set(in);
        ASSERT_EQ(s.Step(), fmi2OK) << "at " << s.time << ": " << s.log->Text();
        for (int k = 0; k < calvorin::kRealOutputs; ++k)
            ASSERT_TRUE(std::isfinite(s.Output(Member(calvorin::kTauOutToFW, k)))) << "output " << k << " at " << s.time;
        ASSERT_GE(s.Output(calvorin::kQfQuorrel), 0.0) << s.time;
        ASSERT_GE(s.Output(calvorin::kQfGB), 0.0) << s.time;
        if (next < steadyPoints.size() && fabs(s.time - steadyPoints[next]) < kStep / 2) {
            EXPECT_EQ(s.Integer(ClutchMode()), 0) << "stuck at " << s.time;
            ExpectSteadyPoint(s, in);
            ++next;
        }
    }
    EXPECT_EQ(next, steadyPoints.size());
}

// The launch in first gear: the clutch closes while the wheels speed up and sticks when the engine side and
// the gear turn alike; then the oil warms from 70 to 10 mm²/s (across the viscosity grid) and the pressure
// changes, with steady stretches between.
TEST(CalvorinDrive, DefaultDataLaunchInFirstGear) {
    const double w = Wheels(200.0, kRatio1);
    Drive({{0.0, 100.0, 0.0, 0.0, 70.0, 0.0, 1},
           {0.5, 120.0, 0.0, 0.0, 70.0, 2e5, 1},
           {2.0, 200.0, w, 300.0, 70.0, 1e6, 1},
           {3.0, 200.0, w, 300.0, 70.0, 1e6, 1},
           {3.5, 200.0, w, 300.0, 30.0, 2e6, 1},
           {4.5, 200.0, w, 300.0, 30.0, 2e6, 1},
           {5.0, 200.0, w, 300.0, 10.0, 0.0, 1},
           {6.0, 200.0, w, 300.0, 10.0, 0.0, 1}},
          {3.0, 4.5, 6.0});
}

// Through the gears, rolling in first gear from the start with the clutch stuck: for each shift the clutch
// opens, the next gear is engaged, the engine comes down towards the new gear's speed and the clutch closes
// again and sticks; the wheels keep their speed, the oil warms on.
TEST(CalvorinDrive, DefaultDataThroughThreeGears) {
    const double w = Wheels(200.0, kRatio1);
    const double second = w * kRatio2 * kFinalDrive, third = w * kRatio3 * kFinalDrive;
    Drive({{0.0, 200.0, w, 300.0, 60.0, 1e6, 1},
           {1.0, 200.0, w, 300.0, 60.0, 2e6, 1},
           {1.5, 200.0, w, 300.0, 60.0, 2e6, 1},
           {1.8, 200.0, w, 0.0, 55.0, 2e6, 2},
           {2.3, 130.0, w, 0.0, 50.0, 1.5e6, 2},
           {2.8, second, w, 300.0, 45.0, 1.5e6, 2},
           {3.8, second, w, 300.0, 45.0, 1.5e6, 2},
           {4.1, second, w, 0.0, 40.0, 1e6, 3},
           {4.6, 92.0, w, 0.0, 30.0, 1e6, 3},
           {5.1, third, w, 300.0, 20.0, 5e5, 3},
           {5.6, third, w, 300.0, 10.0, 5e5, 3},
           {6.6, third, w, 300.0, 10.0, 5e5, 3}},
          {1.5, 3.8, 6.6});
}

} // namespace
} // namespace calvorin_test
