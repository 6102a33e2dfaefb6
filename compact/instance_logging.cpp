#include "instance_logging.h"

#include "simulation_status.h"

int refuseCallSequence(CoSimInstance* instance, const char* functionName) {
    if (!instance) return 1;
    instance->state = kErrorState;
    logError(instance, "[%s]: Illegal call sequence.", functionName);
    return 1;
}

int refuseNull(CoSimInstance* instance, const char* functionName, const char* argumentName) {
    instance->state = kErrorState;
    logError(instance, "[%s]: Invalid argument %s = NULL.", functionName, argumentName);
    return 1;
}

fmi2Status refuseValueReference(CoSimInstance* instance, const char* functionName, fmi2ValueReference valueReference) {
    instance->state = kErrorState;
    logError(instance, "[%s]: Illegal value reference %u.", functionName, valueReference);
    return fmi2Error;
}

void logMessageBuffer(CoSimInstance* instance, const char* functionName, const char* category,
                      fmi2Status status) {
    // The specific failure below a generic report goes first, once.
    char* detail = instance->status.failureDetail;
    if (detail[0] != '\0') {
        logLine(instance, status, category, "[%s]: %s", functionName, detail);
        detail[0] = '\0';
    }
    logLine(instance, status, category, "[%s]: %s", functionName, instance->status.message);
}
