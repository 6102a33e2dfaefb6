/*
 * Sets up, steps and ends one instance of the control unit's model, in memory that belongs to the
 * caller. Set-up clears the record, the block outputs and the states, so it must come before the
 * first step. The calculations are handed on to the control namespace, and nothing is kept here
 * between calls: what lasts is in the records passed in.
 */
#include "QORVA_DCT_AT.h"

#include <cstring>

#include "tcu_calibration.h"
#include "tcu_data_map.h"
#include "tcu_nonfinite.h"

namespace tcu {
namespace {

constexpr const char* kStartEvent = "START_OF_SIM_MODEL_MODELREF_ACCEL_EVENT";
constexpr const char* kTerminatingEvent = "SIMSTATUS_TERMINATING_MODELREF_ACCEL_EVENT";

void sendPluginEvent(const TcuHostHooks& hooks, const char* event) {
    if (hooks.runPluginEvent) hooks.runPluginEvent(hooks.block, kModelName, event);
}

}  // namespace

void modelInitialize(const TcuHostHooks& hooks, std::int32_t topTaskId0, std::int32_t topTaskId1,
                     TcuModelRecord& model, TcuBlockOutputs& rtb, TcuStates& rtdw, std::uintptr_t rootRanMarker,
                     std::int32_t rootTaskId) {
    // Must come first, as it would wipe the task ids, the block pointer and whatever initDataMap
    // stores in the record.
    std::memset(&model, 0, sizeof model);
    model.topTaskIds = {topTaskId0, topTaskId1};
    model.block = hooks.block;
    sendPluginEvent(hooks, kStartEvent);
    // All-zero bytes are 0.0 for every single field and state.
    std::memset(&rtb, 0, sizeof rtb);
    std::memset(&rtdw, 0, sizeof rtdw);
    initDataMap(model, rtdw, rootRanMarker, rootTaskId);
}

void setStartOutputs(float* engineTorqueLowerLimit) { *engineTorqueLowerLimit = kEngineTorqueLowerLimitStart; }

void terminateModel(const TcuHostHooks& hooks) { sendPluginEvent(hooks, kTerminatingEvent); }

void computeParameterRateOutputs(const TcuCalibration& calibration, TcuBlockOutputs& rtb) {
    control::computeParameterRateOutputs(calibration, rtb);
}

// One 0.01 s step of the control loop; the logged signals and the state-reset notice go through the
// model record's hooks (none while logging is not set up).
void controlStep(TcuModelRecord& model, const TcuCalibration& calibration, const TcuStepInputs& in,
                 const TcuStepOutputs& out, TcuBlockOutputs& rtb, TcuStates& rtdw) {
    // Built anew from the record on every step, so a logging hook that is changed between steps
    // takes effect at the next one.
    const control::TcuStepHooks hooks{model.signalLog.context, model.signalLog.write,
                                      model.signalLog.raiseStateResetFlag};
    control::tcuControlStep(hooks, in, out, calibration, rtb, rtdw);
}

void stateUpdate(const float* actuatorCommands, const float* gearRatioOutput, TcuBlockOutputs& rtb, TcuStates& rtdw) {
    control::tcuStateUpdate(actuatorCommands, gearRatioOutput, rtb, rtdw);
}

}  // namespace tcu
