// Calvorin instances across time and side by side, through FMI as masters use them: FMU states restored in
// memory or from bytes, and fmi2Reset, give the same run again bit for bit; two instances with their own
// resource folders and parameters, interleaved step by step, run as each runs alone, and one failing its
// initialization leaves the other untouched, the table layer's error reaching the failing instance only;
// Calvorin and Pellidar in one process run independently; a state taken from an instance with other table
// files goes on with the receiving instance's own tables.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_stepping.h"
#include "fmu_state_bytes.h"
#include "loss_map_reference.h"
#include "pellidar_identity.h"
#include "pellidar_variables.h"

namespace calvorin_test {
namespace {

constexpr calvorin::RealVar kPumpTables = calvorin::var::pumpTableValues;

// Maps that change with every operating variable, scaled as a whole by scale.
std::function<Plane(int, int, int)> Planes(double scale) {
    return [scale](int family, int group, int k) {
        switch (family) {
        case kDrag: return Plane{scale * (1.0 + 0.5 * group + 0.1 * k), 0.0, scale * 1e-4 * k};
        case kTorque: return Plane{scale * 0.1 * (group + 1) * k / 3.0, scale * 1e-4, scale * 2e-3};
        case kSpeed: return Plane{scale * 0.05 * (group + 1) * k / 3.0, scale * 5e-5, scale * 1e-3};
        default: return Plane{0.0, scale * k / 3000.0, scale * 1e-4};
        }
    };
}

// Inputs before step k, changed every 0.5 s: the wheels speed up, the clutch closes to 120 Nm, the oil viscosity
// ramps across 70 mm²/s at 5 s, the pressure rises, nGear and u change now and then.
void SetInputs(Instance& s, int k) {
    const double t = (k / 50) * 0.5;
    s.SetReal(RealInput(calvorin::kWInSD), 200.0);
    s.SetReal(RealInput(calvorin::kWInDS), 3.0 + 0.2 * t);
    s.SetReal(RealInput(calvorin::kTauCapIn), std::min(t, 2.0) * 60.0);
    s.SetReal(RealInput(calvorin::kNuIn), (60.0 + 2.0 * t) * 1e-6);
    s.SetReal(RealInput(calvorin::kP1In), 1e5 + 2e4 * t);
    s.SetInteger(IntInput(calvorin::kNGear), 1 + (k / 300) % 4);
    s.SetInteger(IntInput(calvorin::kU), (k / 250) % 3);
}

// An instance on the scenario, initialized at its first inputs. The drive shaft is damped and the tolerance
// loose, so that the integrator takes few steps: the runs are compared with each other, not with the physics.
struct Scenario : Stepping {
    static constexpr double kTolerance = 1e-3, kStopTime = 100.0;
    explicit Scenario(const std::string& resources) : Stepping(resources, kTolerance, kStopTime) {}
    fmi2Status Setup() { return fmi.fmi2SetupExperiment(component, fmi2True, kTolerance, 0.0, fmi2True, kStopTime); }
    fmi2Status Begin() {
        SetInteger(IntInput(calvorin::kShift), 1);
        SetReal(Parameter(param::wIn0), 200.0);
        SetReal(Parameter(param::d3), 20.0);
        SetInputs(*this, 0);
        return Exit();
    }
    // The outputs and the clutch mode after each further step up to step `until`, bit for bit.
    std::vector<double> Record(int until) {
        std::vector<double> record;
        for (; steps < until;) {
            SetInputs(*this, steps);
            if (Step() != fmi2OK) {
                ADD_FAILURE() << "step " << steps << " failed: " << log->Text();
                break;
            }
            for (int k = 0; k < calvorin::kRealOutputs; ++k) record.push_back(Output(Member(calvorin::kTauOutToFW, k)));
            record.push_back(Integer(ClutchMode()));
        }
        return record;
    }
    std::vector<double> States() {
        std::vector<double> x;
        for (int k = 0; k < calvorin::kStates; ++k) x.push_back(Real(State(Member(calvorin::kStrevonAdaptorSpeed, k))));
        return x;
    }
};

TEST(CalvorinInstances, StatesAndResetReplayTheRunBitForBit) {
    TableFolder folder(Planes(1.0));
    Scenario s(folder.Uri());
    ASSERT_EQ(s.Begin(), fmi2OK);
    const std::vector<double> first = s.Record(500);
    fmi2FMUstate saved = nullptr;
    ASSERT_EQ(s.fmi.fmi2GetFMUstate(s.component, &saved), fmi2OK);
    const std::vector<uint8_t> bytes = FmuStateBytes(s.fmi, s.component);
    ASSERT_FALSE(bytes.empty());
    const std::vector<double> second = s.Record(1000);

    ASSERT_EQ(s.fmi.fmi2SetFMUstate(s.component, saved), fmi2OK);
    s.steps = 500;
    s.time = 5.0;
    EXPECT_EQ(s.Record(1000), second) << "restored in memory";
    ASSERT_EQ(RestoreFmuStateBytes(s.fmi, s.component, bytes), fmi2OK);
    s.steps = 500;
    s.time = 5.0;
    EXPECT_EQ(s.Record(1000), second) << "restored from bytes";
    EXPECT_EQ(s.fmi.fmi2FreeFMUstate(s.component, &saved), fmi2OK);

    ASSERT_EQ(s.fmi.fmi2Reset(s.component), fmi2OK);
    s.steps = 0;
    s.time = 0.0;
    ASSERT_EQ(s.Setup(), fmi2OK);
    ASSERT_EQ(s.Enter(), fmi2OK);
    ASSERT_EQ(s.Begin(), fmi2OK);
    std::vector<double> again = s.Record(500);
    EXPECT_EQ(again, first) << "after fmi2Reset";
    const std::vector<double> rest = s.Record(1000);
    EXPECT_EQ(rest, second) << "after fmi2Reset";
    EXPECT_FALSE(s.log->Has("Error")) << s.log->Text();
}

// Instance A on the default parameters and its folder, B with the maps doubled and a stiffer drive shaft.
struct Pair {
    TableFolder folderA{Planes(1.0)}, folderB{Planes(2.0)};
    static void Configure(Scenario& s, bool b) {
        if (b) s.SetReal(Parameter(param::c3), 20000.0);
    }
};

TEST(CalvorinInstances, TwoInstancesInterleavedRunAsEachAlone) {
    Pair pair;
    std::vector<double> alone[2];
    for (int b = 0; b < 2; ++b) {
        Scenario s(b ? pair.folderB.Uri() : pair.folderA.Uri());
        Pair::Configure(s, b);
        ASSERT_EQ(s.Begin(), fmi2OK);
        alone[b] = s.Record(300);
    }
    ASSERT_NE(alone[0], alone[1]);
    Scenario a(pair.folderA.Uri()), b(pair.folderB.Uri());
    Pair::Configure(b, true);
    ASSERT_EQ(a.Begin(), fmi2OK);
    ASSERT_EQ(b.Begin(), fmi2OK);
    std::vector<double> together[2];
    for (int k = 1; k <= 300; ++k) {
        const std::vector<double> stepA = a.Record(k), stepB = b.Record(k);
        together[0].insert(together[0].end(), stepA.begin(), stepA.end());
        together[1].insert(together[1].end(), stepB.begin(), stepB.end());
    }
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
}

// One instance's table file breaks the table layer's rules; its error, raised while the other instance exists
// (created before or after it), is reported to it alone, and the other initializes and runs as it does alone.
// The master may still terminate the failed instance.
TEST(CalvorinInstances, AFailingInitializationStaysWithItsInstance) {
    TableFolder good(Planes(1.0)), bad(Planes(1.0));
    FILE* out = fopen((bad.path + "/lossQuorrel1.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("#1\ndouble lossQuorrel1(3,3)\n0 2 1\n1 1 1\n2 1 1\n", out);
    fclose(out);
    std::vector<double> alone;
    {
        Scenario s(good.Uri());
        ASSERT_EQ(s.Begin(), fmi2OK);
        alone = s.Record(200);
    }
    for (bool failingFirst : {true, false}) {
        SCOPED_TRACE(failingFirst ? "failing instance created first" : "failing instance created last");
        std::unique_ptr<Scenario> failing, running;
        if (failingFirst) failing = std::make_unique<Scenario>(bad.Uri());
        running = std::make_unique<Scenario>(good.Uri());
        if (!failingFirst) failing = std::make_unique<Scenario>(bad.Uri());
        EXPECT_EQ(failing->Begin(), fmi2Error);
        EXPECT_TRUE(failing->log->Has("are not strictly increasing (column 3)")) << failing->log->Text();
        EXPECT_TRUE(running->log->messages.empty()) << running->log->Text();
        ASSERT_EQ(running->Begin(), fmi2OK);
        EXPECT_EQ(running->Record(200), alone);
        const fmi2Status terminated = failing->fmi.fmi2Terminate(failing->component);
        EXPECT_TRUE(terminated == fmi2OK || terminated == fmi2Error) << terminated;
        EXPECT_TRUE(running->log->messages.empty()) << running->log->Text();
    }
}

// Pellidar's thermal network with its default data: temperatures after each of count steps of 0.5 s.
struct Thermal {
    Fmi2Library fmi;
    MessageLog log;
    fmi2CallbackFunctions callbacks = CountingCallbacks(log);
    fmi2Component component = nullptr;
    int steps = 0;

    Thermal() {
        std::string error;
        if (!loadFmi2Library(PELLIDAR_LIBRARY_PATH, fmi, error)) {
            ADD_FAILURE() << error;
            return;
        }
        const std::string resources = std::string("file://") + PELLIDAR_RESOURCES_DIR;
        component = fmi.fmi2Instantiate("pellidar", fmi2CoSimulation, pellidar::kGuid, resources.c_str(), &callbacks,
                                        fmi2False, fmi2False);
        EXPECT_NE(component, nullptr);
        EXPECT_EQ(fmi.fmi2SetupExperiment(component, fmi2False, 0.0, 0.0, fmi2True, 1000.0), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(component), fmi2OK);
        const double inputs[] = {363.15,     353.15, 358.15, 298.15, 1.66667e-4,
                                 3.33333e-4, 1500.0, 800.0,  2500.0, 13.8889};
        for (int i = 0; i < static_cast<int>(std::size(inputs)); ++i) {
            const fmi2ValueReference vr =
                vek::EncodeValueReference(vek::kContinuousInput, Member(pellidar::kTinENtoCH, i));
            EXPECT_EQ(fmi.fmi2SetReal(component, &vr, 1, &inputs[i]), fmi2OK);
        }
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(component), fmi2OK);
    }
    ~Thermal() {
        if (component) fmi.fmi2FreeInstance(component);
        unloadFmi2Library(fmi);
    }
    std::vector<double> Step() {
        std::vector<double> x(pellidar::kStates, NAN);
        EXPECT_EQ(fmi.fmi2DoStep(component, steps * 0.5, 0.5, fmi2True), fmi2OK);
        ++steps;
        for (int k = 0; k < pellidar::kStates; ++k) {
            const fmi2ValueReference vr = vek::EncodeValueReference(vek::kState, Member(pellidar::kCaseHousing, k));
            fmi.fmi2GetReal(component, &vr, 1, &x[k]);
        }
        return x;
    }
};

TEST(CalvorinInstances, CalvorinAndPellidarRunIndependently) {
    TableFolder folder(Planes(1.0));
    std::vector<double> drivetrain, thermal;
    {
        Scenario s(folder.Uri());
        ASSERT_EQ(s.Begin(), fmi2OK);
        drivetrain = s.Record(200);
    }
    {
        Thermal p;
        for (int k = 0; k < 20; ++k) {
            const std::vector<double> x = p.Step();
            thermal.insert(thermal.end(), x.begin(), x.end());
        }
    }
    Thermal p;
    Scenario s(folder.Uri());
    ASSERT_EQ(s.Begin(), fmi2OK);
    std::vector<double> bothDrivetrain, bothThermal;
    for (int k = 0; k < 20; ++k) {
        const std::vector<double> x = p.Step(), y = s.Record(10 * (k + 1));
        bothThermal.insert(bothThermal.end(), x.begin(), x.end());
        bothDrivetrain.insert(bothDrivetrain.end(), y.begin(), y.end());
    }
    EXPECT_EQ(bothThermal, thermal);
    EXPECT_EQ(bothDrivetrain, drivetrain);
    EXPECT_TRUE(p.log.messages.empty()) << p.log.Text();
}

// A state taken from A (maps as planes) restores A's variables in B (the same maps doubled): right after the
// restore B shows what A showed when it took the state, the pump tables among them. B's table objects are its
// own and stay valid, so its evaluations from then on use them: after a step the pump tables, which depend on
// the inputs only, and the gearbox groups are B's maps at B's operating point.
TEST(CalvorinInstances, AStateFromAnotherInstanceGoesOnWithTheOwnTables) {
    Pair pair;
    Scenario a(pair.folderA.Uri()), b(pair.folderB.Uri());
    ASSERT_EQ(a.Begin(), fmi2OK);
    ASSERT_EQ(b.Begin(), fmi2OK);
    a.Record(200);
    b.Record(50);
    ASSERT_EQ(RestoreFmuStateBytes(b.fmi, b.component, FmuStateBytes(a.fmi, a.component)), fmi2OK) << b.log->Text();
    EXPECT_EQ(b.States(), a.States());
    EXPECT_EQ(b.Integer(ClutchMode()), a.Integer(ClutchMode()));
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(b.Real(Local(Member(kPumpTables, n))), a.Real(Local(Member(kPumpTables, n)))) << "pump table " << n;
    b.steps = a.steps;
    b.time = a.time;
    b.Record(201);
    const std::function<Plane(int, int, int)> planes = Planes(2.0);
    const double n = b.Real(RealInput(calvorin::kWInSD)) * kRpmPerRadPerSecond;
    const double p = b.Real(RealInput(calvorin::kP1In)) * 1e-3;
    for (int k = 1; k <= 5; ++k)
        EXPECT_NEAR(b.Real(Local(Member(kPumpTables, k - 1))), planes(kPump, 0, k).At(n, p), 1e-12) << k;
    const double speed = b.Real(Local(var::gearBoxSpeedRpm)), nu = b.Real(Local(var::gearLossViscosity));
    for (int g = 0; g < 21; ++g) {
        std::vector<double> torque, pressure;
        for (int k = 1; k <= 5; ++k) {
            torque.push_back(planes(kTorque, g, k).At(speed, b.Real(Local(var::gearBoxTorqueMagnitude))));
            pressure.push_back(planes(kSpeed, g, k).At(speed, b.Real(Local(var::gearLossPressure))));
        }
        EXPECT_NEAR(b.Real(Local(Member(var::torqueLossGroupLosses, g))), HeldBlend(torque, nu), 1e-12) << g;
        EXPECT_NEAR(b.Real(Local(Member(var::speedLossGroupLosses, g))), HeldBlend(pressure, nu), 1e-12) << g;
    }
    b.Record(300);
    EXPECT_FALSE(b.log->Has("Error")) << b.log->Text();
}

} // namespace
} // namespace calvorin_test
