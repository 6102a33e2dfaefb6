/* Dense linear algebra of the nonlinear-block solver on LAPACK's conventions: scalars by reference,
 * column-major matrices with a leading dimension, 1-based pivot indices, a negative info for an illegal
 * argument (reported on standard output; the process never stops).
 *
 * The LU factorisation exchanges a zero pivot column for a later usable one (P A Q = L U with the row
 * interchanges ipiv and the column interchanges jpvt), so that a singular block still yields a step, and the
 * solves report the first equation whose residual is not in the image of the matrix. */
#ifndef VEK_DENSE_LU_H
#define VEK_DENSE_LU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Residual magnitude above which a zero pivot makes an equation inconsistent. */
#define VEK_INCONSISTENCY_LIMIT 4.44089209850063e-13

/* Unblocked LU with row pivoting and zero-column exchange; info > 0: step info found no usable column. */
void DGETF2_COLPIV(const int32_t* m, const int32_t* n, double* A, const int32_t* lda, int32_t* ipiv, int32_t* jpvt,
                   int32_t* info);
/* Blocked form (panels of LAPACK's block size for DGETRF; smaller matrices go unblocked). */
void DGETRF_COLPIV(const int32_t* m, const int32_t* n, double* A, const int32_t* lda, int32_t* ipiv, int32_t* jpvt,
                   int32_t* info);
/* Solve with the factors. info is read on entry: the factorisation's info (nonzero: singular). On return
 * info > 0 names an inconsistent row; the components at zero pivots are 0. */
void DGETRS_COLPIV(const char* trans, const int32_t* n, const int32_t* nrhs, const double* A, const int32_t* lda,
                   const int32_t* ipiv, const int32_t* jpvt, double* B, const int32_t* ldb, int32_t* info);
/* Minimum-norm solve of an m x n system factorised by DGETRF_COLPIV (lda = m); b has max(m, n) entries.
 * With k = n - min(m, n): basis and basisCopy n x k, rhsCopy n, work 35k + 32, workPivots k. */
void DGETRS_MINNORM(const int32_t* m, const int32_t* n, double* A, const int32_t* ipiv, const int32_t* jpvt,
                    double* b, int32_t* info, double* basis, double* basisCopy, double* rhsCopy, double* work,
                    int32_t* workPivots, const double* tol);
/* Column interchanges j <-> jpvt(j), j = k1 .. k2, over rows 1 .. n. */
void DLASWP_COLS(const int32_t* n, double* A, const int32_t* lda, const int32_t* k1, const int32_t* k2,
                 const int32_t* jpvt);
/* BLAS DTRSM; for side "L", uplo "U", diag "N" a zero pivot zeroes its component and reports an inconsistent
 * row in info (illegal arguments: positive parameter numbers). */
void DTRSM_INFO(const char* side, const char* uplo, const char* transa, const char* diag, const int32_t* m,
                const int32_t* n, const double* alpha, const double* A, const int32_t* lda, double* B,
                const int32_t* ldb, int32_t* info);

#ifdef __cplusplus
}
#endif

#endif
