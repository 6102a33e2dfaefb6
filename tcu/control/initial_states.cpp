// Initial and reset values of the unit-delay states that the control stages read and the state update
// writes.
#include "control_step.h"

namespace tcu::control {

namespace {

// Every unit-delay state but the memory of the downshift search loop back to 0 or false.
void clearUnitDelays(TcuRtdw& s) {
    // Initialise and reset share this list, so a new unit-delay state has to be added here to
    // start from a defined value in both.
    s.shiftSchedule_cUnitDelay10 = 0.0f;
    s.shiftSchedule_cUnitDelay12 = 0.0f;
    s.shiftSchedule_cUnitDelay3 = 0.0f;
    s.shiftSchedule_cUnitDelay1 = 0.0f;
    s.main_cUnitDelay5 = 0.0f;
    s.shiftSchedule_cUnitDelay8 = 0.0f;
    s.shiftInertiaTorq_cUnitDelay2 = 0.0f;
    s.shiftInertiaTorq_cUnitDelay3 = 0.0f;
    s.shiftInertiaTorq_cUnitDelay1 = 0.0f;
    s.main_cUnitDelay6 = 0.0f;
    s.clutchControl_cUnitDelay3 = 0.0f;
    for (float& command : s.clutchControl_cUnitDelay1) command = 0.0f;
    s.shiftInertiaTorq_cUnitDelay4 = 0.0f;
    s.main_cUnitDelay3 = 0.0f;
    s.slipControl_cUnitDelay1 = 0.0f;
    s.slipControl_cUnitDelay2 = 0.0f;
    s.shiftSchedule_cUnitDelay14 = 0.0f;
    s.shiftSchedule_cUnitDelay7 = 0;
    s.shiftSchedule_cUnitDelay13 = 0;
    s.gearTarget_cUnitDelay2 = 0;
    s.shiftSchedule_cUnitDelay2 = 0;
    s.shiftSchedule_cUnitDelay15 = 0;
    s.gearShiftType_cUnitDelay2 = 0;
    s.main_cUnitDelay1 = 0;
    s.gearClutchControl_cUnitDelay2 = 0;
    s.main_cUnitDelay4 = 0;
    s.shiftSchedule_UnitDelay3 = 0;
    s.shiftSchedule_UnitDelay2 = 0;
    s.shiftSchedule_cUnitDelay11 = false;
    s.shiftSchedule_cUnitDelay5 = false;
    s.shiftSchedule_cUnitDelay4 = false;
    s.shiftSchedule_cUnitDelay9 = false;
    s.main_cUnitDelay2 = false;
    s.upShiftTorqueReduction_cUnitDelay2 = false;
    s.shiftSchedule_cUnitDelay6 = false;
}

}  // namespace

void systemInitializeStates(float* engineTorqueLowerLimit, TcuRtb& rtb, TcuRtdw& rtdw) {
    clearUnitDelays(rtdw);
    // Set here and not in clearUnitDelays, because a reset must leave it alone. The first search
    // relies on this value: runDownshiftSearch clears the memory itself only once outerLoopStarted
    // has been set by an earlier run.
    rtdw.outerLoop_UnitDelay = kOuterLoopMemoryInitial;
    *engineTorqueLowerLimit = kEngineTorqueLowerLimitStart;
    // The search writes searchGear only inside its loop, which may make no pass at all, so the
    // output needs a defined start.
    rtb.searchGear = 0;
}

// The kept search memory does not carry an old pick over: outerLoopStarted is untouched too, so a
// search that has run before clears it on its next run.
void systemResetStates(float* engineTorqueLowerLimit, TcuRtdw& rtdw) {
    clearUnitDelays(rtdw);
    *engineTorqueLowerLimit = kEngineTorqueLowerLimitStart;
}

}  // namespace tcu::control
