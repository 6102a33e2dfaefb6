// Lines to the master's logger and the argument checks that every export shares.
#pragma once

#include "cosim_instance.h"
#include "log_categories.h"
#include "master_call.h"

// Hands a literal format and its arguments to the master's logger, which formats them.
template <typename... Args>
void logLine(const CoSimInstance* instance, fmi2Status status, const char* category, const char* format,
             Args... args) {
    callMaster(instance, instance->functions.logger, instance->functions.componentEnvironment, instance->instanceName,
               status, category, format, args...);
}

// A "log" line, written only while logging is on.
template <typename... Args>
void logTrace(const CoSimInstance* instance, const char* format, Args... args) {
    if (instance->loggingOn) logLine(instance, fmi2OK, kTraceCategory, format, args...);
}

template <typename... Args>
void logError(const CoSimInstance* instance, const char* format, Args... args) {
    logLine(instance, fmi2Error, kErrorCategory, format, args...);
}

// Nonzero refuses the call. A null instance is refused silently.
int checkCallSequence(CoSimInstance* instance, const char* functionName);
int checkNotNull(CoSimInstance* instance, const char* functionName, const char* argumentName, const void* pointer);
int checkValueReference(CoSimInstance* instance, const char* functionName, fmi2ValueReference valueReference,
                        unsigned bound);

// Puts the instance into its error state for a value reference it does not have; returns fmi2Error.
fmi2Status refuseValueReference(CoSimInstance* instance, const char* functionName, fmi2ValueReference valueReference);

// "[function]: the instance's status message" with the given category and status; a failure detail first.
void logMessageBuffer(CoSimInstance* instance, const char* functionName, const char* category,
                      fmi2Status status);
