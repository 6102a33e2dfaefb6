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

// The length of `text` with each '#' doubled.
size_t escapedLength(const char* text);
// `text` with each '#' doubled into `room` of `size` bytes, null-terminated; a text that does not fit is cut and
// ends in "...".
void escapeLogText(const char* text, char* room, size_t size);

// Room for the escaped text of a usual file's name, and for that of any file's name.
inline constexpr size_t kShortLogTextRoom = 256;
inline constexpr size_t kLongLogTextRoom = 2 * kFileNameSize;

// The escaped text in room of `Room` bytes, in a frame of its own, so that only a text that needs the room takes it.
template <size_t Room, typename Log>
[[gnu::noinline]] void logWithEscapedText(const char* text, Log& log) {
    char escaped[Room];
    escapeLogText(text, escaped, Room);
    log(static_cast<const char*>(escaped));
}

// User text in a message (a file name, a String variable's value): FMI 2.0 loggers take '#' as an escape ("#r12#"
// names a variable, "##" stands for one '#'), so each '#' of it is doubled. log(escaped) gets the text escaped into
// the stack of the call that logs it, so that a logger that does not return leaves nothing behind, in room that
// fits the text: a short text's, or room for any file's name, however many of its characters are '#'. A longer
// text, which names no file, is cut and ends in "...".
template <typename Log>
void withLogText(const char* text, Log&& log) {
    if (escapedLength(text) < kShortLogTextRoom)
        logWithEscapedText<kShortLogTextRoom>(text, log);
    else
        logWithEscapedText<kLongLogTextRoom>(text, log);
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
