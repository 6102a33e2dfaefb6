// The initial clutch system (block 0): the clutch between the two inertias of the starting device at the
// start, with der(inertia2.w) and the clutch's mixed torque/acceleration variable as iteration variables.
#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_section.h"
#include "calvorin_vectors.h"

namespace calvorin {

namespace {

// Evaluates the residuals at one trial pair from SolveClutchBlock. The trial y1 is inertia2's
// acceleration; inertia1's follows explicitly as y3, so two unknowns suffice for both torque
// balances.
void EvaluateInitialClutch(ModelContext* sd, BlockRecord* block, bool withJacobian) {
    const auto v = Reals(sd);
    const auto y = BlockValues(sd);
    const double y1 = y[kInertia2Acceleration], y2 = y[kClutchSlip];
    const double limit = v[var::clutchTorqueLimit];
    const ClutchAction clutch = ClutchRelations(sd, block, y2, true);
    const bool locked = clutch.locked, free = clutch.free;
    const double direction = clutch.direction;

    // The meaning of y2 depends on the clutch state, which keeps one unknown for all three.
    // Locked, y2 = 40 is a torque of 40 at no relative acceleration. Free, it is the relative
    // acceleration. Sliding with limit 100 and direction 1, y2 = 103 gives torque 100 and relative
    // acceleration 3.
    v[var::clutchTorque] = locked ? y2 : (free ? 0.0 : limit * direction);
    v[var::clutchRelativeAcceleration] = locked ? 0.0 : (free ? y2 : y2 - limit * direction);
    const double y3 = y1 - v[var::clutchRelativeAcceleration];
    y[kInertia1Acceleration] = y3;
    if (withJacobian) {
        v[var::clutchLockedFactor] = locked ? 1.0 : 0.0;
        v[var::clutchSlidingFactor] = locked ? 0.0 : 1.0;
        // The sliding factor is also 1 for a free clutch, because there too y3 falls by one for
        // each unit of y2.
        StoreJacobian(block, {.firstResidualByFirst = v[var::inertia1J],
                              .secondResidualByFirst = -v[var::inertia2J],
                              .firstResidualBySecond =
                                  -v[var::inertia1J] * v[var::clutchSlidingFactor] - v[var::clutchLockedFactor],
                              .secondResidualBySecond = -v[var::clutchLockedFactor]});
    }
    block->residual[0] = v[var::inertia1J] * y3 - (v[var::clutchTorque] + v[var::inputSpringTorque]);
    block->residual[1] = -(v[var::clutchTorque] + v[var::inertia2J] * y1 - v[var::outputSpringTorque]);
}

constexpr BlockEquations kInitialClutch = {
    kInitialClutchBlock,
    {kInertia2Acceleration, kClutchSlip},
    kClutchBlockRelations,
    EvaluateInitialClutch,
};

} // namespace

// Both unknowns start from zero, so the result does not depend on values left by an earlier solve.
// On false, SectionBody stops with 1.
bool SolveInitialClutch(ModelContext* sd) {
    BlockValues(sd)[kInertia2Acceleration] = 0.0;
    BlockValues(sd)[kClutchSlip] = 0.0;
    return BlockSolved(SolveClutchBlock(sd, kInitialClutch));
}

} // namespace calvorin
