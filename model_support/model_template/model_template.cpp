// The shared model pieces (see model_template.h).
#include "model_template.h"

#include <stdlib.h>

#include "posix_fp_traps.h"

namespace vek_model {

namespace {

constexpr size_t kModelMemoryBytes = 8;
constexpr PartitionInfo kSinglePartition = {{1, 0, 0, 0, -1, -1, -1}, {'0', '1'}, 0, '0'};

// The 0 passes through the guard as the callback's result, meaning success.
int32_t EmptyBody() { return 0; }

// The body of a computing callback without a model context: traps on, nothing that could trap, restored.
int32_t EmptyTrappingBody() {
    qorva::posix::FloatingPointGuard traps(qorva::posix::FloatingPointMode::Trapping);
    return 0;
}

} // namespace

void setInitializationCallbacks(ModelFunctionTable* table, const InitializationCallbacks& callbacks) {
    table->startValues = callbacks.startValues;
    table->startValuesHook1 = callbacks.startValuesHook1;
    table->startValuesHook2 = callbacks.startValuesHook2;
    table->initialStates = callbacks.initialStates;
    table->initializationSection = callbacks.initializationSection;
}

void setEquationCallbacks(ModelFunctionTable* table, const EquationCallbacks& callbacks) {
    table->residuals = callbacks.residuals;
    table->outputs = callbacks.outputs;
    table->validStep = callbacks.validStep;
    table->updateMemory = callbacks.updateMemory;
    table->eventUpdate = callbacks.eventUpdate;
    table->freeExternalObjects = callbacks.freeExternalObjects;
    table->spareCallback1 = callbacks.spareCallback1;
    table->spareCallback2 = callbacks.spareCallback2;
}

void setModelData(ModelFunctionTable* table, const ModelData& data) {
    table->arrayVariableInfo = data.arrayVariableInfo;
    table->zeroFunctionInfo = data.zeroFunctionInfo;
    table->recordTableA = data.recordTableA;
    table->recordTableB = data.recordTableB;
    table->blockInfo = data.blockInfo;
    table->stateInfo = data.stateInfo;
    table->afterInitialization = data.afterInitialization;
    table->blockSetup = data.blockSetup;
    table->jacobianPattern = data.jacobianPattern;
    table->modelSizes = data.modelSizes;
}

// The braces below fill the structs by position. Neighbouring members often have the same callback
// type, so two swapped entries would still compile and put a callback in the wrong slot; keep the
// order of the struct declarations.
void fillModelFunctions(ModelFunctionTable* table, const OwnCallbacks& own, const ModelData& data) {
    setInitializationCallbacks(table, {own.startValues, startValuesHook1, startValuesHook2, own.initialStates,
                                       own.initializationSection});
    setEquationCallbacks(table, {own.residuals, own.outputs, validStep, own.updateMemory, eventUpdate,
                                 own.freeExternalObjects, spareCallback1, spareCallback2});
    setModelData(table, data);
}

int32_t validStep(ModelContext* sd) { return Guarded(sd, VEK_GUARD_COMPUTING, EmptyBody); }

int32_t startValuesHook1(ModelContext* sd) { return Guarded(sd, VEK_GUARD_START_VALUES, EmptyBody); }

int32_t startValuesHook2(ModelContext* sd) { return Guarded(sd, VEK_GUARD_START_VALUES, EmptyBody); }

// Receives no model context, so it cannot go through Guarded, which needs the runtime and pools of
// one; the floating-point guard alone is used instead.
int32_t spareCallback1(void*) { return EmptyTrappingBody(); }

int32_t spareCallback2(void*) { return EmptyTrappingBody(); }

void eventUpdate(ModelContext*) {}

void afterInitialization(ModelContext*) {}

void clockPartitions(ModelContext*) {}

// Writes entry 0 only, and does nothing for an instance without a partition array.
void partitionSetup(ModelContext* sd) {
    if (sd->partitions) sd->partitions[0] = kSinglePartition;
}

void modelFlags(int32_t* word) { *word = 0; }

// modelMemoryWanted acts as a switch: the block has the same fixed size for any positive value. A
// block already present is kept, so a repeated call does not leak it, and calloc hands it out
// zeroed. If the allocation fails, the pointer stays null and a later call tries again.
void allocModelMemory(ModelContext* sd) {
    if (sd->size.modelMemoryWanted > 0 && !sd->modelMemory) sd->modelMemory = calloc(1, kModelMemoryBytes);
}

// Tests the same switch as allocModelMemory, so modelMemoryWanted must not drop to 0 in between or
// the block is not freed. Clearing the pointer makes a second call harmless and lets
// allocModelMemory allocate anew.
void freeModelMemory(ModelContext* sd) {
    if (sd->size.modelMemoryWanted <= 0) return;
    free(sd->modelMemory);
    sd->modelMemory = nullptr;
}

} // namespace vek_model
