// The initial clutch system (block 0): the clutch between the two inertias of the starting device at the
// start, with der(inertia2.w) and the clutch's mixed torque/acceleration variable as iteration variables.
#include "calvorin_block_loop.h"
#include "calvorin_section.h"

namespace calvorin {

namespace {

constexpr int32_t kInitialClutchBlock = 0;
constexpr double kSpeedLimit = 1e10;
// Relations of the clutch inside the block, in the order they are tracked.
enum : int32_t { kBackwardStick = 129, kForwardStick = 126, kBackwardHeld = 130, kForwardHeld = 127,
                 kForwardSlipEnd = 131, kBackwardSlipEnd = 128 };
// Clutch modes (the pre value of the friction mode).
constexpr int32_t kStuck = 0, kForward = 1, kBackward = -1;
// Variables of the block.
constexpr int32_t kJ1Residual = 201, kJ1Jacobian = 207, kInputSpringTorque = var::inputSpringTorque,
                  kOutputSpringTorque = var::outputSpringTorque, kRelativeAcceleration = 1104, kLockedReal = 1117,
                  kNotLockedReal = 1118;

void EvaluateInitialClutch(ModelContext* sd, BlockRecord* block, bool withJacobian) {
    double* v = sd->realVars;
    double* y = sd->homotopyVariables;
    int32_t* d = sd->discreteInts;
    const int32_t* pre = sd->discreteIntsPre;
    const int32_t pm = pre[kClutchMode], pb = pre[kBackwardStart], pf = pre[kForwardStart];
    const double y1 = y[kInertia2Acceleration], y2 = y[kClutchSlip];
    const double limit = v[var::clutchTorqueLimit];
    const double w = sd->x[kClutchRelativeSpeed];

    if (pm == kStuck) {
        EvaluateBlockRelation(sd, block, y2, -limit, kBackwardStick);
        EvaluateBlockRelation(sd, block, y2, limit, kForwardStick);
    } else {
        SkipRelation(sd, kBackwardStick);
        SkipRelation(sd, kForwardStick);
    }
    if (pm == kStuck && Sign(sd, kBackwardStick) >= 0 && pb)
        EvaluateBlockRelation(sd, block, y2, -limit, kBackwardHeld);
    else
        SkipRelation(sd, kBackwardHeld);
    if (pm == kStuck && Sign(sd, kForwardStick) <= 0 && pf)
        EvaluateBlockRelation(sd, block, y2, limit, kForwardHeld);
    else
        SkipRelation(sd, kForwardHeld);
    if (pm == kForward)
        EvaluateBlockRelation(sd, block, w, -kSpeedLimit, kForwardSlipEnd);
    else
        SkipRelation(sd, kForwardSlipEnd);
    if (pm == kBackward)
        EvaluateBlockRelation(sd, block, w, kSpeedLimit, kBackwardSlipEnd);
    else
        SkipRelation(sd, kBackwardSlipEnd);

    if (BlockRefreshAllowed(sd, block)) {
        d[kBackwardStart] = (pm == kStuck && (Sign(sd, kBackwardStick) < 0 || (pb && Sign(sd, kBackwardHeld) < 0))) ||
                            (pm == kForward && Sign(sd, kForwardSlipEnd) < 0) || w < 0.0;
        d[kForwardStart] = (pm == kStuck && (Sign(sd, kForwardStick) > 0 || (pf && Sign(sd, kForwardHeld) > 0))) ||
                           (pm == kBackward && Sign(sd, kBackwardSlipEnd) > 0) || w > 0.0;
        sd->intVars[ivar::clutchLocked] = !(sd->intVars[ivar::clutchFree] || pm == kForward || d[kForwardStart] ||
                                            pm == kBackward || d[kBackwardStart]);
    }
    const bool locked = sd->intVars[ivar::clutchLocked] != 0, free = sd->intVars[ivar::clutchFree] != 0;
    const double direction = d[kForwardStart] ? 1.0 : (!d[kBackwardStart] && pm == kForward ? 1.0 : -1.0);

    v[var::clutchTorque] = locked ? y2 : (free ? 0.0 : limit * direction);
    v[kRelativeAcceleration] = locked ? 0.0 : (free ? y2 : y2 - limit * direction);
    const double y3 = y1 - v[kRelativeAcceleration];
    y[kInertia1Acceleration] = y3;
    if (withJacobian) {
        v[kLockedReal] = locked ? 1.0 : 0.0;
        v[kNotLockedReal] = locked ? 0.0 : 1.0;
        double* jacobian = block->jacobian;
        jacobian[0] = v[kJ1Residual];
        jacobian[1] = -v[kJ1Jacobian];
        jacobian[2] = -v[kJ1Residual] * v[kNotLockedReal] - v[kLockedReal];
        jacobian[3] = -v[kLockedReal];
    }
    block->residual[0] = v[kJ1Residual] * y3 - (v[var::clutchTorque] + v[kInputSpringTorque]);
    block->residual[1] = -(v[var::clutchTorque] + v[kJ1Jacobian] * y1 - v[kOutputSpringTorque]);
}

constexpr BlockEquations kInitialClutch = {
    kInitialClutchBlock,
    {kInertia2Acceleration, kClutchSlip},
    {kBackwardStick, kForwardStick, kBackwardHeld, kForwardHeld, kForwardSlipEnd, kBackwardSlipEnd},
    EvaluateInitialClutch,
};

} // namespace

bool SolveInitialClutch(ModelContext* sd) {
    sd->homotopyVariables[kInertia2Acceleration] = 0.0;
    sd->homotopyVariables[kClutchSlip] = 0.0;
    return SolveClutchBlock(sd, kInitialClutch) == BlockResult::kSolved;
}

} // namespace calvorin
