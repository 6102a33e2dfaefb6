/*
 * Doubles the escape character in log text and reports refused calls. A refusal sets the error
 * state before it logs and returns a failure value the caller can pass on. logMessageBuffer leaves
 * the state alone and logs the texts held in the instance's status.
 */
#include "instance_logging.h"

#include <string_view>

#include "simulation_status.h"

namespace {

constexpr char kEscape = '#';
constexpr std::string_view kCutMark = "...";

}  // namespace

size_t escapedLength(const char* text) {
    size_t length = 0;
    for (const char* c = text; *c; ++c) length += *c == kEscape ? 2 : 1;
    return length;
}

void escapeLogText(const char* text, char* room, size_t size) {
    // One byte is kept for the zero. With size 8, an escaped length of 7 fits whole; from 8 on, 4
    // characters stay before the mark. A text to be cut needs size >= 4, or the subtraction wraps.
    const size_t fits = escapedLength(text) < size ? size - 1 : size - 1 - kCutMark.size();
    size_t length = 0;
    for (; *text; ++text) {
        const size_t width = *text == kEscape ? 2 : 1;
        // Stops before a doubled escape character that would only half fit.
        if (length + width > fits) break;
        room[length++] = *text;
        if (width == 2) room[length++] = kEscape;
    }
    if (*text) {
        kCutMark.copy(room + length, kCutMark.size());
        length += kCutMark.size();
    }
    room[length] = '\0';
}

int refuseCallSequence(CoSimInstance* instance, const char* functionName) {
    // A null instance has no state to set, but the call still counts as refused.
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
