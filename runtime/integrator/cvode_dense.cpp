// Dense linear solver module: Jacobian reuse, I - gamma*J by LU, solve with the factors.
#include "cvode_dense.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cvode_impl.h"
#include "sundials_math.h"
#include "sundials_serialization.h"

namespace {

// Gives the integrator's Newton iteration its dense linear algebra. CVDense attaches a module
// record to the integrator memory; set-up then fills M with I - gamma*J, from savedJ or from a
// fresh Jacobian, and factors it in place, and the solve applies those factors to one right-hand
// side at a time. The slot functions reach the module through cv_mem->lmem, so that pointer has to
// stay valid between attachment and CVDenseFree. The serialisation hooks store both matrices, the
// pivots and the counters, and test a stored block in full before they change the record.
constexpr const char* kModule = "CVDENSE";
constexpr const char* kMsgLmemNull = "CVDENSE memory is NULL.";
constexpr double kMinIncFactor = 1000.0;

// On null the failure has already been reported and its code is in *flag, so callers simply return
// flag.
CVDenseMem module_of(void* cvode_mem, const char* fname, int* flag) {
    return static_cast<CVDenseMem>(cvLinearSolverMemory(cvode_mem, kModule, fname, kMsgLmemNull, flag));
}

// Accepts null because CVDense also comes here when the record itself could not be allocated.
void free_module(CVDenseMem mem) {
    if (mem == nullptr) return;
    DenseFreeMat(mem->M);
    DenseFreeMat(mem->savedJ);
    DenseFreePiv(mem->pivots);
    std::free(mem);
}

// Each matrix block counts 8 bytes of header plus 8 per entry. For n = 3 that is 4 + 80 + 12 + 80
// + 20 = 196 bytes, the same as 16*9 + 4*3 + 40.
int serialized_size(CVDenseMem mem) {
    const int n = mem->n;
    const int pivots = n > 0 ? 4 * n : 0;
    return 4 + 8 + 8 * mem->M->M * mem->M->N + pivots + 8 + 8 * mem->savedJ->M * mem->savedJ->N + 5 * 4;
}

// Bytes of a stored block that fits this memory (its sizes are this memory's, its pivots are row numbers), or -1.
int checked_block_bytes(CVDenseMem mem, const unsigned char* at, const unsigned char* end) {
    const int n = mem->n;
    CVBlockProbe probe{at, end};
    probe.readIntIn(n, n);
    probe.denseBlock(mem->M->M, mem->M->N);
    // The stored pivots are later used by the solve as row numbers, so with n = 3 a value of 3 or
    // -1 rejects the block. With n = 0 nothing is taken.
    if (const unsigned char* pivots = n > 0 ? probe.take(n, 4) : nullptr) {
        for (int i = 0; i < n; i++) {
            const int row = CVBlockProbe::intAt(pivots, i);
            if (row < 0 || row >= n) probe.ok = false;
        }
    }
    probe.denseBlock(mem->savedJ->M, mem->savedJ->N);
    // Room for the five ints that close the block: nstlj, nje, nfeD, nDecomp and nElim.
    probe.take(5, 4);
    return probe.walked(at);
}

}  // namespace

extern "C" {

// Must follow CVodeMalloc: the attach test looks at tempv, which is null before it, and
// CVodeMalloc releases an attached solver.
int CVDense(void* cvode_mem, int n) {
    constexpr const char* fname = "CVDense";
    int flag = 0;
    CVodeMem cv_mem = cvAttachableMemory(cvode_mem, kModule, fname, &flag);
    if (cv_mem == nullptr) return flag;

    // Everything is allocated before the record's slots change, so a failure leaves the old solver in place.
    auto* mem = static_cast<CVDenseMem>(std::calloc(1, sizeof(CVDenseMemRec)));
    // The zeroed record lets free_module run on a half-built module, since members not reached yet
    // are null.
    if (mem != nullptr) {
        mem->M = DenseAllocMat(n, n);
        mem->savedJ = DenseAllocMat(n, n);
        mem->pivots = DenseAllocPiv(n);
    }
    if (mem == nullptr || mem->M == nullptr || mem->savedJ == nullptr || mem->pivots == nullptr) {
        free_module(mem);
        cvProcessError(cv_mem, CVDENSE_MEM_FAIL, kModule, fname, MSG_MEM_FAIL);
        return CVDENSE_MEM_FAIL;
    }
    // The default Jacobian casts its data pointer to CVodeMem, so jac and J_data have to be set as
    // a pair.
    mem->jac = CVDenseDQJac;
    mem->J_data = cv_mem;
    mem->n = n;

    // Frees a previously attached module first; from here on the integrator record owns mem.
    cvInstallLinearSolver(cv_mem,
                          {CVDenseInit, CVDenseSetup, CVDenseSolve, CVDenseFree, CVDenseSerialize, CVDenseDeserialize,
                           CVDenseSerializedSize, CVDenseCheckSerialized},
                          mem);
    return CVDENSE_SUCCESS;
}

// Takes effect at the next set-up that evaluates a Jacobian. Until then set-ups may go on reusing
// savedJ from the former function, because nstlj is not touched.
int CVDenseSetJacFn(void* cvode_mem, CVDenseJacFn jac, void* jac_data) {
    int flag = 0;
    CVDenseMem mem = module_of(cvode_mem, "CVDenseSetJacFn", &flag);
    if (mem == nullptr) return flag;
    if (jac != nullptr) {
        mem->jac = jac;
        mem->J_data = jac_data;
    } else {
        // Without a function of its own the module keeps a working one: the difference quotients.
        mem->jac = CVDenseDQJac;
        mem->J_data = cvode_mem;
    }
    return CVDENSE_SUCCESS;
}

#define CVDENSE_GETTER(NAME, EXPR) CV_LINEAR_SOLVER_GETTER(NAME, CVDenseMem, kModule, kMsgLmemNull, EXPR)

CVDENSE_GETTER(CVDenseGetNumJacEvals, mem->nje)
CVDENSE_GETTER(CVDenseGetNumRhsEvals, mem->nfeD)
CVDENSE_GETTER(CVDenseGetLastFlag, mem->last_flag)
CVDENSE_GETTER(CVDenseGetNumDecomp, mem->nDecomp)
CVDENSE_GETTER(CVDenseGetNumElim, mem->nElim)

#undef CVDENSE_GETTER

int CVDenseGetWorkSpace(void* cvode_mem, int* lenrwD, int* leniwD) {
    int flag = 0;
    CVDenseMem mem = module_of(cvode_mem, "CVDenseGetWorkSpace", &flag);
    if (mem == nullptr) return flag;
    *lenrwD = 2 * mem->n * mem->n;
    *leniwD = mem->n;
    return CVDENSE_SUCCESS;
}

// The table is indexed by -flag, so its order must follow the enum: -5 gives
// CVDENSE_JACFUNC_UNRECVR. The caller frees the returned string.
char* CVDenseGetReturnFlagName(int flag) {
    static const char* const names[] = {"CVDENSE_SUCCESS",   "CVDENSE_MEM_NULL", "CVDENSE_LMEM_NULL",
                                        "CVDENSE_ILL_INPUT", "CVDENSE_MEM_FAIL", "CVDENSE_JACFUNC_UNRECVR",
                                        "CVDENSE_JACFUNC_RECVR"};
    return cvLinearSolverFlagName(names, 7, flag);
}

// Restarts the Jacobian counters and nstlj; nDecomp and nElim keep counting.
int CVDenseInit(CVodeMem cv_mem) {
    auto* mem = static_cast<CVDenseMem>(cv_mem->lmem);
    mem->nje = 0;
    mem->nfeD = 0;
    mem->nstlj = 0;
    if (mem->jac == nullptr) {
        mem->jac = CVDenseDQJac;
        mem->J_data = cv_mem;
    }
    mem->last_flag = 0;
    return 0;
}

// Returns 0 on success, 1 for a failure the integrator may recover from, such as a zero pivot, and
// -1 for one it may not. *jcurPtr tells the caller whether M was built from a fresh Jacobian.
int CVDenseSetup(CVodeMem cv_mem, int convfail, N_Vector ypred, N_Vector fpred, int* jcurPtr, N_Vector vtemp1,
                 N_Vector vtemp2, N_Vector vtemp3) {
    auto* mem = static_cast<CVDenseMem>(cv_mem->lmem);
    const bool jbad = cvJacobianIsStale(cv_mem, convfail, mem->nstlj);
    if (!jbad) {
        *jcurPtr = 0;
        // Works on a copy, because the factorisation below overwrites M while savedJ must survive
        // for later set-ups.
        DenseCopy(mem->savedJ, mem->M);
    } else {
        mem->nje++;
        // Remembered for cvJacobianIsStale, which measures the Jacobian's age in steps from here.
        mem->nstlj = cv_mem->nst;
        *jcurPtr = 1;
        DenseZero(mem->M);
        const int retval = mem->jac(mem->n, mem->M, cv_mem->tn, ypred, fpred, mem->J_data, vtemp1, vtemp2, vtemp3);
        if (retval < 0) {
            cvProcessError(cv_mem, CVDENSE_JACFUNC_UNRECVR, kModule, "CVDenseSetup",
                           "The Jacobian routine failed in an unrecoverable manner.");
            mem->last_flag = CVDENSE_JACFUNC_UNRECVR;
            return -1;
        }
        if (retval > 0) {
            mem->last_flag = CVDENSE_JACFUNC_RECVR;
            return 1;
        }
        // Has to come before the scaling: savedJ holds the plain Jacobian, so it can be combined
        // with a different gamma later.
        DenseCopy(mem->M, mem->savedJ);
    }
    // Forms I - gamma*J in place. With a single equation, J = -100 and gamma = 0.01, M becomes 1
    // and then 2.
    DenseScale(-cv_mem->gamma, mem->M);
    DenseAddI(mem->M);
    const int ier = DenseGETRF(mem->M, mem->pivots);
    mem->nDecomp++;
    mem->last_flag = ier;
    return ier > 0 ? 1 : 0;
}

// Overwrites b with the solution, using the factors and pivots left by the last CVDenseSetup.
int CVDenseSolve(CVodeMem cv_mem, N_Vector b, N_Vector /*weight*/, N_Vector /*ycur*/, N_Vector /*fcur*/) {
    auto* mem = static_cast<CVDenseMem>(cv_mem->lmem);
    DenseGETRS(mem->M, mem->pivots, N_VGetArrayPointer(b));
    mem->nElim++;
    // The factors belong to the gamma of the last set-up; scale the correction to the current one.
    if (cv_mem->lmm == CV_BDF && cv_mem->gamrat != 1.0) N_VScale(2.0 / (1.0 + cv_mem->gamrat), b, b);
    mem->last_flag = CVDENSE_SUCCESS;
    return 0;
}

// Reached through the lfree slot when the solver is replaced or the integrator memory is released.
void CVDenseFree(CVodeMem cv_mem) {
    free_module(static_cast<CVDenseMem>(cv_mem->lmem));
    // No dangling pointer to the freed module is left behind.
    cv_mem->lmem = nullptr;
}

// Column j is (f(y + inc*e_j) - fy) / inc, so a full Jacobian costs n right-hand-side calls,
// counted in nfeD. A nonzero result of f stops the loop and is returned.
int CVDenseDQJac(int n, DenseMat J, double /*t*/, N_Vector y, N_Vector fy, void* jac_data, N_Vector tmp1,
                 N_Vector tmp2, N_Vector /*tmp3*/) {
    auto* cv_mem = static_cast<CVodeMem>(jac_data);
    auto* mem = static_cast<CVDenseMem>(cv_mem->lmem);
    const double srur = RSqrt(cv_mem->uround);
    const double fnorm = N_VWrmsNorm(fy, cv_mem->ewt);
    const double minInc =
        (fnorm != 0.0) ? (kMinIncFactor * std::fabs(cv_mem->h) * cv_mem->uround * n * fnorm) : 1.0;
    double* tmp2_data = N_VGetArrayPointer(tmp2);
    const double* ewt_data = N_VGetArrayPointer(cv_mem->ewt);
    double* y_data = N_VGetArrayPointer(y);

    int retval = 0;
    for (int j = 0; j < n; j++) {
        // Aims tmp2 at column j, so that the linear sum below writes straight into J without a
        // copy.
        N_VSetArrayPointer(DENSE_COL(J, j), tmp2);
        const double yjsaved = y_data[j];
        // The second term keeps inc above zero when y_j is 0. For y_j = 2 and a unit roundoff near
        // 2.2e-16 the first term is about 3e-8.
        const double inc = std::max(srur * std::fabs(yjsaved), minInc / ewt_data[j]);
        y_data[j] += inc;
        retval = cv_mem->f(cv_mem->tn, y, tmp1, cv_mem->f_data);
        mem->nfeD++;
        // Put back before the result is tested, so y is unchanged after a failed call too.
        y_data[j] = yjsaved;
        if (retval != 0) break;
        N_VLinearSum(1.0 / inc, tmp1, -1.0 / inc, fy, tmp2);
    }
    // Also reached after the break; otherwise tmp2 would keep pointing into J.
    N_VSetArrayPointer(tmp2_data, tmp2);
    return retval;
}

int CVDenseSerializeMem(int mode, void* dense_mem, unsigned char** cursor, const unsigned char* end) {
    auto* mem = static_cast<CVDenseMem>(dense_mem);
    if (mode == 2) return serialized_size(mem);
    if (mode == 0) {
        cvWriteInt(cursor, mem->n);
        SerializeDenseMat(cursor, mem->M);
        for (int i = 0; i < mem->n; i++) cvWriteInt(cursor, mem->pivots[i]);
        SerializeDenseMat(cursor, mem->savedJ);
        for (int counter : {mem->nstlj, mem->nje, mem->nfeD, mem->nDecomp, mem->nElim}) cvWriteInt(cursor, counter);
        return 0;
    }
    // Reading: a block that does not fit is refused before anything is changed.
    if (checked_block_bytes(mem, *cursor, end) < 0) return -1;
    *cursor += 4;
    // The stored n was skipped because the check found it equal to mem->n.
    DeserializeDenseMat(cursor, end, mem->M);
    for (int i = 0; i < mem->n; i++) mem->pivots[i] = cvReadInt(cursor);
    DeserializeDenseMat(cursor, end, mem->savedJ);
    for (int* counter : {&mem->nstlj, &mem->nje, &mem->nfeD, &mem->nDecomp, &mem->nElim}) *counter = cvReadInt(cursor);
    return 0;
}

int CVDenseSerialize(void* dense_mem, unsigned char** cursor) { return CVDenseSerializeMem(0, dense_mem, cursor, nullptr); }
int CVDenseDeserialize(void* dense_mem, unsigned char** cursor, const unsigned char* end) {
    return CVDenseSerializeMem(1, dense_mem, cursor, end);
}
// Mode 2 returns before it touches the cursor, so null is fine here.
int CVDenseSerializedSize(void* dense_mem) { return CVDenseSerializeMem(2, dense_mem, nullptr, nullptr); }
int CVDenseCheckSerialized(void* dense_mem, const unsigned char* at, const unsigned char* end) {
    return checked_block_bytes(static_cast<CVDenseMem>(dense_mem), at, end);
}

}  // extern "C"
