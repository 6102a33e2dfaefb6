// Sparse linear solver module of the integrator: the iteration matrix I - gamma*J over the model's Jacobian
// pattern, factored by the sparse LU with code generation (generated once, replayed at later set-ups).
#pragma once

#include "cvode.h"
#include "ma_lequ_sparse.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CVSPARSE_SUCCESS = 0,
    CVSPARSE_MEM_NULL = -1,
    CVSPARSE_SMEM_NULL = -2,
    CVSPARSE_ILL_INPUT = -3,
    CVSPARSE_MEM_FAIL = -4,
    CVSPARSE_JACFUNC_UNRECVR = -5,
    CVSPARSE_JACFUNC_RECVR = -6,
};

// Writes dJ/dy of the pattern elements of column c into A.value[colIndex[colStart[c] + k]], k in ascending line
// order (added diagonal elements excluded), and counts its right-hand-side calls in nfeS.
// 0 success, > 0 recoverable, < 0 unrecoverable.
typedef int (*CVSparseJacFn)(int n, double t, N_Vector y, N_Vector fy, void* jac_data, N_Vector tmp1, N_Vector tmp2,
                             N_Vector tmp3);

typedef struct CVSparseMemRec {
    MA_SparseMatrix A;      // pattern, then M, then its factors with fill-ins; dim = n
    MA_SparseMatrix saved;  // the pattern and the last evaluated Jacobian
    MA_LequSparseState S;
    double* x;              // n: solution work vector
    double* b;              // n: right-hand-side work vector
    int* colIndex;          // n*n: element indices of A grouped by column
    int* colStart;          // n+1: starts of the column groups
    int* diagPos;           // n: diagonal element of each line
    int* addedDiag;         // n: diagonal elements added to the pattern, ascending; entry 0 is -1 while none
    int nAddedDiag;
    int nDecomp;
    int nElim;
    int nCodeGen;
    int nje;
    int nfeS;
    int nstlj;
    void* J_data;
    int n;
    CVSparseJacFn jac;
    int last_flag;
}* CVSparseMem;

// 0, or CVSPARSE_MEM_NULL, CVSPARSE_ILL_INPUT, CVSPARSE_MEM_FAIL (the record keeps its previous solver).
int CVSparse(void* cvode_mem, int n);
// A module memory with all arrays, not attached: 0 and *mem set, or CVSPARSE_MEM_FAIL with *mem null.
int CVSparseMemCreate(CVSparseMem* mem, int n);
void CVSparseMemFree(CVSparseMem* mem);
// CVSPARSE_SUCCESS, or CVSPARSE_MEM_FAIL where its scratch memory could not be had (the index is then unusable).
int CVSparseBuildColumnIndex(CVSparseMem mem);
void CVSparseSavePattern(CVSparseMem mem);
int CVSparseSetJacFn(void* cvode_mem, CVSparseJacFn jac, void* jac_data);
int CVSparseGetNumCodeGen(void* cvode_mem, int* ncodegen);
int CVSparseGetNumDecomp(void* cvode_mem, int* ndecomp);
int CVSparseGetNumElim(void* cvode_mem, int* nelim);
int CVSparseGetNumJacEvals(void* cvode_mem, int* njevals);
int CVSparseGetNumRhsEvals(void* cvode_mem, int* nfevals);
int CVSparseGetLastFlag(void* cvode_mem, int* flag);
int CVSparseGetWorkSpace(void* cvode_mem, int* lenrw, int* leniw);
char* CVSparseGetReturnFlagName(int flag);

// Slot functions installed in the integrator record.
int CVSparseInit(CVodeMem cv_mem);
int CVSparseSetup(CVodeMem cv_mem, int convfail, N_Vector ypred, N_Vector fpred, int* jcurPtr, N_Vector vtemp1,
                  N_Vector vtemp2, N_Vector vtemp3);
int CVSparseSolve(CVodeMem cv_mem, N_Vector b, N_Vector weight, N_Vector ycur, N_Vector fcur);
void CVSparseFree(CVodeMem cv_mem);

// Serialisation hooks of the module memory (data = the CVSparseMem); layout in cvode_sparse_serialization.cpp.
int CVSparseSerialize(void* sparse_mem, unsigned char** cursor);
// 0, or -1 with nothing changed when the block ending at or before end does not fit this memory.
int CVSparseDeserialize(void* sparse_mem, unsigned char** cursor, const unsigned char* end);
int CVSparseSerializedSize(void* sparse_mem);
// Bytes of a stored block that fits this memory, or -1; changes nothing.
int CVSparseCheckSerialized(void* sparse_mem, const unsigned char* at, const unsigned char* end);
// mode 0 write, 1 read (bounded by end), 2 size: the size in mode 2, else 0, or -1 when a read block does not fit.
int CVSparseSerializeMem(int mode, void* sparse_mem, unsigned char** cursor, const unsigned char* end);

#ifdef __cplusplus
}
#endif
