// Shift phase and type, shift inertia torques and gear clutch control.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "control_fixture.h"

namespace tcu::control::testing {
namespace {

// Runs the shift phase, shift inertia torque and gear clutch control stages directly on a bench,
// without stepping the whole unit. A test writes the previous-step values, the inputs and the
// results that earlier stages would have left in the block outputs, runs one or two stages, then
// reads the block outputs and intermediate values. Nothing here carries results over to the
// previous values, so a second run on the same bench sees what the test last wrote there. Expected
// numbers are mostly compared with exact equality, which ties them to the order of the single
// precision operations. This quiet NaN probes which way a comparison falls when it cannot be true.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The current gear goes into the intermediate values and the target gear into the block outputs,
// because the phase stage takes both as results of earlier stages. They must be set before run().
struct PhaseBench : StageBench {
    PhaseBench(int16_t currentGear, int16_t targetGear) {
        values.currentGear = currentGear;
        rtb().targetGear = targetGear;
    }
    void run() { computeShiftPhase(ctx); }
};

// A previous target of 0 against a target of 3 counts as a target change, so the shift starts in
// this very step. The end countdown is already loaded with its full 30 although no shift ran
// before.
TEST(ShiftPhase, FirstStepOfAShiftFromResetValues) {
    PhaseBench bench(0, 3);
    bench.values.inputSpeedRpm = 900.0F;
    bench.in.outputSpeed = 10.0F;
    bench.run();
    EXPECT_TRUE(bench.rtb().flag_shift);
    EXPECT_EQ(bench.rtb().sourceGear, 0);
    EXPECT_EQ(bench.rtb().shiftType, 4);
    EXPECT_FALSE(bench.rtb().syncReached);
    EXPECT_EQ(bench.rtb().shiftEndCountdown, 30.0F);
    EXPECT_EQ(bench.rtb().prevTargetGear, 0);
    EXPECT_TRUE(bench.values.targetChanged);
    // Converts rad/s to rpm first and then applies the ratio of gear 3: 10 becomes 95.49298 rpm
    // and about 661.5 rpm at the input. Regrouping the product could change the last bit and break
    // the exact comparison.
    const float syncSpeed = (10.0F * 9.549298F) * 6.9267397F;
    EXPECT_EQ(bench.rtb().targetSyncSpeed, syncSpeed);
    EXPECT_EQ(bench.rtb().shiftSpeedDelta, 900.0F - syncSpeed);

    // With equal current and target gears no shift starts, and the type stays 0.
    PhaseBench idle(0, 0);
    idle.run();
    EXPECT_FALSE(idle.rtb().flag_shift);
    EXPECT_EQ(idle.rtb().sourceGear, 0);
    EXPECT_EQ(idle.rtb().shiftType, 0);
}

// loadActive decides between types 2 and 3 when the gear number falls; the rows with a rising
// number give the same type whatever the load.
struct TypeCase {
    int16_t currentGear;
    int16_t targetGear;
    bool loadActive;
    int16_t expected;
};

// The rows pin the priority of the rules. Target 11 wins over a start from neutral (0 to 11 is 5,
// not 4), and a start from neutral wins over the plain upshift (0 to 3 is 4, not 1). Gears are
// compared as slot numbers, so leaving 11 for 1 counts as a downshift, type 2 or 3 by load. An
// upshift may skip gears: 2 to 7 is still 1.
TEST(ShiftPhase, ShiftTypeIsFixedByTheFirstMatchingRule) {
    const TypeCase cases[] = {{3, 4, false, 1}, {4, 3, false, 2}, {4, 3, true, 3}, {1, 11, false, 5}, {11, 1, false, 2},
                              {11, 1, true, 3}, {0, 11, true, 5}, {0, 3, true, 4}, {2, 7, true, 1}};
    for (const TypeCase& c : cases) {
        PhaseBench bench(c.currentGear, c.targetGear);
        bench.rtb().loadActive = c.loadActive;
        bench.run();
        EXPECT_TRUE(bench.rtb().flag_shift);
        EXPECT_EQ(bench.rtb().sourceGear, c.currentGear);
        EXPECT_EQ(bench.rtb().shiftType, c.expected) << c.currentGear << "->" << c.targetGear;
    }
}

// The prev fields are what the last step left behind; inputSpeedRpm is the one value of the
// current step.
struct SyncCase {
    int16_t prevShiftType;
    float prevSyncSpeed;
    float prevShiftTimer;
    float inputSpeedRpm;
    bool prevSyncReached;
    bool expected;
};

// Types 1, 4 and 5 latch when the input speed is strictly below the sync speed plus 30, types 2
// and 3 when it is strictly above the sync speed minus 30. For 2000 rpm the limits are 2030 and
// 1970, and the limit itself does not latch. A NaN speed fails both comparisons, so a latch that
// was off stays off. Inside the check delay the latch reads false even if it was set before.
TEST(ShiftPhase, SyncLatchUsesTheBandOfThePreviousShiftType) {
    const SyncCase cases[] = {
        {1, 2000.0F, 310.0F, 2029.9F, false, true},
        {1, 2000.0F, 310.0F, 2030.0F, false, false},
        {1, 2000.0F, 300.0F, 1000.0F, true, false},  // still within the sync check delay
        {1, 2000.0F, 310.0F, 2500.0F, true, true},   // out of band, latch holds
        {3, 2000.0F, 310.0F, 1970.1F, false, true},
        {3, 2000.0F, 310.0F, 1970.0F, false, false},
        {2, 2000.0F, 310.0F, 1970.1F, false, true},
        {2, 2000.0F, 310.0F, 1970.0F, false, false},
        {4, 2000.0F, 310.0F, 2029.0F, false, true},
        {4, 2000.0F, 310.0F, 2030.0F, false, false},
        {5, 2000.9F, 310.0F, 2029.5F, false, true},  // whole rpm: 2000 + 30 > 2029.5
        {1, 2000.0F, 310.0F, kNaN, false, false},
        {3, 2000.0F, 310.0F, kNaN, false, false},
        // The int16 sum wraps: 32750 + 30 is stored as -32756.
        {4, 32750.4F, 310.0F, -32755.0F, false, false},
        {4, 32750.4F, 310.0F, -32757.0F, false, true},
    };
    for (const SyncCase& c : cases) {
        // Gears 2 to 3 make this step an upshift in each row, so a band that follows
        // latchShiftType shows that the previous type selects it and not the new one.
        PhaseBench bench(2, 3);
        bench.prev.latchShiftType = c.prevShiftType;
        bench.prev.syncSpeed = c.prevSyncSpeed;
        // The sync timer and the shift timer are separate fields; they get the same value so that
        // both describe one elapsed time.
        bench.prev.syncTimer = c.prevShiftTimer;
        bench.prev.shiftTimer = c.prevShiftTimer;
        bench.prev.syncReached = c.prevSyncReached;
        bench.values.inputSpeedRpm = c.inputSpeedRpm;
        bench.run();
        EXPECT_EQ(bench.rtb().syncReached, c.expected) << "type " << c.prevShiftType << " input " << c.inputSpeedRpm;
    }
}

// expectedFlag false means that the shift ends in this step; the countdown is checked separately
// because the time-out ends a shift without it.
struct EndCase {
    float prevShiftTimer;
    bool prevSyncReached;
    float prevProgress;
    float prevCountdown;
    float expectedCountdown;
    bool expectedFlag;
};

// The countdown drops by 10 a step while the latch is set and the clutch progress is 1, and goes
// back to 30 as soon as either is missing: progress 0.99 turns 10 into 30. Reaching 0 ends the
// shift, as in the row 10 to 0. The time-out works without the countdown: a previous timer of 1990
// still holds the shift, 2000 ends it with the countdown at 30. With a NaN timer even a countdown
// of 0 does not end it.
TEST(ShiftPhase, CountdownEndsTheShiftAfterMinimumTimeOrAtTheTimeOut) {
    const EndCase cases[] = {
        {320.0F, true, 1.0F, 30.0F, 20.0F, true},    {330.0F, true, 1.0F, 20.0F, 10.0F, true},
        {340.0F, true, 1.0F, 10.0F, 0.0F, false},    {340.0F, true, 0.99F, 10.0F, 30.0F, true},
        {340.0F, false, 1.0F, 10.0F, 30.0F, true},   {1990.0F, false, 0.0F, 30.0F, 30.0F, true},
        {2000.0F, false, 0.0F, 30.0F, 30.0F, false},  // time-out
        {kNaN, true, 1.0F, 10.0F, 0.0F, true},        // a NaN timer holds the shift
    };
    for (const EndCase& c : cases) {
        PhaseBench bench(2, 3);
        bench.prev.latchShiftType = 1;
        bench.prev.syncSpeed = 2000.0F;
        bench.values.inputSpeedRpm = 2500.0F;  // out of band: the latch keeps its previous value
        bench.prev.syncTimer = c.prevShiftTimer;
        bench.prev.shiftTimer = c.prevShiftTimer;
        bench.prev.syncReached = c.prevSyncReached;
        bench.prev.clutchPhaseProgress = c.prevProgress;
        bench.prev.shiftEndCountdown = c.prevCountdown;
        bench.run();
        EXPECT_EQ(bench.rtb().shiftEndCountdown, c.expectedCountdown) << c.prevShiftTimer;
        EXPECT_EQ(bench.rtb().flag_shift, c.expectedFlag) << c.prevShiftTimer;
        // During the shift the source is the current gear 2. Once the shift has ended it reads the
        // target gear 3.
        EXPECT_EQ(bench.rtb().sourceGear, c.expectedFlag ? 2 : 3);
        if (!c.expectedFlag) {
            EXPECT_EQ(bench.rtb().shiftType, 0);
        }
    }
}

// A delay of 0 leaves the countdown at 0 from the start, so the minimum time alone holds the
// shift. A previous timer of 90 is still too short, 100 ends it.
TEST(ShiftPhase, WithoutEndDelayTheShiftEndsOnceTheMinimumTimeHasPassed) {
    PhaseBench bench(2, 3);
    bench.cal.shiftEndDelay = 0.0F;
    bench.prev.syncTimer = bench.prev.shiftTimer = 90.0F;
    bench.run();
    EXPECT_EQ(bench.rtb().shiftEndCountdown, 0.0F);
    EXPECT_TRUE(bench.rtb().flag_shift);
    bench.prev.syncTimer = bench.prev.shiftTimer = 100.0F;
    bench.run();
    EXPECT_FALSE(bench.rtb().flag_shift);
}

TEST(ShiftPhase, LogsFlagShiftEveryStep) {
    PhaseBench bench(2, 3);
    const bool* logged = nullptr;
    bench.hooks.context = &logged;
    // The lambda captures nothing; the address of the local pointer travels through the context
    // argument instead. Other signals are ignored, so they cannot overwrite the recorded address.
    bench.hooks.writeLoggedSignal = [](void* context, TcuLoggedSignal signal, const void* value) {
        if (signal == TcuLoggedSignal::flagShift) *static_cast<const bool**>(context) = static_cast<const bool*>(value);
    };
    bench.run();
    ASSERT_NE(logged, nullptr);
    // Comparing addresses shows that the hook receives the live block output and not a temporary
    // copy.
    EXPECT_EQ(logged, &bench.rtb().flag_shift);
}

// Raw inertia torque of a new shift, evaluated independently in single precision in the documented order.
float rawInertiaTorque(float speedDelta, float durationMs) {
    // Turns rpm into rad/s: 1500 gives about 157.08. The shortened pi and the order of the factors
    // must stay, because the result is compared bit for bit.
    const float angularStep = speedDelta / 60.0F * 2.0F * 3.141592F;
    // Milliseconds become seconds before the division: 157.08 over 0.5 s is 314.16, and times 0.2
    // gives 62.83.
    return (angularStep / (durationMs / 1000.0F)) * 0.2F;
}

// An expectedDuration of 0 stands for a type without inertia torque. approxRaw is a second,
// rounded figure that guards against an error shared by the helper and the stage.
struct InertiaCase {
    int16_t shiftType;
    float speedDelta;
    float expectedDuration;
    float approxRaw;
};

// Types 1, 2 and 3 get 500, 400 and 300 ms, and types 4 and 5 get 0. Both stages run in control
// order, since the checks cover results of the pair.
TEST(ShiftInertiaTorque, ShiftTimeAndTorquesByShiftType) {
    const InertiaCase cases[] = {{1, 1500.0F, 500.0F, 62.83F},
                                 {2, -1500.0F, 400.0F, -78.54F},
                                 {3, -1500.0F, 300.0F, -104.72F},
                                 {4, 800.0F, 0.0F, 0.0F},
                                 {5, 800.0F, 0.0F, 0.0F}};
    for (const InertiaCase& c : cases) {
        StageBench bench;
        bench.values.targetChanged = true;
        bench.rtb().shiftType = c.shiftType;
        bench.rtb().shiftSpeedDelta = c.speedDelta;
        bench.in.engineTorque = 100.0F;
        // Non-zero previous torques make a value that is wrongly held stand out from the expected
        // 0 or the newly computed one.
        bench.prev.shiftInertiaTorque = 7.0F;
        bench.prev.downshiftInertiaTorque = 9.0F;
        computeShiftInertiaTorque(bench.ctx);
        computeGearClutchControl(bench.ctx);
        // A duration of 0 would make the helper divide by zero and return infinity, whereas the
        // stage is expected to give 0.
        const float raw = c.expectedDuration == 0.0F ? 0.0F : rawInertiaTorque(c.speedDelta, c.expectedDuration);
        EXPECT_EQ(bench.rtb().shiftDuration, c.expectedDuration);
        EXPECT_EQ(bench.values.rawInertiaTorque, raw);
        EXPECT_NEAR(raw, c.approxRaw, 0.01F);
        switch (c.shiftType) {
            case 1:
                EXPECT_EQ(bench.values.upshiftTorqueReduction, 0.8F * raw);
                // The engine torque reduction takes 80 percent of the raw torque, and the clutch
                // torque gets the rest: 62.83 minus 50.27 is 12.57.
                EXPECT_EQ(bench.rtb().shiftInertiaTorque, raw - 0.8F * raw);
                EXPECT_NEAR(bench.rtb().shiftInertiaTorque, 12.57F, 0.01F);
                EXPECT_EQ(bench.rtb().downshiftInertiaTorque, 0.0F);
                break;
            case 2:
                // Subtracting twice the raw torque flips its sign, so -78.54 becomes 78.54.
                EXPECT_EQ(bench.rtb().shiftInertiaTorque, raw - 2.0F * raw);
                EXPECT_NEAR(bench.rtb().shiftInertiaTorque, 78.54F, 0.01F);
                EXPECT_EQ(bench.rtb().downshiftInertiaTorque, 0.0F);
                break;
            case 3:
                EXPECT_EQ(bench.rtb().shiftInertiaTorque, 50.0F);
                // The raw torque of -104.72 goes unchanged into the downshift torque and does not
                // enter the 50 checked above.
                EXPECT_EQ(bench.rtb().downshiftInertiaTorque, raw);
                break;
            default:
                EXPECT_EQ(bench.rtb().shiftInertiaTorque, 0.0F);  // fromNeutral/toReverse torques as built
                EXPECT_EQ(bench.rtb().downshiftInertiaTorque, 0.0F);
                break;
        }
        EXPECT_EQ(bench.values.upshiftTorqueReduction == 0.0F, c.shiftType != 1);
    }
}

// The wanted reduction is 0.8 times 62.83, about 50.27, which exceeds both margins. The margin is
// engine torque minus minimum engine torque, and a negative one passes through: -5 is not raised
// to 0.
TEST(ShiftInertiaTorque, ReductionIsCappedByTheEngineTorqueMargin) {
    for (const float margin : {30.0F, -5.0F}) {
        StageBench bench;
        bench.values.targetChanged = true;
        bench.rtb().shiftType = 1;
        bench.rtb().shiftSpeedDelta = 1500.0F;
        bench.in.engineTorque = 40.0F;
        bench.in.minimumEngineTorque = 40.0F - margin;
        computeShiftInertiaTorque(bench.ctx);
        EXPECT_EQ(bench.values.upshiftTorqueReduction, margin);
    }
}

// Without a target change the duration keeps its previous 400 and the two torques keep 7 and 9.
// The raw torque is still recomputed from the current speed difference.
TEST(ShiftInertiaTorque, HeldValuesWithoutShiftOrTargetChange) {
    StageBench bench;
    bench.values.targetChanged = false;
    bench.prev.shiftDuration = 400.0F;
    bench.rtb().shiftSpeedDelta = -1500.0F;
    bench.rtb().shiftType = 0;
    bench.prev.shiftInertiaTorque = 7.0F;
    bench.prev.downshiftInertiaTorque = 9.0F;
    computeShiftInertiaTorque(bench.ctx);
    computeGearClutchControl(bench.ctx);
    EXPECT_EQ(bench.rtb().shiftDuration, 400.0F);
    EXPECT_EQ(bench.values.rawInertiaTorque, rawInertiaTorque(-1500.0F, 400.0F));
    EXPECT_EQ(bench.rtb().shiftInertiaTorque, 7.0F);
    EXPECT_EQ(bench.rtb().downshiftInertiaTorque, 9.0F);
}

struct ActuatorCase {
    const char* what;
    int16_t targetGear;
    int16_t shiftType;
    float prevCommand3;
    float speed3;
    float inputSpeedRpm;
    int16_t expectedActuatedGear;
};

// Gear 3 waits for actuator 3: its command must not be below the engaged level and its speed must
// not exceed 10 rpm. Type 3 also waits until the input speed reaches the sync speed, so 999 of
// 1000 rpm still holds gear 2. Targets 0 and 11 are taken over at once, even with a command of 0.
TEST(GearClutchControl, ActuatedGearFollowsTheTargetOnceItsActuatorsAreEngaged) {
    const ActuatorCase cases[] = {
        {"command below engaged", 3, 1, 50.0F, 0.0F, 0.0F, 2},
        {"engaged and synchronous", 3, 1, 100.0F, 0.0F, 0.0F, 3},
        {"engaged but turning", 3, 1, 100.0F, 2.0F, 0.0F, 2},  // 19.1 rpm > 10
        {"NaN command and speed count as engaged", 3, 1, kNaN, kNaN, 0.0F, 3},
        {"loaded downshift below sync speed", 3, 3, 100.0F, 0.0F, 999.0F, 2},
        {"loaded downshift at sync speed", 3, 3, 100.0F, 0.0F, 1000.0F, 3},
        {"reverse needs none of the eight actuators", 11, 5, 0.0F, 0.0F, 0.0F, 11},
        {"neutral needs none", 0, 0, 0.0F, 0.0F, 0.0F, 0},
    };
    for (const ActuatorCase& c : cases) {
        StageBench bench;
        bench.rtb().targetGear = c.targetGear;
        bench.rtb().sourceGear = 2;
        bench.rtb().shiftType = c.shiftType;
        bench.rtb().targetSyncSpeed = 1000.0F;
        bench.values.inputSpeedRpm = c.inputSpeedRpm;
        // Source gear and previous actuated gear are both 2, so a result of 2 means that the
        // target has not been taken over yet.
        bench.prev.actuatedGear = 2;
        bench.prev.actuatorCommands[3] = c.prevCommand3;
        bench.in.actuatorSpeeds[3] = c.speed3;
        computeGearClutchControl(bench.ctx);
        EXPECT_EQ(bench.rtb().actuatedGear, c.expectedActuatedGear) << c.what;
    }
}

struct PhaseCase {
    int16_t shiftType;
    float prevTimer;
    float expectedTimer;
    float expectedProgress;
};

// The timer gains 10 in the step before the progress is formed. Type 4 at 150 of 300 therefore
// reads 0.5, and type 0 at 10 of 50 reads 0.2.
TEST(GearClutchControl, ClutchPhaseProgressOverThePhaseTimeOfTheShiftType) {
    const PhaseCase cases[] = {
        {1, 140.0F, 150.0F, 1.0F}, {3, 140.0F, 150.0F, 1.0F}, {4, 140.0F, 150.0F, 150.0F / 300.0F},
        {5, 290.0F, 300.0F, 1.0F}, {2, 40.0F, 50.0F, 1.0F},   {0, 0.0F, 10.0F, 10.0F / 50.0F}};
    for (const PhaseCase& c : cases) {
        StageBench bench;
        bench.rtb().targetGear = 0;  // no actuator to wait for
        bench.rtb().flag_shift = true;
        bench.rtb().shiftType = c.shiftType;
        bench.prev.clutchPhaseTimer = c.prevTimer;
        computeGearClutchControl(bench.ctx);
        EXPECT_EQ(bench.rtb().clutchPhaseTimer, c.expectedTimer) << c.shiftType;
        EXPECT_EQ(bench.rtb().clutchPhaseProgress, c.expectedProgress) << c.shiftType;
    }
    // Without a shift the timer falls from 100 to 0 at once instead of running down, so the next
    // shift starts its phase from zero.
    StageBench idle;
    idle.prev.clutchPhaseTimer = 100.0F;
    computeGearClutchControl(idle.ctx);
    EXPECT_EQ(idle.rtb().clutchPhaseTimer, 0.0F);
    EXPECT_EQ(idle.rtb().clutchPhaseProgress, 0.0F);
}

// The progress is a plain floating point division. During the shift the timer is positive, and
// over 0 it gives infinity; after the shift 0 over 0 gives NaN.
TEST(GearClutchControl, ZeroPhaseTimeGivesInfinityOrNaNAsDocumented) {
    StageBench bench;
    bench.cal.clutchPhaseDurationOther = 0;
    bench.rtb().flag_shift = true;
    computeGearClutchControl(bench.ctx);
    EXPECT_TRUE(std::isinf(bench.rtb().clutchPhaseProgress));
    bench.rtb().flag_shift = false;
    computeGearClutchControl(bench.ctx);
    EXPECT_TRUE(std::isnan(bench.rtb().clutchPhaseProgress));
}

// Gears 1, 3 and 7 put code 2 on clutch 1; gears 2 and 6 and slot 11 put it on clutch 2. Slots 0
// and 9 use neither clutch. Targets outside the table read its ends: -3 behaves like slot 0 and 40
// like slot 11.
TEST(GearClutchControl, ClutchCodesOfTheTargetGear) {
    const struct {
        int16_t target;
        int16_t code1;
        int16_t code2;
    } cases[] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 2},  {3, 2, 0},  {6, 0, 2},
                 {7, 2, 0}, {9, 0, 0}, {11, 0, 2}, {-3, 0, 0}, {40, 0, 2}};
    for (const auto& c : cases) {
        StageBench bench;
        bench.rtb().targetGear = c.target;
        computeGearClutchControl(bench.ctx);
        EXPECT_EQ(bench.values.clutch1Code, c.code1) << c.target;
        EXPECT_EQ(bench.values.clutch2Code, c.code2) << c.target;
    }
}

}  // namespace
}  // namespace tcu::control::testing
