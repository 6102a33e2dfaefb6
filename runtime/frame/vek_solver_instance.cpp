// Construction and destruction of a solver instance and its model context.
#include "vek_solver_instance.h"

#include "vek_model_context.h"
#include "cvode.h"
#include "vek_clockinference.h"
#include "vek_statistics.h"
#include "vek_integrator_callbacks.h"
#include "vek_string_store.h"
#include "vek_zero_functions.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

// Builds, configures and destroys a solver instance and gives guarded access to the model's
// functions. SolverInstanceCreate allocates a zeroed record, binds the model and runs Construct,
// which asks the model for its sizes and then allocates everything that depends on them. When a
// step fails, SolverInstanceFree releases what exists; it can do so because pointers not yet
// reached are still null. The setters store settings, hooks and the owning component in the
// finished instance. CallModel and CallModelProcedure run model code through RunGuardedCall and
// reset the evaluation pools afterwards.
static_assert(sizeof(ModelFunctionTable) == 48 * sizeof(void*), "the model function table has 48 slots");
// NegativeCount walks ModelSizes as a flat int32_t array, so a field of another type or any
// padding would break it.
static_assert(sizeof(ModelSizes) == VEK_MODEL_SIZES_FIELDS * sizeof(int32_t), "ModelSizes has 76 counts");

namespace {

// Success is 1 here, while helpers such as CallModelProcedure and WorkspacePoolsCreate report
// success with 0; the two conventions meet inside Construct.
constexpr int32_t kSuccess = 1;
constexpr int32_t kFailure = VEK_RESULT_CONSTRUCTION_FAILED;

// Null pointers are fine, since free ignores them; this lets a partly built instance go through
// the same list.
template <typename... Arrays>
void FreeAll(Arrays*... arrays) {
    (free(arrays), ...);
}

// Zeroed array of n elements; never a null result for n = 0 (one element is allocated).
template <typename T>
bool AllocZeroed(T*& target, int64_t n) {
    // calloc may return null for zero elements, which would look like a failure, hence the minimum
    // of one. The 64-bit n lets callers add two int32_t counts without overflow.
    const size_t count = static_cast<size_t>(std::max<int64_t>(n, 1));
    target = static_cast<T*>(calloc(count, sizeof(T)));
    return target != nullptr;
}

// Must run before the sizes are used: AllocZeroed would quietly turn a negative count into a
// single element.
bool NegativeCount(const ModelSizes& size) {
    const int32_t* counts = reinterpret_cast<const int32_t*>(&size);
    // The loop covers the fields in front of homotopyIndex; the two partition counts are tested by
    // name after it.
    for (size_t i = 0; i < offsetof(ModelSizes, homotopyIndex) / sizeof(int32_t); ++i)
        if (counts[i] < 0) return true;
    return size.partitions < 0 || size.clockedPartitions < 0;
}

bool TakeParameters(SolverInstance& instance, int32_t parameterCount, const double* values) {
    ModelContext& sd = instance.sd;
    const int32_t total = sd.size.intParams + sd.size.realParams + sd.size.stringParams;
    // Without parameter descriptions nothing can be assigned, which is acceptable only for a model
    // that has no parameters.
    if (!instance.parameterInfo) return total == 0;
    return SetParametersFromValues(&sd, instance.parameterInfo, values, parameterCount, total) == 0;
}

// The chain stops at the first failed allocation and leaves the later pointers null. An array
// added here also needs an entry in the FreeAll list of SolverInstanceFree.
bool AllocateVariables(ModelContext& sd) {
    // The two discreteReals arrays have room for the discrete integers as well as the reals: 3
    // integers and 2 reals give 5 elements.
    const ModelSizes& s = sd.size;
    return AllocZeroed(sd.homotopyVariables.raw, s.keptReals) && AllocZeroed(sd.homotopyVariablesSaved, s.keptReals) &&
           AllocZeroed(sd.realOutputs.raw, s.realOutputs) && AllocZeroed(sd.intOutputs, s.intOutputs) &&
           AllocZeroed(sd.stringOutputs, s.stringOutputs) && AllocZeroed(sd.realInputs.raw, s.realInputs) &&
           AllocZeroed(sd.intInputs.raw, s.intInputs) && AllocZeroed(sd.stringInputs, s.stringInputs) &&
           AllocZeroed(sd.realParams.raw, s.realParams) && AllocZeroed(sd.intParams.raw, s.intParams) &&
           AllocZeroed(sd.stringParams.raw, s.stringParams) && AllocZeroed(sd.stringParamsCapacity, s.stringParams) &&
           AllocZeroed(sd.realVars.raw, s.realVariables) && AllocZeroed(sd.realVarsWork, s.realVariables) &&
           AllocZeroed(sd.intVars.raw, s.intVariables) && AllocZeroed(sd.intVarsWork, s.intVariables) &&
           AllocZeroed(sd.stringVars.raw, s.stringVariables) && AllocZeroed(sd.stringVarsCapacity, s.stringVariables) &&
           AllocZeroed(sd.stringVarsWork, s.stringVariables) &&
           AllocZeroed(sd.stringVarsWorkCapacity, s.stringVariables) &&
           AllocZeroed(sd.discreteReals, int64_t{s.discreteInts} + s.discreteReals) &&
           AllocZeroed(sd.discreteInts.raw, s.discreteInts) && AllocZeroed(sd.discreteStrings, s.discreteStrings) &&
           AllocZeroed(sd.discreteStringsCapacity, s.discreteStrings) &&
           AllocZeroed(sd.discreteRealsPre, int64_t{s.discreteInts} + s.discreteReals) &&
           AllocZeroed(sd.discreteIntsPre.raw, s.discreteInts) &&
           AllocZeroed(sd.discreteStringsPre, s.discreteStrings) &&
           AllocZeroed(sd.discreteStringsPreCapacity, s.discreteStrings) && AllocZeroed(sd.reinitFlags, s.states) &&
           AllocZeroed(sd.stateWork, s.states);
}

bool AllocateZeroFunctions(ModelContext& sd, const ZeroFunctionInfo* info) {
    const int32_t n = sd.size.zeroFunctions;
    if (!(AllocZeroed(sd.zeroValues.raw, n) && AllocZeroed(sd.zeroSigns, n) && AllocZeroed(sd.relationLeft, n) &&
          AllocZeroed(sd.relationRight, n) && AllocZeroed(sd.zeroValuesSaved, n) && AllocZeroed(sd.zeroSignsPre, n) &&
          AllocZeroed(sd.zeroActive.raw, n) && AllocZeroed(sd.zeroEvaluated.raw, n) &&
          AllocZeroed(sd.relationKinds, n) && AllocZeroed(sd.hysteresisEpsilon, n) &&
          AllocZeroed(sd.crossingCounts, n)))
        return false;
    // Without zero function descriptions the relation kinds stay zero from the allocation.
    if (info)
        for (int32_t i = 0; i < n; ++i) sd.relationKinds[i] = RelationKindOf(&info[i]);
    // This is an alias of zeroSigns and not a block of its own, so SolverInstanceFree must not
    // free it separately.
    sd.zeroSignsTarget.raw = sd.zeroSigns;
    return true;
}

bool NewVector(N_Vector& v, int32_t n) {
    v = N_VNew_Serial(n);
    // N_VNew_Serial leaves the elements uninitialised, so they are cleared here to match the
    // zeroed arrays.
    if (v) N_VConst(0.0, v);
    return v != nullptr;
}

bool AllocateStateVectors(SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    // A model without states still gets vectors of one element, so the data pointers taken below
    // exist.
    const int32_t n = std::max(sd.size.states, 1);
    if (!(NewVector(instance.y, n) && NewVector(instance.ydot, n) && NewVector(instance.absTolVector, n) &&
          NewVector(instance.yGrid, n) && NewVector(instance.yAtTimeEvent, n) &&
          NewVector(instance.xdotBeforeEvent, n) && NewVector(instance.xdotAfterEvent, n) &&
          NewVector(instance.xdotLeft, n) && AllocZeroed(instance.stateJumped, n) &&
          AllocZeroed(sd.extraInts, sd.size.extraInts) && AllocZeroed(sd.discreteStringMarks, sd.size.discreteStrings)))
        return false;
    // Remembers the storage that belongs to y, so FreeVectors can put it back if the vector's data
    // pointer has been redirected meanwhile.
    instance.yOwnData = NV_DATA_S(instance.y);
    // The model context works directly on the storage of y and ydot: a value written through sd.x
    // or sd.xdot is at once visible in the solver's vectors, without copying.
    sd.x.raw = instance.yOwnData;
    sd.xdot.raw = sd.xdotOwn = NV_DATA_S(instance.ydot);
    return true;
}

void FreeVectors(SolverInstance& instance) {
    // N_VDestroy frees the data a serial vector points to, so y must point to its own storage
    // again. When construction failed before yOwnData was set, the pointer was not changed here
    // and needs no repair.
    if (instance.y && instance.yOwnData) NV_DATA_S(instance.y) = instance.yOwnData;
    for (N_Vector v : {instance.y, instance.ydot, instance.absTolVector, instance.yGrid, instance.yAtTimeEvent,
                       instance.xdotBeforeEvent, instance.xdotAfterEvent, instance.xdotLeft})
        if (v) N_VDestroy(v);
}

bool AllocateStateBounds(ModelContext& sd) {
    // The list record is attached to sd before its arrays are allocated, so FreeStateBounds finds
    // them even if a later one fails.
    if (!AllocZeroed(sd.stateBounds, 1)) return false;
    StateBoundList& bounds = *sd.stateBounds;
    const int32_t n = sd.size.stateInfos;
    return AllocZeroed(bounds.lowerStates, n) && AllocZeroed(bounds.upperStates, n) &&
           AllocZeroed(bounds.lowerBounds, n) && AllocZeroed(bounds.upperBounds, n);
}

void FreeStateBounds(StateBoundList* bounds) {
    // Null when construction ended before the bounds were made.
    if (!bounds) return;
    free(bounds->lowerStates);
    free(bounds->upperStates);
    free(bounds->lowerBounds);
    free(bounds->upperBounds);
    free(bounds);
}

// The nine counts of every clocked partition come from the model's table; the graphs are sized from them and
// the model's clockPartitions hook fills them.
bool SetUpClockGraphs(SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    const int32_t partitions = sd.size.clockedPartitions;
    if (partitions > 0) {
        // The counts are read from the first entry of modelFunctions, so the table must be filled
        // before this function runs.
        const int32_t* table = instance.modelFunctions->clockPartitionCounts;
        if (!table) return false;
        ClockPartitionCounts& c = sd.clockCounts;
        // The order of these pointers is the column order of the model's table. Moving one would
        // assign its counts to another member.
        int32_t** counts[] = {&c.clocks,      &c.edges,        &c.adjacency, &c.roots, &c.baseClocks,
                              &c.solverNodes, &c.inheritNodes, &c.paths,     &c.steps};
        constexpr int32_t kCounts = 9;
        for (int32_t k = 0; k < kCounts; ++k) {
            if (!AllocZeroed(*counts[k], partitions)) return false;
            for (int32_t p = 0; p < partitions; ++p) {
                // Each partition has a row of nine values: for p = 2 and k = 3 the index is 21,
                // the roots count of the third partition.
                const int32_t value = table[p * kCounts + k];
                if (value < 0) return false;
                (*counts[k])[p] = value;
            }
        }
    }
    // Runs without clocked partitions too. It is given calloc, which pairs with the free handed to
    // ClockGraphsFree.
    ClockGraphsCreate(&sd, calloc);
    if (partitions <= 0) return true;
    if (!sd.clockGraphs) return false;
    for (int32_t p = 0; p < partitions; ++p)
        if (ClockInferenceInit(&sd.clockGraphs[p], VEK_CLOCK_NO_INTERVALS, 1.0) != 0) return false;
    // The hook is optional and comes last, because it needs every graph initialised by
    // ClockInferenceInit.
    return !instance.model->clockPartitions || CallModelProcedure(&instance, instance.model->clockPartitions) == 0;
}

// The model's profiling word switches the timers off only when parJac asks for it; at construction the settings
// copy is still zero, so the timers start enabled.
int16_t ProfilingMode(const SolverInstance& instance) {
    return static_cast<int16_t>(instance.settings.parJac == 1 ? instance.sd.modelFlagsWord : 0);
}

// The order of steps matters: sizes first, then the function table, then the pools, then the calls
// into the model. Each failure just returns, and the caller releases the instance.
int32_t Construct(SolverInstance& instance, int32_t parameterCount, const double* parameterValues) {
    ModelContext& sd = instance.sd;
    const ModelBinding& model = *instance.model;
    if (!model.modelSizes || !model.modelFunctions) return kFailure;
    model.modelSizes(calloc, &sd.size);
    if (NegativeCount(sd.size)) return kFailure;
    // One table entry per partition, and at least one even for zero partitions, so reading the
    // first entry below stays within the array.
    if (!AllocZeroed(instance.modelFunctions, sd.size.partitions)) return kFailure;
    model.modelFunctions(instance.modelFunctions);
    sd.modelAux = instance.modelFunctions->modelAuxData;
    const int32_t modelParameters = sd.size.intParams + sd.size.realParams + sd.size.stringParams;
    // The counts are compared only when values were passed; a null parameterValues goes on to
    // TakeParameters.
    if (parameterValues && modelParameters != parameterCount) {
        printf("\nERROR: The number of parameters from parameter file (%d) is not equal to the number of model "
               "parameters (%d).\nPlease check the parameter file.\n\n",
               parameterCount, modelParameters);
        return kFailure;
    }
    // The pools must exist before the first CallModelProcedure, which hands evalPools to the
    // guarded call and resets them afterwards.
    if (WorkspacePoolsCreate(&sd.evalPools, nullptr, nullptr) != 0 ||
        WorkspacePoolsCreate(&sd.callPools, nullptr, nullptr) != 0 ||
        WorkspacePoolsCreate(&sd.stringPools, nullptr, nullptr) != 0)
        return kFailure;
    if (!SetUpClockGraphs(instance)) return kFailure;
    if (!AllocZeroed(sd.partitions, sd.size.partitions)) return kFailure;
    // Needs the zeroed partitions array from the line above, because the model's setup receives
    // the context that holds it.
    if (model.partitionSetup && CallModelProcedure(&instance, model.partitionSetup) != 0) return kFailure;
    if (model.modelFlags) model.modelFlags(&sd.modelFlagsWord);
    if (!AllocateVariables(sd) || !AllocateZeroFunctions(sd, instance.modelFunctions->zeroFunctionInfo))
        return kFailure;
    if (!AllocZeroed(sd.sampleActive, sd.size.isv) || !AllocZeroed(sd.sampleTimes, sd.size.isv)) return kFailure;
    // Memory is requested only if the model asks for it and supplies the hook; SolverInstanceFree
    // tests the same wish before giving it back.
    if (sd.size.modelMemoryWanted > 0 && model.allocModelMemory &&
        CallModelProcedure(&instance, model.allocModelMemory) != 0)
        return kFailure;
    if (!AllocZeroed(sd.externalObjects.raw, sd.size.externalObjects)) return kFailure;
    if (!BuildModelContextRecords(instance) || !BuildBlocks(instance)) return kFailure;
    if (BlockStatisticsCreate(&instance.statistics.blocks, sd.size.blocks) != 0) return kFailure;
    if (!AllocateStateBounds(sd)) return kFailure;
    if (AssertStateTableCreate(&sd.runtime.assertStates, sd.size.asserts) != 0) return kFailure;
    if (!AllocateStateVectors(instance)) return kFailure;
    if (ProfilingTimerCreate(&instance.profilingTimers, static_cast<uint32_t>(sd.size.blocks),
                             ProfilingMode(instance)) != 0)
        return kFailure;
    // One element more than isv, computed in 64 bits so that the largest int32_t count does not
    // overflow.
    instance.sampleCounterCount = int64_t{sd.size.isv} + 1;
    if (!AllocZeroed(instance.samplePeriodTicks, instance.sampleCounterCount) ||
        !AllocZeroed(instance.sampleCountdown, instance.sampleCounterCount))
        return kFailure;
    ClearMessageRing(&sd.runtime);
    // Comes after AllocateVariables, since the parameter arrays of the context must exist before
    // values are assigned.
    if (!TakeParameters(instance, parameterCount, parameterValues)) return kFailure;
    // SolverInstanceFree runs the termination hook only when this is 1, so an instance that was
    // constructed but not initialised ends without it.
    instance.firstInitDone = 0;
    return kSuccess;
}

} // namespace

extern "C" {

// On failure *out is null and nothing is left for the caller to free; on success the caller owns
// the instance and releases it with SolverInstanceFree.
int32_t SolverInstanceCreate(SolverInstance** out, int32_t parameterCount, const double* parameterValues,
                             RuntimeLogger logger) {
    *out = nullptr;
    // The zeroed memory is a requirement: cleanup tells built parts from unbuilt ones by null
    // pointers and zero flags.
    auto* instance = static_cast<SolverInstance*>(calloc(1, sizeof(SolverInstance)));
    if (!instance) return kFailure;
    // Must precede Construct, whose model calls run through this runtime record.
    RuntimeRecordInit(&instance->sd.runtime, logger);
    // The context points at the settings inside the instance, so SolverInstanceSetSettings reaches
    // it without a further step. A byte copy of the instance would still point at the original's
    // settings.
    instance->sd.settings = &instance->settings;
    instance->model = &vekModelBinding;
    instance->parameterInfo = vekModelBinding.parameterInfo;
    instance->outputInfo = vekModelBinding.outputInfo;
    instance->inputInfo = vekModelBinding.inputInfo;
    if (Construct(*instance, parameterCount, parameterValues) != kSuccess) {
        SolverInstanceFree(instance); // a partly built instance is released, not left behind
        return kFailure;
    }
    *out = instance;
    return kSuccess;
}

void SolverInstanceFree(SolverInstance* instance) {
    if (!instance) return;
    ModelContext& sd = instance->sd;
    // Calls into the model come first, while its variables, function table and pools still exist.
    // External objects are released only if they were built.
    if (sd.runtime.externalObjectsBuilt && instance->modelFunctions)
        CallModel(instance, instance->modelFunctions->freeExternalObjects, VEK_GUARD_COMPUTING);
    // The hook still sees a complete instance, because no array has been freed yet.
    if (instance->firstInitDone == 1 && instance->hooks.atTermination) instance->hooks.atTermination(instance);
    if (sd.size.modelMemoryWanted > 0 && instance->model && instance->model->freeModelMemory && sd.modelMemory)
        CallModelProcedure(instance, instance->model->freeModelMemory);
    // Has to run before FreeAll, which releases the string parameter array itself.
    FreeStringParameters(&sd);
    // The function table goes with this list, so no call through modelFunctions may follow it.
    FreeAll(sd.homotopyVariables.raw, sd.homotopyVariablesSaved, sd.realOutputs.raw, sd.intOutputs, sd.stringOutputs,
            sd.realInputs.raw, sd.intInputs.raw, sd.stringInputs, sd.realParams.raw, sd.intParams.raw,
            sd.stringParams.raw, sd.stringParamsCapacity, sd.realVars.raw, sd.realVarsWork, sd.intVars.raw,
            sd.intVarsWork, sd.stringVars.raw, sd.stringVarsCapacity, sd.stringVarsWork, sd.stringVarsWorkCapacity,
            sd.discreteReals, sd.discreteInts.raw, sd.discreteStrings, sd.discreteStringsCapacity,
            sd.discreteRealsPre, sd.discreteIntsPre.raw, sd.discreteStringsPre, sd.discreteStringsPreCapacity,
            sd.reinitFlags, sd.stateWork, sd.zeroValues.raw, sd.zeroSigns, sd.relationLeft, sd.relationRight,
            sd.zeroValuesSaved, sd.zeroSignsPre, sd.zeroActive.raw, sd.zeroEvaluated.raw, sd.relationKinds,
            sd.hysteresisEpsilon, sd.crossingCounts, sd.sampleActive, sd.sampleTimes, sd.externalObjects.raw,
            sd.extraInts, sd.discreteStringMarks, sd.partitions, instance->modelFunctions, instance->stateJumped,
            instance->samplePeriodTicks, instance->sampleCountdown);
    FreeVectors(*instance);
    if (instance->cvodeMem) CVodeFree(&instance->cvodeMem);
    // The groups' contents are released before the record that leads to them.
    JacobianColumnGroupsFree(instance->columnGroups);
    free(instance->columnGroups);
    FreeModelContextRecords(*instance);
    BlockStatisticsFree(&instance->statistics.blocks);
    ProfilingTimerFree(instance->profilingTimers);
    ClockGraphsFree(&sd, free);
    FreeStateBounds(sd.stateBounds);
    AssertStateTableFree(&sd.runtime.assertStates);
    // The pools outlive the model calls above, which use evalPools.
    WorkspacePoolsDestroy(&sd.evalPools);
    WorkspacePoolsDestroy(&sd.callPools);
    WorkspacePoolsDestroy(&sd.stringPools);
    free(instance);
}

// The component is kept in two places, and both must change together.
void SolverInstanceSetComponent(SolverInstance* instance, struct ComponentRecord* component) {
    instance->component = component;
    instance->sd.runtime.component = component;
}

void SolverInstanceSetResourceDirectory(SolverInstance* instance, const char* directory) {
    char* target = instance->sd.resourceDirectory;
    const size_t length = directory ? strlen(directory) : 0;
    // The strict comparison leaves room for the terminator. A path that is too long gives an empty
    // string instead of a shortened path that could name another directory; null gives an empty
    // string as well.
    if (length < VEK_RESOURCE_DIRECTORY_CAPACITY)
        memcpy(target, directory ? directory : "", length + 1);
    else
        target[0] = '\0';
}

int32_t SolverInstanceSetSettings(SolverInstance* instance, const SimulationSettings* settings) {
    // The record is copied, so the caller may reuse or discard its own afterwards. The values are
    // not checked here.
    instance->settings = *settings;
    const int32_t saveMode = settings->saveMode;
    // Replaces the caller's saveMask with one derived from saveMode: mode 7 gives 2 << 7 = 256.
    // The limit of 30 keeps the shift inside int32_t, as 2 << 29 is its largest power of two;
    // other modes give 0.
    instance->settings.saveMask = saveMode >= 0 && saveMode < 30 ? 2 << saveMode : 0;
    return 1;
}

// Sets three hooks at once, so passing null for one removes it. The hooks with setters of their
// own are not touched.
void SolverInstanceSetHooks(SolverInstance* instance, SolverInstanceHook afterFirstInitialization,
                            SolverInstanceHook afterOutputs, SolverInstanceHook atTermination) {
    instance->hooks.afterFirstInitialization = afterFirstInitialization;
    instance->hooks.afterOutputs = afterOutputs;
    instance->hooks.atTermination = atTermination;
}

// Like the setters below, this stores one hook and replaces the earlier one; nothing is called at
// this point.
void SolverInstanceSetBeforeModelEvaluation(SolverInstance* instance, BeforeModelEvaluationHook hook) {
    instance->hooks.beforeModelEvaluation = hook;
}

void SolverInstanceSetAfterStepLoopPass(SolverInstance* instance, SolverInstanceQueryHook hook) {
    instance->hooks.afterStepLoopPass = hook;
}

void SolverInstanceSetAfterAcceptedStep(SolverInstance* instance, SolverInstanceHook hook) {
    instance->hooks.afterAcceptedStep = hook;
}

void SolverInstanceSetAfterEventIteration(SolverInstance* instance, SolverInstanceHook hook) {
    instance->hooks.afterEventIteration = hook;
}

void SolverInstanceSetBeforeEventIteration(SolverInstance* instance, SolverInstanceHook hook) {
    instance->hooks.beforeEventIteration = hook;
}

void SolverInstanceSetEventRequest(SolverInstance* instance, SolverInstanceQueryHook hook) {
    instance->hooks.eventRequest = hook;
}

struct ComponentRecord* SolverInstanceComponent(const SolverInstance* instance) { return instance->component; }

int32_t SolverInstanceRealInputCount(const SolverInstance* instance) { return instance->sd.size.realInputs; }

// Adds to counts without clearing it, so totals build up over calls. The array needs one element
// per zero function; inactive functions are skipped even if their sign differs from the previous
// one.
void CountChangedSigns(int32_t* counts, const ModelContext* sd) {
    for (int32_t i = 0; i < sd->size.zeroFunctions; ++i)
        if (sd->zeroActive.raw[i] && sd->zeroSigns[i] != sd->zeroSignsPre[i]) ++counts[i];
}

// A missing callback counts as success with 0, so optional model functions need no test by the
// caller.
int32_t CallModel(SolverInstance* instance, ModelCallback callback, GuardKind kind) {
    if (!callback) return 0;
    ModelContext* sd = &instance->sd;
    auto body = [callback, sd]() -> int32_t { return callback(sd); };
    const int32_t result = RunGuardedCall(&sd->runtime, &sd->evalPools, kind, body);
    // The pools are reset whether the call succeeded or failed, so memory taken from evalPools
    // must not be kept beyond the call.
    WorkspacePoolsReset(&sd->evalPools);
    return result;
}

int32_t CallModelProcedure(SolverInstance* instance, ModelProcedure procedure) {
    if (!procedure) return 0;
    ModelContext* sd = &instance->sd;
    // A procedure returns nothing, so the wrapper supplies 0; a nonzero result therefore comes
    // from RunGuardedCall itself.
    auto body = [procedure, sd]() -> int32_t {
        procedure(sd);
        return 0;
    };
    const int32_t result = RunGuardedCall(&sd->runtime, &sd->evalPools, VEK_GUARD_COMPUTING, body);
    WorkspacePoolsReset(&sd->evalPools);
    return result;
}

} // extern "C"
