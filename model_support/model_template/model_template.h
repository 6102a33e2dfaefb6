// What every generated model of the common runtime shares: the guard around its computing callbacks, the
// filling of its model function table, the template callbacks and the instance hooks.
#pragma once

#include <stdint.h>

#include "vek_runtime_record.h"
#include "vek_solver_instance.h"

namespace vek_model {

// Runs body() as a guarded model callback: traps on (computing) or every exception masked (start values);
// a trap, a failed assert or a raised error ends it with 1 and the caller's floating-point environment
// restored. The guard nests inside the frame's own guard of the same callback.
template <typename Body>
int32_t Guarded(ModelContext* sd, GuardKind kind, Body&& body) {
    auto call = [&body]() -> int32_t { return body(); };
    return RunGuardedCall(&sd->runtime, &sd->evalPools, kind, call);
}

// The model's own callbacks, stored into the function table by the setters below.
struct InitializationCallbacks {
    ModelCallback startValues;
    ModelCallback startValuesHook1;
    ModelCallback startValuesHook2;
    ModelCallback initialStates;
    ModelCallback initializationSection;
};

struct EquationCallbacks {
    ModelCallback residuals;
    ModelCallback outputs;
    ModelCallback validStep;
    ModelProcedure updateMemory;
    ModelProcedure eventUpdate;
    ModelCallback freeExternalObjects;
    int32_t (*spareCallback1)(void* unused);
    int32_t (*spareCallback2)(void* unused);
};

// The model's constant tables and the remaining function members.
struct ModelData {
    const int32_t* arrayVariableInfo;
    const ZeroFunctionInfo* zeroFunctionInfo;
    const void* recordTableA;
    const void* recordTableB;
    const int32_t* blockInfo;
    const int32_t* stateInfo;
    ModelProcedure afterInitialization;
    void (*blockSetup)(struct BlockRecord* blocks);
    void (*jacobianPattern)(ModelContext* sd, uint8_t* pattern);
    void (*modelSizes)(ModelAllocator allocator, ModelSizes* sizes);
};

void setInitializationCallbacks(ModelFunctionTable* table, const InitializationCallbacks& callbacks);
void setEquationCallbacks(ModelFunctionTable* table, const EquationCallbacks& callbacks);
void setModelData(ModelFunctionTable* table, const ModelData& data);

// Template callbacks.
int32_t validStep(ModelContext* sd);        // accepts every step
int32_t startValuesHook1(ModelContext* sd); // nothing to add to the start values
int32_t startValuesHook2(ModelContext* sd);
int32_t spareCallback1(void* unused);      // never called by the frame; traps on and off, 0
int32_t spareCallback2(void* unused);
void eventUpdate(ModelContext* sd);
void afterInitialization(ModelContext* sd);

// Instance hooks.
void clockPartitions(ModelContext* sd);
void partitionSetup(ModelContext* sd);
void modelFlags(int32_t* word);
void allocModelMemory(ModelContext* sd);
void freeModelMemory(ModelContext* sd);

} // namespace vek_model
