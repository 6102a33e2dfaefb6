/* What the integrator calls of the frame: right-hand side, zero functions, messages and Jacobians by grouped
 * difference quotients; the column groups of the Jacobian pattern; the state bounds. */
#ifndef VEK_INTEGRATOR_CALLBACKS_H
#define VEK_INTEGRATOR_CALLBACKS_H

#include <stdint.h>

#include "cvode_dense.h"
#include "cvode_sparse.h"
#include "vek_solver_instance.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct JacobianColumnGroups {
    int32_t groupCount;
    int32_t patternElements;
    int32_t* groupSizes;     /* [n] */
    int32_t* groupColumns;   /* [n*n]: columns of group g at g*n + 0 .. */
    int32_t* columnGroup;    /* [n] */
    int32_t* columnRows;     /* [n*n]: pattern rows of column j at j*n + 0 .., ascending */
    int32_t* columnRowCount; /* [n] */
    double* savedValues;     /* [n] */
    double* increments;      /* [n] */
} JacobianColumnGroups;

int RhsFunction(double t, N_Vector y, N_Vector ydot, void* instance);
int RootFunction(double t, N_Vector y, double* gout, void* instance, int mode);
void ErrorHandlerFunction(int code, const char* module, const char* function, char* message, void* instance);

int DenseJacobianDQ(int n, DenseMat J, double t, N_Vector y, N_Vector fy, void* jacData, N_Vector tmp1,
                    N_Vector tmp2, N_Vector tmp3);
int DenseJacobianGrouped(int n, DenseMat J, double t, N_Vector y, N_Vector fy, void* jacData, N_Vector tmp1,
                         N_Vector tmp2, N_Vector tmp3);
int SparseJacobianGrouped(int n, double t, N_Vector y, N_Vector fy, void* jacData, N_Vector tmp1, N_Vector tmp2,
                          N_Vector tmp3);

/* Lays the n x n byte pattern (row-major, nonzero = structural element) into the sparse memory's working
 * matrix, with a diagonal element in every row, and colours the columns into groups that share no row.
 * Returns 0, or -1 when memory ran out (groups then empty). */
int32_t BuildColumnGroups(CVSparseMem sparse, JacobianColumnGroups* groups, const uint8_t* pattern, int32_t n,
                          int32_t* groupCount);
void JacobianColumnGroupsFree(JacobianColumnGroups* groups);

void BuildStateBounds(ModelContext* sd, const int32_t* stateInfo, int32_t count, double absTol);

#ifdef __cplusplus
}
#endif

#endif
