// Restored or corrupted states and odd host bytes: every gear that indexes a table stays inside it,
// nothing reads out of bounds and the outputs stay finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "control_fixture.h"

namespace tcu::control::testing {
namespace {

using Int16State = int16_t TcuStates::*;

constexpr Int16State kInt16States[] = {
    &TcuStates::shiftSchedule_cUnitDelay7,  &TcuStates::shiftSchedule_cUnitDelay13,
    &TcuStates::gearTarget_cUnitDelay2,     &TcuStates::shiftSchedule_cUnitDelay2,
    &TcuStates::shiftSchedule_cUnitDelay15, &TcuStates::gearShiftType_cUnitDelay2,
    &TcuStates::main_cUnitDelay1,           &TcuStates::gearClutchControl_cUnitDelay2,
    &TcuStates::main_cUnitDelay4,           &TcuStates::shiftSchedule_UnitDelay3,
    &TcuStates::shiftSchedule_UnitDelay2,   &TcuStates::outerLoop_UnitDelay,
};
constexpr int16_t kCorruptGears[] = {-32768, -1000, -2, -1, 12, 13, 500, 32766, 32767};

void driveAFewSteps(ControlUnit& unit) {
    unit.ports.pedalPosition = 40.0F;
    unit.ports.vehicleSpeed = 12.0F;
    unit.ports.outputSpeed = 40.0F;
    unit.ports.inputShaftSpeed = 200.0F;
    unit.ports.engineSpeed = 220.0F;
    unit.ports.engineTorque = 80.0F;
    for (int i = 0; i < 40; ++i) {
        unit.step();
        for (float out : unit.ports.singleOutputs()) ASSERT_TRUE(std::isfinite(out)) << "step " << i;
    }
}

TEST(CorruptedStates, AnyInt16InAnyGearStateStaysInsideTheTables) {
    for (const Int16State state : kInt16States) {
        for (const int16_t value : kCorruptGears) {
            ControlUnit unit;
            unit.rtdw().*state = value;
            driveAFewSteps(unit);
        }
    }
}

TEST(CorruptedStates, NegativeEngagedGearGivesANegativeTargetThatReadsAsReverseRatio) {
    ControlUnit unit;
    unit.rtdw().shiftSchedule_cUnitDelay13 = -5;  // engaged gear
    unit.ports.vehicleSpeed = 1.0F;               // schedule gear 1
    unit.outputsOnly();
    EXPECT_EQ(unit.rtb().targetGear, -4);
    EXPECT_EQ(unit.ports.gearRatioOutput, -12.806557F);  // the reverse ratio, as for any negative slot
    EXPECT_EQ(unit.ports.gearFactorOutput, 1.2F);        // row 0
    EXPECT_EQ(unit.rtb().targetSyncSpeed, 0.0F);         // ratio of row 0
    EXPECT_EQ(unit.rtb().preselectHoldTimer, 0.0F);      // hold time of slot 0
}

TEST(CorruptedStates, TargetAboveTheTableReadsTheLastRow) {
    ControlUnit unit;
    unit.rtdw().shiftSchedule_cUnitDelay13 = 32767;  // engaged gear: an unloaded downshift gives 32766
    unit.ports.vehicleSpeed = 1.0F;
    unit.outputsOnly();
    EXPECT_EQ(unit.rtb().targetGear, 32766);
    EXPECT_EQ(unit.ports.gearRatioOutput, -12.806557F);  // row 11
    EXPECT_EQ(unit.ports.gearFactorOutput, 1.2F);
    EXPECT_EQ(unit.rtb().preselectHoldTimer, 100.0F);  // hold time of slot 10, the last one
}

TEST(CorruptedStates, LargestDownshiftSpanStaysBounded) {
    ControlUnit unit;
    unit.cal.maxDownshiftSpan = 32767;
    unit.rtdw().shiftSchedule_cUnitDelay13 = 32767;
    unit.ports.pedalPosition = 50.0F;
    unit.ports.vehicleSpeed = 1.0F;
    unit.outputsOnly();
    EXPECT_EQ(unit.rtb().searchGear, 1);  // the lowest gear on the other clutch column of row 11
}

TEST(CorruptedStates, BooleanStatesAndResetInputAreReadAsBytes) {
    ControlUnit unit;
    std::memset(&unit.rtdw().shiftSchedule_cUnitDelay11, 0xFF, 1);
    std::memset(&unit.rtdw().shiftSchedule_cUnitDelay5, 0x02, 1);
    std::memset(&unit.rtdw().main_cUnitDelay2, 0x80, 1);
    std::memset(&unit.rtdw().upShiftTorqueReduction_cUnitDelay2, 0x7F, 1);
    unit.rtdw().shiftSchedule_cUnitDelay13 = 2;
    unit.rtdw().gearTarget_cUnitDelay2 = 2;
    unit.ports.pedalPosition = 7.0F;  // between the pedal relay thresholds: keeps its previous state
    unit.ports.vehicleSpeed = 30.0F;
    unit.outputsOnly();
    EXPECT_EQ(unit.rtb().targetGear, 2);  // held shift
    EXPECT_TRUE(unit.rtb().pedalActive);

    ControlUnit searching;  // a loop marker restored as 0x05 counts as started: the memory is cleared
    std::memset(&searching.rtdw().outerLoopStarted, 0x05, 1);
    searching.rtdw().outerLoop_UnitDelay = 0;
    searching.rtdw().shiftSchedule_cUnitDelay13 = 5;
    searching.rtdw().shiftSchedule_cUnitDelay7 = 2;
    searching.ports.pedalPosition = 50.0F;
    searching.ports.vehicleSpeed = vehicleSpeedReaching(26.0F);
    searching.outputsOnly();
    EXPECT_EQ(searching.rtb().searchGear, 2);

    ControlUnit resetting;
    resetting.rtdw().shiftSchedule_cUnitDelay13 = 5;
    std::memset(&resetting.ports.reset, 0x02, 1);
    resetting.ports.pedalPosition = 50.0F;
    resetting.ports.vehicleSpeed = vehicleSpeedReaching(26.0F);
    resetting.outputsOnly();
    EXPECT_EQ(resetting.rtb().scheduleGear, 1);  // previous schedule reads 0: only the up lines count
    EXPECT_EQ(resetting.rtb().targetGear, 1);    // engaged gear reads 0 under reset: the schedule at once
}

TEST(Reset, ConditionalDelaysReadTheirResetValuesForTheStepOnly) {
    ControlUnit unit;
    TcuStates& s = unit.rtdw();
    s.shiftSchedule_cUnitDelay13 = 4;
    s.gearTarget_cUnitDelay2 = 4;
    s.shiftSchedule_cUnitDelay11 = true;
    s.main_cUnitDelay3 = 0.0F;
    s.main_cUnitDelay1 = 4;
    s.main_cUnitDelay4 = 4;
    s.shiftSchedule_UnitDelay3 = 5;  // a plain delay: read as it is
    for (float& c : s.clutchControl_cUnitDelay1) c = 100.0F;
    unit.ports.reset = true;
    unit.ports.pedalPosition = 50.0F;
    unit.ports.vehicleSpeed = vehicleSpeedReaching(40.0F);
    unit.ports.engineTorque = 100.0F;
    unit.outputsOnly();
    const TcuBlockOutputs& b = unit.rtb();
    EXPECT_EQ(b.targetGear, b.scheduleGear);
    EXPECT_TRUE(b.flag_shift);
    EXPECT_EQ(b.sourceGear, 0);
    EXPECT_EQ(b.shiftType, 4);
    EXPECT_TRUE(unit.ports.startingDeviceOpen);       // previous target reads 0
    EXPECT_EQ(unit.ports.actuatorCommands[4], 0.0F);  // previous commands read 0: nothing to release
    EXPECT_EQ(s.shiftSchedule_cUnitDelay13, 4);       // the states change only in the update
}

}  // namespace
}  // namespace tcu::control::testing
