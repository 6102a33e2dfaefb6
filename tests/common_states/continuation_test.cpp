// A state taken anywhere in a drive (Calvorin's clutch slipping, locked, in a shift; Pellidar heating up)
// continues bit for bit with the straight run: restored into the same instance after it ran on, and into a
// fresh instance through serialize and deserialize, whose outputs read right after the restore are those of the
// instance that took it. The same holds when an Integer input changes in the first
// step after the restore, for a master's rollback, and for a state taken with such a change still pending.
#include <gtest/gtest.h>

#include "demo_drive.h"

namespace common_states {
namespace {

struct Point {
    const char* what;
    int step; // the communication step the state is taken before
};

// The window compared after each state.
constexpr int kWindow = 48;

void ExpectContinuesEverywhere(const Drive& d, std::initializer_list<Point> points) {
    Instance straight(d.model());
    Start(d, straight);
    int at = 0;
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        ASSERT_GE(p.step, at);
        DriveSteps(d, straight, at, p.step - at);
        fmi2FMUstate taken = nullptr;
        ASSERT_EQ(straight.fmi.fmi2GetFMUstate(straight.component, &taken), fmi2OK);
        const std::vector<uint8_t> bytes = straight.State();
        const std::vector<double> outputsAtState = straight.Reals(vek::kContinuousOutput, d.outputs);
        const Trace expected = DriveSteps(d, straight, p.step, kWindow);
        // Into the same instance, which ran on: back to the taken state, continued, and left where it was.
        const std::vector<uint8_t> ranOn = straight.State();
        ASSERT_EQ(straight.fmi.fmi2SetFMUstate(straight.component, taken), fmi2OK) << straight.log->Text();
        EXPECT_EQ(FirstDifference(DriveSteps(d, straight, p.step, kWindow), expected, d.outputs + d.states), "");
        ASSERT_EQ(straight.Restore(ranOn), fmi2OK) << straight.log->Text();
        straight.fmi.fmi2FreeFMUstate(straight.component, &taken);
        // Into a fresh instance that was only instantiated.
        Instance fresh(d.model());
        ASSERT_EQ(fresh.Restore(bytes), fmi2OK) << fresh.log->Text();
        EXPECT_EQ(fresh.Reals(vek::kContinuousOutput, d.outputs), outputsAtState);
        EXPECT_EQ(FirstDifference(DriveSteps(d, fresh, p.step, kWindow), expected, d.outputs + d.states), "");
        at = p.step + kWindow;
    }
}

TEST(StateContinuation, CalvorinDemoDriveContinuesBitForBitAnywhere) {
    const double h = kCalvorinDemo.step;
    ExpectContinuesEverywhere(kCalvorinDemo, {{"clutch slipping at 3 s", static_cast<int>(3.0 / h)},
                                              {"clutch locked at 12.5 s", static_cast<int>(12.5 / h)},
                                              {"in the shift at 20.25 s", static_cast<int>(20.25 / h)},
                                              {"after the shift at 20.75 s", static_cast<int>(20.75 / h)}});
}

TEST(StateContinuation, PellidarRunContinuesBitForBitAnywhere) {
    ExpectContinuesEverywhere(kPellidarRun, {{"at 2 s", 4}, {"at 30 s", 60}});
}

// The Integer input nGear changed in the first step after a state: the run with the state taken and set again
// at once, the rollback (state; change; step; state back; change again; step) and a state taken with the change
// still pending, restored into the same and into a fresh instance, all continue as the run without any state.
TEST(StateContinuation, AnIntegerInputChangedRightAfterAStateContinuesBitForBit) {
    const Drive& d = kCalvorinDemo;
    for (const Point& p : {Point{"at 0.5 s", 64}, Point{"clutch locked at 12.5 s", 1600}}) {
        SCOPED_TRACE(p.what);
        // Steps after the change: the demo's inputs with nGear one above the table's.
        const Drive changed{d.name, d.model, d.step, d.outputs, d.states, d.parameters, [](Instance& s, double t) {
                                CalvorinDemoInputs(s, t);
                                const int table = Held(CalvorinInputs(), 7, t);
                                EXPECT_EQ(s.SetInteger(Ref(vek::kDiscreteInput, calvorin::kNGear), table + 1),
                                          fmi2OK);
                            }};
        ASSERT_EQ(CalvorinInputs().names[7], "nGear");
        Instance straight(d.model());
        Start(d, straight);
        DriveSteps(d, straight, 0, p.step);
        const std::vector<uint8_t> before = straight.State();
        Instance pending(d.model());
        ASSERT_EQ(pending.Restore(before), fmi2OK) << pending.log->Text();
        changed.inputs(pending, p.step * d.step);
        const std::vector<uint8_t> withChangePending = pending.State();
        const Trace expected = DriveSteps(changed, straight, p.step, kWindow);

        Instance getSet(d.model());
        ASSERT_EQ(getSet.Restore(before), fmi2OK);
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(getSet.fmi.fmi2GetFMUstate(getSet.component, &state), fmi2OK);
        ASSERT_EQ(getSet.fmi.fmi2SetFMUstate(getSet.component, state), fmi2OK);
        EXPECT_EQ(FirstDifference(DriveSteps(changed, getSet, p.step, kWindow), expected, d.outputs + d.states), "") << "state got and set at once";
        // Rollback: back to the state, the change given again, stepped again.
        ASSERT_EQ(getSet.fmi.fmi2SetFMUstate(getSet.component, state), fmi2OK);
        EXPECT_EQ(FirstDifference(DriveSteps(changed, getSet, p.step, kWindow), expected, d.outputs + d.states), "") << "rollback";
        getSet.fmi.fmi2FreeFMUstate(getSet.component, &state);
        // The state with the change pending, into the instance that took it and into a fresh one.
        EXPECT_EQ(FirstDifference(DriveSteps(changed, pending, p.step, kWindow), expected, d.outputs + d.states), "") << "change pending, same instance";
        Instance fresh(d.model());
        ASSERT_EQ(fresh.Restore(withChangePending), fmi2OK) << fresh.log->Text();
        EXPECT_EQ(FirstDifference(DriveSteps(changed, fresh, p.step, kWindow), expected, d.outputs + d.states), "") << "change pending, fresh instance";
    }
}

} // namespace
} // namespace common_states
