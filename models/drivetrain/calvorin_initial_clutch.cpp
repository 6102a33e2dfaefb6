// The initial clutch system (block 0): the clutch between the two inertias of the starting device at the
// start, with der(inertia2.w) and the clutch's mixed torque/acceleration variable as iteration variables.
#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_section.h"

namespace calvorin {

namespace {

constexpr int32_t kInitialClutchBlock = 0;
// Variables of the block.
constexpr int32_t kInputSpringTorque = var::inputSpringTorque, kOutputSpringTorque = var::outputSpringTorque;

void EvaluateInitialClutch(ModelContext* sd, BlockRecord* block, bool withJacobian) {
    double* v = sd->realVars;
    double* y = sd->homotopyVariables;
    const double y1 = y[kInertia2Acceleration], y2 = y[kClutchSlip];
    const double limit = v[var::clutchTorqueLimit];
    const ClutchAction clutch = ClutchRelations(sd, block, y2, true);
    const bool locked = clutch.locked, free = clutch.free;
    const double direction = clutch.direction;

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
    kClutchBlockRelations,
    EvaluateInitialClutch,
};

} // namespace

bool SolveInitialClutch(ModelContext* sd) {
    sd->homotopyVariables[kInertia2Acceleration] = 0.0;
    sd->homotopyVariables[kClutchSlip] = 0.0;
    return BlockSolved(SolveClutchBlock(sd, kInitialClutch));
}

} // namespace calvorin
