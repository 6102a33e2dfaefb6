/* LAPACK's singular value decomposition (reference interface, as the routines of vek_lapack.h). */
#ifndef VEK_SVD_H
#define VEK_SVD_H

#include "vek_lapack.h"

#ifdef __cplusplus
extern "C" {
#endif

void dgesvd_(const char* jobu, const char* jobvt, const lapack_int* m, const lapack_int* n, double* a,
             const lapack_int* lda, double* s, double* u, const lapack_int* ldu, double* vt, const lapack_int* ldvt,
             double* work, const lapack_int* lwork, lapack_int* info, size_t, size_t);

#ifdef __cplusplus
}
#endif

#endif
