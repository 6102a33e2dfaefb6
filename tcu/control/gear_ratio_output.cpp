// Gear ratio (output 11, logged as gear_ratio) and gear factor (output 3) of the target gear.
#include "stages.h"

namespace tcu::control {

void computeGearRatioOutput(StepContext& ctx) {
    const int16_t target = ctx.rtb.targetGear;
    // A negative slot can only come from a corrupted state; it reads as reverse.
    *ctx.out.gearRatioOutput = target < 0 ? ctx.rtb.reverseRatio : ctx.cal.gearRatios[targetGearRow(ctx.rtb)];
    logSignal(ctx.hooks, TcuLoggedSignal::gearRatio, ctx.out.gearRatioOutput);
}

void computeGearFactorOutput(StepContext& ctx) {
    *ctx.out.gearFactorOutput = ctx.cal.gearFactors[targetGearRow(ctx.rtb)];
}

}  // namespace tcu::control
