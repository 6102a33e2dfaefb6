/*
 * Runs one sample of the control: the inputs and the delayed states are copied out first, then one
 * StepContext passes through twelve stages in a fixed order. A stage hands its results on through
 * rtb and the per-step values, while ctx.prev keeps what the previous sample left. The small
 * helpers serve several stages, and a null log hook simply drops the signal.
 */
#include "control_math.h"
#include "stages.h"

namespace tcu::control {

InputValues readInputs(const TcuStepInputs& inputs) {
    InputValues v{};
    v.reset = byteOf(*inputs.reset) != 0;  // the host may hand over any nonzero byte for true
    v.inputShaftSpeed = *inputs.inputShaftSpeed;
    v.outputSpeed = *inputs.outputSpeed;
    for (int k = 0; k < kGearActuators; ++k) {
        v.actuatorSpeeds[k] = inputs.actuatorSpeeds[k];
    }
    v.temperature = *inputs.temperature;
    v.pedalPosition = *inputs.pedalPosition;
    v.selector = *inputs.selector;
    v.vehicleSpeed = *inputs.vehicleSpeed;
    v.engineSpeed = *inputs.engineSpeed;
    v.minimumEngineSpeed = *inputs.minimumEngineSpeed;
    v.engineTorque = *inputs.engineTorque;
    v.minimumEngineTorque = *inputs.minimumEngineTorque;
    return v;
}

void logSignal(const TcuStepHooks& hooks, TcuLoggedSignal signal, const void* value) {
    if (hooks.writeLoggedSignal != nullptr) {
        hooks.writeLoggedSignal(hooks.context, signal, value);
    }
}

// Interpolates one shift line over the pedal; both arrays hold ten points, hence last index 9.
float lineSpeedAt(const TcuCalibration& cal, PedalLine pedalBreakpoints, PedalLine speeds, float pedal) {
    constexpr uint32_t kLineLastIndex = 9;
    return lookup1DClip(pedal, (cal.*pedalBreakpoints).data(), (cal.*speeds).data(), kLineLastIndex);
}

int16_t targetGearRow(const TcuRtb& rtb) {
    return clampGearSlot(rtb.targetGear);
}

void tcuControlStep(const TcuStepHooks& hooks, const TcuStepInputs& inputs, const TcuStepOutputs& outputs,
                    const TcuCalibration& cal, TcuRtb& rtb, TcuRtdw& rtdw) {
    const InputValues in = readInputs(inputs);
    const DelayedStates prev = readDelayedStates(rtdw, in.reset);
    StepValues values{};
    StepContext ctx{cal, in, prev, hooks, outputs, rtb, rtdw, values};

    // The schedule comes first because the ratio, lookup and factor stages index their tables by
    // its targetGear. The shift phase in turn needs inputSpeedRpm from the lookups.
    computeShiftSchedule(ctx);
    computeGearRatioOutput(ctx);
    computeOutputLookups(ctx);
    computeGearFactorOutput(ctx);
    computeShiftPhase(ctx);
    computeShiftInertiaTorque(ctx);
    computeStartingDeviceOpen(ctx);
    computeGearClutchControl(ctx);
    computeStartingDeviceTorque(ctx);
    computeClutchTorques(ctx);
    computeSideGears(ctx);
    computeTorqueLimits(ctx);
}

}  // namespace tcu::control
