/* The damped Newton solver of a nonlinear block, driven by reverse communication: the model's caller
 * evaluates the block's residuals (and, when asked, its Jacobian) at the point the record describes, calls
 * SolveBlockStep, moves its iteration variables as the returned state says, and repeats while proceed is
 * nonzero.
 *
 * State codes of BlockRecord.state. */
#ifndef VEK_BLOCK_SOLVER_H
#define VEK_BLOCK_SOLVER_H

#include "vek_block_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum BlockState {
    VEK_BLOCK_JACOBIAN_COLUMNS = 0,  /* form finite-difference Jacobian columns */
    VEK_BLOCK_NEWTON_STEP = 1,       /* compute a Newton step */
    VEK_BLOCK_TRIAL = 2,             /* test the evaluated trial point x - lambda mu sigma S */
    VEK_BLOCK_LAST_STEP = 3,         /* converged: apply the last small step and call once more */
    VEK_BLOCK_LAST_CORRECTION = 4,   /* converged: apply the simplified correction and call once more */
    VEK_BLOCK_NEW_LAMBDA = 5,        /* re-evaluate from stepBase with the changed lambda */
    VEK_BLOCK_SCALAR_STEP = 6,       /* scalar: Newton or bracketing step computed */
    VEK_BLOCK_BRACKET_SEARCH = 7,    /* scalar: bracket search */
    VEK_BLOCK_RESTART = 8,           /* restart from savedStart */
    VEK_BLOCK_FINAL_CHECK = 9,       /* final residual check (set by the caller) */
    VEK_BLOCK_CONVERGED = 10,        /* solve over */
    VEK_BLOCK_EVENT_A = 11,          /* event states of the caller */
    VEK_BLOCK_EVENT_B = 12,
    VEK_BLOCK_SCALAR_JACOBIAN = 13,  /* scalar: fresh finite-difference Jacobian before the next step */
    VEK_BLOCK_CHECK_FAILED = 15,     /* final residual check failed */
    VEK_BLOCK_MINNORM_CHECK = 19     /* final check of the minimum-norm variant */
};

/* One step of the state machine; the record and the RuntimeRecord (phaseLabel, linearSolverReport,
 * eventMode) carry everything. */
void SolveBlockStep(BlockRecord* block, RuntimeRecord* runtime);

/* Step damping that keeps the first count variables inside their bounds (sets boundDamping). */
void BlockBoundDamping(BlockRecord* block, int32_t count, RuntimeRecord* runtime);
/* Monotonicity test of an evaluated trial point: 0 converged, 1 accepted, 4 converged with the simplified
 * correction, 5 lambda changed. */
int32_t BlockStepTest(BlockRecord* block, int32_t count, RuntimeRecord* runtime);
void BlockColumnScaling(double* jacobian, const double* x, double* xScale, int32_t rows, int32_t columns);
/* The same with the variables given as pointers to their values. */
void BlockColumnScalingIndirect(double* jacobian, const double* const* x, double* xScale, int32_t rows,
                                int32_t columns);
void BlockRowScaling(double* jacobian, double* residual, double* residualScale, int32_t rows, int32_t columns);
int32_t BlockSwitchLinearSolver(BlockRecord* block);

/* Rectangular blocks (nEquations != nVariables): the minimum-norm Newton step (rank tolerance in
 * minNormTolerance) or least squares. Variables whose bound limited a step keep their value in the next one.
 * An inconsistency that persists ends the solve successfully when the residual is within the tolerance. The
 * caller's final check (state 9) asks for one more evaluation with the Jacobian (state 19). */
void SolveBlockStepMinNorm(BlockRecord* block, RuntimeRecord* runtime);
/* BlockBoundDamping that records in limitedIndex the variables whose bound the full step would reach. */
void BlockBoundDampingLimited(BlockRecord* block, int32_t count, RuntimeRecord* runtime);
/* The monotonicity test of the minimum-norm solver (plain decrease instead of a lambda / 4 contraction). */
int32_t BlockStepTestMinNorm(BlockRecord* block, int32_t count, RuntimeRecord* runtime);

/* Pair-table blocks: more variables than equations; every Newton step works on a square set of columns of
 * pairJacobian chosen by BlockSelectColumns (pairPermutation[0 .. n-1]). The iteration values are pairX;
 * step[k], simplifiedStep[k] and x[k] belong to variable pairPermutation[k], k < n; finite differences
 * perturb pairX themselves. */
void SolveBlockStepPaired(BlockRecord* block, RuntimeRecord* runtime);
/* Chooses the columns into pairPermutation from an elimination copy of pairJacobian in pairWork; weighted:
 * pivots compared in the units of max(|pairX|, 1). */
void BlockSelectColumns(BlockRecord* block, int32_t weighted);
/* Gaussian elimination of a rows x columns matrix (leading dimension rows) with column pivoting: row k takes
 * the column with the largest remaining entry (times weights[variable] for the weighted form); permutation
 * starts as the identity and ends with the chosen columns first. */
void BlockPivotColumns(double* matrix, int32_t rows, int32_t columns, int32_t* permutation);
void BlockPivotColumnsWeighted(double* matrix, int32_t rows, int32_t columns, int32_t* permutation,
                               const double* weights);
void BlockJacobianStepPaired(BlockRecord* block, RuntimeRecord* runtime);
/* Column k of the gathered Jacobian belongs to variable permutation[k]. */
void BlockColumnScalingPaired(double* jacobian, const double* pairX, const int32_t* permutation, double* xScale,
                              int32_t rows, int32_t columns);
void BlockBoundDampingPaired(BlockRecord* block, int32_t count, RuntimeRecord* runtime);
int32_t BlockStepTestPaired(BlockRecord* block, int32_t count, RuntimeRecord* runtime);
/* pairValues[first .. last-1] against the bounds of the same variables: 1 (and failed set) at the first
 * violation, which is reported; 0 when all are inside. */
int32_t BlockCheckBoundsPaired(BlockRecord* block, RuntimeRecord* runtime, int32_t first, int32_t last);

#ifdef __cplusplus
}
#endif

#endif
