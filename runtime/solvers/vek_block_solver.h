/* The damped Newton solver of a nonlinear block, driven by reverse communication: the generated caller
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

#ifdef __cplusplus
}
#endif

#endif
