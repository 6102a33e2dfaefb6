/* The Fortran LAPACK and BLAS routines the runtime calls (reference interface: 32-bit integers, everything by
 * reference, a hidden length argument after the arguments for every character argument). Callers pass only
 * valid arguments: LAPACK's own argument checker ends the process. */
#ifndef VEK_LAPACK_H
#define VEK_LAPACK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stands for Fortran's INTEGER in these prototypes. The linked library has to use 32-bit integers
   as well: one built with 64-bit integers would access 8 bytes through each pointer to a 4-byte
   variable. */
typedef int32_t lapack_int;

/* BLAS */
lapack_int idamax_(const lapack_int* n, const double* x, const lapack_int* incx);
void dswap_(const lapack_int* n, double* x, const lapack_int* incx, double* y, const lapack_int* incy);
void dscal_(const lapack_int* n, const double* alpha, double* x, const lapack_int* incx);
void dcopy_(const lapack_int* n, const double* x, const lapack_int* incx, double* y, const lapack_int* incy);
void dger_(const lapack_int* m, const lapack_int* n, const double* alpha, const double* x, const lapack_int* incx,
           const double* y, const lapack_int* incy, double* a, const lapack_int* lda);
/* The solution overwrites b. A zero on the diagonal is not detected, so a singular triangle must
   first be cut to its nonsingular part, as LeastSquaresSolverSolve does by passing the rank as m. */
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const lapack_int* m,
            const lapack_int* n, const double* alpha, const double* a, const lapack_int* lda, double* b,
            const lapack_int* ldb, size_t, size_t, size_t, size_t);
void dgemm_(const char* transa, const char* transb, const lapack_int* m, const lapack_int* n, const lapack_int* k,
            const double* alpha, const double* a, const lapack_int* lda, const double* b, const lapack_int* ldb,
            const double* beta, double* c, const lapack_int* ldc, size_t, size_t);

/* LAPACK */
void dlaswp_(const lapack_int* n, double* a, const lapack_int* lda, const lapack_int* k1, const lapack_int* k2,
             const lapack_int* ipiv, const lapack_int* incx);
/* A nonzero info means an illegal argument here; a zero pivot in the factors is divided by without
   notice. */
void dgetrs_(const char* trans, const lapack_int* n, const lapack_int* nrhs, const double* a, const lapack_int* lda,
             const lapack_int* ipiv, double* b, const lapack_int* ldb, lapack_int* info, size_t);
/* Answers through its return value instead of an info argument. The two lengths belong to name and
   opts, so a query for "DGEQRF" with a blank option passes 6 and 1. */
lapack_int ilaenv_(const lapack_int* ispec, const char* name, const char* opts, const lapack_int* n1,
                   const lapack_int* n2, const lapack_int* n3, const lapack_int* n4, size_t, size_t);
double dlamch_(const char* cmach, size_t);
double dlange_(const char* norm, const lapack_int* m, const lapack_int* n, const double* a, const lapack_int* lda,
               double* work, size_t);
/* cfrom must not be zero. The factor cto / cfrom is applied in steps when forming it at once would
   overflow or underflow. */
void dlascl_(const char* type, const lapack_int* kl, const lapack_int* ku, const double* cfrom, const double* cto,
             const lapack_int* m, const lapack_int* n, double* a, const lapack_int* lda, lapack_int* info, size_t);
/* jpvt is read as well as written: a nonzero entry on entry moves that column to the front, and on
   return the array holds the 1-based permutation. */
void dgeqp3_(const lapack_int* m, const lapack_int* n, double* a, const lapack_int* lda, lapack_int* jpvt,
             double* tau, double* work, const lapack_int* lwork, lapack_int* info);
/* Extends a singular value estimate by one row and column; job 1 follows the largest value, job 2
   the smallest. */
void dlaic1_(const lapack_int* job, const lapack_int* j, const double* x, const double* sest, const double* w,
             const double* gamma, double* sestpr, double* s, double* c);
void dtzrzf_(const lapack_int* m, const lapack_int* n, double* a, const lapack_int* lda, double* tau, double* work,
             const lapack_int* lwork, lapack_int* info);
void dormqr_(const char* side, const char* trans, const lapack_int* m, const lapack_int* n, const lapack_int* k,
             const double* a, const lapack_int* lda, const double* tau, double* c, const lapack_int* ldc,
             double* work, const lapack_int* lwork, lapack_int* info, size_t, size_t);
/* Applies the orthogonal factor that dtzrzf_ left in a and tau, so k and l must describe the same
   trapezoid that was reduced there. */
void dormrz_(const char* side, const char* trans, const lapack_int* m, const lapack_int* n, const lapack_int* k,
             const lapack_int* l, const double* a, const lapack_int* lda, const double* tau, double* c,
             const lapack_int* ldc, double* work, const lapack_int* lwork, lapack_int* info, size_t, size_t);
void dgelsy_(const lapack_int* m, const lapack_int* n, const lapack_int* nrhs, double* a, const lapack_int* lda,
             double* b, const lapack_int* ldb, lapack_int* jpvt, const double* rcond, lapack_int* rank, double* work,
             const lapack_int* lwork, lapack_int* info);

#ifdef __cplusplus
}
#endif

#endif
