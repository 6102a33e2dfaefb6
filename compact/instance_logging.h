// Lines to the master's logger and the argument checks that every export shares.
#pragma once

#include "cosim_instance.h"
#include "log_categories.h"
#include "master_call.h"

// Hands a literal format and its arguments to the master's logger, which formats them. An instance whose release
// a callback ended may have given its name back already.
template <typename... Args>
void logLine(const CoSimInstance* instance, fmi2Status status, const char* category, const char* format,
             Args... args) {
    callMaster(instance->call, instance->functions.logger, instance->functions.componentEnvironment,
               instance->instanceName ? instance->instanceName : "", status, category, format, args...);
}

// User text in a message (a file name, a String variable's value): FMI 2.0 loggers take '#' as an escape ("#r12#"
// names a variable, "##" stands for one '#'), so each '#' of it is doubled. Held on the stack of the call that logs
// it, so that a logger that does not return leaves nothing behind. It has room for any file's name, however many of
// its characters are '#'; a longer text, which names no file, is cut and ends in "...".
class LogText {
public:
    explicit LogText(const char* text);
    const char* c_str() const { return text_; }

private:
    static constexpr size_t kRoom = 2 * kFileNameSize;
    char text_[kRoom];
};

// A "log" line, written only while logging is on.
template <typename... Args>
void logTrace(const CoSimInstance* instance, const char* format, Args... args) {
    if (instance->loggingOn) logLine(instance, fmi2OK, kTraceCategory, format, args...);
}

template <typename... Args>
void logError(const CoSimInstance* instance, const char* format, Args... args) {
    logLine(instance, fmi2Error, kErrorCategory, format, args...);
}

// Puts the instance into its error state for a value reference it does not have; returns fmi2Error.
fmi2Status refuseValueReference(CoSimInstance* instance, const char* functionName, fmi2ValueReference valueReference);
// The refusals of the checks below, out of line; each returns 1.
int refuseCallSequence(CoSimInstance* instance, const char* functionName);
int refuseNull(CoSimInstance* instance, const char* functionName, const char* argumentName);

// Nonzero refuses the call. A null instance is refused silently. Inline, as every cheap call passes them.
inline int checkCallSequence(CoSimInstance* instance, const char* functionName) {
    return instance && instance->state != 0 ? 0 : refuseCallSequence(instance, functionName);
}
inline int checkNotNull(CoSimInstance* instance, const char* functionName, const char* argumentName,
                        const void* pointer) {
    return pointer ? 0 : refuseNull(instance, functionName, argumentName);
}
inline int checkValueReference(CoSimInstance* instance, const char* functionName, fmi2ValueReference valueReference,
                               unsigned bound) {
    if (valueReference < bound) return 0;
    refuseValueReference(instance, functionName, valueReference);
    return 1;
}

// "[function]: the instance's status message" with the given category and status; a failure detail first.
void logMessageBuffer(CoSimInstance* instance, const char* functionName, const char* category,
                      fmi2Status status);
