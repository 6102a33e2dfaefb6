// Shift inertia torque (shift time, raw inertia torque, upshift reduction) and gear clutch control
// (actuated gear, clutch phase timer and progress, clutch codes of the target gear).
#include "control_math.h"
#include "gear_elements.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr uint32_t kDurationLastIndex = 4;
constexpr float kSecondsPerMinute = 60.0F;
constexpr float kMsPerSecond = 1000.0F;

// Picks a new shift time only in the sample where the target gear changes, and holds the previous
// one for the rest of the shift. It needs targetChanged, shiftType and shiftSpeedDelta, so
// computeShiftPhase must have run before.
float shiftDurationOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    if (!ctx.values.targetChanged) {
        return ctx.prev.shiftDuration;
    }
    const int16_t type = ctx.rtb.shiftType;
    const float delta = ctx.rtb.shiftSpeedDelta;
    if (type == kUpshiftType) {
        return lookup1DClip(delta, cal.durationBreakpointsUpshift.data(), cal.durationUpshift.data(),
                            kDurationLastIndex);
    }
    if (type == cal.shiftTypeUnloadedDown) {
        return lookup1DClip(delta, cal.durationBreakpointsUnloadedDown.data(), cal.durationUnloadedDown.data(),
                            kDurationLastIndex);
    }
    if (type == cal.shiftTypeLoadedDown) {
        return lookup1DClip(delta, cal.durationBreakpointsLoadedDown.data(), cal.durationLoadedDown.data(),
                            kDurationLastIndex);
    }
    // Shifts from neutral or to reverse have no duration table. The 0 makes rawInertiaTorqueOf
    // return 0 as well.
    return 0.0F;
}

// Torque that changes the input-side speed by the shift's speed step within the shift time.
float rawInertiaTorqueOf(const TcuCalibration& cal, float speedDelta, float duration) {
    // Guards the division below: a zero duration means no inertia torque rather than an infinite
    // one.
    if (duration == 0.0F) {
        return 0.0F;
    }
    // Rpm to rad/s, then ms to s. A step of 600 rpm in 500 ms is 600 / 60 * 2 * pi = 62.8 rad/s,
    // over 0.5 s about 125.7 rad/s², which is multiplied by the inertia.
    const float angularStep = speedDelta / kSecondsPerMinute * 2.0F * cal.piValue;
    return (angularStep / (duration / kMsPerSecond)) * cal.shiftInertia;
}

// Chooses the torque by shift type; without a matching type, as when no shift is running, the
// previous value is held.
float shiftInertiaTorqueOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const int16_t type = ctx.rtb.shiftType;
    const float raw = ctx.values.rawInertiaTorque;
    if (type == kUpshiftType) return raw - ctx.values.upshiftTorqueReduction;
    // Equals -raw. Where the input must speed up from 2000 to 3000 rpm, the delta is -1000 and raw
    // is negative, so the result turns positive.
    if (type == cal.shiftTypeUnloadedDown) return raw - 2.0F * raw;
    if (type == cal.shiftTypeLoadedDown) return cal.loadedDownshiftTorque;
    if (type == cal.shiftTypeFromNeutral) return cal.fromNeutralShiftTorque;
    if (type == cal.shiftTypeToReverse) return cal.toReverseShiftTorque;
    return ctx.prev.shiftInertiaTorque;
}

// Tells whether an actuator that the target gear needs has yet to arrive. The loop has no early
// exit because it also fills prevActuatorCommands for every actuator.
bool anyActuatorPending(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const int16_t row = targetGearRow(ctx.rtb);
    bool anyPending = false;
    for (int i = 0; i < kGearActuators; ++i) {
        const int16_t column = clampElementColumn(actuatorColumns[i]);
        const float previousCommand = ctx.prev.actuatorCommands[i];
        ctx.values.prevActuatorCommands[i] = previousCommand;
        const float speed = muSingleScalarAbs(ctx.in.actuatorSpeeds[i] * kRadPerSecToRpm);
        const bool needed = gearActuatorEntry(cal, row, column) > 0.0;
        // An actuator counts as arrived once its previous command has reached the engaged level
        // and its speed has fallen to the tolerance. Actuators the gear does not need cannot hold
        // the shift up.
        const bool pending =
            needed && (cal.actuatorEngagedCommand > previousCommand || speed > cal.actuatorSpeedTolerance);
        anyPending = anyPending || pending;
    }
    return anyPending;
}

// Moves on to the target gear once no actuator is pending. Shifts into or out of reverse then
// switch at once, while a loaded downshift also waits until the input speed has risen to the
// target's synchronous speed.
int16_t actuatedGearOf(const StepContext& ctx, bool anyPending) {
    const TcuRtb& rtb = ctx.rtb;
    if (anyPending) return ctx.prev.actuatedGear;
    if (rtb.targetGear == kReverseSlot || rtb.sourceGear == kReverseSlot) return rtb.targetGear;
    if (rtb.shiftType == ctx.cal.shiftTypeLoadedDown) {
        return ctx.values.inputSpeedRpm >= rtb.targetSyncSpeed ? rtb.targetGear : ctx.prev.actuatedGear;
    }
    return rtb.targetGear;
}

int16_t clutchPhaseDurationOf(const TcuCalibration& cal, int16_t type) {
    if (type == cal.shiftTypeFromNeutral) return cal.clutchPhaseDurationFromNeutral;
    if (type == cal.shiftTypeToReverse) return cal.clutchPhaseDurationToReverse;
    if (type == kUpshiftType) return cal.clutchPhaseDurationUpshift;
    if (type == cal.shiftTypeLoadedDown) return cal.clutchPhaseDurationLoadedDown;
    return cal.clutchPhaseDurationOther;
}

// Passes the raw torque on for a loaded downshift alone; the other shift types give 0, and no
// matching type holds the previous value.
float downshiftInertiaTorqueOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const int16_t type = ctx.rtb.shiftType;
    if (type == kUpshiftType || type == cal.shiftTypeUnloadedDown) return 0.0F;
    if (type == cal.shiftTypeLoadedDown) return ctx.values.rawInertiaTorque;
    if (type == cal.shiftTypeFromNeutral || type == cal.shiftTypeToReverse) return 0.0F;
    return ctx.prev.downshiftInertiaTorque;
}

}  // namespace

void computeShiftInertiaTorque(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    TcuRtb& rtb = ctx.rtb;
    StepValues& v = ctx.values;

    v.inputTorqueAbs = muSingleScalarAbs(v.inputTorque);
    rtb.shiftDuration = shiftDurationOf(ctx);
    v.rawInertiaTorque = rawInertiaTorqueOf(cal, rtb.shiftSpeedDelta, rtb.shiftDuration);
    // Capped by the engine torque above its minimum. With raw 120, factor 0.5 and 40 of torque to
    // spare, the reduction is min(60, 40) = 40, and shiftInertiaTorqueOf then yields 120 - 40 =
    // 80.
    v.upshiftTorqueReduction = rtb.shiftType == kUpshiftType
                                   ? muSingleScalarMin(cal.upshiftReductionFactor * v.rawInertiaTorque,
                                                       ctx.in.engineTorque - ctx.in.minimumEngineTorque)
                                   : 0.0F;
    rtb.shiftInertiaTorque = shiftInertiaTorqueOf(ctx);
}

void computeGearClutchControl(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    TcuRtb& rtb = ctx.rtb;
    StepValues& v = ctx.values;

    const bool anyPending = anyActuatorPending(ctx);
    rtb.actuatedGear = actuatedGearOf(ctx, anyPending);
    // Counts only while a shift is running and the actuated gear has reached the target, else
    // restarts from 0, so actuatedGear must be set first.
    rtb.clutchPhaseTimer = (rtb.flag_shift != 0 && rtb.actuatedGear == rtb.targetGear)
                               ? cal.stepPeriodMs + ctx.prev.clutchPhaseTimer
                               : 0.0F;
    // At 10 ms a step and a duration of 200, three samples give 30 / 200 = 0.15. The value is not
    // capped at 1; shiftEndCountdownOf waits for its delayed copy to reach 1.
    rtb.clutchPhaseProgress = rtb.clutchPhaseTimer / static_cast<float>(clutchPhaseDurationOf(cal, rtb.shiftType));
    rtb.downshiftInertiaTorque = downshiftInertiaTorqueOf(ctx);

    const int16_t row = targetGearRow(rtb);
    v.clutch1Code = gearElementCodes.entry[row][clampElementColumn(0)];
    v.clutch2Code = gearElementCodes.entry[row][clampElementColumn(1)];
}

}  // namespace tcu::control
