// Helpers shared by the initialization, step and event drivers and the integrator callbacks.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include "vek_driver.h"
#include "vek_solver_instance.h"

namespace vek {

inline constexpr const char* kLabelError = "CVODE Error";
inline constexpr const char* kLabelWarning = "CVODE Warning";

// Output save points of saveMask (2 << saveMode).
inline constexpr int32_t kSaveEveryStep = 0x2;
inline constexpr int32_t kSaveEquidistant = 0x4;
inline constexpr int32_t kSaveStepEndOffGrid = 0x8;
inline constexpr int32_t kSaveAfterProtocolStep = 0x78;
inline constexpr int32_t kSaveEveryEventPass = 0x40;
inline constexpr int32_t kSaveAfterEventIteration = 0x70;
inline constexpr int32_t kSaveBeforeEventIteration = 0x60;
inline constexpr int32_t kSaveInitial = 0x62;
inline constexpr int32_t kSaveStepEnd = 0x80;
inline constexpr int32_t kSaveConsistentStart = 0x17E;
inline constexpr int32_t kSaveCommunicationPoint = 0x100;
static_assert(kSaveCommunicationPoint == 2 << VEK_SAVE_MODE_COMMUNICATION_POINT);

// The collected model messages first, then the driver's own message.
inline void LogAfterFlush(SolverInstance* instance, int32_t type, const char* label, const char* text) {
    RuntimeRecord& runtime = instance->sd.runtime;
    FlushMessageRing(&runtime);
    if (runtime.logger) runtime.logger(nullptr, type, label, text, &runtime);
}

inline void DriverError(SolverInstance* instance, const char* text) {
    LogAfterFlush(instance, VEK_MESSAGE_ERROR, kLabelError, text);
}

// A warning formatted into a bounded buffer (the format is always the driver's own).
__attribute__((format(printf, 2, 3))) inline void DriverWarning(SolverInstance* instance, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogAfterFlush(instance, VEK_MESSAGE_WARNING, kLabelWarning, text);
}

inline int32_t Computing(SolverInstance* instance, ModelCallback callback) {
    return CallModel(instance, callback, VEK_GUARD_COMPUTING);
}

inline int32_t StartValuesCall(SolverInstance* instance, ModelCallback callback) {
    return CallModel(instance, callback, VEK_GUARD_START_VALUES);
}

inline void Procedure(SolverInstance* instance, ModelProcedure procedure) { CallModelProcedure(instance, procedure); }

// True when the before-model-evaluation hook refuses the evaluation.
inline bool BeforeEvaluationFails(SolverInstance* instance, double time) {
    BeforeModelEvaluationHook hook = instance->hooks.beforeModelEvaluation;
    return hook && hook(instance, time, instance->sd.realInputs.raw) > 0;
}

// The runtime flags of an evaluation in which discrete values may change (initialization, termination).
inline void EnterEventMode(RuntimeRecord& runtime, int32_t initialFlag) {
    runtime.functionName = "residuals";
    runtime.phaseLabel = "event";
    runtime.initialFlag = initialFlag;
    runtime.eventMode = 1;
    runtime.firstEventRound = 1;
    runtime.eventFlag = 1;
    runtime.modelEventRequest = 0;
    runtime.messagesEnabled = 1;
    runtime.stopRequested = 0;
    runtime.reinitDone = 0;
}

inline bool MaskHas(const SolverInstance* instance, int32_t bits) { return (instance->settings.saveMask & bits) != 0; }

inline int32_t StateCount(const SolverInstance* instance) { return instance->sd.size.states > 1 ? instance->sd.size.states : 1; }

// Copies source[first .. last) into the same positions of destination.
inline void CopyRange(const double* source, double* destination, int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) destination[i] = source[i];
}

inline void SaveKeptReals(ModelContext& sd) {
    CopyRange(sd.homotopyVariables.raw, sd.homotopyVariablesSaved, sd.size.keptRealsFirstSaved, sd.size.keptReals);
}

inline void RestoreKeptReals(ModelContext& sd) {
    CopyRange(sd.homotopyVariablesSaved, sd.homotopyVariables.raw, sd.size.keptRealsFirstSaved, sd.size.keptReals);
}

// Outputs and the afterOutputs hook at a save point: 0, or 1 when the outputs failed.
int32_t SaveOutputsAt(SolverInstance* instance, int32_t mask);
// Outputs and afterOutputs without the mask test (callers test their own bits): 0, or 1 on failure.
int32_t OutputsToHook(SolverInstance* instance);
// The sample countdowns after the time event at tickStep; sets sampleHit and, at the stop time, stopPending.
void CountDownTimeEvent(SolverInstance* instance);
// Re-initialises the integrator at t with the states of sd.x.raw.
void ReinitializeIntegrator(SolverInstance* instance);

} // namespace vek
