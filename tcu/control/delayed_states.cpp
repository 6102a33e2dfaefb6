/*
 * Gathers the unit-delay states into one DelayedStates snapshot at the start of a step, so that
 * the stages see last sample's values however rtb changes meanwhile. While the reset input is
 * true, nearly all fields carry their reset value instead of the stored state; the states
 * themselves are not written here. The downshift search memory is not part of the snapshot, since
 * the search works on it in rtdw directly.
 */
#include "stages.h"

namespace tcu::control {

namespace {

// A conditional unit delay: its reset value while the reset input is true, else the state.
template <typename T>
T delayed(bool reset, T state, T resetValue) {
    // The reset acts in the same sample in which it is true, and the stored state shows through
    // again as soon as it drops.
    return reset ? resetValue : state;
}

// Goes through the byte of the flag, so that any nonzero byte counts as true and comes out as
// exactly 1.
uint8_t stateByte(const bool& state) {
    return byteOf(state) != 0 ? 1 : 0;
}

// Only the previous gear ratio has a reset value other than zero: the driveline is then computed
// as if in direct drive.
constexpr float kGearRatioResetValue = 1.0F;

}  // namespace

DelayedStates readDelayedStates(const TcuRtdw& s, bool reset) {
    DelayedStates d{};
    // The explicit type is needed here: the literal 0 is an int, so T could not be deduced from
    // both arguments.
    d.scheduleGear = delayed<int16_t>(reset, s.shiftSchedule_cUnitDelay7, 0);
    d.currentGear = delayed<int16_t>(reset, s.shiftSchedule_cUnitDelay13, 0);
    d.heldShift = delayed<bool>(reset, stateByte(s.shiftSchedule_cUnitDelay11) != 0, false);
    d.downshiftDelayTimer = delayed(reset, s.shiftSchedule_cUnitDelay10, 0.0F);
    // Gear and type states kept as int16 but held as float here go back through wrapToInt16 before
    // use as a gear.
    d.targetGear = delayed(reset, static_cast<float>(s.gearTarget_cUnitDelay2), 0.0F);
    d.pedalActive = delayed<uint8_t>(reset, stateByte(s.shiftSchedule_cUnitDelay5), 0);
    d.torqueActive = delayed<uint8_t>(reset, stateByte(s.shiftSchedule_cUnitDelay4), 0);

    d.shiftTimer = delayed(reset, s.shiftSchedule_cUnitDelay12, 0.0F);
    d.syncTimer = delayed(reset, s.shiftSchedule_cUnitDelay3, 0.0F);
    d.syncSpeed = delayed(reset, s.shiftSchedule_cUnitDelay1, 0.0F);
    d.syncReached = delayed<uint8_t>(reset, stateByte(s.shiftSchedule_cUnitDelay9), 0);
    d.latchShiftType = delayed<int16_t>(reset, s.shiftSchedule_cUnitDelay2, 0);
    d.clutchPhaseProgress = delayed(reset, s.main_cUnitDelay5, 0.0F);
    d.shiftEndCountdown = delayed(reset, s.shiftSchedule_cUnitDelay8, 0.0F);
    d.prevTargetGear = delayed<int16_t>(reset, s.shiftSchedule_cUnitDelay15, 0);
    d.shiftSpeedDelta = delayed(reset, s.shiftInertiaTorq_cUnitDelay2, 0.0F);
    d.shiftTypeHeld = delayed(reset, static_cast<float>(s.gearShiftType_cUnitDelay2), 0.0F);

    d.shiftDuration = delayed(reset, s.shiftInertiaTorq_cUnitDelay3, 0.0F);
    d.shiftInertiaTorque = delayed(reset, s.shiftInertiaTorq_cUnitDelay1, 0.0F);
    for (int k = 0; k < kGearActuators; ++k) {
        d.actuatorCommands[k] = delayed(reset, s.clutchControl_cUnitDelay1[k], 0.0F);
    }
    d.actuatedGear = delayed<int16_t>(reset, s.gearClutchControl_cUnitDelay2, 0);
    d.clutchPhaseTimer = delayed(reset, s.clutchControl_cUnitDelay3, 0.0F);
    d.downshiftInertiaTorque = delayed(reset, s.shiftInertiaTorq_cUnitDelay4, 0.0F);

    d.slipTargetGear = delayed(reset, static_cast<float>(s.main_cUnitDelay1), 0.0F);
    d.slipSyncSpeed = delayed(reset, s.main_cUnitDelay6, 0.0F);
    // The 1 applies only while the reset input is true; clearUnitDelays stores 0 in this state.
    d.gearRatio = delayed(reset, s.main_cUnitDelay3, kGearRatioResetValue);
    d.slipTargetGear2 = delayed(reset, static_cast<float>(s.main_cUnitDelay4), 0.0F);
    d.flagShift = delayed<bool>(reset, stateByte(s.main_cUnitDelay2) != 0, false);
    d.converterTorque = delayed(reset, s.slipControl_cUnitDelay1, 0.0F);
    d.slipCorrectionTorque = delayed(reset, s.slipControl_cUnitDelay2, 0.0F);

    d.torqueReductionActive = delayed<uint8_t>(reset, stateByte(s.upShiftTorqueReduction_cUnitDelay2), 0);

    // Plain unit delays: the reset input does not reach them.
    d.oddSideGear = s.shiftSchedule_UnitDelay3;
    d.evenSideGear = s.shiftSchedule_UnitDelay2;
    // Unlike the two side gears above, this timer does take the reset.
    d.preselectHoldTimer = delayed(reset, s.shiftSchedule_cUnitDelay14, 0.0F);
    return d;
}

}  // namespace tcu::control
