// Lazy evaluation of the model in front of the getters and at the end of initialisation.
#pragma once

#include "cosim_instance.h"

// Initialises (in initialisation mode) or re-evaluates a running instance that is not up to date (the test inline,
// as every getter passes it; evaluateNow does the work).
// Returns fmi2OK, fmi2Error for a failed initialisation or fmi2Discard for a failed re-evaluation.
fmi2Status evaluateNow(CoSimInstance* instance, const char* functionName);
inline fmi2Status ensureEvaluated(CoSimInstance* instance, const char* functionName) {
    if (instance->state != kRunning || instance->evaluated) return fmi2OK;
    return evaluateNow(instance, functionName);
}

// Logs a pending warning of the model once and clears it.
void logPendingWarning(CoSimInstance* instance, const char* functionName);
