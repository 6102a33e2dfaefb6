// What both models of the common runtime share: the guard around their computing callbacks, the filling of
// their model function tables, the template callbacks, the instance hooks, the solver of their scalar linear
// equations and the block of common constants in their start values.
#pragma once

#include <stdint.h>

#include <iterator>

#include "typed_positions.h"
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

// A model's own callbacks; the rest of its function table are the template callbacks below.
struct OwnCallbacks {
    ModelCallback startValues;
    ModelCallback initialStates;
    ModelCallback initializationSection;
    ModelCallback residuals;
    ModelCallback outputs;
    ModelProcedure updateMemory;
    ModelCallback freeExternalObjects;
};
// Fills the function table in the order initialization callbacks, equation callbacks, model data.
void fillModelFunctions(ModelFunctionTable* table, const OwnCallbacks& own, const ModelData& data);

// The scalar linear equation a x = b: b / a. When a is 0 (a NaN counts as not 0) the result is the fallback,
// and when b is not 0 either, reportSingular() reports the inconsistent equation first (a failed assert, which
// may end the evaluation). The fallback is the model's rule: 0 in an initialization, the last accepted
// solution in the continuous equations.
template <typename Report>
double solveScalarEquation(double a, double b, double fallback, Report&& reportSingular) {
    if (a != 0.0) return b / a;
    if (b != 0.0) reportSingular();
    return fallback;
}

// Nine constants that both models carry in consecutive real variables of their own (read by no equation),
// written by their start values from the model's first entry on.
inline constexpr double kCommonConstants[] = {1e-5, 0.1, 1e-12, 1e-8, 0.001, 1e-5, 0.0, 1.0, 0.0};
template <positions::Position P>
void writeCommonConstants(positions::View<double, P> reals, P first) {
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(kCommonConstants)); ++k)
        reals[positions::Member(first, k)] = kCommonConstants[k];
}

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
