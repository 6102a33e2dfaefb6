// fmi2SetupExperiment called twice before initialization: the last call wins entirely. The run is the one set up
// once with the second call's arguments, whatever the first call defined that the second does not.
#include <gtest/gtest.h>

#include "demo_drive.h"

namespace common_states {
namespace {

struct Experiment {
    fmi2Boolean toleranceDefined;
    double tolerance;
    double start;
    fmi2Boolean stopDefined;
    double stop;
};

struct Case {
    const char* name;
    Experiment first, second;
};

constexpr Case kCases[] = {
    {"the second defines no tolerance", {fmi2True, 1e-3, 0.0, fmi2True, 60.0}, {fmi2False, 0.0, 0.0, fmi2True, 60.0}},
    {"the second defines another tolerance", {fmi2True, 1e-3, 0.0, fmi2True, 60.0}, {fmi2True, 1e-7, 0.0, fmi2True, 60.0}},
    {"the second defines no stop time", {fmi2True, 1e-5, 0.0, fmi2True, 0.5}, {fmi2True, 1e-5, 0.0, fmi2False, 0.0}},
    {"the first had another start", {fmi2False, 0.0, 3.0, fmi2True, 60.0}, {fmi2False, 0.0, 0.0, fmi2True, 60.0}},
};

fmi2Status SetUpExperiment(Instance& s, const Experiment& e) {
    return s.fmi.fmi2SetupExperiment(s.component, e.toleranceDefined, e.tolerance, e.start, e.stopDefined, e.stop);
}

// The drive from 0 after the given set-up calls: its parameters, inputs and 64 steps.
Trace RunAfter(const Drive& d, std::initializer_list<const Experiment*> calls) {
    Instance s(d.model());
    for (const Experiment* e : calls) EXPECT_EQ(SetUpExperiment(s, *e), fmi2OK) << s.log->Text();
    d.parameters(s);
    d.inputs(s, 0.0);
    EXPECT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
    return DriveSteps(d, s, 0, 64);
}

TEST(SetupTwice, TheLastCallWinsEntirely) {
    for (const Drive* d : {&kCalvorinDemo, &kPellidarRun}) {
        SCOPED_TRACE(d->name);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            const Trace once = RunAfter(*d, {&c.second});
            EXPECT_EQ(FirstDifference(RunAfter(*d, {&c.first, &c.second}), once, d->outputs + d->states), "");
        }
    }
}

// A tolerance the master set as a solver setting after the first call stays: only what the first call put
// there goes.
TEST(SetupTwice, ASolverToleranceSetBetweenTheCallsStays) {
    const Drive& d = kPellidarRun;
    const fmi2ValueReference absolute = Ref(vek::kSolverSetting, vek::SolverReal::kAbsoluteTolerance),
                             relative = Ref(vek::kSolverSetting, vek::SolverReal::kRelativeTolerance);
    const double tolerance = 1e-3;
    const Experiment first{fmi2True, 1e-7, 0.0, fmi2True, 60.0}, second{fmi2False, 0.0, 0.0, fmi2True, 60.0};
    auto run = [&](bool firstCall) {
        Instance s(d.model());
        if (firstCall) {
            EXPECT_EQ(SetUpExperiment(s, first), fmi2OK);
        }
        EXPECT_EQ(s.fmi.fmi2SetReal(s.component, &absolute, 1, &tolerance), fmi2OK);
        EXPECT_EQ(s.fmi.fmi2SetReal(s.component, &relative, 1, &tolerance), fmi2OK);
        EXPECT_EQ(SetUpExperiment(s, second), fmi2OK);
        d.inputs(s, 0.0);
        EXPECT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
        return DriveSteps(d, s, 0, 16);
    };
    EXPECT_EQ(FirstDifference(run(true), run(false), d.outputs + d.states), "");
}

// Tolerances the master set as solver settings after the experiment belong to the run: its state goes back in.
TEST(SetupTwice, AStateOfARunWithSolverTolerancesOfItsOwnGoesBackIn) {
    const Drive& d = kPellidarRun;
    const fmi2ValueReference absolute = Ref(vek::kSolverSetting, vek::SolverReal::kAbsoluteTolerance),
                             relative = Ref(vek::kSolverSetting, vek::SolverReal::kRelativeTolerance);
    const double tolerance = 1e-8;
    Instance s(d.model());
    EXPECT_EQ(SetUpExperiment(s, {fmi2True, 1e-6, 0.0, fmi2True, 60.0}), fmi2OK);
    EXPECT_EQ(s.fmi.fmi2SetReal(s.component, &absolute, 1, &tolerance), fmi2OK);
    EXPECT_EQ(s.fmi.fmi2SetReal(s.component, &relative, 1, &tolerance), fmi2OK);
    d.inputs(s, 0.0);
    ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
    DriveSteps(d, s, 0, 4);
    const std::vector<uint8_t> state = s.State();
    const Trace expected = DriveSteps(d, s, 4, 8);
    ASSERT_EQ(s.Restore(state), fmi2OK) << s.log->Text();
    EXPECT_EQ(FirstDifference(DriveSteps(d, s, 4, 8), expected, d.outputs + d.states), "");
}

} // namespace
} // namespace common_states
