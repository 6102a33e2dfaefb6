#include "QORVA_DCT_AT.h"

#include <cstring>

#include "control_step.h"
#include "tcu_calibration.h"
#include "tcu_data_map.h"
#include "tcu_nonfinite.h"

namespace tcu {
namespace {

constexpr const char* kStartEvent = "START_OF_SIM_MODEL_MODELREF_ACCEL_EVENT";
constexpr const char* kTerminatingEvent = "SIMSTATUS_TERMINATING_MODELREF_ACCEL_EVENT";
constexpr std::size_t kReverseSlot = 11;
constexpr float kPerMilli = 1000.0f;

void sendPluginEvent(const TcuHostHooks& hooks, const char* event) {
    if (hooks.runPluginEvent) hooks.runPluginEvent(hooks.block, kModelName, event);
}

// Every unit-delay state but the memory of the downshift search loop back to 0 or false.
void clearUnitDelays(TcuStates& s) {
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

void modelInitialize(const TcuHostHooks& hooks, std::int32_t topTaskId0, std::int32_t topTaskId1,
                     TcuModelRecord& model, TcuBlockOutputs& rtb, TcuStates& rtdw, std::uintptr_t rootRanMarker,
                     std::int32_t rootTaskId) {
    initNonFiniteConstants();
    std::memset(&model, 0, sizeof model);
    model.topTaskIds = {topTaskId0, topTaskId1};
    model.block = hooks.block;
    sendPluginEvent(hooks, kStartEvent);
    // All-zero bytes are 0.0 for every single field and state.
    std::memset(&rtb, 0, sizeof rtb);
    std::memset(&rtdw, 0, sizeof rtdw);
    initDataMap(model, rtdw, rootRanMarker, rootTaskId);
}

void systemInitializeStates(float* engineTorqueLowerLimit, TcuBlockOutputs& rtb, TcuStates& rtdw) {
    clearUnitDelays(rtdw);
    rtdw.outerLoop_UnitDelay = kOuterLoopMemoryInitial;
    *engineTorqueLowerLimit = kEngineTorqueLowerLimitStart;
    rtb.searchGear = 0;
}

void systemResetStates(float* engineTorqueLowerLimit, TcuStates& rtdw) {
    clearUnitDelays(rtdw);
    *engineTorqueLowerLimit = kEngineTorqueLowerLimitStart;
}

void setStartOutputs(float* engineTorqueLowerLimit) { *engineTorqueLowerLimit = kEngineTorqueLowerLimitStart; }

void terminateModel(const TcuHostHooks& hooks) { sendPluginEvent(hooks, kTerminatingEvent); }

void computeParameterRateOutputs(TcuBlockOutputs& rtb) {
    const TcuCalibration& cal = calibration();
    rtb.reverseRatio = cal.gearRatios[kReverseSlot];
    rtb.pedalOffThreshold = cal.pedalOnThreshold - cal.pedalHysteresis;
    rtb.torqueOffThreshold = cal.torqueOnThreshold - cal.torqueHysteresis;
    rtb.vehicleInertia = (cal.wheelRadius * cal.vehicleMass) * cal.wheelRadius;
    rtb.actuatorStepUp = (cal.stepPeriodMs * cal.actuatorRateUp) / kPerMilli;
    rtb.actuatorStepDown = (cal.stepPeriodMs * cal.actuatorRateDown) / kPerMilli;
}

// One 0.01 s step of the control loop; the logged signals and the state-reset notice go through the
// model record's hooks (none while logging is not set up).
void controlStep(TcuModelRecord& model, const TcuStepInputs& in, const TcuStepOutputs& out, TcuBlockOutputs& rtb,
                 TcuStates& rtdw) {
    const control::TcuStepHooks hooks{model.signalLog.context, model.signalLog.write,
                                      model.signalLog.raiseStateResetFlag};
    control::tcuControlStep(hooks, in, out, calibration(), rtb, rtdw);
}

void stateUpdate(const float* actuatorCommands, const float* gearRatioOutput, TcuBlockOutputs& rtb, TcuStates& rtdw) {
    control::tcuStateUpdate(actuatorCommands, gearRatioOutput, rtb, rtdw);
}

}  // namespace tcu
