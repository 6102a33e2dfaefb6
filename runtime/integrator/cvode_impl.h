// Internals of the integrator shared by its modules (and reachable by white-box tests).
#pragma once

#include <cstdarg>

#include "cvode.h"

#define CV_MODULE "CVODE"
#define MSG_NULL_MEM "cvode_mem = NULL illegal."
#define MSG_NO_MALLOC "Attempt to call before CVodeMalloc."
#define MSG_MEM_FAIL "A memory request failed."
#define MSG_BAD_ITOL "Illegal value for itol. The legal values are CV_SS, CV_SV, and CV_WF."
#define MSG_BAD_ITER "Illegal value for iter. The legal values are CV_FUNCTIONAL and CV_NEWTON."
#define MSG_NULL_ABSTOL "abstol = NULL illegal."
#define MSG_BAD_RELTOL "reltol < 0 illegal."
#define MSG_BAD_ABSTOL "abstol has negative component(s) (illegal)."
#define MSG_BAD_Y0 "y0 = NULL illegal."
#define MSG_NULL_F "f = NULL illegal."
#define MSG_BAD_NVECTOR "A required vector operation is not implemented."
#define MSG_RTFUNC_FAILED "At t = %lg, the rootfinding routine failed in an unrecoverable manner."

// nflag handed to the nonlinear solver and internal results of the step.
enum {
    PREDICT_AGAIN = 3,
    CONV_FAIL = 4,
    TRY_AGAIN = 5,
    FIRST_CALL = 6,
    PREV_CONV_FAIL = 7,
    PREV_ERR_FAIL = 8,
    RHSFUNC_RECVR = 9,
    DO_ERROR_TEST = 10,
};

// Number of history vectors a record of method lmm allocates (and its serialised state carries).
inline int cvHistoryVectors(int lmm) { return lmm == CV_ADAMS ? L_MAX : BDF_Q_MAX + 1; }

void cvProcessError(CVodeMem cv_mem, int error_code, const char* module, const char* fname, const char* msgfmt, ...)
    __attribute__((format(printf, 5, 6)));

// Shared by the linear solver modules: the module memory behind an integrator memory, or null with the failure
// reported (-1 "Integrator memory is NULL.", -2 lmem_null_text) and its code in *flag; and a newly allocated
// 30-byte copy of names[-flag] for flag in 0 .. -(count-1), else "NONE".
void* cvLinearSolverMemory(void* cvode_mem, const char* module, const char* fname, const char* lmem_null_text,
                           int* flag);
char* cvLinearSolverFlagName(const char* const* names, int count, int flag);

// A getter of a linear solver module: the memories checked, then *out = EXPR (of the module memory mem).
#define CV_LINEAR_SOLVER_GETTER(NAME, MEMTYPE, MODULE, LMEM_NULL_TEXT, EXPR)                                    \
    int NAME(void* cvode_mem, int* out) {                                                                     \
        int flag = 0;                                                                                         \
        auto mem = static_cast<MEMTYPE>(cvLinearSolverMemory(cvode_mem, MODULE, #NAME, LMEM_NULL_TEXT, &flag)); \
        if (mem == nullptr) return flag;                                                                      \
        *out = (EXPR);                                                                                        \
        return 0;                                                                                             \
    }

// What a linear solver module installs in the integrator memory.
struct CVLinearSolverSlots {
    CVLinitFn linit;
    CVLsetupFn lsetup;
    CVLsolveFn lsolve;
    CVLfreeFn lfree;
    CVSerializeFn write;
    CVBlockReadFn read;
    CVSerializedSizeFn size;
    CVBlockCheckFn check;
};
// The memory a module may attach to, or null with the failure reported and its code in *flag: a null memory
// (-1, "Integrator memory is NULL.") or work vectors without array access (-3).
CVodeMem cvAttachableMemory(void* cvode_mem, const char* module, const char* fname, int* flag);
// Frees the attached module, then installs slots and lmem (lmem null: no module at all, setupNonNull 0).
void cvInstallLinearSolver(CVodeMem cv_mem, const CVLinearSolverSlots& slots, void* lmem);

// Whether a linear solver's set-up evaluates the Jacobian afresh instead of reusing its saved one: at the first
// step, after kStepsBetweenJacobians steps, after a convergence failure other than with a stale Jacobian, and
// after one with a stale Jacobian unless gamma moved by kGammaChangeForJacobian or more since the last set-up.
// A gamma change that is not a number (a damaged restored memory) counts as small: the Jacobian is evaluated,
// so the Newton iteration's retry with a fresh Jacobian happens once instead of reusing the old one for ever.
inline constexpr int kStepsBetweenJacobians = 50;
inline constexpr double kGammaChangeForJacobian = 0.2;
bool cvJacobianIsStale(CVodeMem cv_mem, int convfail, int stepOfLastJacobian);

// Step internals.
int cvStep(CVodeMem cv_mem);
void cvSetCoefficients(CVodeMem cv_mem);
int cvDoErrorTest(CVodeMem cv_mem, int* nflagPtr, double saved_t, int* nefPtr, double* dsmPtr);
int cvNewtonIteration(CVodeMem cv_mem);
int cvHandleNFlag(CVodeMem cv_mem, int* nflagPtr, double saved_t, int* ncfPtr);
void cvRescale(CVodeMem cv_mem);
void cvAdjustOrder(CVodeMem cv_mem, int deltaq);

// The one routine behind the serialised state: mode 0 write, 1 read, 2 size, 3 check (a read that changes
// nothing); end bounds modes 1 and 3. Result: bytes walked or the size, -1 when mode 3 finds a misfit.
enum { CV_SER_WRITE = 0, CV_SER_READ = 1, CV_SER_SIZE = 2, CV_SER_CHECK = 3 };
int cvSerializeMem(int mode, CVodeMem cv_mem, unsigned char** cursor, const unsigned char* end);
// The check of cvSerializeMem (nothing changes), also handing back the stored block's time and last step size
// (both 0 unless the block fits). Returns the bytes walked, or a value below 1 on a misfit.
int cvCheckStoredBlock(CVodeMem cv_mem, unsigned char** cursor, const unsigned char* end, double* time,
                       double* lastStep);

// Root-finding internals (results: 0 nothing found, 1 root found (CVRcheck3), CV_RTFUNC_FAIL).
int cvRootCheckStart(CVodeMem cv_mem);
int cvRootCheckStep(CVodeMem cv_mem);
int cvRootCrossed(double presign, double startsign, double gleft, double gright);
int cvRootCandidates(CVodeMem cv_mem, int init);
int cvRootfind(CVodeMem cv_mem);
