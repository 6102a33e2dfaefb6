// Shift phase and shift type: synchronisation latch, end-of-shift countdown, flag_shift (logged),
// the gear the shift starts from and the kind of shift.
#include "control_math.h"
#include "stages.h"

namespace tcu::control {

namespace {

// The input speed falls towards its target in an upshift and rises in a downshift, so each type
// tests one edge only. With a band of 50, an upshift to 1500 rpm is in sync below 1550, a loaded
// downshift to 2500 above 2450.
bool inSyncBand(const TcuCalibration& cal, int16_t shiftType, float syncSpeed, float inputSpeedRpm) {
    if (shiftType == kUpshiftType) {
        return syncSpeed + cal.syncBandUpshift > inputSpeedRpm;
    }
    if (shiftType == cal.shiftTypeFromNeutral || shiftType == cal.shiftTypeToReverse) {
        // Compared on whole rpm, the sum wrapping like the int16 signal it is.
        const int16_t upperEdge = wrappingAdd(wrapToInt16(syncSpeed), wrapToInt16(cal.syncBandFromNeutral));
        return static_cast<float>(upperEdge) > inputSpeedRpm;
    }
    if (shiftType == cal.shiftTypeLoadedDown) {
        return inputSpeedRpm > syncSpeed - cal.syncBandLoadedDown;
    }
    return inputSpeedRpm > syncSpeed - cal.syncBandOther;
}

// Latches: once in the band, the flag stays set even if the speed leaves it again. It clears when
// the sync timer is back at or below the check delay.
uint8_t syncReachedOf(const StepContext& ctx) {
    const DelayedStates& prev = ctx.prev;
    if (ctx.cal.syncCheckDelay >= prev.syncTimer) {
        return 0;
    }
    const bool inBand = inSyncBand(ctx.cal, prev.latchShiftType, prev.syncSpeed, ctx.values.inputSpeedRpm);
    return inBand ? onValueByte(ctx.cal) : prev.syncReached;
}

// Reloads the delay until synchronisation is reached and the clutch phase was complete in the
// previous sample, then counts down. A delay of 50 at 10 ms a step reaches 0 in the fifth sample.
float shiftEndCountdownOf(const StepContext& ctx) {
    if (ctx.rtb.syncReached == 0 || 1.0F > ctx.prev.clutchPhaseProgress) {
        return ctx.cal.shiftEndDelay;
    }
    return muSingleScalarMax(0.0F, ctx.prev.shiftEndCountdown - ctx.cal.stepPeriodMs);
}

// The order of the tests sets their rank: the maximum time ends a shift even out of sync, and
// below the minimum time it goes on even if the countdown is done. A NaN timer keeps the shift
// running.
uint8_t flagShiftOf(const StepContext& ctx, bool countdownDone) {
    const TcuCalibration& cal = ctx.cal;
    const float timer = ctx.values.shiftTimerPrev;
    if (ctx.rtb.targetGear == ctx.values.currentGear) return 0;
    if (timer >= static_cast<float>(cal.maxShiftTime)) return 0;
    if (timer < static_cast<float>(cal.minShiftTime) || muSingleScalarIsNaN(timer)) return onValueByte(cal);
    if (!countdownDone) return onValueByte(cal);
    return 0;
}

int16_t shiftTypeOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const TcuRtb& rtb = ctx.rtb;
    if (rtb.flag_shift == 0) return kNoShiftType;
    // Tested before the upshift, because the reverse slot is numbered above the forward gears and
    // would pass as one.
    if (rtb.targetGear == kReverseSlot) return cal.shiftTypeToReverse;
    if (rtb.targetGear > 0 && rtb.sourceGear <= 0) return cal.shiftTypeFromNeutral;
    if (rtb.targetGear > rtb.sourceGear) return kUpshiftType;
    if (rtb.targetGear < rtb.sourceGear) {
        return rtb.loadActive != 0 ? cal.shiftTypeLoadedDown : cal.shiftTypeUnloadedDown;
    }
    return wrapToInt16(ctx.prev.shiftTypeHeld);
}

}  // namespace

// Each result feeds the next: sync flag, countdown, flag_shift, source gear, shift type.
// Reordering them would mix in values of the previous sample.
void computeShiftPhase(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    TcuRtb& rtb = ctx.rtb;
    StepValues& v = ctx.values;

    v.shiftTimerPrev = ctx.prev.shiftTimer;
    rtb.syncReached = syncReachedOf(ctx);
    rtb.shiftEndCountdown = shiftEndCountdownOf(ctx);
    const bool countdownDone = !(rtb.shiftEndCountdown > 0.0F);

    rtb.flag_shift = flagShiftOf(ctx, countdownDone);
    logSignal(ctx.hooks, TcuLoggedSignal::flagShift, &rtb.flag_shift);

    rtb.targetSyncSpeed = (ctx.in.outputSpeed * kRadPerSecToRpm) * cal.gearRatios[targetGearRow(rtb)];
    rtb.prevTargetGear = ctx.prev.prevTargetGear;
    v.targetChanged = rtb.targetGear != rtb.prevTargetGear;
    // Frozen at the moment the target changes. From 3000 rpm to a target speed of 2000 it is
    // +1000, and it stays so while the input speed moves.
    rtb.shiftSpeedDelta = v.targetChanged ? v.inputSpeedRpm - rtb.targetSyncSpeed : ctx.prev.shiftSpeedDelta;
    // With no shift running the source equals the target.
    rtb.sourceGear = rtb.flag_shift == 0 ? rtb.targetGear : v.currentGear;
    rtb.shiftType = shiftTypeOf(ctx);
}

}  // namespace tcu::control
