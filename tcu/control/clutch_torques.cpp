// Clutch torques (output 0) and, after the gear actuator commands, the engine torque limits with the
// upshift torque reduction (outputs 7 and 8), the constant speed output 9, the starting-device torque
// (output 10) and the shift timer.
#include "control_math.h"
#include "gear_elements.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr float kTorqueLimit = 1000.0F;
constexpr float kRpmToRadPerSec = 0.10471976F;  // pi / 30
constexpr float kFixedSpeedRpm = -1000.0F;
constexpr float kCapacityScale = 1000000.0F;
constexpr uint32_t kCapacityLastIndex = 20;
constexpr uint32_t kReductionWindowLastIndex = 4;

struct ColumnTorques {
    float column[2];
};

ColumnTorques shiftingColumnTorques(const StepContext& ctx, int16_t targetRow, int16_t sourceRow, bool open) {
    const TcuCalibration& cal = ctx.cal;
    const TcuRtb& rtb = ctx.rtb;
    const StepValues& v = ctx.values;

    const int16_t oncomingClutch = elementsTakenUp(sourceRow, targetRow).highest;
    const int16_t offgoingClutch = elementsTakenUp(targetRow, sourceRow).highest;

    float oncomingTorque = 0.0F;
    if (oncomingClutch >= 0) {
        const bool startsFromOpenDevice =
            gearElementCodes.entry[targetRow][clampElementColumn(oncomingClutch)] == kElementCodeInUse &&
            v.startingDeviceOpen == onValueByte(cal);
        oncomingTorque = startsFromOpenDevice
                             ? v.minClutchTorque
                             : muSingleScalarMax(rtb.shiftInertiaTorque + v.inputTorqueAbs, cal.minOncomingTorque);
    }
    // The oncoming clutch takes over in proportion to the clutch phase.
    oncomingTorque = muSingleScalarMin(
        oncomingTorque,
        rtb.clutchPhaseProgress * muSingleScalarMax(v.inputTorqueAbs, static_cast<float>(cal.minTorqueBasis)));

    const float slipClutchTorque = open ? v.minClutchTorque : muSingleScalarMax(oncomingTorque, v.startClutchTorque);
    const float offgoingTorque = rtb.actuatedGear == rtb.targetGear
                                     ? muSingleScalarMax(v.inputTorqueAbs - oncomingTorque, 0.0F)
                                     : muSingleScalarMax(rtb.downshiftInertiaTorque + v.inputTorqueAbs, 0.0F);

    const int16_t codes[2] = {v.clutch1Code, v.clutch2Code};
    ColumnTorques torques{};
    for (int16_t c = 0; c < 2; ++c) {
        if (oncomingClutch == c) {
            torques.column[c] = oncomingTorque;
        } else if (offgoingClutch == c) {
            torques.column[c] = offgoingTorque;
        } else if (codes[c] == kElementCodeInUse) {
            torques.column[c] = slipClutchTorque;
        } else {
            torques.column[c] = 0.0F;
        }
    }
    return torques;
}

ColumnTorques steadyColumnTorques(const StepContext& ctx, bool open) {
    const StepValues& v = ctx.values;
    const float slipClutchTorque = open ? v.minClutchTorque : muSingleScalarMax(v.minClutchTorque, v.startClutchTorque);
    return {{v.clutch1Code == kElementCodeInUse ? slipClutchTorque : 0.0F,
             v.clutch2Code == kElementCodeInUse ? slipClutchTorque : 0.0F}};
}

struct ReductionWindowCurve {
    const float* breakpoints;
    const float* window;
};

ReductionWindowCurve reductionWindowCurveOf(const TcuCalibration& c, int16_t source, int16_t target) {
    if (target == source + 1) {
        switch (source) {
            case 1: return {c.reductionWindowBreakpoints12.data(), c.reductionWindow12.data()};
            case 2: return {c.reductionWindowBreakpoints23.data(), c.reductionWindow23.data()};
            case 3: return {c.reductionWindowBreakpoints34.data(), c.reductionWindow34.data()};
            case 4: return {c.reductionWindowBreakpoints45.data(), c.reductionWindow45.data()};
            case 5: return {c.reductionWindowBreakpoints56.data(), c.reductionWindow56.data()};
            case 6: return {c.reductionWindowBreakpoints67.data(), c.reductionWindow67.data()};
            case 7: return {c.reductionWindowBreakpoints78.data(), c.reductionWindow78.data()};
            case 8: return {c.reductionWindowBreakpoints89.data(), c.reductionWindow89.data()};
            default: break;
        }
    }
    return {c.reductionWindowBreakpointsOther.data(), c.reductionWindowOther.data()};
}

uint8_t torqueReductionActiveOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const TcuRtb& rtb = ctx.rtb;
    const ReductionWindowCurve curve = reductionWindowCurveOf(cal, rtb.sourceGear, rtb.targetGear);
    const float window = lookup1DClip(rtb.targetSyncSpeed, curve.breakpoints, curve.window, kReductionWindowLastIndex);
    if (rtb.flag_shift == 0) return 0;
    // Ends once the input speed has come down to within the window above the synchronous speed.
    if (rtb.targetSyncSpeed + window > ctx.values.inputSpeedRpm) return 0;
    if (rtb.clutchPhaseProgress >= 1.0F && static_cast<float>(rtb.shiftType) == 1.0F) return onValueByte(cal);
    return ctx.prev.torqueReductionActive;
}

}  // namespace

void computeClutchTorques(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const int16_t targetRow = targetGearRow(ctx.rtb);
    const int16_t sourceRow = clampGearSlot(ctx.rtb.sourceGear);
    const bool open = ctx.values.startingDeviceOpen != 0;

    const ColumnTorques torques = ctx.rtb.flag_shift != 0 ? shiftingColumnTorques(ctx, targetRow, sourceRow, open)
                                                          : steadyColumnTorques(ctx, open);
    for (int c = 0; c < 2; ++c) {
        const float factor =
            muSingleScalarMax(clutchTorqueFactor(cal, targetRow, c), clutchTorqueFactor(cal, sourceRow, c));
        ctx.out.clutchTorques[c] = factor * torques.column[c];
    }
}

void computeTorqueLimits(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const InputValues& in = ctx.in;
    TcuRtb& rtb = ctx.rtb;
    const StepValues& v = ctx.values;
    const TcuStepOutputs& out = ctx.out;

    *out.fixedSpeedOutput = kRpmToRadPerSec * kFixedSpeedRpm;

    rtb.torqueReductionActive = torqueReductionActiveOf(ctx);
    *out.engineTorqueUpperLimit =
        rtb.torqueReductionActive == onValueByte(cal) ? in.engineTorque - v.upshiftTorqueReduction : kTorqueLimit;
    *out.engineTorqueLowerLimit = -kTorqueLimit;

    const float deviceShare = v.startingDeviceOpen != 0 ? v.minClutchTorque : v.startClutchBaseTorque;
    *out.startingDeviceTorque = lookup1DClip(v.speedRatio, cal.capacitySpeedRatioBreakpoints.data(),
                                             cal.capacityFactor.data(), kCapacityLastIndex) *
                                    v.engineSpeedRpm * v.engineSpeedRpm / kCapacityScale +
                                deviceShare;

    rtb.shiftTimer =
        (rtb.targetGear == v.currentGear || rtb.flag_shift == 0) ? 0.0F : cal.stepPeriodMs + v.shiftTimerPrev;
}

}  // namespace tcu::control
