// The run-time methods and callbacks: they gather the host's buffers and the instance and hand them to
// the model. Each returns at once when something it needs is missing.
#include <cstdint>

#include "QORVA_DCT_AT.h"
#include "tcu_calibration.h"
#include "tcu_host_access.h"
#include "tcu_port_table.h"
#include "tcu_sfunction.h"
#include "tcu_signal_logging.h"
#include "tcu_sim_state.h"

namespace tcu {
namespace {

constexpr int kServiceCalibrationEntry = 57;
constexpr int kServiceDataMap = 64;
constexpr int kServiceRootRanMarker = 95;
constexpr int kServiceRootTaskId = 96;

// The service fills the slot and answers nonzero on success. If it answers 0 or does not exist,
// the caller's data and byteSize stay untouched.
bool fetchFromHost(void* context, int index, const void** data, std::uint64_t* byteSize) {
    auto* S = static_cast<SimStruct*>(context);
    simhost::ParameterSlot slot{nullptr, 0};
    const auto answer = callService(S, kServiceCalibrationEntry, index, &slot);
    if (!answer || *answer == 0) return false;
    *data = slot.data;
    *byteSize = slot.byteSize;
    return true;
}

// Falls back to task id 0 when the host cannot map the child's id.
std::int32_t topTaskId(SimStruct* S, int childTid, int flag) {
    if (!S->lib || !S->lib->slmrGetTopTidFromMdlRefChildTid) return 0;
    return S->lib->slmrGetTopTidFromMdlRefChildTid(S, childTid, flag);
}

// The order matters: stateUpdate receives the same actuator command and gear ratio buffers that
// controlStep was given, so the step has to run first.
void stepAndUpdate(TcuInstance& instance, const TcuStepInputs& in, const TcuStepOutputs& out) {
    controlStep(instance.model, instance.calibration, in, out, instance.rtb, instance.rtdw);
    stateUpdate(out.actuatorCommands, out.gearRatioOutput, instance.rtb, instance.rtdw);
}

// The step's notice that the downshift search reset its loop memory goes to the host's model information.
void raiseStateResetFlag(void* context) {
    auto* instance = static_cast<TcuInstance*>(context);
    if (!instance || !instance->model.block) return;
    static_cast<SimStruct*>(instance->model.block)->modelInfo.stateResetRequested = 1;
}

}  // namespace

// Service 73 is called only after service 74 answered something other than 0. An answer is certain
// to exist there, because the missing service function was ruled out at the top.
void mdlSetWorkWidths(SimStruct* S) {
    if (!hasServiceFunction(S)) return;
    callService(S, 148, 1, nullptr);
    const char* names[1] = {""};
    const auto answer = callService(S, 74, 0, names);
    if (answer && *answer == 0) return;
    callService(S, 73, 0, names);
}

// Prepares the instance in a fixed order, since each later step builds on the earlier ones.
// Running it again puts the compiled calibration back over whatever mdlProcessParameters had set.
void mdlSetupRuntimeResources(SimStruct* S) {
    TcuInstance* instance = instanceOf(S);
    if (!instance) return;
    // Preset to 0, which is what modelInitialize receives if the host does not fill it in.
    std::uintptr_t rootRanMarker = 0;
    callService(S, kServiceRootRanMarker, 0, &rootRanMarker);
    std::int32_t rootTaskId = 0;
    callService(S, kServiceRootTaskId, 0, &rootTaskId);
    // kTaskNone (-2) names no task, so it is replaced by task 0 before it reaches the model.
    if (rootTaskId == kTaskNone) rootTaskId = 0;
    const std::int32_t topTaskId1 = topTaskId(S, 1, 1);
    const std::int32_t topTaskId0 = topTaskId(S, 0, 0);
    modelInitialize(hostHooks(S), topTaskId0, topTaskId1, instance->model, instance->rtb, instance->rtdw,
                    rootRanMarker, rootTaskId);
    instance->calibration = kCompiledCalibration;
    // The context is the instance itself, because both callbacks cast it back to TcuInstance. The
    // hook therefore depends on the data-work element staying where it is.
    instance->model.signalLog = {instance, writeLoggedSignal, raiseStateResetFlag};
    callService(S, kServiceDataMap, 0, &instance->model.mapping);
    // Comes last because it reads the block, the top task ids and mapping.fullPath from the model
    // record.
    setupSignalLogging(instance->model, instance->rtdw);
}

// Gives processParameters a fetcher bound to this block, together with the instance's own
// calibration, so blocks do not share changed parameters.
void mdlProcessParameters(SimStruct* S) {
    TcuInstance* instance = instanceOf(S);
    if (!instance) return;
    processParameters({fetchFromHost, S}, instance->calibration);
}

// The parameters come first, then the start value of the lower torque limit. The two are
// independent: a missing instance skips the parameters but not the output.
void mdlStart(SimStruct* S) {
    if (!S) return;
    mdlProcessParameters(S);
    if (float* lowerLimit = singleOutput(S, kOutputEngineTorqueLowerLimit)) setStartOutputs(lowerLimit);
}

// The ports are gathered before the task id is looked at, so even the parameter task does nothing
// if one port fails. Then tid -5 computes the parameter-rate outputs and returns, -2 returns at
// once, and any other id runs the control step.
void mdlOutputs(SimStruct* S, int tid) {
    TcuInstance* instance = instanceOf(S);
    if (!instance) return;
    TcuStepInputs in{};
    TcuStepOutputs out{};
    if (!gatherStepPorts(S, in, out)) return;
    if (tid == kTaskParameter) computeParameterRateOutputs(instance->calibration, instance->rtb);
    if (tid == kTaskNone || tid == kTaskParameter) return;
    controlStep(instance->model, instance->calibration, in, out, instance->rtb, instance->rtdw);
}

// Uses two output ports as its input, so it relies on the values mdlOutputs left there in the same
// step. Both buffers must pass before any state changes.
void mdlUpdate(SimStruct* S, int /*tid*/) {
    TcuInstance* instance = instanceOf(S);
    if (!instance) return;
    const float* commands = singleOutput(S, kOutputActuatorCommands);
    const float* gearRatio = singleOutput(S, kOutputGearRatio);
    if (!commands || !gearRatio) return;
    stateUpdate(commands, gearRatio, instance->rtb, instance->rtdw);
}

// Joins output and update in one call. An id other than kTaskPeriodic has no effect, not even the
// parameter-rate outputs that mdlOutputs computes.
void periodicOutputUpdateMethod(SimStruct* S, int tid) {
    TcuInstance* instance = instanceOf(S);
    if (!instance) return;
    TcuStepInputs in{};
    TcuStepOutputs out{};
    if (!gatherStepPorts(S, in, out)) return;
    if (tid != kTaskPeriodic) return;
    stepAndUpdate(*instance, in, out);
}

// The instance is only tested for presence; the termination itself needs nothing but the hooks.
void mdlTerminate(SimStruct* S) {
    if (!instanceOf(S)) return;
    terminateModel(hostHooks(S));
}

void mdlCleanupRuntimeResources(SimStruct* S) {
    TcuInstance* instance = instanceOf(S);
    if (!instance) return;
    cleanupSignalLogging(instance->model, instance->rtdw);
}

// Needs both the instance and the output port; if either is missing, neither is touched.
void systemInitializeMethod(SimStruct* S) {
    TcuInstance* instance = instanceOf(S);
    float* lowerLimit = instance ? singleOutput(S, kOutputEngineTorqueLowerLimit) : nullptr;
    if (!lowerLimit) return;
    systemInitializeStates(lowerLimit, instance->rtb, instance->rtdw);
}

// Unlike the initialization, this passes only rtdw and the output, so the block outputs in rtb are
// not handed over for reset.
void systemResetMethod(SimStruct* S) {
    TcuInstance* instance = instanceOf(S);
    float* lowerLimit = instance ? singleOutput(S, kOutputEngineTorqueLowerLimit) : nullptr;
    if (!lowerLimit) return;
    systemResetStates(lowerLimit, instance->rtdw);
}

mxArray* mdlGetSimState(SimStruct* S) {
    const TcuInstance* instance = instanceOf(S);
    return instance ? mdlGetSimStateOf(S, *instance) : nullptr;
}

// Without an instance the state is ignored and no error is set; a refused state, by contrast, is
// reported through the host's error status.
void mdlSetSimState(SimStruct* S, const mxArray* simState) {
    if (TcuInstance* instance = instanceOf(S)) mdlSetSimStateOf(S, *instance, simState);
}

}  // namespace tcu
