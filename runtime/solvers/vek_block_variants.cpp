// The rectangular (minimum-norm) and pair-table blocks: the block solver's state machine with their own
// operations where the kinds of blocks differ.
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "vek_block_solver.h"
#include "vek_block_variant.h"
#include "vek_dense_lu.h"

namespace vek::block {
namespace {

// Supplies two operation tables, kMinNormBlock and kPairedBlock, and the C entry points that run
// the shared state machine and step test with them. A rectangular block factors its whole scaled
// Jacobian and takes the shortest step. Its damping pass leaves a list of bound-limited variables
// in the block record, and the next Newton step zeroes their columns. A pair-table block instead
// chooses as many columns as it has equations by a pivoted elimination, gathers them into a square
// system and reuses the square operations. There pairPermutation links position k of the small
// system to its variable, so selection must come before gathering, scaling and damping.
constexpr double kMinNormRelativeTolerance = 1e-15;
constexpr size_t kProblemBuffer = 1200;

const char* NameOf(const BlockRecord& b, int32_t i) { return b.names && b.names[i] ? b.names[i] : ""; }

// The offset is formed in 64 bits, so a large rows * j does not overflow int32_t.
double* Column(double* matrix, int32_t rows, int32_t j) { return matrix + static_cast<int64_t>(j) * rows; }

// ---- rectangular blocks -----------------------------------------------------------------------------------

int32_t MinNormUnknowns(const BlockRecord& b) { return b.nVariables; }
bool MinNormScalar(const BlockRecord& b) { return b.nEquations == 1 && b.nVariables == 1; }

// A variable whose bound limited the last step keeps its value: its column leaves the Newton system.
void ZeroLimitedColumns(BlockRecord& b, RuntimeRecord* runtime) {
    // The list comes from the last BlockBoundDampingLimited pass, where entry index and variable
    // index coincide. A zeroed column also leaves the minimum-norm solve with a zero component:
    // its free variable starts at 0 and its null-space vector is a plain unit vector, so nothing
    // is subtracted from it.
    for (int32_t k = 0; k < b.limitedCount; ++k) {
        const int32_t i = b.limitedIndex[k];
        std::fill_n(Column(b.jacobian, b.nEquations, i), b.nEquations, 0.0);
        RingWarning<kProblemBuffer>(
            runtime, "Problem during solving system of equations for %s.\nStep %i: The Newton update is set to zero.",
            NameOf(b, i), b.stepCount + 1);
    }
}

void MinNormColumnScaling(BlockRecord& b, int32_t rows, int32_t columns) {
    BlockColumnScaling(b.jacobian, b.x, b.xScale, rows, columns);
}

// Residual entries below this count as zero in the scaled system: a relative share of what each equation
// adds up at the start of the solve.
double MinNormTolerance(const BlockRecord& b) {
    // Must run after scaling and before the factorisation, because it reads the scaled Jacobian
    // that DGETRF_COLPIV overwrites. The largest equation sets one tolerance for the whole system:
    // terms adding up to 1e6 give 1e-9, which counts only if it exceeds VEK_INCONSISTENCY_LIMIT.
    const int32_t n = b.nEquations, v = b.nVariables;
    double tolerance = VEK_INCONSISTENCY_LIMIT;
    for (int32_t i = 0; i < n; ++i) {
        double sum = fabs(b.residual[i]);
        // Dividing the start value by xScale cancels the factor in the scaled column, so the
        // product is the variable's contribution in its original units.
        for (int32_t j = 0; j < v; ++j) sum += fabs(b.jacobian[i + static_cast<int64_t>(j) * n] * (b.savedStart[j] / b.xScale[j]));
        tolerance = std::max(tolerance, kMinNormRelativeTolerance * sum);
    }
    return tolerance;
}

void MinNormSolve(BlockRecord& b, double* rightHandSide, int32_t& info) {
    const int32_t n = b.nEquations, v = b.nVariables;
    MinNormWorkspace& w = *b.minNorm;
    // On entry rightHandSide holds one value per equation, on return one per variable, so it needs
    // room for the larger of the two counts. The call resets info, which afterwards tells only
    // about the solve and no longer about the factorisation.
    DGETRS_MINNORM(&n, &v, b.jacobian, b.rowPivots, b.columnPivots, rightHandSide, &info, w.basis, w.basisCopy,
                   w.rhsCopy, w.work, w.pivots, &b.minNormTolerance);
}

int32_t MinNormLuStep(BlockRecord& b, RuntimeRecord* runtime) {
    const int32_t n = b.nEquations, v = b.nVariables;
    b.minNormTolerance = MinNormTolerance(b);
    // When there are more variables than equations, the tail has no right-hand side. The solve
    // clears it only if no pivot is zero; otherwise these entries pass into the result through the
    // column exchanges, so they must be zero already.
    std::fill(b.step + n, b.step + std::max(n, v), 0.0);
    int32_t info = 0;
    DGETRF_COLPIV(&n, &v, b.jacobian, &n, b.rowPivots, b.columnPivots, &info);
    // A zero pivot is only recorded here, with a negative sign. It does not fail the block by
    // itself, since the equations may still be consistent; the info of the solve decides that.
    if (info > 0) runtime->linearSolverReport = -info;
    MinNormSolve(b, b.step, info);
    if (b.numericFallback == 0 && info > 0) b.failed = 1;
    return std::max(info, 0);
}

void MinNormLuSimplified(BlockRecord& b, RuntimeRecord*) {
    // Reuses the factors, both pivot lists and minNormTolerance of the last MinNormLuStep, so that
    // step must have run first. The tail is cleared for the same reason as there.
    std::fill(b.simplifiedStep + b.nEquations, b.simplifiedStep + std::max(b.nEquations, b.nVariables), 0.0);
    int32_t info = 0;
    MinNormSolve(b, b.simplifiedStep, info);
}

void RecordLimited(BlockRecord& b, int32_t k) {
    for (int32_t j = 0; j < b.limitedCount; ++j)
        if (b.limitedIndex[j] == k) return;
    // Each index is stored once, so the list cannot outgrow the number of variables.
    b.limitedIndex[b.limitedCount++] = k;
}

// The scaled residual: in state 1 the residual has been scaled in place, later it is the caller's again.
double ScaledResidualNorm(BlockRecord& b) {
    const int32_t n = b.nEquations;
    if (b.state == VEK_BLOCK_NEWTON_STEP) return BlockRmsNorm(b.residual, n);
    // baseResidual is free: the solve ends here or starts its finite differences afresh.
    for (int32_t i = 0; i < n; ++i) b.baseResidual[i] = b.residual[i] * b.residualScale[i];
    return BlockRmsNorm(b.baseResidual, n);
}

bool TolerateSmallResidual(BlockRecord& b, RuntimeRecord* runtime) {
    // Runs once an inconsistency has persisted. A small enough residual ends the solve as
    // converged in spite of the failed equation, and true tells the state machine that it is over.
    if (ScaledResidualNorm(b) < b.tolerance) {
        RingWarning<kProblemBuffer>(runtime,
                                    "Equation %d failed. However, residual norm is less than the block tolerance.",
                                    runtime->linearSolverReport);
        Converge(b);
        return true;
    }
    b.messages->notInImage(&b, runtime, b.nVariables);
    return false;
}

// State 9 asks for one more evaluation with the Jacobian (state 19); then the rescaled residual decides.
void MinNormFinalCheck(BlockRecord& b, RuntimeRecord* runtime) {
    // The first call only moves the state on, so that the caller evaluates again; the test below
    // happens on the next call, with those fresh values.
    if (b.state == VEK_BLOCK_FINAL_CHECK) {
        b.state = VEK_BLOCK_MINNORM_CHECK;
        return;
    }
    if (b.state != VEK_BLOCK_MINNORM_CHECK) return;
    const int32_t n = b.nEquations, v = b.nVariables;
    // Finite-difference columns are not formed for the check: the scales of the last step stay.
    if (!NumericColumnsInUse(b)) {
        BlockColumnScaling(b.jacobian, b.x, b.xScale, n, v);
        // The residual is passed along because it must carry the same row scales as the Jacobian
        // before its norm is compared with the tolerance.
        BlockRowScaling(b.jacobian, b.residual, b.residualScale, n, v);
    } else {
        for (int32_t i = 0; i < n; ++i) b.residual[i] = b.residual[i] * b.residualScale[i];
    }
    if (BlockRmsNorm(b.residual, n) <= b.tolerance) {
        Converge(b);
    } else if (b.retryAfterCheck != 0) {
        // A residual that is still too large gets another solve if retryAfterCheck allows it;
        // otherwise the block ends in VEK_BLOCK_CHECK_FAILED.
        Restart(b);
    } else {
        b.messages->notInImage(&b, runtime, v);
        b.state = VEK_BLOCK_CHECK_FAILED;
    }
}


const BlockVariant kMinNormBlock = {
    MinNormUnknowns,    MinNormScalar,        NothingToGather, BlockJacobianStep,
    ZeroLimitedColumns, MinNormColumnScaling, MinNormLuStep,   MinNormLuSimplified,
    BlockBoundDampingLimited, false,          TolerateSmallResidual,
    MinNormFinalCheck,  0.0,
};

// ---- pair-table blocks ------------------------------------------------------------------------------------

int32_t PairedUnknowns(const BlockRecord& b) { return b.nEquations; }
bool PairedScalar(const BlockRecord& b) { return b.nEquations == 1; }

// The selected variables into x; at a Newton step the columns are chosen anew and gathered into jacobian (a
// scalar block takes its derivative at every call, as the caller supplies it fresh).
void PairedGather(BlockRecord& b) {
    const int32_t n = b.nEquations;
    // The choice is renewed only at a Newton step. In the other states the old permutation stays,
    // so x keeps referring to the same variables. With pairPermutation = {2, 0}, column 2 becomes
    // column 0 of jacobian and x[0] is read from pairX[2].
    if (b.state == VEK_BLOCK_NEWTON_STEP) BlockSelectColumns(&b, 1);
    if (b.state == VEK_BLOCK_NEWTON_STEP || n == 1)
        for (int32_t k = 0; k < n; ++k)
            std::copy_n(Column(b.pairJacobian, n, b.pairPermutation[k]), n, Column(b.jacobian, n, k));
    for (int32_t k = 0; k < n; ++k) b.x[k] = b.pairX[b.pairPermutation[k]];
}

void PerturbPairX(BlockRecord& b, int32_t column, int32_t previous) {
    // The old value is copied back from evaluationBase rather than recomputed by subtraction, so
    // no rounding error stays in pairX. A negative index skips its half, as there is nothing to
    // restore before the first column and nothing to move after the last.
    if (previous >= 0) b.pairX[previous] = b.evaluationBase[previous];
    if (column >= 0) b.pairX[column] = b.evaluationBase[column] + b.perturbation[column];
}

void PairedJacobianStep(BlockRecord& b, RuntimeRecord* runtime) { BlockJacobianStepPaired(&b, runtime); }

void PairedColumnScaling(BlockRecord& b, int32_t rows, int32_t columns) {
    // xScale is filled by position k in the chosen system, not by variable index.
    BlockColumnScalingPaired(b.jacobian, b.pairX, b.pairPermutation, b.xScale, rows, columns);
}


const BlockVariant kPairedBlock = {
    PairedUnknowns,   PairedScalar,        PairedGather, PairedJacobianStep,
    NothingToPrepare, PairedColumnScaling, SquareLuStep, SquareLuSimplified,
    BlockBoundDampingPaired, true,         FailOnPersistentInconsistency,
    SquareFinalCheck, VEK_INCONSISTENCY_LIMIT,
};

}  // namespace
}  // namespace vek::block

using namespace vek::block;

extern "C" {

void SolveBlockStepMinNorm(BlockRecord* block, RuntimeRecord* runtime) {
    SolveBlockStepAs(*block, runtime, kMinNormBlock);
}

void BlockBoundDampingLimited(BlockRecord* block, int32_t count, RuntimeRecord* runtime) {
    BlockRecord& b = *block;
    // Starting afresh keeps the list to the bounds met in this pass; old entries would go on
    // freezing variables that are free again.
    b.limitedCount = 0;
    DampAgainstBounds(
        b, count, runtime, [&b](int32_t k) { return b.x[k]; }, [](int32_t k) { return k; },
        [&b, runtime](int32_t k) { b.messages->belowMinimumDamped(&b, runtime, k); },
        [&b, runtime](int32_t k) { b.messages->aboveMaximumDamped(&b, runtime, k); }, RecordLimited);
}

int32_t BlockStepTestMinNorm(BlockRecord* block, int32_t count, RuntimeRecord* runtime) {
    return StepTestAs(*block, count, runtime, kMinNormBlock);
}

void SolveBlockStepPaired(BlockRecord* block, RuntimeRecord* runtime) {
    // A block without a pair table has no columns to choose: it is square.
    if (!block->pairJacobian) {
        SolveBlockStep(block, runtime);
        return;
    }
    SolveBlockStepAs(*block, runtime, kPairedBlock);
}

void BlockPivotColumnsWeighted(double* matrix, int32_t rows, int32_t columns, int32_t* permutation,
                               const double* weights) {
    // Eliminates row by row without row exchanges, destroying matrix. Afterwards the first
    // min(rows, columns) entries of permutation name the chosen columns.
    for (int32_t j = 0; j < columns; ++j) permutation[j] = j;
    auto at = [matrix, rows](int32_t i, int32_t j) -> double& { return matrix[i + static_cast<int64_t>(j) * rows]; };
    for (int32_t k = 0; k < std::min(rows, columns); ++k) {
        int32_t best = -1;
        double bestValue = 0.0;
        for (int32_t c = k; c < columns; ++c) {
            // Weights belong to the original columns, hence the lookup through permutation after
            // earlier swaps. For a first row {1, 5, -8} column 2 wins unweighted; with weights {1,
            // 4, 2} the values are 1, 20 and 16, and column 1 wins.
            const double value = fabs(at(k, c)) * (weights ? weights[permutation[c]] : 1.0);
            if (value > bestValue) {
                best = c;
                bestValue = value;
            }
        }
        // Without a nonzero candidate there is no pivot to divide by. Zeros never pass the strict
        // comparison, so any chosen pivot is nonzero.
        if (best < 0) continue; // nothing left in this row: the order stays
        if (best != k) {
            std::swap(permutation[k], permutation[best]);
            for (int32_t i = 0; i < rows; ++i) std::swap(at(i, k), at(i, best));
        }
        const double pivot = at(k, k);
        for (int32_t i = k + 1; i < rows; ++i) {
            const double factor = at(i, k) / pivot;
            at(i, k) = 0.0;
            // Takes the chosen column's share out of the remaining ones, so later rows favour
            // columns that add something new. With rows {4, 2} and {2, 5} the factor is 0.5 and
            // the 5 becomes 4.
            for (int32_t c = k + 1; c < columns; ++c) at(i, c) -= factor * at(k, c);
        }
    }
}

void BlockPivotColumns(double* matrix, int32_t rows, int32_t columns, int32_t* permutation) {
    BlockPivotColumnsWeighted(matrix, rows, columns, permutation, nullptr);
}

void BlockSelectColumns(BlockRecord* block, int32_t weighted) {
    BlockRecord& b = *block;
    const int32_t n = b.nEquations, v = b.nVariables;
    // The elimination works on a copy, because PairedGather still needs the unreduced columns of
    // pairJacobian.
    std::copy_n(b.pairJacobian, static_cast<int64_t>(n) * v, b.pairWork);
    if (!weighted) {
        BlockPivotColumns(b.pairWork, n, v, b.pairPermutation);
        return;
    }
    // stepDifference is free until the damping prediction of this step overwrites it.
    for (int32_t i = 0; i < v; ++i) b.stepDifference[i] = std::max(fabs(b.pairX[i]), 1.0);
    // The weights equal the magnitudes ScaleColumns applies later, so columns compete as they will
    // look after scaling. A derivative of 0.1 at x = 50 counts as 5 and beats a derivative of 3 at
    // x = 0.2.
    BlockPivotColumnsWeighted(b.pairWork, n, v, b.pairPermutation, b.stepDifference);
}

void BlockJacobianStepPaired(BlockRecord* block, RuntimeRecord* runtime) {
    // Differences all candidate columns, not just the chosen ones, since the next selection
    // compares them all.
    JacobianStepInto(*block, runtime, block->pairJacobian, PerturbPairX);
}

void BlockColumnScalingPaired(double* jacobian, const double* pairX, const int32_t* permutation, double* xScale,
                              int32_t rows, int32_t columns) {
    ScaleColumns(jacobian, [pairX, permutation](int32_t k) { return pairX[permutation[k]]; }, xScale, rows, columns);
}

void BlockBoundDampingPaired(BlockRecord* block, int32_t count, RuntimeRecord* runtime) {
    BlockRecord& b = *block;
    if (!b.pairX) {
        BlockBoundDamping(block, count, runtime);
        return;
    }
    const int32_t* permutation = b.pairPermutation;
    // step[k] belongs to variable permutation[k], so values and bounds are looked up through the
    // permutation. No limited entries are recorded, as this kind chooses its columns anew.
    DampAgainstBounds(
        b, count, runtime, [&b, permutation](int32_t k) { return b.pairX[permutation[k]]; },
        [permutation](int32_t k) { return permutation[k]; },
        [&b, runtime, permutation](int32_t k) { b.messages->belowMinimumDampedPair(&b, runtime, permutation[k], k); },
        [&b, runtime, permutation](int32_t k) { b.messages->aboveMaximumDampedPair(&b, runtime, permutation[k], k); },
        nullptr);
}

int32_t BlockStepTestPaired(BlockRecord* block, int32_t count, RuntimeRecord* runtime) {
    return StepTestAs(*block, count, runtime, kPairedBlock);
}

int32_t BlockCheckBoundsPaired(BlockRecord* block, RuntimeRecord* runtime, int32_t first, int32_t last) {
    BlockRecord& b = *block;
    if (!b.pairValues) return 0;
    // The range is half-open and clamped to the existing variables. The first violation sets
    // failed and ends the search; a value exactly on its bound passes.
    for (int32_t i = std::max(first, 0); i < std::min(last, b.nVariables); ++i) {
        const double value = b.pairValues[i];
        if (b.hasMinimum[i] && value < b.minimum[i]) {
            b.messages->belowMinimum(&b, runtime, i, i);
        } else if (b.hasMaximum[i] && value > b.maximum[i]) {
            b.messages->aboveMaximum(&b, runtime, i, i);
        } else {
            continue;
        }
        b.failed = 1;
        return 1;
    }
    return 0;
}

}  // extern "C"
