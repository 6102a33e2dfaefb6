/* Nonlinear blocks of a model: the record that carries one damped Newton solve between the
 * model's caller and the solver (reverse communication), its set-up from the model's block tables, the
 * message table through which the solvers report, and the small vector operations they share. */
#ifndef VEK_BLOCK_RECORD_H
#define VEK_BLOCK_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "vek_least_squares.h"
#include "vek_runtime_record.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_BLOCK_INFO_WORDS 8
#define VEK_BLOCK_NAMES_CAPACITY 1000 /* characters of the buffer that JoinBlockNames fills */

typedef struct BlockRecord BlockRecord;

/* Reporting functions of the solvers: each formats into a local buffer and adds a Warning to the instance's
 * message ring; the first five are fatal (they set failed and clear proceed). */
typedef struct BlockMessageTable {
    void (*border)(BlockRecord* block, RuntimeRecord* runtime, int32_t i);                         /* 0 */
    void (*noBracket)(BlockRecord* block, RuntimeRecord* runtime);                                 /* 1 */
    void (*lambdaTooSmall)(BlockRecord* block, RuntimeRecord* runtime, int32_t count);             /* 2 */
    void (*tooManySteps)(BlockRecord* block, RuntimeRecord* runtime, int32_t count);               /* 3 */
    void (*notInImage)(BlockRecord* block, RuntimeRecord* runtime, int32_t count);                 /* 4 */
    void (*belowMinimum)(BlockRecord* block, RuntimeRecord* runtime, int32_t j, int32_t i);        /* 5 */
    void (*belowMinimumDamped)(BlockRecord* block, RuntimeRecord* runtime, int32_t i);             /* 6 */
    void (*belowMinimumDampedPair)(BlockRecord* block, RuntimeRecord* runtime, int32_t i, int32_t j); /* 7 */
    void (*aboveMaximum)(BlockRecord* block, RuntimeRecord* runtime, int32_t j, int32_t i);        /* 8 */
    void (*aboveMaximumDamped)(BlockRecord* block, RuntimeRecord* runtime, int32_t i);             /* 9 */
    void (*aboveMaximumDampedPair)(BlockRecord* block, RuntimeRecord* runtime, int32_t i, int32_t j); /* 10 */
    void (*dampingReduced)(BlockRecord* block, RuntimeRecord* runtime, int32_t i);                 /* 11 */
    void (*inconsistent)(BlockRecord* block, RuntimeRecord* runtime, uint32_t rows, uint32_t columns,
                         int32_t count);                                                           /* 12 */
    void (*setPhaseLabel)(RuntimeRecord* runtime, const char* label);                              /* 13 */
} BlockMessageTable;

/* The one message table installed in every record. */
extern const BlockMessageTable vekBlockMessages;

/* One nonlinear block (n = nEquations, v = nVariables, m = max(n, v)); arrays are owned by the record. */
struct BlockRecord {
    const BlockMessageTable* messages;
    int32_t nEquations;
    int32_t nVariables;
    double* x;             /* [v] base point of the current step, copied in by the caller */
    double* minimum;       /* [v] */
    double* maximum;       /* [v] */
    double* startValue;    /* [v] replaces a non-finite variable at the first call of a solve */
    int32_t ignoreMinMax;
    int16_t* hasMinimum;   /* [v] */
    int16_t* hasMaximum;   /* [v] */
    int16_t checkBounds;
    int32_t limitedCount;
    int32_t* limitedIndex; /* [v] */
    double boundDamping;   /* mu */
    double direction;      /* sigma: +1, or -1 after a failed evaluation */
    const char** names;    /* [v] iteration-variable names (the model's blockSetup) */
    double* pairJacobian;  /* [(p1 - p0) x p1] pair-table blocks only */
    double* pairValues;    /* [p1 + p0] */
    double* pairX;         /* [p1] */
    double* jacobian;      /* [n x v] column-major, leading dimension n; factorised in place */
    double* residual;      /* [n] */
    double* baseResidual;  /* [n] */
    double* step;          /* [m] Newton step S: next iterate x - lambda mu sigma S */
    int32_t* rowPivots;    /* [n] */
    int32_t* columnPivots; /* [n] */
    double* reserved;      /* [v] */
    double* perturbation;  /* [v] finite-difference increments (caller) */
    double* evaluationBase; /* [v] (caller) */
    MinNormWorkspace* minNorm;
    int16_t state;
    double* savedStart;    /* [v] */
    int16_t firstPass;
    int16_t failed;
    int32_t* numericColumns; /* columns formed by finite differences; {-1} when none */
    int32_t numericColumnCount;
    int32_t jacobianColumn;
    int32_t proceed;
    double currentPerturbation;
    int32_t stepCount;
    int16_t firstCall;
    double* pairWork;         /* [(p1 - p0) x p1] */
    int32_t* pairPermutation; /* [p1] */
    const char* savedPhase;
    double* eventValues;      /* [v] */
    int32_t* relationValues;  /* [BlockInfo word 3] */
    double* blockReals2;      /* [BlockInfo word 2] */
    double* blockReals4;      /* [BlockInfo word 4] */
    double* zeroFunctionValues; /* [BlockInfo word 5] */
    double stepNorm;
    double* simplifiedStep;   /* [m] */
    double* stepDifference;   /* [v] */
    double lambda;
    double simplifiedStepNorm;
    double previousStepNorm;
    double* stepBase;         /* [v] */
    int32_t lambdaReduced;
    int32_t maxSteps;
    double tolerance;
    int32_t linearSolver;     /* 0 LU, otherwise least squares */
    double minLambda;
    int32_t scalarIndex;
    double minNormTolerance;
    double* xScale;           /* [v] */
    double* residualScale;    /* [n] */
    double bracketPositive;
    double bracketNegative;
    double previousResidual;
    double previousScalarStep;
    double scalarStep;
    int32_t scalarMode;       /* 0 Newton, 1 bracket search pending, 2 bracket search or bracketing */
    LeastSquaresSolver leastSquares;
    int32_t restartMode;      /* -1 one restart allowed, 0 normal, 1 restarted */
    int32_t secondPhase;
    int32_t retryAfterCheck;
    int32_t solverSwitch;     /* 1 one switch of the linear solver allowed, -1 none */
    int32_t numericFallback;
    int32_t relationCounters[2]; /* the caller's: [0] solves that ended at its pass limit with relations unsettled */
};

/* Builds count records in a zero-filled array from the model's tables (blockInfo: eight words per block;
 * numericColumnLists: per block a count and that many column indices, null when there are none; pairTable:
 * {p0, p1} pairs). Returns 0, or -1 when memory ran out or a table is malformed: every record is then still
 * safe to pass to FreeBlockRecords. */
int32_t InitBlockRecords(BlockRecord* blocks, int32_t count, const int32_t* blockInfo,
                         const int32_t* numericColumnLists, const int32_t* pairTable, BlockAllocator allocate);
/* Frees what InitBlockRecords allocated in count records (not the array itself); records become zero. */
void FreeBlockRecords(BlockRecord* blocks, int32_t count);
/* Applies the settings blockTol, blockLinSolv and ignoreMinMax. */
void SetBlockOptions(int32_t count, BlockRecord* blocks, double blockTol, int32_t blockLinSolv, int32_t ignoreMinMax);
/* Clears the saved zero-function values and the relation counters of every block. */
void ResetBlockRelations(int32_t count, BlockRecord* blocks, const int32_t* blockInfo);
/* The values a block keeps from one solve to the next (the last solution the next solve starts from, the
 * solver's position, its step history and relation memory), each handed to visit with its byte size in a fixed
 * order; the shapes come from the model's tables as for InitBlockRecords. Settings and names are not among
 * them. A record whose shape does not match its tables is skipped. */
typedef void (*BlockValueVisitor)(void* context, void* data, size_t bytes);
void VisitBlockValues(BlockRecord* blocks, int32_t count, const int32_t* blockInfo, const int32_t* pairTable,
                      BlockValueVisitor visit, void* context);
/* Appends the names of variables 0 .. count - 1, separated by ", ", to a zero-filled buffer of
 * VEK_BLOCK_NAMES_CAPACITY characters; names that do not fit are left out with all that follow. */
void JoinBlockNames(const BlockRecord* block, char* buffer, int32_t count);
double BlockDotProduct(const double* a, const double* b, int32_t n);
/* Overflow-safe root-mean-square norms; the scaled one of v[i] / scale[i]. */
double BlockRmsNorm(const double* v, int32_t n);
double BlockScaledRmsNorm(const double* v, const double* scale, int32_t n);
int32_t BlockHasTwoVariables(const BlockRecord* block);

#ifdef __cplusplus
}
#endif

#endif
