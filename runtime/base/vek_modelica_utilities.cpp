// The ModelicaUtilities interface on the current instance: errors unwind its running callback, messages and
// warnings go to its logger, strings come from its evaluation pools.
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ModelicaUtilities.h"
#include "vek_runtime_record.h"
#include "vek_workspace_pools.h"

namespace {

constexpr size_t kBufferSize = 10000;
constexpr size_t kMaxCharacters = 9998; // prefix and text together

struct PrefixedText {
    char text[kBufferSize];
};

void Format(PrefixedText& out, const char* prefix, const char* format, va_list args) {
    const size_t prefixLength = strlen(prefix);
    memcpy(out.text, prefix, prefixLength + 1);
    if (format) vsnprintf(out.text + prefixLength, kMaxCharacters + 1 - prefixLength, format, args);
}

void Literal(PrefixedText& out, const char* prefix, const char* text) {
    const size_t prefixLength = strlen(prefix);
    memcpy(out.text, prefix, prefixLength);
    const size_t length = text ? strnlen(text, kMaxCharacters - prefixLength) : 0;
    if (length) memcpy(out.text + prefixLength, text, length);
    out.text[prefixLength + length] = '\0';
}

[[noreturn]] void RaiseError(const PrefixedText& message) {
    RuntimeRecord* record = CurrentRuntimeRecord();
    ReportError(message.text, record);
    if (record) record->errorFlag = 1;
    RaiseRuntimeUnwind(VEK_EXCEPTION_ERROR);
}

constexpr const char* kErrorPrefix = "Error: ";
constexpr const char* kInfoPrefix = "Info: ";
constexpr const char* kWarningPrefix = "Warning: ";

char* AllocateString(size_t length) {
    if (length >= static_cast<size_t>(INT32_MAX)) return nullptr;
    auto* text = static_cast<char*>(
        WorkspaceAllocBytes(CurrentEvaluationPools(), VEK_POOL_CHAR, static_cast<int32_t>(length + 1)));
    if (text) text[length] = '\0';
    return text;
}

} // namespace

extern "C" {

void ModelicaMessage(const char* string) {
    PrefixedText message;
    Literal(message, kInfoPrefix, string);
    ReportMessage(message.text, CurrentRuntimeRecord());
}

void ModelicaFormatMessage(const char* string, ...) {
    va_list args;
    va_start(args, string);
    ModelicaVFormatMessage(string, args);
    va_end(args);
}

void ModelicaVFormatMessage(const char* string, va_list args) {
    PrefixedText message;
    Format(message, kInfoPrefix, string, args);
    ReportMessage(message.text, CurrentRuntimeRecord());
}

void ModelicaWarning(const char* string) {
    PrefixedText message;
    Literal(message, kWarningPrefix, string);
    ReportWarning("", message.text, CurrentRuntimeRecord());
}

void ModelicaFormatWarning(const char* string, ...) {
    va_list args;
    va_start(args, string);
    ModelicaVFormatWarning(string, args);
    va_end(args);
}

void ModelicaVFormatWarning(const char* string, va_list args) {
    PrefixedText message;
    Format(message, kWarningPrefix, string, args);
    ReportWarning("", message.text, CurrentRuntimeRecord());
}

void ModelicaError(const char* string) {
    PrefixedText message;
    Literal(message, kErrorPrefix, string);
    RaiseError(message);
}

void ModelicaFormatError(const char* string, ...) {
    va_list args;
    va_start(args, string);
    PrefixedText message;
    Format(message, kErrorPrefix, string, args);
    va_end(args);
    RaiseError(message);
}

void ModelicaVFormatError(const char* string, va_list args) {
    PrefixedText message;
    Format(message, kErrorPrefix, string, args);
    RaiseError(message);
}

char* ModelicaAllocateString(size_t length) {
    char* text = AllocateString(length);
    if (!text) ModelicaError("ModelicaAllocateString failed\n");
    return text;
}

char* ModelicaAllocateStringWithErrorReturn(size_t length) { return AllocateString(length); }

} // extern "C"
