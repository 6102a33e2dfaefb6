/* Least squares by complete orthogonal factorisation (LAPACK's DGELSY) split into initialisation,
 * factorisation and solve, so that one factorisation serves several right-hand sides. The solution of
 * A x = B is the minimum-norm least-squares one, with the rank decided by incremental condition estimation. */
#ifndef VEK_LEAST_SQUARES_H
#define VEK_LEAST_SQUARES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Zero-filled memory of count elements of size bytes, released with free(); null selects calloc. */
typedef void* (*BlockAllocator)(size_t count, size_t size);

typedef struct LeastSquaresSolver {
    double* matrix;         /* m x n, leading dimension m; overwritten by the factorisation */
    double* rightHandSide;  /* max(m, n) entries; overwritten by the solution */
    double* work;           /* lwork entries */
    double* conditionMin;   /* work + mn: condition-estimate vectors of the rank decision */
    double* conditionMax;   /* work + 2 mn */
    int32_t* columnPivots;  /* n entries; 0 before a factorisation: every column free */
    double bignum;
    double smlnum;
    double anrm;
    int32_t m;
    int32_t n;
    int32_t rightHandSideLength; /* max(m, n) */
    int32_t lwork;
    int32_t rank;
    int32_t mn;
    double rcond;
    int32_t scaling; /* 0 none, 1 scaled up to smlnum, 2 scaled down to bignum */
} LeastSquaresSolver;

/* The workspace of the minimum-norm solve (DGETRS_MINNORM) for v variables and k = v - equations. */
typedef struct MinNormWorkspace {
    double* basis;      /* v x k */
    double* basisCopy;  /* v x k */
    double* rhsCopy;    /* v */
    double* work;       /* 35k + 32 */
    int32_t* pivots;    /* k */
} MinNormWorkspace;

/* Machine constants and the workspace length; the caller has set matrix, m, n and rightHandSideLength, and
 * then allocates work (lwork reals) and columnPivots (n int32). */
void LeastSquaresSolverInit(LeastSquaresSolver* solver);
/* Factorises matrix and sets rank (0 for a zero or empty matrix). */
void LeastSquaresSolverFactor(LeastSquaresSolver* solver);
/* Overwrites rightHandSide with the solution; the factorisation stays usable for the next right-hand side. */
void LeastSquaresSolverSolve(LeastSquaresSolver* solver);

/* Allocates the arrays of a minimum-norm workspace (arrays of length 0 stay null; null workspace: nothing).
 * Returns 0, or -1 when memory ran out (what was allocated stays in the record for MinNormWorkspaceFree). */
int32_t LeastSquaresSolverAlloc(MinNormWorkspace* workspace, int32_t v, int32_t k, int32_t basisLength,
                                int32_t workLength, BlockAllocator allocate);
void MinNormWorkspaceFree(MinNormWorkspace* workspace);

#ifdef __cplusplus
}
#endif

#endif
