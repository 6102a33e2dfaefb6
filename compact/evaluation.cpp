/*
 * Brings an instance's variables up to date and turns the outcome into an FMI status. evaluateNow
 * makes the instance's own status current and clears it, then either initialises the model or
 * re-evaluates it. A failed initialisation terminates the instance, while a failed re-evaluation
 * only discards the call. Success marks the instance as evaluated, so ensureEvaluated skips the
 * work while that mark stands.
 */
#include "evaluation.h"

#include <cmath>

#include "instance_logging.h"
#include "master_call.h"
#include "model_hooks.h"
#include "recording_file.h"
#include "simulation_status.h"

namespace {

// Start values first, then every value the master set.
void applyModelExchangeValues(CoSimInstance* instance) {
    setStartValues(instance);
    // Unset entries hold +inf, so the finite test leaves their start values in place.
    for (int i = 0; i < kDimensions.nReal; ++i)
        if (std::isfinite(instance->modelExchangeValues[i])) instance->reals[i] = instance->modelExchangeValues[i];
}

}  // namespace

void logPendingWarning(CoSimInstance* instance, const char* functionName) {
    if (instance->status.code >= kStatusOk) return;
    logMessageBuffer(instance, functionName, kWarningCategory, fmi2Warning);
    instance->status.code = kStatusOk;
}

fmi2Status evaluateNow(CoSimInstance* instance, const char* functionName) {
    needModelEnvironment(instance);
    const StatusScope scope(instance->status);
    clearSimulationStatus();
    if (instance->inInitialization) {
        if (instance->modelExchangeValues) applyModelExchangeValues(instance);
        initializeModel(instance);
        if (instance->status.code > kStatusOk) {
            recordEvaluationFailure(instance, functionName);
            instance->state = kTerminated;
            logMessageBuffer(instance, functionName, kErrorCategory, fmi2Error);
            return fmi2Error;
        }
    } else {
        if (instance->modelExchangeValues)
            copyReals(variableVector(instance), RealVector{instance->modelExchangeValues}, kDimensions.restoreFirst,
                      kDimensions.restoreLast);
        reevaluateModel(instance, 0);
        if (instance->status.code > kStatusOk) {
            recordEvaluationFailure(instance, functionName);
            // The state stays as it is and evaluated is not set here, so a later getter can try
            // again.
            instance->status.code = kStatusOk;
            logMessageBuffer(instance, functionName, kErrorCategory, fmi2Error);
            return fmi2Discard;
        }
    }
    logPendingWarning(instance, functionName);
    instance->inputsChanged = 0;
    instance->evaluated = 1;
    instance->untouched = 0;
    return fmi2OK;
}
