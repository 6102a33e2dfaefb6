// Side gears and gear actuator commands: the gear each side of the gearbox holds ready, how long
// the off side keeps its gear, and the ramped commands of the eight gear actuators (output 1).
#include "control_math.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr int16_t kLastHoldTimeSlot = 10;  // reverse has no hold time of its own

// When the target gear lies on the other side, this side preselects the gear above or below it. A row
// without lines (null members) means that the side does not preselect for that target gear.
struct PreselectRow {
    int16_t upGear;
    int16_t upperBound;
    PedalLine upPedal;
    PedalLine upSpeed;
    int16_t downGear;
    int16_t lowerBound;
    PedalLine downPedal;
    PedalLine downSpeed;
};
using PreselectTable = std::array<PreselectRow, kGearSlots>;  // indexed by target gear

using Cal = TcuCalibration;

// Odd side: preselects for an even target gear.
constexpr PreselectTable kOddSidePreselect = {{
    {},
    {},
    {3, 3, &Cal::preUpLine2Pedal, &Cal::preUpLine2Speed, 1, 1, &Cal::preDownLine2Pedal, &Cal::preDownLine2Speed},
    {},
    {5, 5, &Cal::preUpLine4Pedal, &Cal::preUpLine4Speed, 3, 3, &Cal::preDownLine4Pedal, &Cal::preDownLine4Speed},
    {},
    {7, 7, &Cal::preUpLine6Pedal, &Cal::preUpLine6Speed, 5, 5, &Cal::preDownLine6Pedal, &Cal::preDownLine6Speed},
    {},
    {9, 9, &Cal::preUpLine8Pedal, &Cal::preUpLine8Speed, 7, 7, &Cal::preDownLine8Pedal, &Cal::preDownLine8Speed},
    {},
    {11, 10, &Cal::preUpLine10Pedal, &Cal::preUpLine10Speed, 9, 8, &Cal::preDownLine10Pedal, &Cal::preDownLine10Speed},
    {},
}};

// Even side: preselects for an odd target gear.
constexpr PreselectTable kEvenSidePreselect = {{
    {},
    {2, 2, &Cal::preUpLine1Pedal, &Cal::preUpLine1Speed, 0, 1, &Cal::preDownLine1Pedal, &Cal::preDownLine1Speed},
    {},
    {4, 4, &Cal::preUpLine3Pedal, &Cal::preUpLine3Speed, 2, 2, &Cal::preDownLine3Pedal, &Cal::preDownLine3Speed},
    {},
    {6, 6, &Cal::preUpLine5Pedal, &Cal::preUpLine5Speed, 4, 4, &Cal::preDownLine5Pedal, &Cal::preDownLine5Speed},
    {},
    {8, 8, &Cal::preUpLine7Pedal, &Cal::preUpLine7Speed, 6, 6, &Cal::preDownLine7Pedal, &Cal::preDownLine7Speed},
    {},
    {10, 10, &Cal::preUpLine9Pedal, &Cal::preUpLine9Speed, 8, 8, &Cal::preDownLine9Pedal, &Cal::preDownLine9Speed},
    {},
    {},
}};

// The row for a target gear, compared unclamped: null for a target the side does not preselect for.
const PreselectRow* preselectRowOf(const PreselectTable& table, int16_t target) {
    if (target < 0 || target >= kGearSlots) return nullptr;
    const PreselectRow& row = table[static_cast<std::size_t>(target)];
    return row.upPedal != nullptr ? &row : nullptr;
}

int16_t preselectedGear(const TcuCalibration& cal, const PreselectRow& row, int16_t held, float pedal,
                        float speedKmh) {
    if (held > row.upperBound || speedKmh >= lineSpeedAt(cal, row.upPedal, row.upSpeed, pedal)) {
        return row.upGear;
    }
    if (held < row.lowerBound || lineSpeedAt(cal, row.downPedal, row.downSpeed, pedal) > speedKmh) {
        return row.downGear;
    }
    return held;
}

// The side holds the higher of target and source gear that belongs to it; else it preselects.
int16_t sideGearOf(const StepContext& ctx, const int16_t (&ownGearsHighFirst)[5], const PreselectTable& preselect,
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
    if (const PreselectRow* row = preselectRowOf(preselect, target)) {
        return preselectedGear(ctx.cal, *row, held, ctx.in.pedalPosition, ctx.values.vehicleSpeedKmh);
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

    rtb.oddSideGear = sideGearOf(ctx, kOddGearsHighFirst, kOddSidePreselect, ctx.prev.oddSideGear);
    rtb.preselectHoldTimer = preselectHoldTimerOf(ctx);
    const bool targetIsOdd = (rtb.targetGear & 1) == 1;
    const int16_t oddRowGear = targetIsOdd                                                ? rtb.oddSideGear
                               : (rtb.preselectHoldTimer > 0.0F && rtb.oddSideGear <= 10) ? rtb.oddSideGear
                                                                                          : int16_t{0};
    double oddDemand[kGearActuators];
    demandOf(cal, oddRowGear, oddDemand);

    rtb.evenSideGear = sideGearOf(ctx, kEvenGearsHighFirst, kEvenSidePreselect, ctx.prev.evenSideGear);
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
