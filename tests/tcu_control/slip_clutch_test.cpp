// Starting-device slip control, clutch torques and engine torque limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "control_fixture.h"

namespace tcu::control::testing {
namespace {

// Checks when the starting device opens, how its slip target and torque are formed, how torque is
// shared between the two clutch columns, and when the engine torque is limited. Each test fills a
// bench with previous values and step values and calls only the stages it needs, which exchange
// data through the shared ctx. The order of calls follows that data: the open decision runs before
// the starting device torque, and the clutch codes are computed before the clutch torques.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row for the open decision. The engine floor is given in rpm and converted to rad/s for the
// input, while openVehicleSpeed goes into the calibration.
struct OpenCase {
    int16_t prevTarget;
    float prevSyncSpeed;
    float minEngineRpm;
    float pedal;
    float kmh;
    float openVehicleSpeed;
    bool expectedOpen;
    float expectedMinClutchTorque;
};

TEST(StartingDevice, OpenTestAndClutchFloor) {
    // The second to fourth rows differ in one condition at a time: a floor of 900 above a sync
    // speed of 800 opens the device at pedal 1, but not at pedal 5, and not with sync at 1000. The
    // clutch floor is 0 after neutral and 3 for the other gears, even when the device is open.
    const OpenCase cases[] = {
        {0, 800.0F, 900.0F, 50.0F, 30.0F, 0.0F, true, 0.0F},  // neutral before
        {1, 800.0F, 900.0F, 1.0F, 30.0F, 0.0F, true, 3.0F},   // engine floor above sync, pedal released
        {1, 800.0F, 900.0F, 5.0F, 30.0F, 0.0F, false, 3.0F},   {1, 1000.0F, 900.0F, 1.0F, 30.0F, 0.0F, false, 3.0F},
        {3, 1000.0F, 900.0F, 50.0F, 5.0F, 10.0F, true, 3.0F},  // below the open vehicle speed
        {11, 1000.0F, 900.0F, 50.0F, 5.0F, 0.0F, false, 3.0F},
    };
    for (const OpenCase& c : cases) {
        StageBench bench;
        bench.cal.openVehicleSpeed = c.openVehicleSpeed;
        bench.prev.slipTargetGear = c.prevTarget;
        bench.prev.slipTargetGear2 = c.prevTarget;
        bench.prev.slipSyncSpeed = c.prevSyncSpeed;
        bench.in.minimumEngineSpeed = rpmToRadPerSec(c.minEngineRpm);
        bench.in.pedalPosition = c.pedal;
        bench.values.vehicleSpeedKmh = c.kmh;
        // A leftover correction other than 0, so that the 0 expected for an open device proves a
        // reset.
        bench.prev.slipCorrectionTorque = 5.0F;
        computeStartingDeviceOpen(bench.ctx);
        computeStartingDeviceTorque(bench.ctx);
        EXPECT_EQ(bench.ports.startingDeviceOpen, c.expectedOpen) << c.prevTarget << " pedal " << c.pedal;
        EXPECT_EQ(bench.values.minClutchTorque, c.expectedMinClutchTorque);
        if (c.expectedOpen) {
            EXPECT_EQ(bench.rtb().slipCorrectionTorque, 0.0F);
        }
    }
}

struct SlipCase {
    int16_t prevTarget;
    float engineTorque;
    float prevSyncSpeed;
    float minEngineRpm;
    float expected;
};

TEST(StartingDevice, SlipTargetFromTheMapOfThePreviousTargetGear) {
    // The result is the larger of the map value and the engine floor minus the sync speed. Row
    // three: 1480 - 1500 = -20 beats the map's -25; row four: 2000 - 1500 = 500 beats 30. Rows
    // with sync 0 and a negative map value use a floor of -500, since a floor of 0 would lift the
    // result to 0.
    const SlipCase cases[] = {
        {3, 100.0F, 1500.0F, 700.0F, 30.0F},    // torque index 6, speed index 4.5
        {3, -50.0F, 1500.0F, 700.0F, -25.0F},   // torque index 2
        {3, -50.0F, 1500.0F, 1480.0F, -20.0F},  // the engine floor wins
        {3, 100.0F, 1500.0F, 2000.0F, 500.0F},
        {4, 100.0F, 1500.0F, 0.0F, 22.0F},
        {5, 100.0F, 1500.0F, 0.0F, 10.0F},
        {6, 100.0F, 1500.0F, 0.0F, 0.0F},
        {7, -200.0F, 1500.0F, 0.0F, -20.0F},
        {6, -100.0F, 0.0F, -500.0F, -18.0F},
        {7, -25.0F, 0.0F, -500.0F, -16.0F},
        {1, 100.0F, 0.0F, 0.0F, 894.57F},
        {11, 100.0F, 0.0F, 0.0F, 894.57F},
        {8, 100.0F, 0.0F, 0.0F, 894.57F},
        {1, 100.0F, 1500.0F, 0.0F, 94.57F},
        {2, 100.0F, 0.0F, 0.0F, 894.57F},
        {2, 100.0F, 2000.0F, 0.0F, 90.0F},
        {1, -100.0F, 0.0F, -500.0F, -50.0F},
        {1, 50.0F, 250.0F, 0.0F, 647.285F},
        // Slots 0, 9, 10 and any other value use the default map (zero as built).
        {0, 100.0F, 1500.0F, 0.0F, 0.0F},
        {9, 100.0F, 1500.0F, 0.0F, 0.0F},
        {10, 100.0F, 1500.0F, 0.0F, 0.0F},
        {-3, 100.0F, 1500.0F, 0.0F, 0.0F},
        {12, 100.0F, 1500.0F, 0.0F, 0.0F},
    };
    for (const SlipCase& c : cases) {
        const TcuCalibration& cal = kCompiledCalibration;
        EXPECT_EQ(slipTargetFor(cal, c.prevTarget, c.engineTorque, c.prevSyncSpeed, c.minEngineRpm), c.expected)
            << "gear " << c.prevTarget << " torque " << c.engineTorque << " sync " << c.prevSyncSpeed;
    }
    // Torque index 8 and speed index 5 of gear 1: the one point of 1891.14.
    EXPECT_NEAR(slipTargetFor(kCompiledCalibration, 1, 500.0F, 2000.0F, 0.0F), 1891.14F, 1e-3F);
}

struct SlipBench : StageBench {
    // Equal slip target gears and no shift flag make this a steady gear. With gear 3, torque 100
    // and sync 1500 the map gives a slip target of 30, so the target engine speed is 1530 rpm; the
    // floor of 700 is too low to matter.
    SlipBench(int16_t prevTarget, float prevSyncSpeed) {
        prev.slipTargetGear = prev.slipTargetGear2 = prevTarget;
        prev.slipSyncSpeed = prevSyncSpeed;
        prev.gearRatio = 3.0F;
        in.engineTorque = 100.0F;
        in.pedalPosition = 50.0F;
        in.minimumEngineSpeed = rpmToRadPerSec(700.0F);
        values.vehicleSpeedKmh = 40.0F;
    }
    void run() {
        computeStartingDeviceOpen(ctx);
        computeStartingDeviceTorque(ctx);
    }
};

TEST(StartingDevice, DrivelineTorqueThroughThePreviousGearRatio) {
    SlipBench bench(3, 1500.0F);
    bench.values.engineSpeedRpm = 1530.0F;  // slip on target: no correction
    bench.run();
    // In numbers: 141.41115 / 9 + 0.4 is about 16.11, 100 / 16.11 about 6.21, and 0.4 times that
    // about 2.48, which leaves 97.52.
    const float driveline = 100.0F - 0.4F * (100.0F / (141.41115F / (3.0F * 3.0F) + 0.4F));
    EXPECT_EQ(bench.rtb().vehicleInertia, 141.41115F);
    EXPECT_EQ(bench.values.startClutchBaseTorque, driveline);
    EXPECT_NEAR(driveline, 97.52F, 0.01F);
    EXPECT_EQ(bench.rtb().converterTorque, 0.0F);

    SlipBench afterInitialise(3, 1500.0F);
    // In the formula above a ratio of 0 makes the divisor infinite, so nothing is subtracted and
    // the full 100 remains.
    afterInitialise.prev.gearRatio = 0.0F;  // system initialise leaves the previous ratio at 0
    afterInitialise.run();
    EXPECT_EQ(afterInitialise.values.startClutchBaseTorque, 100.0F);

    SlipBench braking(3, 1500.0F);
    braking.in.engineTorque = -50.0F;
    braking.run();
    // The driveline torque is about -48.76 here; the stage delivers it with the sign turned, as a
    // positive clutch torque.
    const float negativeDriveline = -50.0F - 0.4F * (-50.0F / (141.41115F / (3.0F * 3.0F) + 0.4F));
    EXPECT_EQ(braking.values.startClutchBaseTorque, -1.0F * negativeDriveline);
}

struct CorrectionCase {
    float engineSpeedRpm;
    float expectedCorrection;
};

TEST(StartingDevice, SlipCorrectionIsAStaticCurveOfTheSlipError) {
    // The curve gives 0.2 per rpm of error, so 170 gives 34, and it is flat beyond 1000 rpm, which
    // caps it at 200. In the rows with negative actual slip the sign is turned, so the correction
    // still adds clutch torque.
    const CorrectionCase cases[] = {
        {1700.0F, 34.0F},   // actual slip 200, target 30: error 170
        {1530.0F, 0.0F},    // on target
        {4000.0F, 200.0F},  // clipped beyond +1000 rpm error
        {0.0F, 200.0F},     // actual slip -1500: -(-200)
    };
    for (const CorrectionCase& c : cases) {
        SlipBench bench(3, 1500.0F);
        bench.values.engineSpeedRpm = c.engineSpeedRpm;
        bench.run();
        EXPECT_EQ(bench.rtb().slipCorrectionTorque, c.expectedCorrection) << c.engineSpeedRpm;
        EXPECT_EQ(bench.values.startClutchTorque,
                  std::fmax(bench.rtb().slipCorrectionTorque + bench.values.startClutchBaseTorque, 0.0F));
    }
    SlipBench below(3, 1500.0F);
    below.values.engineSpeedRpm = 1300.0F;  // actual slip -200: error -230, correction -(-46)
    below.run();
    EXPECT_NEAR(below.rtb().slipCorrectionTorque, 46.0F, 1e-4F);
}

TEST(StartingDevice, OutsideSteadyGearTheCapacityAndCorrectionAreHeld) {
    SlipBench gearChanged(3, 1500.0F);
    // The two previous target gears now differ, which is enough to leave the steady state without
    // a shift flag.
    gearChanged.prev.slipTargetGear2 = 2;
    gearChanged.prev.converterTorque = 11.0F;
    gearChanged.prev.slipCorrectionTorque = 12.0F;
    // A fresh calculation would give a correction of 34 at this speed, so the expected 12 proves
    // that the old value is held.
    gearChanged.values.engineSpeedRpm = 1700.0F;
    gearChanged.run();
    EXPECT_EQ(gearChanged.rtb().converterTorque, 11.0F);
    EXPECT_EQ(gearChanged.rtb().slipCorrectionTorque, 12.0F);
    EXPECT_EQ(gearChanged.values.startClutchBaseTorque, std::fmax(gearChanged.values.startClutchBaseTorque, 0.0F));

    SlipBench shifting(3, 1500.0F);
    shifting.prev.flagShift = true;
    shifting.prev.converterTorque = 11.0F;
    shifting.prev.slipCorrectionTorque = 12.0F;
    shifting.run();
    EXPECT_EQ(shifting.rtb().converterTorque, 11.0F);
    EXPECT_EQ(shifting.rtb().slipCorrectionTorque, 12.0F);
}

TEST(StartingDevice, CapacityTorqueAtTheTargetEngineSpeed) {
    SlipBench bench(3, 1500.0F);
    // One factor for all points makes the result independent of the speed ratio: 2 * 1530 * 1530 /
    // 1000000 is about 4.68.
    bench.cal.capacityFactor.fill(2.0F);
    bench.values.engineSpeedRpm = 1530.0F;
    bench.run();
    EXPECT_EQ(bench.rtb().converterTorque, 2.0F * (1530.0F * 1530.0F) / 1000000.0F);

    SlipBench slow(3, 40.0F);
    slow.cal.capacityFactor[0] = 5.0F;  // target engine speed 70 rpm: speed ratio 0
    // With the bench's 700 rpm the floor would ask for 660 rpm of slip; at 0 the map's 30 applies
    // and the target engine speed is 40 + 30 = 70 rpm.
    slow.in.minimumEngineSpeed = 0.0F;
    slow.run();
    EXPECT_EQ(slow.rtb().converterTorque, 5.0F * (70.0F * 70.0F) / 1000000.0F);
}

// Clutch torques: a bench with the step values that the earlier stages would have left.
struct ClutchBench : StageBench {
    ClutchBench(int16_t sourceGear, int16_t targetGear, bool shifting) {
        rtb().sourceGear = sourceGear;
        rtb().targetGear = targetGear;
        rtb().flag_shift = shifting;
        values.minClutchTorque = 3.0F;
        values.startClutchTorque = 40.0F;
        values.startClutchBaseTorque = 37.0F;
        // Comes last because it needs the target gear set above. A test that changed the gear
        // after construction would go on with the old clutch codes.
        computeGearClutchControl(ctx);  // clutch codes of the target gear
    }
    void run() { computeClutchTorques(ctx); }
    float column(int c) const { return ports.clutchTorques[c]; }
};

TEST(ClutchTorques, WithoutShiftTheClutchOfTheTargetGearCarriesTheStartingClutchTorque) {
    const struct {
        int16_t gear;
        float column0;
        float column1;
    } cases[] = {{1, 40.0F, 0.0F}, {3, 40.0F, 0.0F}, {2, 0.0F, 40.0F}, {11, 0.0F, 40.0F},
                 {0, 0.0F, 0.0F},  {8, 0.0F, 0.0F},  {9, 0.0F, 0.0F},  {10, 0.0F, 0.0F}};
    for (const auto& c : cases) {
        ClutchBench bench(c.gear, c.gear, false);
        bench.run();
        EXPECT_EQ(bench.column(0), c.column0) << c.gear;
        EXPECT_EQ(bench.column(1), c.column1) << c.gear;
    }
    ClutchBench open(3, 3, false);
    // An open device takes the clutch floor instead of the starting clutch torque, so the column
    // shows 0 and not 40.
    open.values.startingDeviceOpen = true;
    open.values.minClutchTorque = 0.0F;
    open.run();
    EXPECT_EQ(open.column(0), 0.0F);
    ClutchBench floor(3, 3, false);
    floor.values.startClutchTorque = 1.0F;
    floor.run();
    EXPECT_EQ(floor.column(0), 3.0F);
}

struct HandOverCase {
    float progress;
    float inputTorqueAbs;
    float shiftInertiaTorque;
    int16_t actuatedGear;
    float oncoming;
    float offgoing;
};

TEST(ClutchTorques, UpshiftHandsOverFromTheOffgoingToTheOncomingClutch) {
    // The oncoming clutch is limited to progress times the larger of input torque and 30. At
    // progress 1 and input 10 the limit is 30: without inertia torque the clutch gets 10, with an
    // inertia torque of 40 it is cut off at 30. The offgoing clutch gets the remaining share of
    // the input, 50 of 100 at half progress, but keeps all of it until the target gear is
    // actuated.
    const HandOverCase cases[] = {
        {0.0F, 100.0F, 20.0F, 2, 0.0F, 100.0F},  {0.5F, 100.0F, 20.0F, 2, 50.0F, 50.0F},
        {0.5F, 100.0F, 20.0F, 1, 50.0F, 100.0F},  // not yet actuated: the offgoing clutch holds the input
        {1.0F, 10.0F, 0.0F, 2, 10.0F, 0.0F},      // the ramp limit uses 30, the torque floor 10
        {1.0F, 10.0F, 40.0F, 2, 30.0F, 0.0F},    {1.0F, 100.0F, 20.0F, 2, 100.0F, 0.0F},
    };
    for (const HandOverCase& c : cases) {
        ClutchBench bench(1, 2, true);
        bench.rtb().clutchPhaseProgress = c.progress;
        bench.rtb().shiftInertiaTorque = c.shiftInertiaTorque;
        bench.rtb().actuatedGear = c.actuatedGear;
        bench.values.inputTorqueAbs = c.inputTorqueAbs;
        // Takes the bench's 40 out, so that the columns show the hand-over torques alone.
        bench.values.startClutchTorque = 0.0F;
        bench.run();
        EXPECT_EQ(bench.column(1), c.oncoming) << "progress " << c.progress;
        EXPECT_EQ(bench.column(0), c.offgoing) << "progress " << c.progress;
    }
}

TEST(ClutchTorques, ShiftsWithoutHandOver) {
    // With one clutch for both gears there is nothing to hand over: the column keeps the full 40
    // although progress is only 0.5.
    ClutchBench sameColumn(1, 3, true);  // both on clutch column 0
    sameColumn.rtb().clutchPhaseProgress = 0.5F;
    sameColumn.values.inputTorqueAbs = 100.0F;
    sameColumn.run();
    EXPECT_EQ(sameColumn.column(0), 40.0F);
    EXPECT_EQ(sameColumn.column(1), 0.0F);

    ClutchBench sameGear(3, 3, true);
    sameGear.values.inputTorqueAbs = 100.0F;
    sameGear.run();
    EXPECT_EQ(sameGear.column(0), 40.0F);
    EXPECT_EQ(sameGear.column(1), 0.0F);

    // Progress 1 and input 100 would allow 100, but the open device leaves the oncoming clutch at
    // the floor of 3.
    ClutchBench fromNeutral(0, 1, true);  // oncoming clutch with the starting device open
    fromNeutral.values.startingDeviceOpen = true;
    fromNeutral.rtb().clutchPhaseProgress = 1.0F;
    fromNeutral.values.inputTorqueAbs = 100.0F;
    fromNeutral.run();
    EXPECT_EQ(fromNeutral.column(0), 3.0F);
    EXPECT_EQ(fromNeutral.column(1), 0.0F);
}

TEST(ClutchTorques, FactorIsTheLargerOfTargetAndSourceRow) {
    ClutchBench bench(3, 3, false);
    // Rows are 11 entries apart, with the gear as row number. Source and target are both 3, so the
    // lowered factor is the larger one too.
    bench.cal.clutchTorqueFactors[11 * 3 + 0] = 0.5F;
    bench.run();
    EXPECT_EQ(bench.column(0), 0.5F * 40.0F);
    ClutchBench shifting(5, 3, true);
    // Only the source row is raised. The target row keeps its lower value, so 1.5 * 40 = 60 shows
    // that the source counts during a shift.
    shifting.cal.clutchTorqueFactors[11 * 5 + 0] = 1.5F;
    shifting.rtb().clutchPhaseProgress = 1.0F;
    shifting.run();
    EXPECT_EQ(shifting.column(0), 1.5F * 40.0F);
}

struct ReductionCase {
    const char* what;
    bool shifting;
    int16_t source;
    int16_t target;
    float inputSpeedRpm;
    float progress;
    int16_t shiftType;
    bool prevLatch;
    bool expected;
};

TEST(TorqueLimits, UpshiftTorqueReductionLatch) {
    // The latch sets when the phase is complete and the input speed lies above sync speed plus a
    // window: 1000 + 200 for 1-2, 1000 + 100 for 3-4. Inside the window it clears, as it does
    // without a shift. Before the phase is complete it keeps its old value. A NaN input speed
    // counts as outside the window, so the latch sets, and a NaN progress leaves a set latch set.
    const ReductionCase cases[] = {
        {"no shift", false, 1, 2, 5000.0F, 1.0F, 1, true, false},
        {"1-2 window 200: inside", true, 1, 2, 1199.0F, 1.0F, 1, true, false},
        {"1-2 window 200: above", true, 1, 2, 1201.0F, 1.0F, 1, false, true},
        {"3-4 window 100: above", true, 3, 4, 1101.0F, 1.0F, 1, false, true},
        {"3-4 window 100: inside", true, 3, 4, 1099.0F, 1.0F, 1, true, false},
        {"phase not complete", true, 3, 4, 1500.0F, 0.99F, 1, false, false},
        {"phase not complete, latched", true, 3, 4, 1500.0F, 0.99F, 1, true, true},
        {"not an upshift", true, 4, 3, 1500.0F, 1.0F, 3, false, false},
        {"NaN input speed", true, 3, 4, kNaN, 1.0F, 1, false, true},
        {"NaN progress", true, 3, 4, 1500.0F, kNaN, 1, true, true},
    };
    for (const ReductionCase& c : cases) {
        StageBench bench;
        bench.rtb().flag_shift = c.shifting;
        bench.rtb().sourceGear = c.source;
        bench.rtb().targetGear = c.target;
        bench.rtb().targetSyncSpeed = 1000.0F;
        bench.rtb().clutchPhaseProgress = c.progress;
        bench.rtb().shiftType = c.shiftType;
        bench.prev.torqueReductionActive = c.prevLatch;
        bench.values.inputSpeedRpm = c.inputSpeedRpm;
        bench.values.upshiftTorqueReduction = 25.0F;
        bench.in.engineTorque = 120.0F;
        computeTorqueLimits(bench.ctx);
        EXPECT_EQ(bench.rtb().torqueReductionActive, c.expected) << c.what;
        // A set latch takes the reduction off the engine torque, 120 - 25 = 95; otherwise the
        // limit is 1000.
        EXPECT_EQ(bench.ports.engineTorqueUpperLimit, c.expected ? 95.0F : 1000.0F) << c.what;
        EXPECT_EQ(bench.ports.engineTorqueLowerLimit, -1000.0F);
        EXPECT_EQ(bench.ports.fixedSpeedOutput, -104.71975708007812F);
    }
}

TEST(TorqueLimits, StartingDeviceTorqueAndShiftTimer) {
    StageBench open;
    open.values.startingDeviceOpen = true;
    open.values.minClutchTorque = 3.0F;
    open.values.startClutchBaseTorque = 37.0F;
    computeTorqueLimits(open.ctx);
    EXPECT_EQ(open.ports.startingDeviceTorque, 3.0F);

    // The closed device adds capacity torque and base torque: 2 * 1500 * 1500 / 1000000 = 4.5,
    // plus 37 gives 41.5.
    StageBench closed;
    closed.cal.capacityFactor.fill(2.0F);
    closed.values.speedRatio = 5.0F;  // clipped to the last point
    closed.values.engineSpeedRpm = 1500.0F;
    closed.values.startClutchBaseTorque = 37.0F;
    computeTorqueLimits(closed.ctx);
    EXPECT_EQ(closed.ports.startingDeviceTorque, 2.0F * 1500.0F * 1500.0F / 1000000.0F + 37.0F);

    // The timer grows by 10 per step only while a shift runs and the current gear differs from the
    // target. If either condition fails it goes back to 0 and does not keep the 120.
    const struct {
        bool shifting;
        int16_t current;
        int16_t target;
        float prevTimer;
        float expected;
    } timers[] = {{true, 2, 3, 120.0F, 130.0F}, {true, 3, 3, 120.0F, 0.0F}, {false, 2, 3, 120.0F, 0.0F}};
    for (const auto& t : timers) {
        StageBench bench;
        bench.rtb().flag_shift = t.shifting;
        bench.values.currentGear = t.current;
        bench.rtb().targetGear = t.target;
        bench.values.shiftTimerPrev = t.prevTimer;
        computeTorqueLimits(bench.ctx);
        EXPECT_EQ(bench.rtb().shiftTimer, t.expected);
    }
}

}  // namespace
}  // namespace tcu::control::testing
