// Side gears, gear actuator commands and the state update.
#include <gtest/gtest.h>

#include <cstring>

#include "control_fixture.h"

namespace tcu::control::testing {
namespace {

// Checks the stage that picks an odd and an even side gear and ramps the eight gear actuator
// commands, then the copy of step results into the stored states. The side gear tests set gears,
// inputs and previous values on a SideBench and call computeSideGears alone. For ramps over
// several steps, advance() feeds the results back as previous values and runs the stage again, so
// run() has to come first. The last test steps a whole ControlUnit instead.
struct SideBench : StageBench {
    SideBench(int16_t sourceGear, int16_t targetGear, int16_t prevTargetGear) {
        rtb().sourceGear = sourceGear;
        rtb().targetGear = targetGear;
        rtb().prevTargetGear = prevTargetGear;
        in.pedalPosition = 50.0F;
        values.vehicleSpeedKmh = 50.0F;
    }
    void setPrevCommands(std::initializer_list<std::pair<int, float>> commands) {
        for (const auto& [k, value] : commands) values.prevActuatorCommands[k] = value;
    }
    void run() { computeSideGears(ctx); }
    // One more step: this step's results become the previous values.
    void advance() {
        prev.oddSideGear = rtb().oddSideGear;
        prev.evenSideGear = rtb().evenSideGear;
        prev.preselectHoldTimer = rtb().preselectHoldTimer;
        // From here on the target no longer counts as just changed, so the hold timer can count
        // down. The copies must precede run(), which overwrites the outputs they read.
        rtb().prevTargetGear = rtb().targetGear;
        for (int k = 0; k < 8; ++k) values.prevActuatorCommands[k] = ports.actuatorCommands[k];
        run();
    }
    float command(int k) const { return ports.actuatorCommands[k]; }
};

TEST(SideGears, NeutralAndReverseSelectorsEmptyBothSides) {
    for (const int16_t selector : {int16_t{-1}, int16_t{0}}) {
        // Selector -1 is paired with target gear 11, selector 0 with target gear 0. Both side
        // gears drop to 0 at once, while commands 3 and 4 move by one step of 10.
        SideBench bench(3, selector == -1 ? 11 : 0, 3);
        bench.in.selector = selector;
        bench.prev.oddSideGear = 3;
        bench.prev.evenSideGear = 4;
        bench.setPrevCommands({{3, 100.0F}, {4, 100.0F}});
        bench.run();
        EXPECT_EQ(bench.rtb().oddSideGear, 0);
        EXPECT_EQ(bench.rtb().evenSideGear, 0);
        EXPECT_EQ(bench.rtb().preselectHoldTimer, selector == -1 ? 0.0F : 0.0F);
        EXPECT_EQ(bench.command(3), 90.0F);
        EXPECT_EQ(bench.command(4), 90.0F);
    }
}

TEST(SideGears, SteadyGearPreselectsUntilTheHoldTimerRunsOut) {
    SideBench bench(3, 3, 2);  // the target has just become 3
    bench.setPrevCommands({{2, 100.0F}, {3, 100.0F}});
    bench.run();
    EXPECT_EQ(bench.rtb().oddSideGear, 3);
    EXPECT_EQ(bench.rtb().evenSideGear, 2);  // held 0 is below the lower bound 2
    EXPECT_EQ(bench.rtb().preselectHoldTimer, 300.0F);
    // Each step takes 10 off the timer. At step 29 it stands at 10 and command 2 is still 100; at
    // step 30 it reaches 0 and the command drops to 90 in that same step.
    for (int step = 1; step <= 30; ++step) {
        bench.advance();
        EXPECT_EQ(bench.rtb().preselectHoldTimer, 300.0F - 10.0F * static_cast<float>(step));
        EXPECT_EQ(bench.command(2), step < 30 ? 100.0F : 90.0F) << step;
        EXPECT_EQ(bench.command(3), 100.0F);
    }
    // Nine more steps of 10 bring command 2 from 90 to 0. The even side gear stays 2: the timer
    // releases the actuator, not the chosen gear.
    for (int step = 0; step < 9; ++step) bench.advance();
    EXPECT_EQ(bench.command(2), 0.0F);
    EXPECT_EQ(bench.command(3), 100.0F);
    EXPECT_EQ(bench.rtb().evenSideGear, 2);
}

TEST(SideGears, LowPedalKeepsTheOffSideEngaged) {
    SideBench bench(3, 3, 3);
    bench.in.pedalPosition = 19.0F;
    // With 10 left, a plain countdown would give 0 in this step, so a result of 300 shows a
    // reload.
    bench.prev.preselectHoldTimer = 10.0F;
    bench.run();
    EXPECT_EQ(bench.rtb().preselectHoldTimer, 300.0F);
    SideBench shifting(3, 3, 3);
    shifting.rtb().flag_shift = true;
    shifting.run();
    EXPECT_EQ(shifting.rtb().preselectHoldTimer, 300.0F);
}

TEST(SideGears, ReleasedActuatorsReachZeroBeforeANewOneRises) {
    SideBench bench(3, 2, 3);
    bench.prev.oddSideGear = 3;
    bench.prev.evenSideGear = 4;
    bench.setPrevCommands({{3, 100.0F}, {4, 100.0F}, {5, 35.0F}});
    bench.run();
    EXPECT_EQ(bench.rtb().evenSideGear, 2);
    EXPECT_EQ(bench.rtb().oddSideGear, 3);
    // Even side gear 2 replaces 4, so command 4 must go down before command 2 may go up. At step
    // 10 command 4 arrives at 0 with command 2 still at 0; the rise to 10 comes one step later,
    // once that zero has been fed back as a previous value.
    for (int step = 1; step <= 10; ++step) {
        EXPECT_EQ(bench.command(4), 100.0F - 10.0F * static_cast<float>(step));
        EXPECT_EQ(bench.command(2), 0.0F) << step;
        EXPECT_EQ(bench.command(3), 100.0F);
        bench.advance();
    }
    EXPECT_EQ(bench.command(2), 10.0F);
    // The ramp ends at 0 and does not go negative, although 35 is no multiple of 10.
    EXPECT_EQ(bench.command(5), 0.0F);
}

// The wait for released actuators holds back a command that starts from 0, not one already under
// way: 2 goes from 40 to 50 while 4 falls from 100 to 90.
TEST(SideGears, ACommandAlreadyRisingKeepsRisingDuringARelease) {
    SideBench bench(3, 2, 3);
    bench.prev.oddSideGear = 3;
    bench.setPrevCommands({{2, 40.0F}, {4, 100.0F}});
    bench.run();
    EXPECT_EQ(bench.command(2), 50.0F);
    EXPECT_EQ(bench.command(4), 90.0F);
}

struct SideCase {
    const char* what;
    int16_t source;
    int16_t target;
    int16_t heldOdd;
    int16_t heldEven;
    float kmh;
    int16_t expectedOdd;
    int16_t expectedEven;
};

// The held gear is kept within bounds next to the target. For target 2 the odd bounds are 1 and 3,
// so a held 3 stays, 0 is raised to 1 and 5 is lowered to 3. Speed shifts the bounds: with target
// 10, a held 9 stays at 50 km/h but becomes 11 at 500 km/h.
TEST(SideGears, SideGearRules) {
    const SideCase cases[] = {
        {"downshift in progress: the higher odd gear", 5, 3, 0, 0, 50.0F, 5, 2},
        {"even target keeps the held odd gear between the lines", 2, 2, 3, 0, 50.0F, 3, 2},
        {"held 0 is below the lower bound", 2, 2, 0, 0, 50.0F, 1, 2},
        {"held above the upper bound", 2, 2, 5, 0, 50.0F, 3, 2},
        {"target 1 preselects 2 at any speed", 1, 1, 0, 0, 0.0F, 1, 2},
        {"target 10 at 500 km/h", 10, 10, 9, 0, 500.0F, 11, 10},
        {"target 10 held above 10", 10, 10, 11, 0, 50.0F, 11, 10},
        {"target 10 held 9", 10, 10, 9, 0, 50.0F, 9, 10},
        {"reverse target", 11, 11, 3, 4, 50.0F, 0, 0},
        {"neutral target", 0, 0, 3, 4, 50.0F, 0, 0},
        {"target 9 held even 8", 9, 9, 0, 8, 50.0F, 9, 8},
        {"target 9 held even 6", 9, 9, 0, 6, 50.0F, 9, 8},
    };
    for (const SideCase& c : cases) {
        SideBench bench(c.source, c.target, c.target);
        bench.prev.oddSideGear = c.heldOdd;
        bench.prev.evenSideGear = c.heldEven;
        bench.values.vehicleSpeedKmh = c.kmh;
        bench.run();
        EXPECT_EQ(bench.rtb().oddSideGear, c.expectedOdd) << c.what;
        EXPECT_EQ(bench.rtb().evenSideGear, c.expectedEven) << c.what;
    }
}

TEST(SideGears, OddGear11IsNotDemandedForAnEvenTarget) {
    SideBench bench(10, 10, 10);
    bench.prev.oddSideGear = 11;
    bench.prev.preselectHoldTimer = 100.0F;
    bench.in.pedalPosition = 10.0F;  // keeps the hold timer loaded
    bench.setPrevCommands({{7, 100.0F}});
    bench.run();
    EXPECT_EQ(bench.rtb().oddSideGear, 11);
    // A running timer rules out the timed release as the cause, so the fall of command 7 from 100
    // to 90 comes from the rule for gear 11 itself.
    EXPECT_GT(bench.rtb().preselectHoldTimer, 0.0F);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(bench.command(k), k == 7 ? 90.0F : 0.0F) << k;
}

TEST(StateUpdate, CopiesEveryResultIntoItsStateAndIsIdempotent) {
    ControlUnit unit;
    unit.ports.pedalPosition = 50.0F;
    unit.ports.vehicleSpeed = vehicleSpeedReaching(30.0F);
    unit.ports.engineTorque = 60.0F;
    unit.ports.outputSpeed = 20.0F;
    unit.ports.inputShaftSpeed = 150.0F;
    for (int i = 0; i < 5; ++i) unit.step();
    unit.outputsOnly();
    const TcuBlockOutputs& b = unit.rtb();
    tcuStateUpdate(unit.ports.actuatorCommands, &unit.ports.gearRatioOutput, b, unit.rtdw());
    const TcuStates& s = unit.rtdw();
    EXPECT_EQ(s.shiftSchedule_cUnitDelay7, b.scheduleGear);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay13, b.sourceGear);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay11, b.flag_shift);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay10, b.downshiftDelayTimer);
    // Some outputs feed several states, targetGear three of them and shiftTimer two, so each copy
    // has its own check.
    EXPECT_EQ(s.gearTarget_cUnitDelay2, b.targetGear);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay5, b.pedalActive);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay4, b.torqueActive);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay12, b.shiftTimer);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay3, b.shiftTimer);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay1, b.targetSyncSpeed);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay9, b.syncReached);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay2, b.shiftType);
    EXPECT_EQ(s.main_cUnitDelay5, b.clutchPhaseProgress);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay8, b.shiftEndCountdown);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay15, b.targetGear);
    EXPECT_EQ(s.shiftInertiaTorq_cUnitDelay2, b.shiftSpeedDelta);
    EXPECT_EQ(s.gearShiftType_cUnitDelay2, b.shiftType);
    EXPECT_EQ(s.shiftInertiaTorq_cUnitDelay3, b.shiftDuration);
    EXPECT_EQ(s.shiftInertiaTorq_cUnitDelay1, b.shiftInertiaTorque);
    EXPECT_EQ(s.main_cUnitDelay1, b.targetGear);
    EXPECT_EQ(s.main_cUnitDelay6, b.targetSyncSpeed);
    EXPECT_EQ(s.clutchControl_cUnitDelay3, b.clutchPhaseTimer);
    EXPECT_EQ(s.gearClutchControl_cUnitDelay2, b.actuatedGear);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.clutchControl_cUnitDelay1[k], unit.ports.actuatorCommands[k]);
    EXPECT_EQ(s.shiftInertiaTorq_cUnitDelay4, b.downshiftInertiaTorque);
    EXPECT_EQ(s.main_cUnitDelay3, unit.ports.gearRatioOutput);
    EXPECT_EQ(s.slipControl_cUnitDelay1, b.converterTorque);
    // This state takes prevTargetGear, not targetGear; a mix-up of the two would show here only
    // while they differ.
    EXPECT_EQ(s.main_cUnitDelay4, b.prevTargetGear);
    EXPECT_EQ(s.main_cUnitDelay2, b.flag_shift);
    EXPECT_EQ(s.slipControl_cUnitDelay2, b.slipCorrectionTorque);
    EXPECT_EQ(s.shiftSchedule_UnitDelay3, b.oddSideGear);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay14, b.preselectHoldTimer);
    EXPECT_EQ(s.shiftSchedule_UnitDelay2, b.evenSideGear);
    EXPECT_EQ(s.upShiftTorqueReduction_cUnitDelay2, b.torqueReductionActive);
    EXPECT_EQ(s.shiftSchedule_cUnitDelay6, b.loadActive);

    // The bytes are copied with memcpy because memcmp also compares padding, which a plain
    // assignment need not carry over. A state computed from its own old value, such as a counter,
    // would change in the second call and fail the comparison.
    TcuStates once{};
    std::memcpy(&once, &s, sizeof once);
    tcuStateUpdate(unit.ports.actuatorCommands, &unit.ports.gearRatioOutput, b, unit.rtdw());
    EXPECT_EQ(std::memcmp(&once, &unit.rtdw(), sizeof once), 0);
}

}  // namespace
}  // namespace tcu::control::testing
