// The block solver's state machine is one piece of code for every kind of block; what differs between square,
// rectangular (minimum-norm) and pair-table blocks is this table of operations. Internal to the solvers.
#ifndef VEK_BLOCK_VARIANT_H
#define VEK_BLOCK_VARIANT_H

#include <math.h>

#include <algorithm>

#include "vek_block_solver.h"

namespace vek::block {

struct BlockVariant {
    // Unknowns of the Newton system: the equations for square and pair-table blocks, the variables for
    // rectangular ones.
    int32_t (*unknowns)(const BlockRecord& b);
    // Whether the block goes through the scalar Newton / bracketing branch.
    bool (*scalar)(const BlockRecord& b);
    // Runs before the state machine on every call (pair-table blocks: the selected variables into x).
    void (*gather)(BlockRecord& b);
    // State 0: one finite-difference column per call.
    void (*jacobianStep)(BlockRecord& b, RuntimeRecord* runtime);
    // State 1 before scaling: the Jacobian of the Newton system made ready in b.jacobian.
    void (*prepareNewtonStep)(BlockRecord& b, RuntimeRecord* runtime);
    void (*columnScaling)(BlockRecord& b, int32_t rows, int32_t columns);
    // LU path of the Newton step (right-hand side in b.step); returns an inconsistent equation or 0.
    int32_t (*luStep)(BlockRecord& b, RuntimeRecord* runtime);
    // LU path of the simplified correction with the existing factors (right-hand side in b.simplifiedStep).
    void (*luSimplified)(BlockRecord& b, RuntimeRecord* runtime);
    void (*boundDamping)(BlockRecord* b, int32_t count, RuntimeRecord* runtime);
    // The standard monotonicity test asks for a contraction of lambda / 4 beyond plain decrease.
    bool quarterCriterion;
    // An inconsistency that persists: true when the solve may still end successfully (then it has ended).
    bool (*toleratePersistentInconsistency)(BlockRecord& b, RuntimeRecord* runtime);
    // States 9 and beyond that only a variant knows: the caller's final residual check.
    void (*finalCheck)(BlockRecord& b, RuntimeRecord* runtime);
    // A scalar block with a zero derivative has converged when its residual is within this.
    double zeroSlopeResidual;
};

extern const BlockVariant kSquareBlock;

void SolveBlockStepAs(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant);
int32_t StepTestAs(BlockRecord& b, int32_t count, RuntimeRecord* runtime, const BlockVariant& variant);

// Shared pieces the variants build on.
bool NumericColumnsInUse(const BlockRecord& b);
void Converge(BlockRecord& b);
void Restart(BlockRecord& b);
void RestoreSavedPhase(BlockRecord& b, RuntimeRecord* runtime);
// Finite-difference column step into the n x v matrix `jacobian`; perturb(b, column) moves the next variable.
void JacobianStepInto(BlockRecord& b, RuntimeRecord* runtime, double* jacobian,
                      void (*perturb)(BlockRecord& b, int32_t column, int32_t previous));
// The square block's own operations, which the other kinds reuse.
void PerturbThroughStep(BlockRecord& b, int32_t column, int32_t previous);
void BlockJacobianStep(BlockRecord& b, RuntimeRecord* runtime);
int32_t SquareLuStep(BlockRecord& b, RuntimeRecord* runtime);
void SquareLuSimplified(BlockRecord& b, RuntimeRecord* runtime);
void SquareFinalCheck(BlockRecord& b, RuntimeRecord* runtime);
bool FailOnPersistentInconsistency(BlockRecord& b, RuntimeRecord* runtime);
void NothingToGather(BlockRecord& b);
void NothingToPrepare(BlockRecord& b, RuntimeRecord* runtime);
// Least-squares Newton step over `columns` unknowns; returns an inconsistent equation or 0.
int32_t LeastSquaresStep(BlockRecord& b, int32_t columns);
// Columns of variables larger than 1 in magnitude are scaled by that magnitude; value(j) reads variable j.
template <typename Value>
void ScaleColumns(double* jacobian, Value value, double* xScale, int32_t rows, int32_t columns) {
    for (int32_t j = 0; j < columns; ++j) {
        const double magnitude = fabs(value(j));
        if (magnitude > 1.0) {
            xScale[j] = magnitude;
            double* column = jacobian + static_cast<int64_t>(j) * rows;
            for (int32_t i = 0; i < rows; ++i) column[i] = column[i] * magnitude;
        } else {
            xScale[j] = 1.0;
        }
    }
}

// Damping of the step entries k < count against the bounds: value(k) is the variable's value, variable(k) its
// index; below(k) / above(k) report a bound that the full step would reach; limited(b, k), when given, learns
// every entry whose bound the full step would reach.
template <typename Value, typename Variable, typename Below, typename Above>
void DampAgainstBounds(BlockRecord& b, int32_t count, RuntimeRecord* runtime, Value value, Variable variable,
                       Below below, Above above, void (*limited)(BlockRecord&, int32_t k)) {
    constexpr double kBoundReduction = 10.0;
    b.boundDamping = 1.0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = variable(k);
        const double x = value(k), s = b.step[k];
        bool reached = false;
        if (b.hasMinimum[i] && b.minimum[i] >= x - s) {
            reached = true;
            if (s != 0.0) {
                b.boundDamping = std::min(b.boundDamping, 0.5 * (x - b.minimum[i]) / s);
                below(k);
            }
            while (b.minimum[i] >= x - b.boundDamping * s && b.boundDamping != 0.0) {
                b.boundDamping = b.boundDamping / kBoundReduction;
                b.messages->dampingReduced(&b, runtime, i);
            }
        }
        if (b.hasMaximum[i] && x - s >= b.maximum[i]) {
            reached = true;
            if (s != 0.0) {
                b.boundDamping = std::min(b.boundDamping, 0.5 * (x - b.maximum[i]) / s);
                above(k);
            }
            while (x - b.boundDamping * s >= b.maximum[i] && b.boundDamping != 0.0) {
                b.boundDamping = b.boundDamping / kBoundReduction;
                b.messages->dampingReduced(&b, runtime, i);
            }
        }
        if (reached && limited) limited(b, k);
        if (b.boundDamping == 0.0) {
            b.messages->border(&b, runtime, i);
            return;
        }
    }
}

}  // namespace vek::block

#endif
