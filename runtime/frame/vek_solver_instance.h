/* The integration context of one model instance (SolverInstance) and the record that every model callback
 * receives (ModelContext, the variable sd of the models' code). Member names and order are a contract
 * with the models' code; the vectors that a model reaches by position are ModelVectors, which the model takes
 * through views of its own (typed_positions.h). */
#ifndef VEK_SOLVER_INSTANCE_H
#define VEK_SOLVER_INSTANCE_H

#include <stddef.h>
#include <stdint.h>

#include "nvector_serial.h"
#include "vek_big_uint.h"
#include "vek_history_buffer.h"
#include "vek_model_interface.h"
#include "vek_runtime_record.h"
#include "vek_simulation_settings.h"
#include "vek_workspace_pools.h"

// A vector of the model context that model code reaches by position. It has no subscript of its own and gives
// no pointer by itself, so that model code takes it through its model's views, whose subscript takes only the
// positions of the model's variable table (a bare number does not compile); the runtime's generic code, which
// computes its positions, takes the elements from raw. One pointer, laid out as the plain pointer it replaces.
template <typename T>
struct ModelVector {
    T* raw;
};
static_assert(sizeof(ModelVector<double>) == sizeof(double*) && alignof(ModelVector<double>) == alignof(double*));

#ifdef __cplusplus
extern "C" {
#endif

struct ArrayDescriptor;
struct BlockRecord;
struct ClockGraph;
struct DaeStateBounds;
struct JacobianColumnGroups;
struct ComponentRecord;

#define VEK_RESOURCE_DIRECTORY_CAPACITY 1024

typedef struct PartitionInfo {
    int32_t values[7];
    char flags[2];
    int32_t count;
    char kind;
} PartitionInfo;

/* Per clocked partition (arrays of clockedPartitions entries): the sizes of its clock graph. */
typedef struct ClockPartitionCounts {
    int32_t* clocks;
    int32_t* edges;
    int32_t* adjacency;
    int32_t* roots;
    int32_t* baseClocks;
    int32_t* solverNodes;
    int32_t* inheritNodes;
    int32_t* paths;
    int32_t* steps;
} ClockPartitionCounts;

typedef struct SampleTime {
    double offset;
    double period;
} SampleTime;

typedef struct StateBoundList {
    int32_t lowerCount;
    int32_t upperCount;
    int32_t* lowerStates;
    int32_t* upperStates;
    double* lowerBounds;
    double* upperBounds;
} StateBoundList;

/* Copies of the model's record tables; each copy owns its entry array (four int32 words per entry). */
typedef struct RecordA {
    int64_t data[6];
    uint32_t entryCount;
    int32_t* entries;
    int64_t extra;
} RecordA;

typedef struct RecordB {
    int64_t data[9];
    uint32_t entryCount;
    int32_t* entries;
} RecordB;

/* Eight 64-bit words; word 0 points to three slots of four int32 words. */
typedef struct StepRecord {
    int32_t* slots;
    int64_t previous; /* takes the value of current after every accepted step and event */
    int64_t current;
    int64_t model[4];
    int64_t flags;    /* low 16 bits cleared at enter-initialization */
} StepRecord;

/* Per pair-table entry {a, b}: a slice of the permutation store, a work vector of b doubles, a flag word. */
typedef struct PairPermutation {
    int32_t* permutation;
    double* work;
    int32_t flags;
} PairPermutation;

struct ModelContext {
    ModelVector<double> x;
    ModelVector<double> xdot;
    double* xdotOwn;
    double* homotopyResiduals;
    double* homotopyJacobian;
    ModelVector<double> homotopyVariables;
    double* homotopyVariablesSaved;
    ModelVector<double> realVars;
    ModelVector<int32_t> intVars;
    ModelVector<char*> stringVars;
    size_t* stringVarsCapacity;
    double* realVarsWork;
    int32_t* intVarsWork;
    char** stringVarsWork;
    size_t* stringVarsWorkCapacity;
    ModelVector<double> realOutputs;
    int32_t* intOutputs;
    char** stringOutputs;
    ModelVector<double> realInputs;
    ModelVector<int32_t> intInputs;
    char** stringInputs;
    ModelVector<double> realParams;
    ModelVector<int32_t> intParams;
    ModelVector<char*> stringParams;
    size_t* stringParamsCapacity;
    double* discreteReals;
    ModelVector<int32_t> discreteInts;
    char** discreteStrings;
    size_t* discreteStringsCapacity;
    double* discreteRealsPre;
    ModelVector<int32_t> discreteIntsPre;
    char** discreteStringsPre;
    size_t* discreteStringsPreCapacity;
    struct ArrayDescriptor* arrayParams;
    ModelVector<struct ArrayDescriptor> arrayVars;
    ModelVector<double> zeroValues;
    double* zeroValuesSaved;
    ModelVector<uint8_t> zeroActive;
    ModelVector<uint8_t> zeroEvaluated;
    int32_t* zeroSigns;
    int32_t* zeroSignsPre;
    ModelVector<int32_t> zeroSignsTarget;
    int32_t* relationKinds;
    double* hysteresisEpsilon;
    double* relationLeft;
    double* relationRight;
    int32_t* crossingCounts;
    ModelVector<void*> externalObjects;
    RecordA* recordSetA;
    RecordB* recordSetB;
    int32_t** slotArrays;
    StepRecord* stepRecords;
    double time;
    RuntimeRecord runtime;
    SimulationSettings* settings;
    uint8_t hysteresisActive;
    int16_t homotopyStartFlag;
    char resourceDirectory[VEK_RESOURCE_DIRECTORY_CAPACITY];
    int32_t* reinitFlags;
    double* stateWork;
    int32_t* sampleActive;
    HistoryBuffer* historyBuffers;
    struct BlockRecord* blocks;
    PairPermutation* pairPermutations;
    int32_t* pairPermutationStore;
    WorkspacePools evalPools;
    WorkspacePools callPools;
    ModelSizes size;
    SampleTime* sampleTimes;
    WorkspacePools stringPools;
    void* modelMemory;
    struct DaeStateBounds* daeStateBounds;
    StateBoundList* stateBounds;
    int32_t modelFlagsWord;
    int32_t* extraInts;
    int32_t* discreteStringMarks;
    void* modelAux;
    struct ClockGraph* clockGraphs;
    PartitionInfo* partitions;
    ClockPartitionCounts clockCounts;
};

typedef struct SolverInstance SolverInstance;

typedef void (*SolverInstanceHook)(SolverInstance* instance);
typedef int32_t (*SolverInstanceQueryHook)(SolverInstance* instance);
typedef int32_t (*BeforeModelEvaluationHook)(SolverInstance* instance, double time, double* realInputs);

typedef struct SolverInstanceHooks {
    SolverInstanceHook afterFirstInitialization;
    SolverInstanceHook afterOutputs;
    SolverInstanceHook atTermination;
    BeforeModelEvaluationHook beforeModelEvaluation;
    SolverInstanceQueryHook afterStepLoopPass;
    SolverInstanceHook afterAcceptedStep;
    SolverInstanceHook afterEventIteration;
    SolverInstanceHook beforeEventIteration;
    SolverInstanceQueryHook eventRequest;
} SolverInstanceHooks;

/* Result codes of the driver. */
enum {
    VEK_RESULT_STOP_REACHED = 0,
    VEK_RESULT_OK = 1,
    VEK_RESULT_MODEL_STOP = 2,
    VEK_RESULT_FAILED = -1,
    VEK_RESULT_EVENT_CYCLE = -2,
    VEK_RESULT_INITIALIZATION_FAILED = -3,
    VEK_RESULT_REINITIALIZATION_FAILED = -4,
    VEK_RESULT_CONSTRUCTION_FAILED = -6,
    VEK_RESULT_HOOK_FAILED = -7
};

/* Where the driver is (SolverInstance.phase). Above VEK_PHASE_INTEGRATOR_SETUP the integrator exists. */
enum {
    VEK_PHASE_ENTER_INITIALIZATION = 0,
    VEK_PHASE_INITIALIZATION_SECTION = 1,
    VEK_PHASE_INTEGRATOR_SETUP = 2,
    VEK_PHASE_STEPPING = 3,
    VEK_PHASE_EQUIDISTANT_OUTPUTS = 6,
    VEK_PHASE_AFTER_STEP = 8,
    VEK_PHASE_TIME_EVENTS = 9,
    VEK_PHASE_EVENT_ITERATION_ENTERED = 10,
    VEK_PHASE_EVENT_PASSES = 11,
    VEK_PHASE_EVENT_ITERATION_FINISHING = 12,
    VEK_PHASE_AFTER_EVENT_OR_STEP = 13
};

struct SolverInstance {
    void* cvodeMem; /* the integrator memory; null until SetupIntegrator */
    double t;
    double relTol;
    double absTol;
    N_Vector absTolVector;    /* per state */
    N_Vector y;               /* states; its data is sd.x.raw */
    N_Vector ydot;            /* derivatives; its data is sd.xdotOwn */
    N_Vector yGrid;           /* states interpolated at an equidistant output point */
    N_Vector yAtTimeEvent;    /* event handling mode 1 */
    N_Vector xdotBeforeEvent; /* event handling mode 1 */
    N_Vector xdotAfterEvent;  /* event handling mode 1 */
    N_Vector xdotLeft;        /* event handling mode 1 */
    double tStepEnd;
    int16_t* stateJumped;
    VEK_big_uint* samplePeriodTicks;
    VEK_big_uint* sampleCountdown;
    int64_t sampleCounterCount;
    int32_t nextEventIsStop;
    int32_t phase;  /* VEK_PHASE_... */
    int32_t result; /* VEK_RESULT_... */
    SolverInstanceHooks hooks;
    int32_t lastCvodeFlag;
    double tNextEvent;
    double tOutput;
    double tSaved;
    VEK_big_int gridNext;
    VEK_big_uint gridStep;
    VEK_big_int tickEvent;
    VEK_big_uint tickStep;
    VEK_big_uint tickHorizon;
    uint32_t eventPass;
    int32_t eventChanged;
    int32_t sampleHit;
    int32_t stateEventPending;
    int32_t stopPending;
    double* yOwnData; /* the data y was created with; put back before the integrator is (re)initialised */
    struct JacobianColumnGroups* columnGroups;
    struct ComponentRecord* component;
    ModelFunctionTable* modelFunctions;
    const ModelBinding* model;
    const ParameterInfo* parameterInfo;
    const OutputInfo* outputInfo;
    const InputInfo* inputInfo;
    SimulationSettings settings;
    SolverStatistics statistics;
    int32_t firstInitDone;
    ModelContext sd;
    struct ProfilingTimer* profilingTimers;
};

/* Construction: VEK_RESULT_OK (1; unlike the frame's other set-up functions, which return 0, success is 1)
 * with the instance in *out, or VEK_RESULT_CONSTRUCTION_FAILED (-6) with *out null and everything released. */
int32_t SolverInstanceCreate(SolverInstance** out, int32_t parameterCount, const double* parameterValues,
                             RuntimeLogger logger);
void SolverInstanceFree(SolverInstance* instance);
void SolverInstanceSetComponent(SolverInstance* instance, struct ComponentRecord* component);
void SolverInstanceSetResourceDirectory(SolverInstance* instance, const char* directory);
int32_t SolverInstanceSetSettings(SolverInstance* instance, const SimulationSettings* settings);
void SolverInstanceSetHooks(SolverInstance* instance, SolverInstanceHook afterFirstInitialization,
                            SolverInstanceHook afterOutputs, SolverInstanceHook atTermination);
void SolverInstanceSetBeforeModelEvaluation(SolverInstance* instance, BeforeModelEvaluationHook hook);
void SolverInstanceSetAfterStepLoopPass(SolverInstance* instance, SolverInstanceQueryHook hook);
void SolverInstanceSetAfterAcceptedStep(SolverInstance* instance, SolverInstanceHook hook);
void SolverInstanceSetAfterEventIteration(SolverInstance* instance, SolverInstanceHook hook);
void SolverInstanceSetBeforeEventIteration(SolverInstance* instance, SolverInstanceHook hook);
void SolverInstanceSetEventRequest(SolverInstance* instance, SolverInstanceQueryHook hook);
struct ComponentRecord* SolverInstanceComponent(const SolverInstance* instance);
int32_t SolverInstanceRealInputCount(const SolverInstance* instance);
void CountChangedSigns(int32_t* counts, const ModelContext* sd);
/* The first n parameters of the table in table order: integers (truncated toward zero) and reals from
 * values[j] while j < count, else from the table; strings always the table's text. 0, or -1 when a text
 * could not be stored. */
int32_t SetParametersFromValues(ModelContext* sd, const ParameterInfo* table, const double* values, int32_t count,
                                int32_t n);
/* The first count of the first n parameters copied from other (strings as copies of its texts), the rest of
 * the integers and reals from the table. 0, or -1 when a text could not be stored. */
int32_t CopyParametersFrom(ModelContext* sd, const ParameterInfo* table, const ModelContext* other, int32_t count,
                           int32_t n);
/* A new array (allocator, null: calloc) of the n int32 arguments that follow; null when n <= 0 or memory ran out. */
int32_t* IntArrayFromArguments(ModelAllocator allocator, int32_t n, ...);
/* The initialization section and, when it succeeds, the consistent start; the instance's result. */
int32_t SolverInstanceConsistentStart(SolverInstance* instance);

/* Model-context upkeep of the driver. */
void AdvanceStepRecords(StepRecord* records, int32_t count);
void ResetBlockPermutations(PairPermutation* permutations, const int32_t* pairTable, int32_t count);

/* A path under VEK_RESOURCE_PREFIX as a path in the instance's resource folder (a new text in its string
 * pools); any other path, or one that does not fit, unchanged. */
char* ResolveResourcePath(ModelContext* sd, const char* path);

/* Array variables from the model's {ndims, elements, valueType} table; 0, or -1 when memory ran out (what was
 * built is then freed). FreeArrayVariables leaves element storage that lies in the evaluation pools alone. */
int32_t AllocArrayVariables(ModelContext* sd, int32_t count, const int32_t* arrayVariableInfo);
void ClearArrayVariables(ModelContext* sd, int32_t count, const int32_t* arrayVariableInfo);
void FreeArrayVariables(ModelContext* sd, int32_t count);

/* Runs a model callback of the instance guarded (computing or start values) and empties the evaluation pools
 * afterwards. Result: the callback's, or 1 when it was unwound; 0 when the slot is empty. */
int32_t CallModel(SolverInstance* instance, ModelCallback callback, GuardKind kind);
/* The same for a model procedure (computing guard); 0, or 1 when it was unwound. */
int32_t CallModelProcedure(SolverInstance* instance, ModelProcedure procedure);

#ifdef __cplusplus
}
#endif

#endif
