/* Homotopy for consistent initial values: when the model's initialization section fails, its equations are
 * embedded in a family with the parameter lambda (0: a simplified problem whose solution the section knows,
 * 1: the real one) and the solution curve of the m residuals in the n variables x = (lambda, y) is followed
 * from lambda = 0 to lambda = 1 by a predictor-corrector continuation: tangents from the kernel of a
 * finite-difference Jacobian (singular value decomposition), Newton correctors with the rank-truncated
 * pseudo-inverse, zero-function sign changes handled along the path, and damping that keeps bounded
 * variables inside their bounds. Everything is reported into the instance's message ring. */
#ifndef VEK_HOMOTOPY_H
#define VEK_HOMOTOPY_H

#include <stdint.h>

#include "vek_least_squares.h"
#include "vek_model_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bounds of the homotopy variables; the initialization section fills it when it wants bounds. Entry 0
 * (lambda) is never compared with bounds. */
typedef struct DaeStateBounds {
    int16_t count;           /* bounds are active when not 0 */
    int16_t* hasMin;         /* [n] */
    double* min;             /* [n] */
    int16_t* hasMax;         /* [n] */
    double* max;             /* [n] */
    int64_t* spare;          /* [n] not read by the runtime */
    const char** stateNames; /* [n] names for messages; null: unnamed */
} DaeStateBounds;

typedef struct HomotopyOptions {
    double minStep;
    double maxStep;
    double initialStep;
    double stepFactor;
    double maxAngle;
    double angleRef;
    double rangeFactor;
    uint32_t maxPathSteps;
    double endTolAbs;
    double endTolRel;
    double lambdaMin;
    double endOvershoot;
    uint32_t maxRetries;
    uint32_t maxEventPasses;
    int32_t refinedPredictor; /* a corrected point of the current step exists */
    double stepSize;
    int32_t stepShortened;
    double angle;
    double angleFactor;
    double minStepNow;
    double maxStepNow;
    double maxFirstCorrection;
    double maxContraction;
    double absTol;
    double relTol;
    uint32_t maxNewtonSteps;
    double minDamping;
    double maxDampingRatio;
    double newtonTol;
    uint32_t kernelIndex;
} HomotopyOptions;

typedef struct HomotopyWork {
    uint32_t n;           /* homotopy variables (lambda first) */
    uint32_t lambdaIndex; /* index of lambda in homotopyVariables */
    uint32_t m;           /* residuals */
    double damping;
    double* residualVector; /* [m] written by the initialization section */
    double* newtonStep;     /* [n] */
    double* savedReals;     /* [lambdaIndex + n] copy of homotopyVariables */
    double* tangent;        /* [n] */
    double* prevTangent;    /* [n] */
    double* kernelLambda;   /* [n] */
    double* rawTangent;     /* [n] */
    double* jacobianMatrix; /* [m x n] column-major */
    uint32_t kernelDim;
    uint32_t prevKernelDim;
    double* svdU;    /* [m x m] */
    double* svdS;    /* [min(m, n)] */
    double* svdVT;   /* [n x n] */
    double* svdWork; /* [svdWorkSize] */
    int32_t svdWorkSize;
    uint32_t rank;
    double* prevPoint;   /* [n] */
    double* monitorStep; /* [n] */
    double* svdTemp;     /* [n] */
    double* residuals0;  /* [m] */
    double* scale;       /* [n] */
    double* minScale;    /* [n] */
    double* rangeLow;    /* [n] */
    double* rangeHigh;   /* [n] */
    double boundsDamping;
    double newtonStepNorm;
    double* prevMonitor;  /* [max(n, m)] */
    double* trialMonitor; /* [max(n, m)] */
    double monitorNorm;
    double prevNewtonStepNorm;
    int32_t retryFlag;
    LeastSquaresSolver lsqSolver; /* on jacobianMatrix, m x n */
    double* zfAccepted;  /* [zero functions] */
    double* zfReference; /* [zero functions] */
    double* zfCurrent;   /* [zero functions] */
    double* savedPoint;  /* [n] */
    int32_t zeroFunctions;
} HomotopyWork;

/* Allocates the work record for homotopyVariables[a .. b) with m residuals, sets the option defaults with
 * the given tolerances, hangs a new (empty) DaeStateBounds record on sd->daeStateBounds and sets lambda to 1
 * for the ordinary run of the initialization section. Returns 0, or 1 when the sizes are invalid (0 <= a,
 * a + 2 <= b <= keptReals, 1 <= m <= b - a) or memory ran out: a message is in the ring and nothing stays
 * allocated. */
int32_t InitHomotopy(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options, int32_t a, int32_t b,
                     int32_t m, double absTol, double relTol);
/* The work arrays of the record (no options, no bounds); 0, or 1 when memory ran out (what was allocated
 * stays in the record for FreeHomotopy). */
int32_t HomotopyAllocWork(ModelContext* sd, HomotopyWork* work, int32_t a, int32_t b, int32_t m);
void HomotopyOptionsDefaults(HomotopyOptions* options, double absTol, double relTol);
/* Follows the curve; savedReals must hold homotopyVariables[0 .. b) as before the failed run of the
 * section. 0: the model's variables hold the consistent point at lambda = 1; 1: failure (a message was
 * added). Every call of the section runs guarded: one that is unwound (failed assert, error, trap) ends the
 * homotopy with 1. */
int32_t SolveHomotopy(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options,
                      const ModelFunctionTable* const* modelFunctions);
/* Frees the bounds and every work array, and clears the context's pointers into them. */
void FreeHomotopy(ModelContext* sd, HomotopyWork* work);

/* Further pieces of the homotopy for a model's code; the path itself does not call them. */
/* The work arrays alone (the bounds record stays). */
void HomotopyFreeWork(HomotopyWork* work);
/* SVD factors and workspace for an m x n Jacobian; 0, or 1 (the SVD arrays are then released). */
int32_t HomotopySvdResize(HomotopyWork* work, int32_t m, int32_t n);
/* DGESVD of the work's Jacobian (overwritten); LAPACK's info, nothing else. */
int32_t HomotopySvdInfo(HomotopyWork* work);
/* Sum of a[i] b[i] scale[i]^2; the angle between a and b in that product (0 or pi when degenerate). */
double HomotopyScaledDot(const double* a, const double* b, const double* scale, int32_t n);
double HomotopyAngle(const double* a, const double* b, const double* scale, int32_t n);
/* out[i] := a[i] / b[i]. */
void HomotopyDivide(const double* a, const double* b, double* out, int32_t n);
/* Euclidean norms (overflow-safe) of values given as pointers, plain and scaled. */
double HomotopyNormIndirect(const double* const* v, int32_t n);
double HomotopyScaledNormIndirect(const double* const* v, const double* scale, int32_t n);
/* One evaluation of the initialization section in homotopy mode; its result, 1 when it was unwound. */
int32_t HomotopyEvaluate(ModelContext* sd, HomotopyWork* work, const ModelFunctionTable* const* modelFunctions);
/* The current zero-function values into zfCurrent. */
void HomotopyCopyZeroFunctions(ModelContext* sd, HomotopyWork* work);
/* 1 when the scaled correction is below |x scale| relTol + absTol at the current point. */
int32_t HomotopyCorrectionConverged(ModelContext* sd, HomotopyWork* work, const HomotopyOptions* options,
                                    const double* correction);
/* The current point, tangent and kernel dimension become the accepted ones. */
void HomotopySaveAcceptedPoint(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options);
/* The next step size after a point accepted without events (into options->stepSize, also returned). */
double HomotopyNextStepSize(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options);
/* Correctors of a predicted point: 0 converged, 1 fatal, 2 rejected. The first takes the tangent, tests the
 * angle and runs damped Newton on that decomposition; the second runs damped Newton with fresh Jacobians. */
int32_t HomotopyCorrectorWithTangent(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options,
                                     const ModelFunctionTable* const* modelFunctions);
int32_t HomotopyCorrectorDamped(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options,
                                const ModelFunctionTable* const* modelFunctions);

/* Arrays for n entries, zeroed; count 0, names null. 0, or 1 when memory ran out (the record is then
 * empty). */
int32_t DaeStateBoundsAlloc(DaeStateBounds* bounds, int32_t n);
void DaeStateBoundsFree(DaeStateBounds* bounds);

#ifdef __cplusplus
}
#endif

#endif
