// Dense linear solver module of the integrator: iteration matrix I - gamma*J, saved Jacobian, LU.
#pragma once

#include "cvode.h"
#include "dense_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CVDENSE_SUCCESS = 0,
    CVDENSE_MEM_NULL = -1,
    CVDENSE_LMEM_NULL = -2,
    CVDENSE_ILL_INPUT = -3,
    CVDENSE_MEM_FAIL = -4,
    CVDENSE_JACFUNC_UNRECVR = -5,
    CVDENSE_JACFUNC_RECVR = -6,
};

// J arrives zeroed and receives df/dy at (t, y); 0 success, > 0 recoverable, < 0 unrecoverable.
typedef int (*CVDenseJacFn)(int n, DenseMat J, double t, N_Vector y, N_Vector fy, void* jac_data, N_Vector tmp1,
                            N_Vector tmp2, N_Vector tmp3);

typedef struct CVDenseMemRec {
    int n;
    CVDenseJacFn jac;
    DenseMat M;
    int* pivots;
    DenseMat savedJ;
    int nstlj;
    int nje;
    int nfeD;
    void* J_data;
    int last_flag;
    int nDecomp;
    int nElim;
}* CVDenseMem;

int CVDense(void* cvode_mem, int n);
int CVDenseSetJacFn(void* cvode_mem, CVDenseJacFn jac, void* jac_data);
int CVDenseGetWorkSpace(void* cvode_mem, int* lenrwD, int* leniwD);
int CVDenseGetNumJacEvals(void* cvode_mem, int* njevalsD);
int CVDenseGetNumRhsEvals(void* cvode_mem, int* nfevalsD);
int CVDenseGetLastFlag(void* cvode_mem, int* flag);
int CVDenseGetNumDecomp(void* cvode_mem, int* ndecomp);
int CVDenseGetNumElim(void* cvode_mem, int* nelim);
char* CVDenseGetReturnFlagName(int flag);

// Slot functions installed in the integrator record.
int CVDenseInit(CVodeMem cv_mem);
int CVDenseSetup(CVodeMem cv_mem, int convfail, N_Vector ypred, N_Vector fpred, int* jcurPtr, N_Vector vtemp1,
                 N_Vector vtemp2, N_Vector vtemp3);
int CVDenseSolve(CVodeMem cv_mem, N_Vector b, N_Vector weight, N_Vector ycur, N_Vector fcur);
void CVDenseFree(CVodeMem cv_mem);

// Difference-quotient Jacobian, one right-hand-side call per column.
int CVDenseDQJac(int n, DenseMat J, double t, N_Vector y, N_Vector fy, void* jac_data, N_Vector tmp1, N_Vector tmp2,
                 N_Vector tmp3);

// Serialisation hooks of the module memory (data = the CVDenseMem). Block: n, M (dense matrix block), the n
// pivots, savedJ (dense matrix block), nstlj, nje, nfeD, nDecomp, nElim; 16 n^2 + 4 n + 40 bytes.
int CVDenseSerialize(void* dense_mem, unsigned char** cursor);
// 0, or -1 with nothing changed when the block ending at or before end does not fit this memory.
int CVDenseDeserialize(void* dense_mem, unsigned char** cursor, const unsigned char* end);
int CVDenseSerializedSize(void* dense_mem);
// Bytes of a stored block that fits this memory, or -1; changes nothing.
int CVDenseCheckSerialized(void* dense_mem, const unsigned char* at, const unsigned char* end);
// mode 0 write, 1 read (bounded by end), 2 size: the size in mode 2, else 0, or -1 when a read block does not fit.
int CVDenseSerializeMem(int mode, void* dense_mem, unsigned char** cursor, const unsigned char* end);

#ifdef __cplusplus
}
#endif
