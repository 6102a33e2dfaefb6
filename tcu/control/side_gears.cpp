// Side gears and gear actuator commands: the gear each side of the gearbox holds ready, how long
// the off side keeps its gear, and the ramped commands of the eight gear actuators (output 1).
#include "control_math.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr uint32_t kPreselectLineLastIndex = 9;
constexpr int16_t kLastHoldTimeSlot = 10;  // reverse has no hold time of its own

// When the target gear lies on the other side, this side preselects the gear above or below it.
struct PreselectRow {
    int16_t upGear;
    int16_t upperBound;
    const float* upPedal;
    const float* upSpeed;
    int16_t downGear;
    int16_t lowerBound;
    const float* downPedal;
    const float* downSpeed;
};

int16_t preselectedGear(const PreselectRow& row, int16_t held, float pedal, float speedKmh) {
    if (held > row.upperBound || speedKmh >= lookup1DClip(pedal, row.upPedal, row.upSpeed, kPreselectLineLastIndex)) {
        return row.upGear;
    }
    if (held < row.lowerBound ||
        lookup1DClip(pedal, row.downPedal, row.downSpeed, kPreselectLineLastIndex) > speedKmh) {
        return row.downGear;
    }
    return held;
}

// Odd side: preselects for an even target gear.
bool oddPreselectRow(const TcuCalibration& c, int16_t target, PreselectRow& row) {
    switch (target) {
        case 10:
            row = {11, 10, c.preUpLine10Pedal.data(),   c.preUpLine10Speed.data(),
                   9,  8,  c.preDownLine10Pedal.data(), c.preDownLine10Speed.data()};
            return true;
        case 8:
            row = {9, 9, c.preUpLine8Pedal.data(),   c.preUpLine8Speed.data(),
                   7, 7, c.preDownLine8Pedal.data(), c.preDownLine8Speed.data()};
            return true;
        case 6:
            row = {7, 7, c.preUpLine6Pedal.data(),   c.preUpLine6Speed.data(),
                   5, 5, c.preDownLine6Pedal.data(), c.preDownLine6Speed.data()};
            return true;
        case 4:
            row = {5, 5, c.preUpLine4Pedal.data(),   c.preUpLine4Speed.data(),
                   3, 3, c.preDownLine4Pedal.data(), c.preDownLine4Speed.data()};
            return true;
        case 2:
            row = {3, 3, c.preUpLine2Pedal.data(),   c.preUpLine2Speed.data(),
                   1, 1, c.preDownLine2Pedal.data(), c.preDownLine2Speed.data()};
            return true;
        default: return false;
    }
}

// Even side: preselects for an odd target gear.
bool evenPreselectRow(const TcuCalibration& c, int16_t target, PreselectRow& row) {
    switch (target) {
        case 9:
            row = {10, 10, c.preUpLine9Pedal.data(),   c.preUpLine9Speed.data(),
                   8,  8,  c.preDownLine9Pedal.data(), c.preDownLine9Speed.data()};
            return true;
        case 7:
            row = {8, 8, c.preUpLine7Pedal.data(),   c.preUpLine7Speed.data(),
                   6, 6, c.preDownLine7Pedal.data(), c.preDownLine7Speed.data()};
            return true;
        case 5:
            row = {6, 6, c.preUpLine5Pedal.data(),   c.preUpLine5Speed.data(),
                   4, 4, c.preDownLine5Pedal.data(), c.preDownLine5Speed.data()};
            return true;
        case 3:
            row = {4, 4, c.preUpLine3Pedal.data(),   c.preUpLine3Speed.data(),
                   2, 2, c.preDownLine3Pedal.data(), c.preDownLine3Speed.data()};
            return true;
        case 1:
            row = {2, 2, c.preUpLine1Pedal.data(),   c.preUpLine1Speed.data(),
                   0, 1, c.preDownLine1Pedal.data(), c.preDownLine1Speed.data()};
            return true;
        default: return false;
    }
}

using PreselectRowOf = bool (*)(const TcuCalibration&, int16_t, PreselectRow&);

// The side holds the higher of target and source gear that belongs to it; else it preselects.
int16_t sideGearOf(const StepContext& ctx, const int16_t (&ownGearsHighFirst)[5], PreselectRowOf preselectRowOf,
                   int16_t held) {
    const int16_t target = ctx.rtb.targetGear;
    const int16_t source = ctx.rtb.sourceGear;
    if (ctx.in.selector == -1 || ctx.in.selector == 0) {
        return 0;
    }
    for (const int16_t gear : ownGearsHighFirst) {
        if (target == gear || source == gear) {
            return gear;
        }
    }
    PreselectRow row{};
    if (preselectRowOf(ctx.cal, target, row)) {
        return preselectedGear(row, held, ctx.in.pedalPosition, ctx.values.vehicleSpeedKmh);
    }
    return 0;
}

float preselectHoldTimerOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const TcuRtb& rtb = ctx.rtb;
    if (rtb.targetGear == kReverseSlot) {
        return 0.0F;
    }
    if (rtb.prevTargetGear != rtb.targetGear || rtb.flag_shift == onValueByte(cal) ||
        ctx.in.pedalPosition < static_cast<float>(cal.preselectPedalThreshold)) {
        const int16_t slot = rtb.targetGear > kLastHoldTimeSlot ? kLastHoldTimeSlot : clampGearSlot(rtb.targetGear);
        return static_cast<float>(cal.preselectHoldTime[slot]);
    }
    return muSingleScalarMax(ctx.prev.preselectHoldTimer - cal.stepPeriodMs, 0.0F);
}

void demandOf(const TcuCalibration& cal, int16_t rowGear, double (&demand)[kGearActuators]) {
    const int16_t row = clampGearSlot(rowGear);
    for (int k = 0; k < kGearActuators; ++k) {
        demand[k] = gearActuatorEntry(cal, row, k);
    }
}

}  // namespace

void computeSideGears(StepContext& ctx) {
    static constexpr int16_t kOddGearsHighFirst[5] = {9, 7, 5, 3, 1};
    static constexpr int16_t kEvenGearsHighFirst[5] = {10, 8, 6, 4, 2};
    const TcuCalibration& cal = ctx.cal;
    TcuRtb& rtb = ctx.rtb;
    const float* previous = ctx.values.prevActuatorCommands;

    float raisedCommands[kGearActuators];
    for (int k = 0; k < kGearActuators; ++k) {
        raisedCommands[k] = previous[k] + rtb.actuatorStepUp;
    }

    rtb.oddSideGear = sideGearOf(ctx, kOddGearsHighFirst, oddPreselectRow, ctx.prev.oddSideGear);
    rtb.preselectHoldTimer = preselectHoldTimerOf(ctx);
    const bool targetIsOdd = (rtb.targetGear & 1) == 1;
    const int16_t oddRowGear = targetIsOdd                                                ? rtb.oddSideGear
                               : (rtb.preselectHoldTimer > 0.0F && rtb.oddSideGear <= 10) ? rtb.oddSideGear
                                                                                          : int16_t{0};
    double oddDemand[kGearActuators];
    demandOf(cal, oddRowGear, oddDemand);

    rtb.evenSideGear = sideGearOf(ctx, kEvenGearsHighFirst, evenPreselectRow, ctx.prev.evenSideGear);
    const int16_t evenRowGear = !targetIsOdd                    ? rtb.evenSideGear
                                : rtb.preselectHoldTimer > 0.0F ? rtb.evenSideGear
                                                                : int16_t{0};
    double evenDemand[kGearActuators];
    demandOf(cal, evenRowGear, evenDemand);

    // An actuator that has not started to engage waits until every released one has reached 0.
    bool anyReleasePending = false;
    for (int k = 0; k < kGearActuators; ++k) {
        anyReleasePending = anyReleasePending || (oddDemand[k] == 0.0 && evenDemand[k] == 0.0 && previous[k] > 0.0F);
    }
    for (int k = 0; k < kGearActuators; ++k) {
        const bool demanded = oddDemand[k] > 0.0 || evenDemand[k] > 0.0;
        const bool mayRise = !anyReleasePending || previous[k] > 0.0F;
        ctx.out.actuatorCommands[k] = (mayRise && demanded)
                                          ? muSingleScalarMin(raisedCommands[k], cal.actuatorEngagedCommand)
                                          : muSingleScalarMax(0.0F, previous[k] - rtb.actuatorStepDown);
    }
}

}  // namespace tcu::control
