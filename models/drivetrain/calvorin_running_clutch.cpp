// The clutch block of the continuous equations (block 1): der(inertia1.w) and the clutch's mixed
// torque/acceleration variable, with the stick/slip relations iterated together with the Newton steps; then
// the sliding relations and the clutch's new mode.
#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_vectors.h"
#include "vek_runtime_record.h"

namespace calvorin {

namespace {

constexpr const char* kUnsettledText =
    "The clutch block ended after 26 passes without a consistent set of relations; its last iterate is kept.";

// Turns the iterate (z0, z1) into two residuals: the torque balance of inertia1, and the clutch
// torque from inertia2's balance minus the torque the branch prescribes. The accelerations and the
// clutch torque are stored on each call, so they belong to the last iterate evaluated.
void EvaluateRunningClutch(ModelContext* sd, BlockRecord* block, bool withJacobian) {
    const auto v = Reals(sd);
    const auto y = BlockValues(sd);
    const double z0 = y[kInertia1Acceleration], z1 = y[kClutchSlip];
    const double limit = v[var::clutchTorqueLimit];
    const ClutchAction clutch = ClutchRelations(sd, block, z1, sd->runtime.initialFlag != 0);

    double relative, torque;
    if (clutch.locked) {
        relative = 0.0;
        torque = z1;
    } else if (clutch.free) {
        relative = z1;
        torque = 0.0;
    } else if (clutch.direction > 0.0) {
        // z1 carries the torque up to the limit and the acceleration beyond it: with limit 100 and
        // z1 = 130 the torque is 100 and the relative acceleration 30. At z1 = 100 the locked
        // branch gives the same pair (100, 0), so switching makes no jump.
        relative = z1 - limit;
        torque = limit;
    } else {
        relative = z1 + limit;
        torque = -limit;
    }
    v[var::clutchRelativeAcceleration] = relative;
    y[kInertia2Acceleration] = v[var::clutchRelativeAcceleration] + z0;
    v[var::clutchTorque] = v[var::outputSpringTorque] - y[kInertia2Acceleration] * v[var::inertia2J];
    block->residual[0] = -(v[var::clutchTorque] + v[var::inputSpringTorque] - v[var::inertia1J] * z0);
    block->residual[1] = v[var::clutchTorque] - torque;
    if (withJacobian) {
        // u is the derivative of the relative acceleration by z1, and 1 - u that of the prescribed
        // torque. The determinant is -(J1 + J2) when locked and -J1 * J2 otherwise, so a free or
        // sliding clutch needs both inertias nonzero.
        const double u = clutch.locked ? 0.0 : 1.0;
        v[var::clutchSlidingFactor] = u;
        StoreJacobian(block, {.firstResidualByFirst = v[var::inertia2J] + v[var::inertia1J],
                              .secondResidualByFirst = -v[var::inertia2J],
                              .firstResidualBySecond = u * v[var::inertia2J],
                              .secondResidualBySecond = -u * v[var::inertia2J] - (1.0 - u)});
    }
}

constexpr BlockEquations kRunningClutch = {
    kRunningClutchBlock,
    {kInertia1Acceleration, kClutchSlip},
    kClutchBlockRelations,
    EvaluateRunningClutch,
};

} // namespace

bool SolveRunningClutch(ModelContext* sd) {
    const BlockResult result = SolveClutchBlock(sd, kRunningClutch);
    if (result == BlockResult::kUnsettled) ReportMessage(kUnsettledText, &sd->runtime);
    return BlockSolved(result);
}

void ClutchModeAfterBlock(ModelContext* sd) {
    const int32_t pm = PreValues(sd)[kClutchMode];
    const bool free = Integers(sd)[ivar::clutchFree] != 0;
    const bool forward = pm == kForward || pm == kFree || DiscreteInts(sd)[kForwardStart] != 0;
    const bool backward = pm == kBackward || pm == kFree || DiscreteInts(sd)[kBackwardStart] != 0;
    const double w = States(sd)[kClutchRelativeSpeed];
    // Settled first, because the backward relation and the mode both depend on its sign. They read
    // that sign only where it was evaluated in this call.
    if (!free && forward)
        EvaluateRelation(sd, w, 0.0, kForwardSliding);
    else
        SkipRelation(sd, kForwardSliding);
    if (free || (forward && Sign(sd, kForwardSliding) > 0) ||
        (pm != kBackward && pm != kFree && DiscreteInts(sd)[kBackwardStart] == 0))
        SkipRelation(sd, kBackwardSliding);
    else
        EvaluateRelation(sd, w, 0.0, kBackwardSliding);
    // A clutch that was stuck and has no start flag set stays stuck whatever w is, since both
    // relations are skipped.
    int32_t mode = kStuck;
    if (free)
        mode = kFree;
    else if (forward && Sign(sd, kForwardSliding) > 0)
        mode = kForward;
    else if (backward && Sign(sd, kBackwardSliding) < 0)
        mode = kBackward;
    DiscreteInts(sd)[kClutchMode] = mode;
}

} // namespace calvorin
