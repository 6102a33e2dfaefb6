// Integrator record: creation, allocation, re-initialisation, release, settings, statistics, messages.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cvode_impl.h"
#include "sundials_math.h"

namespace {

// Owns the integrator record from creation to release. CVodeCreate makes a zeroed record with
// default settings, CVodeMalloc checks the problem, allocates the vectors and resets the state,
// CVodeReInit starts a new problem on the same vectors, and CVodeFree gives everything back.
// Setters and getters work on the record's fields, and failures go through cvProcessError to the
// record's handler, or to stderr when there is no record. MallocDone separates a created record
// from an allocated one, and lrw and liw are adjusted along with vector allocation and release.
// The linear solver modules use the helpers here to attach, report and be replaced.
constexpr int kInitialRealWords = 89;
constexpr int kInitialIntWords = 40;
constexpr int kDefaultMaxSteps = 500;
constexpr int kDefaultMaxHnilWarns = 10;
constexpr int kDefaultMaxCorrectorIters = 3;
constexpr int kDefaultMaxErrTestFails = 7;
constexpr int kDefaultMaxConvFails = 10;
constexpr double kDefaultNonlinConvCoef = 0.1;
constexpr double kDefaultRootEpsilon = 1e-11;
constexpr double kEtaMaxAfterStart = 5.0;
// The longest names in kFlagNames have 20 characters, which leaves room for the terminator. A
// longer new name would be cut.
constexpr int kFlagNameBytes = 24;
// Longer formatted messages are truncated, not overrun.
constexpr int kMessageBytes = 256;

// Tests for null only. Functions that need the vectors must look at MallocDone themselves.
CVodeMem checked(void* cvode_mem, const char* fname) {
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, CV_MEM_NULL, CV_MODULE, fname, MSG_NULL_MEM);
        return nullptr;
    }
    return static_cast<CVodeMem>(cvode_mem);
}

// Array access and nvspace are not in this list: cvAttachableMemory tests the former when a linear
// solver is attached, and CVodeMalloc does without the latter.
bool has_required_ops(N_Vector v) {
    const N_Vector_Ops o = v->ops;
    return o->nvclone && o->nvdestroy && o->nvlinearsum && o->nvconst && o->nvprod && o->nvdiv && o->nvscale &&
           o->nvabs && o->nvinv && o->nvaddconst && o->nvmaxnorm && o->nvwrmsnorm && o->nvmin;
}

// The tolerance-type check shared by allocation, re-initialisation and the tolerance setter.
int check_itol(CVodeMem cv_mem, const char* fname, int itol, bool allow_wf) {
    // CV_WF is legal only where the caller may bring its own weight function; CVodeSetTolerances
    // passes false because it installs CVEwtSet.
    if (itol != CV_SS && itol != CV_SV && !(allow_wf && itol == CV_WF)) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, MSG_BAD_ITOL);
        return CV_ILL_INPUT;
    }
    return 0;
}

// abstol is a pointer to double for CV_SS and an N_Vector for CV_SV, so itol must have been
// checked before this runs. With CV_WF neither tolerance is looked at.
int check_abstol(CVodeMem cv_mem, const char* fname, int itol, double reltol, void* abstol) {
    if (itol == CV_WF) return 0;
    if (abstol == nullptr) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, MSG_NULL_ABSTOL);
        return CV_ILL_INPUT;
    }
    if (reltol < 0.0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, MSG_BAD_RELTOL);
        return CV_ILL_INPUT;
    }
    // Zero passes here. Whether it is usable depends on the solution, which CVEwtSet finds out
    // when it computes the weights.
    const bool negative = (itol == CV_SS) ? *static_cast<double*>(abstol) < 0.0
                                          : N_VMin(static_cast<N_Vector>(abstol)) < 0.0;
    if (negative) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, MSG_BAD_ABSTOL);
        return CV_ILL_INPUT;
    }
    return 0;
}

// Subtracts lrw1 and liw1 from the totals, so it has to run while these still describe the vector
// being released.
void destroy_vabstol(CVodeMem cv_mem) {
    if (!cv_mem->VabstolMallocDone) return;
    N_VDestroy(cv_mem->Vabstol);
    cv_mem->Vabstol = nullptr;
    cv_mem->lrw -= cv_mem->lrw1;
    cv_mem->liw -= cv_mem->liw1;
    cv_mem->VabstolMallocDone = 0;
}

// Gives the record a tolerance vector of its own, cloned from template; false when memory is short.
bool ensure_vabstol(CVodeMem cv_mem, N_Vector templ) {
    // A vector from an earlier call is kept and merely refilled by install_tolerances; templ
    // matters only for the first clone.
    if (cv_mem->VabstolMallocDone) return true;
    cv_mem->Vabstol = N_VClone(templ);
    if (cv_mem->Vabstol == nullptr) return false;
    cv_mem->lrw += cv_mem->lrw1;
    cv_mem->liw += cv_mem->liw1;
    cv_mem->VabstolMallocDone = 1;
    return true;
}

// The tolerance part of allocation, re-initialisation and the tolerance setter.
int install_tolerances(CVodeMem cv_mem, const char* fname, int itol, double reltol, void* abstol, N_Vector templ) {
    // The one step that can fail comes first, so on a memory failure reltol, itol and the absolute
    // tolerances are as before.
    if (itol == CV_SV) {
        if (!ensure_vabstol(cv_mem, templ)) {
            cvProcessError(cv_mem, CV_MEM_FAIL, CV_MODULE, fname, MSG_MEM_FAIL);
            return CV_MEM_FAIL;
        }
    } else {
        // Neither CV_SS nor CV_WF uses the vector, so it is released and the work-space counts
        // drop with it.
        destroy_vabstol(cv_mem);
    }
    cv_mem->reltol = reltol;
    cv_mem->itol = itol;
    if (itol == CV_SS) cv_mem->Sabstol = *static_cast<double*>(abstol);
    // The values are copied, so the caller keeps ownership of abstol and may change it afterwards.
    if (itol == CV_SV) N_VScale(1.0, static_cast<N_Vector>(abstol), cv_mem->Vabstol);
    return 0;
}

// Nulls the pointers it releases, so a failed allocation followed by CVodeFree does not release a
// vector twice.
void destroy_vectors(CVodeMem cv_mem) {
    N_VDestroy(cv_mem->ewt);
    N_VDestroy(cv_mem->acor);
    N_VDestroy(cv_mem->tempv);
    N_VDestroy(cv_mem->ftemp);
    for (N_Vector& v : cv_mem->zn) {
        N_VDestroy(v);
        v = nullptr;
    }
    cv_mem->ewt = cv_mem->acor = cv_mem->tempv = cv_mem->ftemp = nullptr;
}

// Work vectors and the history array; every history slot the serialised state carries is allocated and zeroed.
bool allocate_vectors(CVodeMem cv_mem, N_Vector y0) {
    N_Vector* work[] = {&cv_mem->ewt, &cv_mem->acor, &cv_mem->tempv, &cv_mem->ftemp};
    for (N_Vector* slot : work) {
        *slot = N_VClone(y0);
        if (*slot == nullptr) {
            destroy_vectors(cv_mem);
            return false;
        }
        // Defined values from the start: the serialised state carries these vectors.
        N_VConst(0.0, *slot);
    }
    // The count depends on the method, not on qmax: 13 vectors for Adams and 6 for BDF. A lower
    // maximum order therefore leaves the set of allocated slots unchanged.
    for (int j = 0; j < cvHistoryVectors(cv_mem->lmm); j++) {
        cv_mem->zn[j] = N_VClone(y0);
        if (cv_mem->zn[j] == nullptr) {
            destroy_vectors(cv_mem);
            return false;
        }
        N_VConst(0.0, cv_mem->zn[j]);
    }
    return true;
}

// Empty slots and a null lmem make the installer free the attached module and put nothing in its
// place.
void free_linear_solver(CVodeMem cv_mem) { cvInstallLinearSolver(cv_mem, CVLinearSolverSlots{}, nullptr); }

// The problem part shared by allocation and re-initialisation.
void reset_problem(CVodeMem cv_mem, CVRhsFn f, double t0, N_Vector y0) {
    cv_mem->f = f;
    cv_mem->etamax = kEtaMaxAfterStart;
    cv_mem->tolsf = 1.0;
    // A problem starts at order 1, with L equal to q + 1 and qwait set to L.
    cv_mem->q = 1;
    cv_mem->L = 2;
    cv_mem->qwait = cv_mem->L;
    cv_mem->tn = t0;
    cv_mem->qu = 0;
    cv_mem->hu = 0.0;
    // zn[0] receives a copy of the initial values, so y0 remains the caller's.
    N_VScale(1.0, y0, cv_mem->zn[0]);
    // netf is missing here on purpose of its own rule: it survives CVodeReInit, and CVodeMalloc
    // clears it separately.
    cv_mem->nst = cv_mem->nfe = cv_mem->ncfn = 0;
    cv_mem->nni = cv_mem->nsetups = cv_mem->nhnil = 0;
    cv_mem->nstlp = 0;
    cv_mem->nscon = cv_mem->nor = 0;
    cv_mem->nge = 0;
    cv_mem->h0u = 0.0;
    cv_mem->next_h = 0.0;
    cv_mem->next_q = 0;
    for (int i = 0; i <= 4; i++)
        for (int j = 0; j <= 2; j++) cv_mem->ssdat[i][j] = 0.0;
}

// Checks of allocation and re-initialisation, in their order.
int check_problem(CVodeMem cv_mem, const char* fname, CVRhsFn f, N_Vector y0, int itol, double reltol,
                  void* abstol, bool check_ops) {
    // Comes first because the operation test below dereferences y0. Likewise itol is settled
    // before check_abstol uses it to interpret the abstol pointer.
    if (y0 == nullptr) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, MSG_BAD_Y0);
        return CV_ILL_INPUT;
    }
    if (int flag = check_itol(cv_mem, fname, itol, true); flag != 0) return flag;
    if (f == nullptr) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, MSG_NULL_F);
        return CV_ILL_INPUT;
    }
    // CVodeReInit skips this test by passing check_ops as false.
    if (check_ops && !has_required_ops(y0)) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, MSG_BAD_NVECTOR);
        return CV_ILL_INPUT;
    }
    return check_abstol(cv_mem, fname, itol, reltol, abstol);
}

// Positions matter: entry i names code -i, and the null entries hold the places of the unassigned
// codes -13 to -19.
const char* const kFlagNames[] = {
    // indices 0 .. 27 hold codes 0, -1 .. -27; see flag_name().
    "CV_SUCCESS",          "CV_TOO_MUCH_WORK",     "CV_TOO_MUCH_ACC",      "CV_ERR_FAILURE",
    "CV_CONV_FAILURE",     "CV_LINIT_FAIL",        "CV_LSETUP_FAIL",       "CV_LSOLVE_FAIL",
    "CV_RHSFUNC_FAIL",     "CV_FIRST_RHSFUNC_ERR", "CV_REPTD_RHSFUNC_ERR", "CV_UNREC_RHSFUNC_ERR",
    "CV_RTFUNC_FAIL",      nullptr,                nullptr,                nullptr,
    nullptr,               nullptr,                nullptr,                nullptr,
    "CV_MEM_FAIL",         "CV_MEM_NULL",          "CV_ILL_INPUT",         "CV_NO_MALLOC",
    "CV_BAD_K",            "CV_BAD_T",             "CV_BAD_DKY",           "CV_TOO_CLOSE",
};

// The positive return codes are handled before the table is indexed. For example, -22 gives
// CV_ILL_INPUT, while -13 hits a null entry and 99 lies outside the range, so both give NONE. The
// limit -27 must move with the table.
const char* flag_name(int flag) {
    if (flag == CV_TSTOP_RETURN) return "CV_TSTOP_RETURN";
    if (flag == CV_ROOT_RETURN) return "CV_ROOT_RETURN";
    if (flag > 0 || flag < -27) return "NONE";
    const char* name = kFlagNames[-flag];
    return name != nullptr ? name : "NONE";
}

}  // namespace

// Without a record the text goes straight to stderr. Otherwise it is formatted into a local buffer
// and handed to the handler, which must copy msg if it wants to keep it after returning.
void cvProcessError(CVodeMem cv_mem, int error_code, const char* module, const char* fname, const char* msgfmt, ...) {
    va_list ap;
    va_start(ap, msgfmt);
    if (cv_mem == nullptr) {
        std::fprintf(stderr, "\n[%s ERROR]  %s\n  ", module, fname);
        std::vfprintf(stderr, msgfmt, ap);
        std::fprintf(stderr, "\n\n");
    } else {
        char msg[kMessageBytes];
        std::vsnprintf(msg, sizeof msg, msgfmt, ap);
        // A record whose handler was cleared still reports, through the default handler.
        if (cv_mem->ehfun != nullptr) {
            cv_mem->ehfun(error_code, module, fname, msg, cv_mem->eh_data);
        } else {
            // Passes the record rather than eh_data, because CVErrHandler casts its data to
            // CVodeMem to reach errfp.
            CVErrHandler(error_code, module, fname, msg, cv_mem);
        }
    }
    va_end(ap);
}

void* cvLinearSolverMemory(void* cvode_mem, const char* module, const char* fname, const char* lmem_null_text,
                           int* flag) {
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, -1, module, fname, "Integrator memory is NULL.");
        *flag = -1;
        return nullptr;
    }
    auto* cv_mem = static_cast<CVodeMem>(cvode_mem);
    if (cv_mem->lmem == nullptr) {
        // The text goes in as an argument, so a percent sign in it would not be taken as a
        // conversion.
        cvProcessError(cv_mem, -2, module, fname, "%s", lmem_null_text);
        *flag = -2;
        return nullptr;
    }
    *flag = 0;
    return cv_mem->lmem;
}

CVodeMem cvAttachableMemory(void* cvode_mem, const char* module, const char* fname, int* flag) {
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, -1, module, fname, "Integrator memory is NULL.");
        *flag = -1;
        return nullptr;
    }
    auto* cv_mem = static_cast<CVodeMem>(cvode_mem);
    // tempv stands in for the other vectors, since they are cloned from the same y0. It is null
    // until CVodeMalloc has run, so attaching a solver earlier ends with -3.
    N_Vector tempv = cv_mem->tempv;
    if (tempv == nullptr || tempv->ops->nvgetarraypointer == nullptr || tempv->ops->nvsetarraypointer == nullptr) {
        cvProcessError(cv_mem, -3, module, fname, MSG_BAD_NVECTOR);
        *flag = -3;
        return nullptr;
    }
    *flag = 0;
    return cv_mem;
}

void cvInstallLinearSolver(CVodeMem cv_mem, const CVLinearSolverSlots& slots, void* lmem) {
    // Must run before the slots are overwritten: the old module's lfree finds its memory through
    // cv_mem->lmem.
    if (cv_mem->lfree != nullptr) cv_mem->lfree(cv_mem);
    cv_mem->linit = slots.linit;
    cv_mem->lsetup = slots.lsetup;
    cv_mem->lsolve = slots.lsolve;
    cv_mem->lfree = slots.lfree;
    cv_mem->lmem = lmem;
    if (lmem != nullptr) cv_mem->setupNonNull = 1;
    cv_mem->cv_lser_write = slots.write;
    cv_mem->cv_lser_read = slots.read;
    cv_mem->cv_lser_size = slots.size;
    cv_mem->cv_lser_check = slots.check;
}

// The caller frees the result, which is null when malloc fails. With count = 7, flag -6 selects
// the last name and -7 gives NONE.
char* cvLinearSolverFlagName(const char* const* names, int count, int flag) {
    constexpr int kLinearSolverFlagNameBytes = 30;
    auto* name = static_cast<char*>(std::malloc(kLinearSolverFlagNameBytes));
    if (name != nullptr)
        std::snprintf(name, kLinearSolverFlagNameBytes, "%s", (flag <= 0 && flag > -count) ? names[-flag] : "NONE");
    return name;
}

extern "C" {

// data must be the integrator record. Only CV_WARNING is labelled a warning, and a null errfp
// suppresses the output.
void CVErrHandler(int error_code, const char* module, const char* function, char* msg, void* data) {
    auto* cv_mem = static_cast<CVodeMem>(data);
    const char* kind = (error_code == CV_WARNING) ? "WARNING" : "ERROR";
    if (cv_mem->errfp != nullptr) {
        std::fprintf(cv_mem->errfp, "\n[%s %s]  %s\n", module, function, kind);
        std::fprintf(cv_mem->errfp, "  %s\n\n", msg);
    }
}

// Sets each weight to 1 / (reltol*|y| + abstol): y = -4 with both tolerances at 0.001 gives 1 /
// 0.005 = 200. The denominators are built in tempv, whose former contents are lost. For an itol
// other than CV_SS and CV_SV it returns 0 and leaves weight alone.
int CVEwtSet(N_Vector ycur, N_Vector weight, void* data) {
    auto* cv_mem = static_cast<CVodeMem>(data);
    N_Vector tempv = cv_mem->tempv;
    switch (cv_mem->itol) {
        case CV_SS:
            N_VAbs(ycur, tempv);
            N_VScale(cv_mem->reltol, tempv, tempv);
            N_VAddConst(tempv, cv_mem->Sabstol, tempv);
            break;
        case CV_SV:
            N_VAbs(ycur, tempv);
            N_VLinearSum(cv_mem->reltol, tempv, 1.0, cv_mem->Vabstol, tempv);
            break;
        default:
            return 0;
    }
    // A component with y = 0 and abstol = 0 would need a division by zero, so the call fails with
    // -1 before weight is written.
    if (N_VMin(tempv) <= 0.0) return -1;
    N_VInv(tempv, weight);
    return 0;
}

// Returns null on failure and reports to stderr, as there is no record yet whose handler could be
// called. The vectors come later, with CVodeMalloc.
void* CVodeCreate(int lmm, int iter, int maxord) {
    if (lmm != CV_ADAMS && lmm != CV_BDF) {
        cvProcessError(nullptr, 0, CV_MODULE, "CVodeCreate",
                       "Illegal value for lmm. The legal values are CV_ADAMS and CV_BDF.");
        return nullptr;
    }
    if (iter != CV_FUNCTIONAL && iter != CV_NEWTON) {
        cvProcessError(nullptr, 0, CV_MODULE, "CVodeCreate", MSG_BAD_ITER);
        return nullptr;
    }
    // The maximum order sizes the history array and its serialised form: refuse what cannot be held.
    const int order_limit = (lmm == CV_ADAMS) ? ADAMS_Q_MAX : BDF_Q_MAX;
    if (maxord <= 0 || maxord > order_limit) {
        cvProcessError(nullptr, 0, CV_MODULE, "CVodeCreate",
                       "Illegal value for maxord. The legal values are 1 to 12 for CV_ADAMS and 1 to 5 for CV_BDF.");
        return nullptr;
    }
    // Zeroed, so that no field is read before it has a value.
    auto* cv_mem = static_cast<CVodeMem>(std::calloc(1, sizeof(CVodeMemRec)));
    if (cv_mem == nullptr) {
        cvProcessError(nullptr, 0, CV_MODULE, "CVodeCreate", "Allocation of cvode_mem failed.");
        return nullptr;
    }
    cv_mem->lmm = lmm;
    cv_mem->iter = iter;
    cv_mem->uround = UNIT_ROUNDOFF;
    // The default handler needs the record as its data, so these two fields belong together;
    // CVodeSetErrHandlerFn replaces both.
    cv_mem->ehfun = CVErrHandler;
    cv_mem->eh_data = cv_mem;
    cv_mem->errfp = stderr;
    cv_mem->nlscoef = kDefaultNonlinConvCoef;
    cv_mem->rootEpsilon = kDefaultRootEpsilon;
    // qmax may be lowered and raised again later, while qmax_alloc stays as the ceiling that
    // CVodeSetMaxOrd enforces.
    cv_mem->qmax = cv_mem->qmax_alloc = maxord;
    cv_mem->mxstep = kDefaultMaxSteps;
    cv_mem->mxhnil = kDefaultMaxHnilWarns;
    cv_mem->maxcor = kDefaultMaxCorrectorIters;
    cv_mem->maxnef = kDefaultMaxErrTestFails;
    cv_mem->maxncf = kDefaultMaxConvFails;
    cv_mem->irfnd = 1;
    // Base counts, to which the vector words are added as vectors are allocated.
    cv_mem->lrw = kInitialRealWords;
    cv_mem->liw = kInitialIntWords;
    return cv_mem;
}

int CVodeMalloc(void* cvode_mem, CVRhsFn f, double t0, N_Vector y0, int itol, double reltol, void* abstol) {
    constexpr const char* fname = "CVodeMalloc";
    CVodeMem cv_mem = checked(cvode_mem, fname);
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // Runs before anything is released, so a call with illegal arguments leaves an earlier
    // allocation usable.
    if (int flag = check_problem(cv_mem, fname, f, y0, itol, reltol, abstol, true); flag != 0) return flag;

    // A second allocation replaces the first instead of leaking it.
    if (cv_mem->MallocDone) {
        // The attached linear solver goes too, so the caller has to attach one again after this
        // call.
        free_linear_solver(cv_mem);
        destroy_vabstol(cv_mem);
        destroy_vectors(cv_mem);
        // Uses qmax_alloc because CVodeSetMaxOrd may have lowered qmax since the words were added,
        // and runs before lrw1 is reset below.
        cv_mem->lrw -= (cv_mem->qmax_alloc + 5) * cv_mem->lrw1;
        cv_mem->liw -= (cv_mem->qmax_alloc + 5) * cv_mem->liw1;
        cv_mem->MallocDone = 0;
    }
    cv_mem->lrw1 = cv_mem->liw1 = 0;
    // Without nvspace the per-vector sizes stay 0 and the work-space totals leave the vectors out.
    if (y0->ops->nvspace != nullptr) N_VSpace(y0, &cv_mem->lrw1, &cv_mem->liw1);

    if (!allocate_vectors(cv_mem, y0)) {
        cvProcessError(cv_mem, CV_MEM_FAIL, CV_MODULE, fname, MSG_MEM_FAIL);
        return CV_MEM_FAIL;
    }
    // Counts qmax + 1 history vectors and the four work vectors, which makes 10 vectors for qmax =
    // 5.
    cv_mem->lrw += (cv_mem->qmax + 5) * cv_mem->lrw1;
    cv_mem->liw += (cv_mem->qmax + 5) * cv_mem->liw1;
    // Allocated here, ahead of install_tolerances, so that a failure can still undo the vectors
    // and their word counts.
    if (itol == CV_SV && !ensure_vabstol(cv_mem, y0)) {
        destroy_vectors(cv_mem);
        cv_mem->lrw -= (cv_mem->qmax + 5) * cv_mem->lrw1;
        cv_mem->liw -= (cv_mem->qmax + 5) * cv_mem->liw1;
        cvProcessError(cv_mem, CV_MEM_FAIL, CV_MODULE, fname, MSG_MEM_FAIL);
        return CV_MEM_FAIL;
    }
    cv_mem->qmax_alloc = cv_mem->qmax;
    // Cannot fail at this point: for CV_SV the vector already exists, and the other types allocate
    // nothing.
    install_tolerances(cv_mem, fname, itol, reltol, abstol, y0);

    reset_problem(cv_mem, f, t0, y0);
    cv_mem->tretlast = t0;
    free_linear_solver(cv_mem);
    // reset_problem leaves netf alone, so a new allocation clears it here.
    cv_mem->ncfn = cv_mem->netf = 0;
    // Set only after the allocations have succeeded. After a failure the flag is 0, and
    // CVodeReInit and CVodeSetTolerances refuse the record.
    cv_mem->MallocDone = 1;
    cv_mem->dampedRetry = 0;
    return CV_SUCCESS;
}

// Keeps the vectors, the attached linear solver and the settings, and replaces the problem and its
// tolerances. y0 must match the vectors that CVodeMalloc allocated, because it is copied into
// zn[0].
int CVodeReInit(void* cvode_mem, CVRhsFn f, double t0, N_Vector y0, int itol, double reltol, void* abstol) {
    constexpr const char* fname = "CVodeReInit";
    CVodeMem cv_mem = checked(cvode_mem, fname);
    if (cv_mem == nullptr) return CV_MEM_NULL;
    if (!cv_mem->MallocDone) {
        cvProcessError(cv_mem, CV_NO_MALLOC, CV_MODULE, fname, MSG_NO_MALLOC);
        return CV_NO_MALLOC;
    }
    if (int flag = check_problem(cv_mem, fname, f, y0, itol, reltol, abstol, false); flag != 0) return flag;
    // Done before the reset, so a memory failure returns with the current problem still in place.
    if (int flag = install_tolerances(cv_mem, fname, itol, reltol, abstol, y0); flag != 0) return flag;
    // Error-test failures accumulate across restarts until read.
    reset_problem(cv_mem, f, t0, y0);
    return CV_SUCCESS;
}

// Takes the address of the handle so that it can null it, which makes a second call do nothing.
void CVodeFree(void** cvode_mem) {
    if (cvode_mem == nullptr || *cvode_mem == nullptr) return;
    auto* cv_mem = static_cast<CVodeMem>(*cvode_mem);
    if (cv_mem->MallocDone) {
        destroy_vectors(cv_mem);
        cv_mem->lrw -= (cv_mem->qmax_alloc + 5) * cv_mem->lrw1;
        cv_mem->liw -= (cv_mem->qmax_alloc + 5) * cv_mem->liw1;
        destroy_vabstol(cv_mem);
    }
    // The linear solver is released whatever the iteration type, so that none can leak.
    free_linear_solver(cv_mem);
    // Passes a count of 0 root functions. It works on the record, so it has to stand before the
    // free.
    CVodeRootInit(cv_mem, 0, nullptr, nullptr);
    std::free(cv_mem);
    *cvode_mem = nullptr;
}

// The caller frees the string; it is null when malloc fails.
char* CVodeGetReturnFlagName(int flag) {
    auto* name = static_cast<char*>(std::malloc(kFlagNameBytes));
    if (name != nullptr) std::snprintf(name, kFlagNameBytes, "%s", flag_name(flag));
    return name;
}

// ---- settings ----

// Settings stored without a test.
#define CV_STORING_SETTER(NAME, TYPE, FIELD)              \
    int NAME(void* cvode_mem, TYPE value) {              \
        CVodeMem cv_mem = checked(cvode_mem, #NAME);     \
        if (cv_mem == nullptr) return CV_MEM_NULL;       \
        cv_mem->FIELD = value;                           \
        return CV_SUCCESS;                               \
    }

// These setters store the value as given. A null errfp is legal and silences the default handler.
CV_STORING_SETTER(CVodeSetErrFile, FILE*, errfp)
CV_STORING_SETTER(CVodeSetFdata, void*, f_data)
CV_STORING_SETTER(CVodeSetMaxHnilWarns, int, mxhnil)
CV_STORING_SETTER(CVodeSetInitStep, double, hin)
CV_STORING_SETTER(CVodeSetMaxErrTestFails, int, maxnef)
CV_STORING_SETTER(CVodeSetMaxConvFails, int, maxncf)
CV_STORING_SETTER(CVodeSetMaxNonlinIters, int, maxcor)
CV_STORING_SETTER(CVodeSetNonlinConvCoef, double, nlscoef)

#undef CV_STORING_SETTER

int CVodeSetErrHandlerFn(void* cvode_mem, CVErrHandlerFn ehfun, void* eh_data) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetErrHandlerFn");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // A null ehfun selects the default handler, since cvProcessError falls back to CVErrHandler.
    cv_mem->ehfun = ehfun;
    cv_mem->eh_data = eh_data;
    return CV_SUCCESS;
}

int CVodeSetEwtFn(void* cvode_mem, CVEwtFn efun, void* e_data) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetEwtFn");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // User weights make the tolerance vector useless. A later CVodeMalloc or CVodeReInit sets itol
    // from its own argument, so CV_WF has to be passed there to stay in this mode.
    destroy_vabstol(cv_mem);
    cv_mem->efun = efun;
    cv_mem->e_data = e_data;
    cv_mem->itol = CV_WF;
    return CV_SUCCESS;
}

int CVodeSetIterType(void* cvode_mem, int iter) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetIterType");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    if (iter != CV_FUNCTIONAL && iter != CV_NEWTON) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetIterType", MSG_BAD_ITER);
        return CV_ILL_INPUT;
    }
    cv_mem->iter = iter;
    return CV_SUCCESS;
}

int CVodeSetMaxOrd(void* cvode_mem, int maxord) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetMaxOrd");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    if (maxord <= 0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetMaxOrd", "maxord <= 0 illegal.");
        return CV_ILL_INPUT;
    }
    // A record created with maxord 3 refuses 4 but accepts 2, and afterwards 3 again. Calling
    // CVodeMalloc while qmax is 2 makes 2 the new ceiling.
    if (maxord > cv_mem->qmax_alloc) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetMaxOrd",
                       "Illegal attempt to increase maximum method order.");
        return CV_ILL_INPUT;
    }
    cv_mem->qmax = maxord;
    return CV_SUCCESS;
}

int CVodeSetMaxNumSteps(void* cvode_mem, int mxsteps) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetMaxNumSteps");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    if (mxsteps < 0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetMaxNumSteps", "mxsteps < 0 illegal.");
        return CV_ILL_INPUT;
    }
    // Zero means the default of 500 steps, not a limit of zero.
    cv_mem->mxstep = (mxsteps == 0) ? kDefaultMaxSteps : mxsteps;
    return CV_SUCCESS;
}

int CVodeSetStabLimDet(void* cvode_mem, int stldet) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetStabLimDet");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // Switching the detection off is accepted for both methods.
    if (stldet != 0 && cv_mem->lmm != CV_BDF) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetStabLimDet",
                       "Attempt to use stability limit detection with the CV_ADAMS method illegal.");
        return CV_ILL_INPUT;
    }
    cv_mem->sldeton = stldet;
    return CV_SUCCESS;
}

int CVodeSetMinStep(void* cvode_mem, double hmin) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetMinStep");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    if (hmin < 0.0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetMinStep", "hmin < 0 illegal.");
        return CV_ILL_INPUT;
    }
    // The product tests hmin > hmax without a division. With hmax = 0.1, hmax_inv is 10, so hmin =
    // 0.2 gives 2 and is refused. With no upper limit hmax_inv is 0 and the test passes.
    if (hmin * cv_mem->hmax_inv > 1.0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetMinStep", "Inconsistent step size limits: hmin > hmax.");
        return CV_ILL_INPUT;
    }
    cv_mem->hmin = hmin;
    return CV_SUCCESS;
}

int CVodeSetMaxStep(void* cvode_mem, double hmax) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetMaxStep");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    if (hmax < 0.0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetMaxStep", "hmax < 0 illegal.");
        return CV_ILL_INPUT;
    }
    // The limit is stored as its inverse, with 0 standing for no limit; hmax = 0 therefore removes
    // it.
    const double hmax_inv = (hmax == 0.0) ? 0.0 : 1.0 / hmax;
    // Tested against the current hmin, so the order of the two setters matters. To move from
    // limits 0.1 and 0.5 to 1 and 5, the maximum has to be set first.
    if (hmax_inv * cv_mem->hmin > 1.0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, "CVodeSetMaxStep", "Inconsistent step size limits: hmin > hmax.");
        return CV_ILL_INPUT;
    }
    cv_mem->hmax_inv = hmax_inv;
    return CV_SUCCESS;
}

int CVodeSetStopTime(void* cvode_mem, double tstop) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeSetStopTime");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    cv_mem->tstop = tstop;
    // A separate flag is needed because 0 is itself a possible stop time.
    cv_mem->tstopset = 1;
    return CV_SUCCESS;
}

int CVodeSetTolerances(void* cvode_mem, int itol, double reltol, void* abstol) {
    constexpr const char* fname = "CVodeSetTolerances";
    CVodeMem cv_mem = checked(cvode_mem, fname);
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // The vectors must exist, as ewt serves as the template when a tolerance vector has to be
    // cloned.
    if (!cv_mem->MallocDone) {
        cvProcessError(cv_mem, CV_NO_MALLOC, CV_MODULE, fname, MSG_NO_MALLOC);
        return CV_NO_MALLOC;
    }
    if (int flag = check_itol(cv_mem, fname, itol, false); flag != 0) return flag;
    if (int flag = check_abstol(cv_mem, fname, itol, reltol, abstol); flag != 0) return flag;
    if (int flag = install_tolerances(cv_mem, fname, itol, reltol, abstol, cv_mem->ewt); flag != 0) return flag;
    // CVEwtSet casts its data to the record, so both fields change together, replacing a user
    // weight function. This happens only after the tolerances were installed.
    cv_mem->e_data = cv_mem;
    cv_mem->efun = CVEwtSet;
    return CV_SUCCESS;
}

// ---- statistics and state ----

#define CV_GETTER(NAME, TYPE, EXPR)                    \
    int NAME(void* cvode_mem, TYPE* out) {             \
        CVodeMem cv_mem = checked(cvode_mem, #NAME);   \
        if (cv_mem == nullptr) return CV_MEM_NULL;     \
        *out = (EXPR);                                 \
        return CV_SUCCESS;                             \
    }

// The getters check the record but not the output pointer. Right after CVodeMalloc or CVodeReInit
// the order and step-size values read 0, while CVodeGetCurrentTime already gives t0.
CV_GETTER(CVodeGetNumSteps, int, cv_mem->nst)
CV_GETTER(CVodeGetNumRhsEvals, int, cv_mem->nfe)
CV_GETTER(CVodeGetNumLinSolvSetups, int, cv_mem->nsetups)
CV_GETTER(CVodeGetLastOrder, int, cv_mem->qu)
CV_GETTER(CVodeGetCurrentOrder, int, cv_mem->next_q)
CV_GETTER(CVodeGetNumStabLimOrderReds, int, cv_mem->sldeton ? cv_mem->nor : 0)
CV_GETTER(CVodeGetActualInitStep, double, cv_mem->h0u)
CV_GETTER(CVodeGetLastStep, double, cv_mem->hu)
CV_GETTER(CVodeGetCurrentStep, double, cv_mem->next_h)
CV_GETTER(CVodeGetCurrentTime, double, cv_mem->tn)
CV_GETTER(CVodeGetTolScaleFactor, double, cv_mem->tolsf)
CV_GETTER(CVodeGetNumGEvals, int, cv_mem->nge)
CV_GETTER(CVodeGetNumNonlinSolvIters, int, cv_mem->nni)
CV_GETTER(CVodeGetNumNonlinSolvConvFails, int, cv_mem->ncfn)

#undef CV_GETTER

// Reports the failures since the previous call.
int CVodeGetNumErrTestFails(void* cvode_mem, int* netfails) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeGetNumErrTestFails");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    *netfails = cv_mem->netf;
    // Reading clears the count, so a second call in a row reports 0.
    cv_mem->netf = 0;
    return CV_SUCCESS;
}

int CVodeGetErrWeights(void* cvode_mem, N_Vector eweight) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeGetErrWeights");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // Copies into the caller's vector, which must match the problem's size. It needs ewt, so
    // CVodeMalloc must have run.
    N_VScale(1.0, cv_mem->ewt, eweight);
    return CV_SUCCESS;
}

int CVodeGetEstLocalErrors(void* cvode_mem, N_Vector ele) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeGetEstLocalErrors");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // Hands out acor as it stands, without applying the error weights.
    N_VScale(1.0, cv_mem->acor, ele);
    return CV_SUCCESS;
}

int CVodeGetWorkSpace(void* cvode_mem, int* lenrw, int* leniw) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeGetWorkSpace");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    *lenrw = cv_mem->lrw;
    *leniw = cv_mem->liw;
    return CV_SUCCESS;
}

int CVodeGetIntegratorStats(void* cvode_mem, int* nsteps, int* nfevals, int* nlinsetups, int* netfails, int* qlast,
                            int* qcur, double* hinused, double* hlast, double* hcur, double* tcur) {
    // Reads netf without clearing it, unlike CVodeGetNumErrTestFails. Calling that getter first
    // makes the failure count here 0.
    CVodeMem cv_mem = checked(cvode_mem, "CVodeGetIntegratorStats");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    *nsteps = cv_mem->nst;
    *nfevals = cv_mem->nfe;
    *nlinsetups = cv_mem->nsetups;
    *netfails = cv_mem->netf;
    *qlast = cv_mem->qu;
    *qcur = cv_mem->next_q;
    *hinused = cv_mem->h0u;
    *hlast = cv_mem->hu;
    *hcur = cv_mem->next_h;
    *tcur = cv_mem->tn;
    return CV_SUCCESS;
}

int CVodeGetRootInfo(void* cvode_mem, int* rootsfound) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeGetRootInfo");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    // rootsfound needs room for nrtfn ints; with no root functions nothing is written.
    for (int i = 0; i < cv_mem->nrtfn; i++) rootsfound[i] = cv_mem->iroots[i];
    return CV_SUCCESS;
}

int CVodeGetNonlinSolvStats(void* cvode_mem, int* nniters, int* nncfails) {
    CVodeMem cv_mem = checked(cvode_mem, "CVodeGetNonlinSolvStats");
    if (cv_mem == nullptr) return CV_MEM_NULL;
    *nniters = cv_mem->nni;
    *nncfails = cv_mem->ncfn;
    return CV_SUCCESS;
}

}  // extern "C"
