// Variable-order, variable-step BDF/Adams integrator on a Nordsieck history array, with root finding.
#pragma once

#include <stdio.h>

#include "nvector_serial.h"

#ifdef __cplusplus
extern "C" {
#endif

// Method, iteration, tolerance type and task codes.
enum { CV_ADAMS = 1, CV_BDF = 2 };
enum { CV_FUNCTIONAL = 1, CV_NEWTON = 2 };
enum { CV_SS = 1, CV_SV = 2, CV_WF = 3 };
enum { CV_NORMAL = 1, CV_ONE_STEP = 2, CV_NORMAL_TSTOP = 3, CV_ONE_STEP_TSTOP = 4 };

// Return codes.
enum {
    CV_SUCCESS = 0,
    CV_TSTOP_RETURN = 1,
    CV_ROOT_RETURN = 2,
    CV_WARNING = 99,
    CV_TOO_MUCH_WORK = -1,
    CV_TOO_MUCH_ACC = -2,
    CV_ERR_FAILURE = -3,
    CV_CONV_FAILURE = -4,
    CV_LINIT_FAIL = -5,
    CV_LSETUP_FAIL = -6,
    CV_LSOLVE_FAIL = -7,
    CV_RHSFUNC_FAIL = -8,
    CV_FIRST_RHSFUNC_ERR = -9,
    CV_REPTD_RHSFUNC_ERR = -10,
    CV_UNREC_RHSFUNC_ERR = -11,
    CV_RTFUNC_FAIL = -12,
    CV_MEM_FAIL = -20,
    CV_MEM_NULL = -21,
    CV_ILL_INPUT = -22,
    CV_NO_MALLOC = -23,
    CV_BAD_K = -24,
    CV_BAD_T = -25,
    CV_BAD_DKY = -26,
    CV_TOO_CLOSE = -27,
};

// convfail values handed to the linear solver's set-up.
enum { CV_NO_FAILURES = 0, CV_FAIL_BAD_J = 1, CV_FAIL_OTHER = 2 };

// Room of the history array: orders up to 12.
#define L_MAX 13
#define ADAMS_Q_MAX 12
#define BDF_Q_MAX 5

typedef int (*CVRhsFn)(double t, N_Vector y, N_Vector ydot, void* f_data);
// mode 0 evaluates into gout; mode 1 saves and mode 2 restores the model's discrete state.
typedef int (*CVRootFn)(double t, N_Vector y, double* gout, void* g_data, int mode);
typedef int (*CVEwtFn)(N_Vector y, N_Vector ewt, void* e_data);
typedef void (*CVErrHandlerFn)(int error_code, const char* module, const char* function, char* msg, void* eh_data);
// Serialisation hooks: write and (user) read advance the cursor; size gives the block's byte count.
typedef int (*CVSerializeFn)(void* data, unsigned char** cursor);
typedef int (*CVSerializedSizeFn)(void* data);
// Linear-solver block readers take the end of the buffer. check: the byte count of a stored block that fits the
// module memory, or -1; read: 0, or -1 with nothing changed and the cursor unmoved when the block does not fit.
typedef int (*CVBlockCheckFn)(void* data, const unsigned char* at, const unsigned char* end);
typedef int (*CVBlockReadFn)(void* data, unsigned char** cursor, const unsigned char* end);

typedef struct CVodeMemRec* CVodeMem;

typedef int (*CVLinitFn)(CVodeMem cv_mem);
typedef int (*CVLsetupFn)(CVodeMem cv_mem, int convfail, N_Vector ypred, N_Vector fpred, int* jcurPtr,
                          N_Vector vtemp1, N_Vector vtemp2, N_Vector vtemp3);
typedef int (*CVLsolveFn)(CVodeMem cv_mem, N_Vector b, N_Vector weight, N_Vector ycur, N_Vector fcur);
typedef void (*CVLfreeFn)(CVodeMem cv_mem);

// The whole state of one integration problem; the field order is the order of the serialised state.
struct CVodeMemRec {
    double uround;
    CVRhsFn f;
    void* f_data;
    int lmm;
    int iter;
    int itol;
    double reltol;
    double Sabstol;
    N_Vector Vabstol;
    CVEwtFn efun;
    void* e_data;
    N_Vector zn[L_MAX];
    N_Vector ewt;
    N_Vector y;
    N_Vector acor;
    N_Vector tempv;
    N_Vector ftemp;
    int tstopset;
    int istop;
    double tstop;
    int q;
    int qprime;
    int next_q;
    int qwait;
    int L;
    double hin;
    double h;
    double hprime;
    double next_h;
    double eta;
    double hscale;
    double tn;
    double tretlast;
    double tau[L_MAX + 1];
    double tq[6];
    double l[L_MAX];
    double rl1;
    double gamma;
    double gammap;
    double gamrat;
    double crate;
    double acnrm;
    double nlscoef;
    int mnewt;
    int qmax;
    int mxstep;
    int maxcor;
    int mxhnil;
    int maxnef;
    int maxncf;
    double hmin;
    double hmax_inv;
    double etamax;
    int nst;
    int nfe;
    int ncfn;
    int netf;
    int nni;
    int nsetups;
    int nhnil;
    double etaqm1;
    double etaq;
    double etaqp1;
    int lrw1;
    int liw1;
    int lrw;
    int liw;
    CVLinitFn linit;
    CVLsetupFn lsetup;
    CVLsolveFn lsolve;
    CVLfreeFn lfree;
    void* lmem;
    int qu;
    int nstlp;
    double h0u;
    double hu;
    double saved_tq5;
    int jcur;
    double tolsf;
    int qmax_alloc;
    int indx_acor;
    int setupNonNull;
    int dampedRetry;
    int VabstolMallocDone;
    int MallocDone;
    CVErrHandlerFn ehfun;
    void* eh_data;
    FILE* errfp;
    int sldeton;
    double ssdat[6][4];
    int nscon;
    int nor;
    CVRootFn gfun;
    int nrtfn;
    void* root_data;
    int* iroots;
    double tlo;
    double thi;
    double trout;
    double* glo;
    double* ghi;
    double* grout;
    double toutc;
    double ttol;
    int taskc;
    int irfnd;
    int nge;
    int* rootCandidates;
    int numRootCandidates;
    int* rootPreSigns;
    int* rootStartSigns;
    int* rootCrossings;
    double quadTLeft;
    double quadGLeft;
    double quadTRight;
    double quadGRight;
    double quadTMid;
    double quadGMid;
    int rootHysteresis;
    double rootEpsilon;
    CVSerializeFn cv_lser_write;
    CVBlockReadFn cv_lser_read;
    CVSerializedSizeFn cv_lser_size;
    CVBlockCheckFn cv_lser_check;
    CVSerializeFn cv_user_ser_write;
    CVSerializeFn cv_user_ser_read;
    CVSerializedSizeFn cv_user_ser_size;
    void* cv_user_ser_data;
};

// Life cycle.
void* CVodeCreate(int lmm, int iter, int maxord);
int CVodeMalloc(void* cvode_mem, CVRhsFn f, double t0, N_Vector y0, int itol, double reltol, void* abstol);
int CVodeReInit(void* cvode_mem, CVRhsFn f, double t0, N_Vector y0, int itol, double reltol, void* abstol);
void CVodeFree(void** cvode_mem);
char* CVodeGetReturnFlagName(int flag);

// Settings.
int CVodeSetErrHandlerFn(void* cvode_mem, CVErrHandlerFn ehfun, void* eh_data);
int CVodeSetErrFile(void* cvode_mem, FILE* errfp);
int CVodeSetFdata(void* cvode_mem, void* f_data);
int CVodeSetEwtFn(void* cvode_mem, CVEwtFn efun, void* e_data);
int CVodeSetIterType(void* cvode_mem, int iter);
int CVodeSetMaxOrd(void* cvode_mem, int maxord);
int CVodeSetMaxNumSteps(void* cvode_mem, int mxsteps);
int CVodeSetMaxHnilWarns(void* cvode_mem, int mxhnil);
int CVodeSetStabLimDet(void* cvode_mem, int stldet);
int CVodeSetInitStep(void* cvode_mem, double hin);
int CVodeSetMinStep(void* cvode_mem, double hmin);
int CVodeSetMaxStep(void* cvode_mem, double hmax);
int CVodeSetStopTime(void* cvode_mem, double tstop);
int CVodeSetMaxErrTestFails(void* cvode_mem, int maxnef);
int CVodeSetMaxConvFails(void* cvode_mem, int maxncf);
int CVodeSetMaxNonlinIters(void* cvode_mem, int maxcor);
int CVodeSetNonlinConvCoef(void* cvode_mem, double nlscoef);
int CVodeSetTolerances(void* cvode_mem, int itol, double reltol, void* abstol);

// Statistics and state.
int CVodeGetNumSteps(void* cvode_mem, int* nsteps);
int CVodeGetNumRhsEvals(void* cvode_mem, int* nfevals);
int CVodeGetNumLinSolvSetups(void* cvode_mem, int* nlinsetups);
int CVodeGetNumErrTestFails(void* cvode_mem, int* netfails);
int CVodeGetLastOrder(void* cvode_mem, int* qlast);
int CVodeGetCurrentOrder(void* cvode_mem, int* qcur);
int CVodeGetNumStabLimOrderReds(void* cvode_mem, int* nslred);
int CVodeGetActualInitStep(void* cvode_mem, double* hinused);
int CVodeGetLastStep(void* cvode_mem, double* hlast);
int CVodeGetCurrentStep(void* cvode_mem, double* hcur);
int CVodeGetCurrentTime(void* cvode_mem, double* tcur);
int CVodeGetTolScaleFactor(void* cvode_mem, double* tolsfac);
int CVodeGetErrWeights(void* cvode_mem, N_Vector eweight);
int CVodeGetEstLocalErrors(void* cvode_mem, N_Vector ele);
int CVodeGetWorkSpace(void* cvode_mem, int* lenrw, int* leniw);
int CVodeGetIntegratorStats(void* cvode_mem, int* nsteps, int* nfevals, int* nlinsetups, int* netfails,
                            int* qlast, int* qcur, double* hinused, double* hlast, double* hcur, double* tcur);
int CVodeGetNumGEvals(void* cvode_mem, int* ngevals);
int CVodeGetRootInfo(void* cvode_mem, int* rootsfound);
int CVodeGetNumNonlinSolvIters(void* cvode_mem, int* nniters);
int CVodeGetNumNonlinSolvConvFails(void* cvode_mem, int* nncfails);
int CVodeGetNonlinSolvStats(void* cvode_mem, int* nniters, int* nncfails);

// Stepping and interpolation.
int CVode(void* cvode_mem, double tout, N_Vector yout, double* tret, int itask);
int CVodeGetDky(void* cvode_mem, double t, int k, N_Vector dky);

// Root finding.
int CVodeRootInit(void* cvode_mem, int nrtfn, CVRootFn g, void* g_data);
void CVodeSetRootSigns(void* cvode_mem, int* signs);
void CVodeSetRootHysteresis(void* cvode_mem, int hysteresis);
void CVodeSetRootEpsilon(void* cvode_mem, double epsilon);
void CVodeSetRootValues(void* cvode_mem, const double* values);
int CVodeGetRootCounters(void* cvode_mem, int* counters);
int CVodeGetNumRootLocations(void);

// Serialised state (layout in cvode_serialization.cpp). Serialize returns the bytes written; Deserialize reads a
// block that ends at or before end and returns the bytes read, or CV_ILL_INPUT with the memory unchanged when the
// block does not fit this memory; both give 0 for a null memory and CV_NO_MALLOC before allocation.
int CVodeSerialize(void* cvode_mem, unsigned char** cursor);
int CVodeDeserialize(void* cvode_mem, unsigned char** cursor, const unsigned char* end);
int CVodeGetSerializedSize(void* cvode_mem);
// The user block: read is called only when size(data) bytes are left in the buffer.
int CVodeSetUserSerialization(void* cvode_mem, CVSerializeFn write, CVSerializeFn read, CVSerializedSizeFn size,
                              void* data);

// Default error handler and error weights.
void CVErrHandler(int error_code, const char* module, const char* function, char* msg, void* data);
int CVEwtSet(N_Vector ycur, N_Vector weight, void* data);

#ifdef __cplusplus
}
#endif
