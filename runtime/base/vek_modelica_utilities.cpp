// The ModelicaUtilities interface on the current instance: errors unwind its running callback, messages and
// warnings go to its logger, strings come from its evaluation pools.
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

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
    // The size counts the terminator: after "Error: " (7 characters) it is 9992, so at most 9991
    // more follow and the whole stays within 9998. A null format leaves the bare prefix, which the
    // copy above has terminated.
    if (format) vsnprintf(out.text + prefixLength, kMaxCharacters + 1 - prefixLength, format, args);
}

// Copies the text as it stands, so a percent sign in it is no conversion. A null text gives the
// bare prefix.
void Literal(PrefixedText& out, const char* prefix, const char* text) {
    const size_t prefixLength = strlen(prefix);
    memcpy(out.text, prefix, prefixLength);
    const size_t length = text ? strnlen(text, kMaxCharacters - prefixLength) : 0;
    if (length) memcpy(out.text + prefixLength, text, length);
    out.text[prefixLength + length] = '\0';
}

// Scopes chain through outer_, so they must end innermost first, on the thread that built them.
thread_local HeldBackReports* heldBack = nullptr; // the innermost scope holding back on this thread

void Message(const char* text, RuntimeRecord* record) {
    if (!HeldBackReports::Hold(HeldBackReports::Kind::Message, text, record)) ReportMessage(text, record);
}

void Warning(const char* text, RuntimeRecord* record) {
    if (!HeldBackReports::Hold(HeldBackReports::Kind::Warning, text, record)) ReportWarning("", text, record);
}

// Reports before it throws: the message lives in the caller's frame, and RunGuarded, which catches
// the unwind and returns 1, adds a text only for VEK_EXCEPTION_ASSERT. The flag is set even where
// the report is held back.
[[noreturn]] void RaiseError(const PrefixedText& message) {
    RuntimeRecord* record = CurrentRuntimeRecord();
    if (!HeldBackReports::Hold(HeldBackReports::Kind::Error, message.text, record)) ReportError(message.text, record);
    if (record) record->errorFlag = 1;
    RaiseRuntimeUnwind(VEK_EXCEPTION_ERROR);
}

constexpr const char* kErrorPrefix = "Error: ";
constexpr const char* kInfoPrefix = "Info: ";
constexpr const char* kWarningPrefix = "Warning: ";

char* AllocateString(size_t length) {
    // The terminator must fit the pool's 32-bit count: the largest length taken, 2147483646, asks
    // for 2147483647 bytes.
    if (length >= static_cast<size_t>(INT32_MAX)) return nullptr;
    auto* text = static_cast<char*>(
        WorkspaceAllocBytes(CurrentEvaluationPools(), VEK_POOL_CHAR, static_cast<int32_t>(length + 1)));
    if (text) text[length] = '\0';
    return text;
}

} // namespace

HeldBackReports::HeldBackReports() : outer_(heldBack) { heldBack = this; }

HeldBackReports::~HeldBackReports() {
    // Send has already unlinked a scope that no longer holds; one that still does drops its unsent
    // reports here.
    if (holding_) heldBack = outer_;
}

// True means the caller has nothing left to do, false that it must report at once.
bool HeldBackReports::Hold(Kind kind, const char* text, RuntimeRecord* record) {
    if (!heldBack || !heldBack->holding_) return false;
    if (kind == Kind::Message && record && record->messagesEnabled == 0) return true; // reported as nothing
    try {
        heldBack->kept_.push_back(Report{kind, record, text ? text : ""});
    } catch (const std::bad_alloc&) {
        // Without memory to keep it, the report goes out now, ahead of those kept earlier.
        return false;
    }
    return true;
}

// A logger that ends the thread or throws ends the sending too, as it ended the reporting before.
void HeldBackReports::Send() {
    // Unlinked first, so that what a logger reports during the loop goes to the outer scope or
    // straight out, not back into this one.
    if (holding_) heldBack = outer_;
    holding_ = false;
    std::vector<Report> kept;
    // Emptied before the loop, so that a second Send repeats nothing, even after a logger threw
    // midway. The reports bypass any outer scope and use the record they came with, which must
    // still exist.
    kept.swap(kept_);
    for (const Report& report : kept) {
        switch (report.kind) {
        case Kind::Message: ReportMessage(report.text.c_str(), report.record); break;
        case Kind::Warning: ReportWarning("", report.text.c_str(), report.record); break;
        case Kind::Error: ReportError(report.text.c_str(), report.record); break;
        }
    }
}

extern "C" {

void ModelicaMessage(const char* string) {
    PrefixedText message;
    Literal(message, kInfoPrefix, string);
    Message(message.text, CurrentRuntimeRecord());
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
    Message(message.text, CurrentRuntimeRecord());
}

void ModelicaWarning(const char* string) {
    PrefixedText message;
    Literal(message, kWarningPrefix, string);
    Warning(message.text, CurrentRuntimeRecord());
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
    Warning(message.text, CurrentRuntimeRecord());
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
    // Ended before the throw: forwarding to ModelicaVFormatError, which never returns, would skip
    // it.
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
    // This throws, so the caller never receives null.
    if (!text) ModelicaError("ModelicaAllocateString failed\n");
    return text;
}

// Null goes back to the caller, which can release what it holds before raising an error itself.
char* ModelicaAllocateStringWithErrorReturn(size_t length) { return AllocateString(length); }

} // extern "C"
