/*
 * Copies the results of a finished step from the block record and two outputs into the delay
 * states that the next step reads as its previous values, so it must run after the last stage has
 * written them.
 */
#include "stages.h"

namespace tcu::control {

void tcuStateUpdate(const float* actuatorCommands, const float* gearRatioOutput, const TcuRtb& b, TcuRtdw& s) {
    s.shiftSchedule_cUnitDelay7 = b.scheduleGear;
    s.shiftSchedule_cUnitDelay13 = b.sourceGear;
    s.shiftSchedule_cUnitDelay11 = b.flag_shift;
    s.shiftSchedule_cUnitDelay10 = b.downshiftDelayTimer;
    s.gearTarget_cUnitDelay2 = b.targetGear;
    s.shiftSchedule_cUnitDelay5 = b.pedalActive;
    s.shiftSchedule_cUnitDelay4 = b.torqueActive;
    // One result can feed several delays, here the shift timer; they are separate states, so each
    // needs its own copy.
    s.shiftSchedule_cUnitDelay12 = b.shiftTimer;
    s.shiftSchedule_cUnitDelay3 = b.shiftTimer;
    s.shiftSchedule_cUnitDelay1 = b.targetSyncSpeed;
    s.shiftSchedule_cUnitDelay9 = b.syncReached;
    s.shiftSchedule_cUnitDelay2 = b.shiftType;
    s.main_cUnitDelay5 = b.clutchPhaseProgress;
    s.shiftSchedule_cUnitDelay8 = b.shiftEndCountdown;
    s.shiftSchedule_cUnitDelay15 = b.targetGear;
    s.shiftInertiaTorq_cUnitDelay2 = b.shiftSpeedDelta;
    s.gearShiftType_cUnitDelay2 = b.shiftType;
    s.shiftInertiaTorq_cUnitDelay3 = b.shiftDuration;
    s.shiftInertiaTorq_cUnitDelay1 = b.shiftInertiaTorque;
    s.main_cUnitDelay1 = b.targetGear;
    s.main_cUnitDelay6 = b.targetSyncSpeed;
    s.clutchControl_cUnitDelay3 = b.clutchPhaseTimer;
    s.gearClutchControl_cUnitDelay2 = b.actuatedGear;
    // The next step ramps each actuator up or down from these stored commands.
    for (int k = 0; k < kGearActuators; ++k) {
        s.clutchControl_cUnitDelay1[k] = actuatorCommands[k];
    }
    s.shiftInertiaTorq_cUnitDelay4 = b.downshiftInertiaTorque;
    s.main_cUnitDelay3 = *gearRatioOutput;
    s.slipControl_cUnitDelay1 = b.converterTorque;
    // Takes the target of the step before, while main_cUnitDelay1 takes the current one, so the
    // next step can compare the last two targets.
    s.main_cUnitDelay4 = b.prevTargetGear;
    s.main_cUnitDelay2 = b.flag_shift;
    s.slipControl_cUnitDelay2 = b.slipCorrectionTorque;
    s.shiftSchedule_UnitDelay3 = b.oddSideGear;
    s.shiftSchedule_cUnitDelay14 = b.preselectHoldTimer;
    s.shiftSchedule_UnitDelay2 = b.evenSideGear;
    s.upShiftTorqueReduction_cUnitDelay2 = b.torqueReductionActive;
    s.shiftSchedule_cUnitDelay6 = b.loadActive;
}

}  // namespace tcu::control
