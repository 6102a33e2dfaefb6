// Shift schedule and target gear: the gear the shift map asks for, the skip-downshift search, the
// downshift delay, the two load relays and the target gear the rest of the step works towards.
#include "control_math.h"
#include "gear_elements.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr float kMetresPerSecondToKmh = 3.6F;
constexpr int16_t kHighestScheduleGear = 10;
constexpr int16_t kLowestScheduleGear = 2;
constexpr int16_t kFallbackScheduleGear = 1;
constexpr int16_t kNoPick = -1;

// Pointers to the calibration arrays of one gear: the up line gives the speed for entering it, the
// down line the speed down to which it is kept.
struct ShiftLines {
    PedalLine upPedal;
    PedalLine upSpeed;
    PedalLine downPedal;
    PedalLine downSpeed;
};

// The up and down lines of the schedule gears 2 to 10, indexed by gear; gears 0 and 1 have none.
constexpr ShiftLines kShiftLines[kHighestScheduleGear + 1] = {
    {},
    {},
    {&TcuCalibration::upLine2Pedal, &TcuCalibration::upLine2Speed, &TcuCalibration::downLine2Pedal,
     &TcuCalibration::downLine2Speed},
    {&TcuCalibration::upLine3Pedal, &TcuCalibration::upLine3Speed, &TcuCalibration::downLine3Pedal,
     &TcuCalibration::downLine3Speed},
    {&TcuCalibration::upLine4Pedal, &TcuCalibration::upLine4Speed, &TcuCalibration::downLine4Pedal,
     &TcuCalibration::downLine4Speed},
    {&TcuCalibration::upLine5Pedal, &TcuCalibration::upLine5Speed, &TcuCalibration::downLine5Pedal,
     &TcuCalibration::downLine5Speed},
    {&TcuCalibration::upLine6Pedal, &TcuCalibration::upLine6Speed, &TcuCalibration::downLine6Pedal,
     &TcuCalibration::downLine6Speed},
    {&TcuCalibration::upLine7Pedal, &TcuCalibration::upLine7Speed, &TcuCalibration::downLine7Pedal,
     &TcuCalibration::downLine7Speed},
    {&TcuCalibration::upLine8Pedal, &TcuCalibration::upLine8Speed, &TcuCalibration::downLine8Pedal,
     &TcuCalibration::downLine8Speed},
    {&TcuCalibration::upLine9Pedal, &TcuCalibration::upLine9Speed, &TcuCalibration::downLine9Pedal,
     &TcuCalibration::downLine9Speed},
    {&TcuCalibration::upLine10Pedal, &TcuCalibration::upLine10Speed, &TcuCalibration::downLine10Pedal,
     &TcuCalibration::downLine10Speed},
};

// Scans from gear 10 down and takes the first whose line is met. Gears above the previous one are
// tested on their up line, gears below on their down line, the previous one on both. In gear 4 at
// 40 km/h, with the up line of 5 at 50 and the down line of 4 at 30, the higher up lines fail too
// and 4 is kept.
int16_t scheduleGearOf(const TcuCalibration& cal, int16_t selector, float pedal, float speedKmh,
                       int16_t prevScheduleGear) {
    if (selector == -1) {
        return kReverseSlot;
    }
    for (int16_t k = kHighestScheduleGear; k >= kLowestScheduleGear; --k) {
        const ShiftLines& lines = kShiftLines[k];
        const bool upPasses =
            k >= prevScheduleGear && speedKmh >= lineSpeedAt(cal, lines.upPedal, lines.upSpeed, pedal);
        if (upPasses) {
            return k;
        }
        // The top gear is only held, never entered from above (so never right after reverse).
        const bool mayHoldOrFall = k == kHighestScheduleGear ? k == prevScheduleGear : k <= prevScheduleGear;
        const bool downPasses =
            mayHoldOrFall && speedKmh >= lineSpeedAt(cal, lines.downPedal, lines.downSpeed, pedal);
        if (downPasses) {
            return k;
        }
    }
    // No line met, for example at standstill with all lines above zero.
    return kFallbackScheduleGear;
}

// Does the candidate take up exactly one shift element the engaged gear lacks and give up exactly
// one it uses? Only such a gear can be reached by handing over from one clutch to the other.
bool isClutchToClutchShift(int16_t engagedGear, int16_t candidate) {
    // The clamp keeps both rows inside the map. From 4 to 2 fails, as both use the even column;
    // from 4 to 3 passes. Gears 8 to 10 use no element and so never qualify.
    const int16_t rowCurrent = clampGearSlot(engagedGear);
    const int16_t rowCandidate = clampGearSlot(candidate);
    return elementsTakenUp(rowCurrent, rowCandidate).count == 1 && elementsTakenUp(rowCandidate, rowCurrent).count == 1;
}

void advanceRanMarker(int8_t& marker) {
    if (marker == 0) {
        marker = 2;
    } else if (marker == 3) {
        marker = 1;
    }
}

// Looks for the lowest gear reachable by a clutch-to-clutch shift, going down no further than the
// scheduled gear or maxDownshiftSpan. From 6 with schedule 2 and span 4, the candidates are 2, 3,
// 4 and 5: 2 is on the same side as 6, so 3 is picked.
void runDownshiftSearch(StepContext& ctx, int16_t currentGear) {
    TcuRtdw& s = ctx.rtdw;
    int16_t lowest = wrappingSubtract(currentGear, ctx.cal.maxDownshiftSpan);
    if (ctx.rtb.scheduleGear >= lowest) {
        lowest = ctx.rtb.scheduleGear;
    }
    const int16_t iterations = wrappingSubtract(currentGear, lowest);

    // Without this a pick from an earlier sample would block every new one, since the loop accepts
    // a candidate only while the memory is empty.
    if (byteOf(s.outerLoopStarted) != 0) {
        s.outerLoop_UnitDelay = kNoPick;
        if (ctx.hooks.raiseStateResetFlag != nullptr) {
            ctx.hooks.raiseStateResetFlag(ctx.hooks.context);
        }
    }
    s.outerLoopStarted = 1;

    // When the scheduled gear is at or above the current one, the count is zero or negative, and
    // searchGear keeps its last value.
    for (int16_t i = 0; i < iterations; ++i) {
        const int16_t candidate = wrappingAdd(lowest, i);
        const int16_t memory = s.outerLoop_UnitDelay;
        const int16_t picked =
            (isClutchToClutchShift(currentGear, candidate) && memory == kNoPick) ? candidate : memory;
        // With no pick so far the lowest gear stands in. From gear 8, which uses no element, no
        // candidate matches and this is the result.
        ctx.rtb.searchGear = picked == kNoPick ? lowest : picked;
        s.outerLoop_UnitDelay = picked;
        advanceRanMarker(s.outerLoopRanMarker);
    }
}

// Starts on a change of the scheduled gear, but only with no shift held and the last delay run
// out; a further change does not restart it. The search runs each sample, so a schedule falling
// from 6 to 5 and on to 3 within the delay is answered with one downshift based on 3.
float downshiftDelayTimerOf(const StepContext& ctx) {
    const DelayedStates& prev = ctx.prev;
    if (ctx.rtb.scheduleGear != prev.scheduleGear && !prev.heldShift && 0.0F >= prev.downshiftDelayTimer) {
        return ctx.cal.downshiftDelay;
    }
    return muSingleScalarMax(prev.downshiftDelayTimer - ctx.cal.stepPeriodMs, 0.0F);
}

// Hysteresis: with thresholds 10 and 8, an input of 9 keeps the previous state. The off thresholds
// come from computeParameterRateOutputs, which must have run before.
uint8_t relay(float input, float onThreshold, float offThreshold, uint8_t previous, uint8_t onValue) {
    if (input >= onThreshold) return onValue;
    if (input < offThreshold) return 0;
    return previous;
}

// The first matching rule wins. The selector overrides even a held shift, and leaving reverse or
// directGear takes the scheduled gear directly. After that a held shift freezes the target.
int16_t targetGearOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const TcuRtb& rtb = ctx.rtb;
    const int16_t currentGear = ctx.values.currentGear;
    const int16_t previousTarget = wrapToInt16(ctx.prev.targetGear);

    if (ctx.in.selector == -1) return kReverseSlot;
    if (ctx.in.selector == 0) return 0;
    if (currentGear == kReverseSlot || currentGear == cal.directGear) return rtb.scheduleGear;
    if (ctx.prev.heldShift) return previousTarget;
    // Upshifts go one gear at a time: in 3 with 6 scheduled, the target is 4.
    if (rtb.scheduleGear > currentGear) return wrappingAdd(currentGear, 1);
    if (rtb.scheduleGear < currentGear) {
        // Under load the target waits for the delay and may then skip gears through searchGear;
        // without load it steps down by one at once.
        if (rtb.loadActive != 0) {
            return 0.0F >= rtb.downshiftDelayTimer ? rtb.searchGear : previousTarget;
        }
        return wrappingSubtract(currentGear, 1);
    }
    return previousTarget;
}

}  // namespace

void computeShiftSchedule(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const InputValues& in = ctx.in;
    TcuRtb& rtb = ctx.rtb;
    StepValues& v = ctx.values;

    v.vehicleSpeedKmh = kMetresPerSecondToKmh * in.vehicleSpeed;
    v.currentGear = ctx.prev.currentGear;

    // Must come first, since the search and the delay timer both work from the new scheduleGear.
    rtb.scheduleGear = scheduleGearOf(cal, in.selector, in.pedalPosition, v.vehicleSpeedKmh, ctx.prev.scheduleGear);
    runDownshiftSearch(ctx, v.currentGear);
    rtb.downshiftDelayTimer = downshiftDelayTimerOf(ctx);

    rtb.pedalActive =
        relay(in.pedalPosition, cal.pedalOnThreshold, rtb.pedalOffThreshold, ctx.prev.pedalActive, onValueByte(cal));
    rtb.torqueActive =
        relay(in.engineTorque, cal.torqueOnThreshold, rtb.torqueOffThreshold, ctx.prev.torqueActive, onValueByte(cal));
    // Either relay is enough to count as load. It has to be settled before targetGearOf, which
    // picks the kind of downshift by it.
    rtb.loadActive = (rtb.pedalActive != 0 || rtb.torqueActive != 0) ? onValueByte(cal) : 0;

    rtb.targetGear = targetGearOf(ctx);
}

}  // namespace tcu::control
