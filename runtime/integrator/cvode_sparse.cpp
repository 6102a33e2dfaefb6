// Sparse linear solver module: Jacobian reuse, I - gamma*J over the pattern, LU by generated and replayed code.
#include "cvode_sparse.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "cvode_impl.h"

namespace {

constexpr const char* kModule = "CVSPARSE";
constexpr const char* kMsgSmemNull = "CVSPARSE memory is NULL.";
constexpr const char* kMsgJacUnrecoverable = "The Jacobian routine failed in an unrecoverable manner.";
constexpr const char* kMsgNoJac = "No Jacobian routine has been set.";
constexpr const char* kMsgNoFactors = "The sparse factorization has no usable factors.";

CVSparseMem module_of(void* cvode_mem, const char* fname, int* flag) {
    return static_cast<CVSparseMem>(cvLinearSolverMemory(cvode_mem, kModule, fname, kMsgSmemNull, flag));
}

template <class T>
bool allocate(T*& p, long long count) {
    p = static_cast<T*>(std::calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(T)));
    return p != nullptr;
}

// Room for a full n x n matrix, so that fill-in never needs to grow it.
bool allocate_matrix(MA_SparseMatrix& M, int n) {
    MA_InitSparse(&M);
    const long long full = static_cast<long long>(n) * n;
    return allocate(M.value, full) && allocate(M.col, full) && allocate(M.startline, n + 1LL);
}

void free_memory(CVSparseMem mem) {
    if (mem == nullptr) return;
    MA_FreeSparse(&mem->A);
    MA_FreeSparse(&mem->saved);
    MA_LequSparseFree(&mem->S);
    for (void* p : {static_cast<void*>(mem->x), static_cast<void*>(mem->b), static_cast<void*>(mem->colIndex),
                    static_cast<void*>(mem->colStart), static_cast<void*>(mem->diagPos),
                    static_cast<void*>(mem->addedDiag)})
        std::free(p);
    std::free(mem);
}

// A record with every array, or null with nothing left allocated.
CVSparseMem new_memory(int n) {
    if (n <= 0) return nullptr;
    auto* mem = static_cast<CVSparseMem>(std::calloc(1, sizeof(CVSparseMemRec)));
    if (mem == nullptr) return nullptr;
    MA_LequSparseInit(&mem->S);
    const long long full = static_cast<long long>(n) * n;
    const bool ok = allocate_matrix(mem->A, n) && allocate_matrix(mem->saved, n) && allocate(mem->x, n) &&
                    allocate(mem->b, n) && allocate(mem->colIndex, full) && allocate(mem->colStart, n + 1LL) &&
                    allocate(mem->diagPos, n) && allocate(mem->addedDiag, n);
    if (!ok) {
        free_memory(mem);
        return nullptr;
    }
    mem->addedDiag[0] = -1;
    return mem;
}

// M = I - gamma*J over the Jacobian's elements; the diagonal exists in every line.
void form_iteration_matrix(CVSparseMem mem, double gamma) {
    double* a = mem->A.value;
    for (int i = 0; i < mem->saved.nel; i++) a[i] = -(gamma * a[i]);
    for (int l = 0; l < mem->n; l++) a[mem->diagPos[l]] += 1.0;
}

// A back to the saved pattern and Jacobian, for a new code generation.
void restore_pattern(CVSparseMem mem) {
    MA_SparseMatrix& A = mem->A;
    const MA_SparseMatrix& saved = mem->saved;
    for (int i = 0; i < saved.nel; i++) {
        A.value[i] = saved.value[i];
        A.col[i] = saved.col[i];
    }
    for (int i = saved.nel; i < A.nel; i++) {
        A.value[i] = 0.0;
        A.col[i] = 0;
    }
    for (int i = 0; i <= mem->n; i++) A.startline[i] = saved.startline[i];
    A.nel = saved.nel;
}

// Reports a code generation that left no usable codes; a singular matrix still has them.
int generate_code(CVodeMem cv_mem, CVSparseMem mem) {
    const int result = MA_LequSparseCodegen(&mem->A, &mem->S, stdout);
    mem->nCodeGen++;
    if (result == MA_CODEGEN_FULL_RANK || result == MA_CODEGEN_SINGULAR) return 0;
    const char* text = "";
    MA_LequSparseMessage(result, &text);
    mem->last_flag = result == MA_CODEGEN_NO_MEMORY ? CVSPARSE_MEM_FAIL : CVSPARSE_ILL_INPUT;
    cvProcessError(cv_mem, mem->last_flag, kModule, "CVSparseSetup", "%s", text);
    return -1;
}

}  // namespace

extern "C" {

int CVSparse(void* cvode_mem, int n) {
    constexpr const char* fname = "CVSparse";
    int flag = 0;
    CVodeMem cv_mem = cvAttachableMemory(cvode_mem, kModule, fname, &flag);
    if (cv_mem == nullptr) return flag;
    // Everything is allocated before the record's slots change, so a failure leaves the old solver in place.
    CVSparseMem mem = new_memory(n);
    if (mem == nullptr) {
        cvProcessError(cv_mem, CVSPARSE_MEM_FAIL, kModule, fname, MSG_MEM_FAIL);
        return CVSPARSE_MEM_FAIL;
    }
    mem->n = n;
    cvInstallLinearSolver(cv_mem,
                          {CVSparseInit, CVSparseSetup, CVSparseSolve, CVSparseFree, CVSparseSerialize,
                           CVSparseDeserialize, CVSparseSerializedSize, CVSparseCheckSerialized},
                          mem);
    return CVSPARSE_SUCCESS;
}

int CVSparseMemCreate(CVSparseMem* mem, int n) {
    *mem = new_memory(n);
    return *mem != nullptr ? CVSPARSE_SUCCESS : CVSPARSE_MEM_FAIL;
}

void CVSparseMemFree(CVSparseMem* mem) {
    if (mem == nullptr) return;
    free_memory(*mem);
    *mem = nullptr;
}

int CVSparseBuildColumnIndex(CVSparseMem mem) {
    const MA_SparseMatrix& A = mem->A;
    const int n = mem->n;
    for (int c = 0; c <= n; c++) mem->colStart[c] = 0;
    for (int e = 0; e < A.nel; e++) mem->colStart[A.col[e] + 1]++;
    for (int c = 0; c < n; c++) mem->colStart[c + 1] += mem->colStart[c];
    // Placed in element order, so each column's elements stand in ascending lines; an added diagonal element
    // keeps its counted slot, the last of its column, unfilled.
    int* next = static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    if (next == nullptr) return CVSPARSE_MEM_FAIL;
    int added = 0;
    for (int e = 0; e < A.nel; e++) {
        if (added < mem->nAddedDiag && mem->addedDiag[added] == e) {
            added++;
            continue;
        }
        const int c = A.col[e];
        mem->colIndex[mem->colStart[c] + next[c]++] = e;
    }
    std::free(next);
    return CVSPARSE_SUCCESS;
}

void CVSparseSavePattern(CVSparseMem mem) {
    const MA_SparseMatrix& A = mem->A;
    MA_SparseMatrix& saved = mem->saved;
    saved.dim = A.dim;
    saved.nlin = A.nlin;
    saved.ncol = A.ncol;
    saved.nel = A.nel;
    saved.nmax = A.nmax;
    for (int i = 0; i < A.nel; i++) saved.col[i] = A.col[i];
    for (int i = 0; i <= A.nlin; i++) saved.startline[i] = A.startline[i];
}

int CVSparseSetJacFn(void* cvode_mem, CVSparseJacFn jac, void* jac_data) {
    int flag = 0;
    CVSparseMem mem = module_of(cvode_mem, "CVSparseSetJacFn", &flag);
    if (mem == nullptr) return flag;
    mem->jac = jac;
    if (jac != nullptr) mem->J_data = jac_data;
    return CVSPARSE_SUCCESS;
}

#define CVSPARSE_GETTER(NAME, EXPR) CV_LINEAR_SOLVER_GETTER(NAME, CVSparseMem, kModule, kMsgSmemNull, EXPR)

CVSPARSE_GETTER(CVSparseGetNumCodeGen, mem->nCodeGen)
CVSPARSE_GETTER(CVSparseGetNumDecomp, mem->nDecomp)
CVSPARSE_GETTER(CVSparseGetNumElim, mem->nElim)
CVSPARSE_GETTER(CVSparseGetNumJacEvals, mem->nje)
CVSPARSE_GETTER(CVSparseGetNumRhsEvals, mem->nfeS)
CVSPARSE_GETTER(CVSparseGetLastFlag, mem->last_flag)

#undef CVSPARSE_GETTER

int CVSparseGetWorkSpace(void* cvode_mem, int* lenrw, int* leniw) {
    int flag = 0;
    if (module_of(cvode_mem, "CVSparseGetWorkSpace", &flag) == nullptr) return flag;
    *lenrw = 0;
    *leniw = 0;
    return CVSPARSE_SUCCESS;
}

char* CVSparseGetReturnFlagName(int flag) {
    static const char* const names[] = {"CVSPARSE_SUCCESS",   "CVSPARSE_MEM_NULL", "CVSPARSE_SMEM_NULL",
                                        "CVSPARSE_ILL_INPUT", "CVSPARSE_MEM_FAIL", "CVSPARSE_JACFUNC_UNRECVR",
                                        "CVSPARSE_JACFUNC_RECVR"};
    return cvLinearSolverFlagName(names, 7, flag);
}

int CVSparseInit(CVodeMem cv_mem) {
    auto* mem = static_cast<CVSparseMem>(cv_mem->lmem);
    mem->nje = 0;
    mem->nfeS = 0;
    mem->nstlj = 0;
    mem->last_flag = 0;
    return 0;
}

int CVSparseSetup(CVodeMem cv_mem, int convfail, N_Vector ypred, N_Vector fpred, int* jcurPtr, N_Vector vtemp1,
                  N_Vector vtemp2, N_Vector vtemp3) {
    auto* mem = static_cast<CVSparseMem>(cv_mem->lmem);
    MA_SparseMatrix& A = mem->A;
    const MA_SparseMatrix& saved = mem->saved;
    const bool jbad = cvJacobianIsStale(cv_mem, convfail, mem->nstlj);
    if (jbad) {
        // No Jacobian function, no Jacobian: the step cannot go on.
        if (mem->jac == nullptr) {
            cvProcessError(cv_mem, CVSPARSE_JACFUNC_UNRECVR, kModule, "CVSparseSetup", kMsgNoJac);
            mem->last_flag = CVSPARSE_JACFUNC_UNRECVR;
            return -1;
        }
        mem->nje++;
        mem->nstlj = cv_mem->nst;
        *jcurPtr = 1;
        for (int k = 0; k < mem->nAddedDiag; k++) A.value[mem->addedDiag[k]] = 0.0;
        const int retval = mem->jac(mem->n, cv_mem->tn, ypred, fpred, mem->J_data, vtemp1, vtemp2, vtemp3);
        if (retval < 0) {
            cvProcessError(cv_mem, CVSPARSE_JACFUNC_UNRECVR, kModule, "CVSparseSetup", kMsgJacUnrecoverable);
            mem->last_flag = CVSPARSE_JACFUNC_UNRECVR;
            return -1;
        }
        if (retval > 0) {
            mem->last_flag = CVSPARSE_JACFUNC_RECVR;
            return 1;
        }
        for (int i = 0; i < saved.nel; i++) saved.value[i] = A.value[i];
    } else {
        *jcurPtr = 0;
        for (int i = 0; i < saved.nel; i++) A.value[i] = saved.value[i];
    }
    form_iteration_matrix(mem, cv_mem->gamma);
    if (mem->nCodeGen > 0) {
        const int r = MA_LequSparseDecomp(&A, &mem->S);
        mem->nDecomp++;
        if (r != MA_DECOMP_SMALL_PIVOT) return 0;
        // A replayed pivot came out too small: search pivots anew on the same matrix.
        restore_pattern(mem);
        form_iteration_matrix(mem, cv_mem->gamma);
    }
    return generate_code(cv_mem, mem);
}

int CVSparseSolve(CVodeMem cv_mem, N_Vector b, N_Vector /*weight*/, N_Vector /*ycur*/, N_Vector /*fcur*/) {
    auto* mem = static_cast<CVSparseMem>(cv_mem->lmem);
    double* bd = N_VGetArrayPointer(b);
    for (int i = 0; i < mem->n; i++) mem->b[i] = bd[i];
    // A factorisation that failed leaves nothing to solve with; an inconsistent singular system still solves.
    if (MA_LequSparseSolve(&mem->A, &mem->S, mem->b, mem->x) == MA_SOLVE_NOT_DECOMPOSED) {
        cvProcessError(cv_mem, CVSPARSE_ILL_INPUT, kModule, "CVSparseSolve", kMsgNoFactors);
        mem->last_flag = CVSPARSE_ILL_INPUT;
        return -1;
    }
    mem->nElim++;
    for (int i = 0; i < mem->n; i++) bd[i] = mem->x[i];
    // The factors belong to the gamma of the last set-up; scale the correction to the current one.
    if (cv_mem->lmm == CV_BDF && cv_mem->gamrat != 1.0) N_VScale(2.0 / (1.0 + cv_mem->gamrat), b, b);
    mem->last_flag = CVSPARSE_SUCCESS;
    return 0;
}

void CVSparseFree(CVodeMem cv_mem) {
    free_memory(static_cast<CVSparseMem>(cv_mem->lmem));
    // No dangling pointer to the freed module is left behind.
    cv_mem->lmem = nullptr;
}

}  // extern "C"
