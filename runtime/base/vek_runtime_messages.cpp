// The runtime record's message ring, immediate reports, asserts and errors.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <string>

#include "vek_runtime_record.h"
#include "vek_text.h"

namespace {

// Carries what a running model has to say to its logger or the console, and ends the model
// callback when a failure demands it. Warnings and errors raised during model code are stored in a
// small ring in the runtime record, and FlushMessageRing later hands them on and empties it.
// Immediate reports bypass the ring: they go to the record's logger, or without one through its
// text buffer to standard output. Warning asserts run on their own two-step path, where
// ModelAssert notes a change of state and ReportWarningAssertChanges reports it. Failures that
// must stop the callback store their text first and then throw through RaiseRuntimeUnwind, so the
// text outlives the unwinding.
constexpr size_t kTextCapacity = VEK_MESSAGE_TEXT_CAPACITY;
constexpr int32_t kFloatingPointSignal = 8;
constexpr const char* kTrapHeader = "\n\n***Floating Point exception!***\n\n";
constexpr const char* kNotReachedText = "Assertion failed: 0 (vek_functions)";

// Trap texts of the floating-point signal by its sub-code.
const char* SignalTrapText(int32_t subCode) {
    // An unlisted sub-code gives an empty text, so the caller's message is then the trap header
    // alone.
    switch (subCode) {
    case 129: return "***Invalid Operation***";
    case 131: return "***Divide by zero***";
    case 132: return "***Floating Point overflow***";
    case 136: return "***Root of negative number***";
    case 138:
    case 139:
        return "***Floating Point Stack overflow or underflow***\n"
               "The floating-point register stack overflowed or underflowed.\n"
               "This happens when code of different floating-point models is mixed.\n"
               "Compile all model code with the same floating-point setting\n"
               "and without x87 stack optimisations.";
    default: return "";
    }
}
constexpr const char* kErrorSummaryHeader =
    "Error: The solution failed! Please have a look at the warning or assertion messages which have possibly "
    "been printed above! These warnings might be the reason for the error!\n \n";
constexpr const char* kTextBufferSeparator = " :\n";
constexpr const char* kAssertWordFailed = "failed";
constexpr const char* kAssertWordHolds = "no longer fails";
// 9996 for a capacity of 10000: the cut condition fills places 0 to 9995, the dots 9996 to 9998
// and the terminator 9999.
constexpr size_t kConditionTextLimit = kTextCapacity - 4; // room for "..." and the terminator

// Appends all parts to the record's text buffer when together they fit (with a terminator); else nothing.
bool AppendToTextBuffer(RuntimeRecord* record, std::initializer_list<const char*> parts) {
    // The bounded length keeps the scan inside the buffer even if no terminator is found.
    const size_t used = strnlen(record->textBuffer, kTextCapacity - 1);
    size_t total = used;
    for (const char* part : parts) total += strlen(part);
    // Tested before the first byte is written, so a refusal leaves the buffer as it was. With 9990
    // characters used, parts of 9 characters still fit (9999 plus the terminator), while 10 are
    // refused.
    if (total + 1 > kTextCapacity) return false;
    char* out = record->textBuffer + used;
    for (const char* part : parts) {
        const size_t length = strlen(part);
        memcpy(out, part, length);
        out += length;
    }
    *out = '\0';
    return true;
}

void PushToRing(RuntimeRecord* record, int32_t type, const char* label, const char* text) {
    // The index advances before the write. From -1, the empty state, it moves to 0; in a full ring
    // the next place holds the oldest entry, which is overwritten.
    record->newestMessage = NextRingIndex(VEK_MESSAGE_RING_SIZE, record->newestMessage);
    // The count stops at the ring size, so from the sixth message on only the latest five remain.
    record->messageCount = std::min(record->messageCount + 1, VEK_MESSAGE_RING_SIZE);
    MessageRingEntry& entry = record->messages[record->newestMessage];
    entry.type = type;
    vek::CopyBounded(entry.label, sizeof entry.label, label);
    vek::CopyBounded(entry.text, sizeof entry.text, text ? text : "");
}

int32_t OldestRingIndex(const RuntimeRecord* record) {
    // Goes back messageCount - 1 places from the newest entry. With newest 1 and count 5 this is
    // (1 - 5 + 1 + 5) % 5 = 2; adding the ring size keeps the dividend from going negative, which
    // % would carry into the index.
    return (record->newestMessage - record->messageCount + 1 + VEK_MESSAGE_RING_SIZE) % VEK_MESSAGE_RING_SIZE;
}

// Formats into a text buffer of kTextCapacity; a cut text ends in "...".
__attribute__((format(printf, 2, 3))) void FormatWithEllipsis(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, so a result of kTextCapacity or
    // more means that it was cut.
    const int needed = vsnprintf(out, kTextCapacity, format, args);
    va_end(args);
    if (needed < 0) {
        out[0] = '\0';
    } else if (static_cast<size_t>(needed) >= kTextCapacity) {
        // Copies four bytes, the dots and their terminator, over the last four places of the
        // buffer.
        memcpy(out + kTextCapacity - 4, "...", 4);
    }
}

[[noreturn]] void ReportAndUnwindWithoutRecord(const char* text, uint32_t code) {
    // The caller had no record to pass, but model code may still be running on this thread; its
    // instance then gets the text in its ring, and printing is left for the case where there is
    // none.
    if (RuntimeRecord* current = CurrentRuntimeRecord()) {
        MessageRingAddError(text, current);
    } else {
        printf("%s\n", text);
        // Flushed before the throw, because an exception that no guard catches ends the process
        // without writing out buffered output.
        fflush(stdout);
    }
    RaiseRuntimeUnwind(code);
}

const char* MessageTypeWord(int32_t type) {
    switch (type) {
    case VEK_MESSAGE_INFO: return "Information";
    case VEK_MESSAGE_WARNING: return "Warning";
    case VEK_MESSAGE_ERROR: return "Error";
    case VEK_MESSAGE_DEBUG: return "Debug";
    default: return "Message";
    }
}

// The texts of a warning assert, made when it first changes state: a model has hundreds of asserts, few of
// which ever fail, and texts for all of them made an instance megabytes larger and slower to make. Running out
// of memory here fails the running callback like any other failed allocation.
void TakeAssertTexts(AssertStateTable& table, int32_t index) {
    if (table.messageFormats[index] && table.conditionTexts[index]) return;
    // Each text is taken only if still null, so a call after a partial failure keeps the one
    // already held. The table owns both from here on, and AssertStateTableFree releases them even
    // when the throw below is reached.
    if (!table.messageFormats[index]) table.messageFormats[index] = static_cast<char*>(calloc(kTextCapacity, 1));
    if (!table.conditionTexts[index]) table.conditionTexts[index] = static_cast<char*>(calloc(kTextCapacity, 1));
    if (!table.messageFormats[index] || !table.conditionTexts[index]) throw std::bad_alloc();
}

// The error summary's header, in a text whose room holds any summary: false where that room cannot be had.
bool HoldSummary(std::string& summary) {
    try {
        summary.reserve(VEK_FLUSH_SUMMARY_LIMIT);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The header fits in the room just reserved, so this assignment does not allocate.
    summary = kErrorSummaryHeader;
    return true;
}

} // namespace

extern "C" {

// Expects a zeroed record: just the logger and the ring's two indices are set here, and the text
// buffer must already start with a terminator.
void RuntimeRecordInit(RuntimeRecord* record, RuntimeLogger logger) {
    record->logger = logger ? logger : ConsoleLogger;
    ClearMessageRing(record);
}

// Overwrites the table without freeing it, so it must not own arrays on entry. A count of zero or
// less succeeds with an empty table, which Reset and Free both accept.
int32_t AssertStateTableCreate(AssertStateTable* table, int64_t assertCount) {
    *table = AssertStateTable{};
    if (assertCount <= 0) return 0;
    const size_t n = static_cast<size_t>(assertCount);
    table->stateArrayA = static_cast<uint8_t*>(malloc(n));
    table->stateArrayB = static_cast<uint8_t*>(malloc(n));
    // Zeroed, because a null entry means that the assert's text has not been taken yet. The state
    // arrays can come from malloc, since the reset below fills them.
    table->messageFormats = static_cast<char**>(calloc(n, sizeof(char*)));
    table->conditionTexts = static_cast<char**>(calloc(n, sizeof(char*)));
    table->wordPositions = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
    if (!table->stateArrayA || !table->stateArrayB || !table->messageFormats || !table->conditionTexts ||
        !table->wordPositions) {
        // assertCount is still 0 here, so Free skips the per-assert loop and releases just the
        // arrays that were obtained.
        AssertStateTableFree(table);
        return -1;
    }
    table->assertCount = assertCount;
    AssertStateTableReset(table);
    return 0;
}

void AssertStateTableReset(AssertStateTable* table) {
    const size_t n = table->assertCount > 0 ? static_cast<size_t>(table->assertCount) : 0;
    if (n > 0) {
        // Every assert starts as holding in both arrays. The first failure therefore counts as a
        // change, while an assert that holds from the start reports nothing.
        memset(table->stateArrayA, 1, n);
        memset(table->stateArrayB, 1, n);
        for (size_t i = 0; i < n; ++i) {
            // Texts already taken are emptied but kept, to be reused by the next change.
            if (table->messageFormats[i]) table->messageFormats[i][0] = '\0';
            if (table->conditionTexts[i]) table->conditionTexts[i][0] = '\0';
            table->wordPositions[i] = 0;
        }
    }
    // Reports swap these two pointers, so a reset puts them back to a fixed assignment.
    table->previousStates = table->stateArrayA;
    table->currentStates = table->stateArrayB;
    table->statesChanged = 0;
    table->assertRaised = 0;
}

void AssertStateTableFree(AssertStateTable* table) {
    const size_t n = table->assertCount > 0 ? static_cast<size_t>(table->assertCount) : 0;
    for (size_t i = 0; i < n; ++i) {
        if (table->messageFormats) free(table->messageFormats[i]);
        if (table->conditionTexts) free(table->conditionTexts[i]);
    }
    // previousStates and currentStates only point into arrays A and B and are not freed
    // themselves. Clearing the table at the end makes a second Free harmless.
    free(table->messageFormats);
    free(table->conditionTexts);
    free(table->wordPositions);
    free(table->stateArrayA);
    free(table->stateArrayB);
    *table = AssertStateTable{};
}

// Handles two kinds of assert. At warning level it records the state and prepares the texts of a
// change for ReportWarningAssertChanges; at level 0 it puts a failure into the ring and unwinds if
// asserts are active. The warning branch returns in every case, so the code after it is for failed
// error-level asserts only.
int32_t ModelAssert(int32_t condition, const char* conditionText, const char* message, RuntimeRecord* record,
                    int32_t level, int32_t index, double time, const char* modelName) {
    if (record && record->assertsActive == 0 && record->assertTraceOn == 0) return 0;
    // A holding warning assert must go on, because its return from failed to holding is also a
    // change to report.
    if (condition && level == 0) return 0;
    conditionText = conditionText ? conditionText : "";
    message = message ? message : "";
    modelName = modelName ? modelName : "";

    if (level != 0) {
        if (!record) return 0; // warning asserts live in a record's table
        AssertStateTable& table = record->assertStates;
        if (index < 0 || index >= table.assertCount) return 0;
        const uint8_t state = condition ? 1 : 0;
        // Stored before the comparison, so that currentStates follows the latest evaluation. An
        // assert that fails and recovers between two reports ends equal to its previous state and
        // is passed over.
        table.currentStates[index] = state;
        if (state == table.previousStates[index]) return 0;
        TakeAssertTexts(table, index);
        char* conditionOut = table.conditionTexts[index];
        if (strlen(conditionText) > kConditionTextLimit) {
            memcpy(conditionOut, conditionText, kConditionTextLimit);
            memcpy(conditionOut + kConditionTextLimit, "...", 4);
        } else {
            strcpy(conditionOut, conditionText);
        }
        // The word ("failed", "no longer fails") is put in when the change is reported; its position is kept
        // instead of a "%s" so that the message text is never used as a format.
        char* formatOut = table.messageFormats[index];
        const int prefix = snprintf(formatOut, kTextCapacity, "Time: %g s: In %s assert warning ", time, modelName);
        // snprintf returns the uncut length, so a long model name could place the word past the
        // end; the position is limited to the last byte. For time 0.5 and model "M" the prefix has
        // 33 characters, wordAt is 33, and the word later goes between "assert warning " and ": ".
        const size_t wordAt = prefix < 0 ? 0 : std::min(static_cast<size_t>(prefix), kTextCapacity - 1);
        table.wordPositions[index] = static_cast<int32_t>(wordAt);
        // Starts on the prefix's terminator, so the buffer holds one continuous text with the word
        // left out.
        const int rest = snprintf(formatOut + wordAt, kTextCapacity - wordAt, ": %s", message);
        if (prefix < 0 || rest < 0) {
            formatOut[wordAt] = '\0';
        } else if (wordAt + static_cast<size_t>(rest) >= kTextCapacity - 2) {
            // Cut (the word's place counts as two characters): the text ends in "...".
            memcpy(formatOut + kTextCapacity - 4, "...", 4);
        }
        table.statesChanged = 1;
        return 1;
    }

    char text[kTextCapacity];
    FormatWithEllipsis(text, "Time: %g s: In %s assert failed: %s assert(%s)", time, modelName, message,
                       conditionText);
    // Does not return, so record is not null from here on.
    if (!record) ReportAndUnwindWithoutRecord(text, VEK_EXCEPTION_ASSERT);
    // With asserts active the failure is stored as an error; when they are only traced it is
    // stored as a warning, and the model carries on with the return of 0 below.
    if (record->assertOn || record->assertTraceOn) {
        if (record->assertsActive)
            PushToRing(record, VEK_MESSAGE_ERROR, "Error", text);
        else
            PushToRing(record, VEK_MESSAGE_WARNING, "Warning", text);
    }
    if (record->assertsActive == 0) return 0;
    RaiseRuntimeUnwind(VEK_EXCEPTION_ASSERT);
}

// Sends one warning for each assert whose current state differs from the last reported one, and
// returns 1 if there was at least one.
int32_t ReportWarningAssertChanges(RuntimeRecord* record) {
    AssertStateTable& table = record->assertStates;
    if (table.statesChanged == 0) return 0;
    int32_t reported = 0;
    for (int64_t i = 0; i < table.assertCount; ++i) {
        if (table.currentStates[i] == table.previousStates[i]) continue;
        const char* stored = table.messageFormats[i] ? table.messageFormats[i] : "";
        // A text that was never taken counts as empty, and the limit keeps both the split and the
        // pointer arithmetic below inside it.
        const size_t wordAt = std::min(static_cast<size_t>(table.wordPositions[i]), strlen(stored));
        std::string message(stored, wordAt);
        message += table.currentStates[i] ? kAssertWordHolds : kAssertWordFailed;
        message += stored + wordAt;
        // The inserted word can push a nearly full text over the limit: 9999 stored characters
        // plus "failed" make 10005, cut back to 9999.
        if (message.size() > kTextCapacity - 1) message.resize(kTextCapacity - 1);
        char text[kTextCapacity];
        snprintf(text, sizeof text, "assert(%s, Warning)", table.conditionTexts[i] ? table.conditionTexts[i] : "");
        if (record->logger) {
            record->logger(nullptr, VEK_MESSAGE_WARNING, message.c_str(), text, record);
        } else {
            AppendToTextBuffer(record, {message.c_str(), kTextBufferSeparator, text});
            FlushTextBuffer(record);
        }
        table.previousStates[i] = table.currentStates[i];
        reported = 1;
    }
    // The loop has made both arrays equal, so the swap loses no state; the next evaluations write
    // into the other array.
    std::swap(table.previousStates, table.currentStates);
    table.statesChanged = 0;
    return reported;
}

void MessageRingAddError(const char* text, RuntimeRecord* record) {
    if (record) PushToRing(record, VEK_MESSAGE_ERROR, "Error", text);
}

void MessageRingAddWarning(const char* text, RuntimeRecord* record) {
    if (record) PushToRing(record, VEK_MESSAGE_WARNING, "Warning", text);
}

void FlushMessageRing(RuntimeRecord* record) {
    if (record->messageCount > 0) {
        const int32_t oldest = OldestRingIndex(record);
        // The newest message decides for the whole ring: if it is an error, the earlier warnings
        // are taken as part of its cause and go out as errors, in one summary where possible.
        const bool endsInError = record->messages[record->newestMessage].type == VEK_MESSAGE_ERROR;
        // The summary is held whole before it is made, so that making it cannot run out of memory half-way; where
        // it cannot be had, the messages go one by one, all as errors.
        std::string summary;
        const bool summarized = endsInError && HoldSummary(summary);
        const char* previousText = nullptr;
        for (int32_t k = 0; k < record->messageCount; ++k) {
            MessageRingEntry& entry = record->messages[(oldest + k) % VEK_MESSAGE_RING_SIZE];
            // Drops only neighbouring repeats: texts A, A, B, A are reported as A, B, A.
            const bool repeated = previousText && strcmp(previousText, entry.text) == 0;
            previousText = entry.text;
            if (repeated) continue;
            if (endsInError) {
                entry.type = VEK_MESSAGE_ERROR;
                if (strcmp(entry.label, "Warning") == 0) vek::CopyBounded(entry.label, sizeof entry.label, "Error");
            }
            if (summarized) {
                // Counts the label, ": ", the text and the closing "\n \n". Label "Error" with a
                // text of 100 characters adds 5 + 2 + 100 + 3 = 110.
                const size_t addition = strlen(entry.label) + 2 + strlen(entry.text) + 3;
                // Keeps the summary within the reserved room, so the appends do not reallocate. A
                // message that would not fit is passed over, and a later, shorter one may still be
                // added.
                if (summary.size() + addition >= VEK_FLUSH_SUMMARY_LIMIT) continue;
                summary.append(entry.label).append(": ").append(entry.text).append("\n \n");
            } else if (record->logger) {
                record->logger(nullptr, entry.type, entry.label, entry.text, record);
            } else {
                AppendToTextBuffer(record, {entry.text, "\n"});
            }
        }
        if (summarized) {
            if (record->logger)
                record->logger(nullptr, VEK_MESSAGE_ERROR, "Error", summary.c_str(), record);
            else
                AppendToTextBuffer(record, {summary.c_str(), "\n"});
        }
    }
    ClearMessageRing(record);
}

void ClearMessageRing(RuntimeRecord* record) {
    record->messageCount = 0;
    // -1 makes the next push land on index 0. The old entries keep their bytes, but messageCount 0
    // hides them.
    record->newestMessage = -1;
}

void CopyMessagesAsWarnings(RuntimeRecord* source, RuntimeRecord* target) {
    // Types and labels of the source are not carried over; each copy is a plain warning. The two
    // records must differ, since the clear that follows would otherwise empty the copies too.
    for (int32_t i = 0; i < source->messageCount; ++i) PushToRing(target, VEK_MESSAGE_WARNING, "Warning", source->messages[i].text);
    ClearMessageRing(source);
}

void MarkMessagesAsWarnings(RuntimeRecord* record) {
    // Filled entries occupy indices 0 to messageCount - 1, because pushing restarts at 0 after a
    // clear. Labels stay as they are; with no error left as the newest type, a later flush reports
    // the messages one by one.
    for (int32_t i = 0; i < record->messageCount; ++i) record->messages[i].type = VEK_MESSAGE_WARNING;
}

// For a count of 5, index 3 gives 4, 4 wraps to 0, and the empty ring's -1 gives 0.
int32_t NextRingIndex(int32_t count, int32_t index) { return index + 1 < count ? index + 1 : 0; }

void ReportError(const char* text, RuntimeRecord* record) {
    text = text ? text : "";
    if (!record) {
        printf("%s\n", text);
        return;
    }
    if (record->logger) {
        record->logger(nullptr, VEK_MESSAGE_ERROR, "ERROR", text, record);
        return;
    }
    AppendToTextBuffer(record, {text});
    // Printed at once, together with whatever earlier messages were still waiting in the buffer.
    FlushTextBuffer(record);
}

// Unlike errors and warnings, a message without a logger stays in the text buffer until something
// flushes it. With a logger, the text travels in the label argument and the text argument is
// empty.
void ReportMessage(const char* text, RuntimeRecord* record) {
    text = text ? text : "";
    if (!record) {
        printf("%s\n", text);
        return;
    }
    if (record->messagesEnabled == 0) return;
    if (record->logger)
        record->logger(nullptr, VEK_MESSAGE_DEBUG, text, "", record);
    else
        AppendToTextBuffer(record, {text, "\n"});
}

void ReportWarning(const char* label, const char* text, RuntimeRecord* record) {
    label = label ? label : "";
    text = text ? text : "";
    if (!record) {
        printf("%s: ", label);
        printf("%s\n", text);
        return;
    }
    if (record->logger) {
        record->logger(nullptr, VEK_MESSAGE_WARNING, label, text, record);
        return;
    }
    AppendToTextBuffer(record, {label, kTextBufferSeparator, text});
    FlushTextBuffer(record);
}

void FlushTextBuffer(RuntimeRecord* record) {
    if (record->textBuffer[0] == '\0') return;
    // The precision stops the read at the buffer's capacity, so a terminator is not needed for
    // staying in bounds.
    printf("\n%.*s", static_cast<int>(kTextCapacity), record->textBuffer);
    record->textBuffer[0] = '\0';
}

// Passes only constant texts, so reporting the shortage needs no further memory here. Without a
// record or logger the return code is the sole sign of the failure.
int32_t ReportAllocationFailure(RuntimeRecord* record) {
    if (record && record->logger)
        record->logger(nullptr, VEK_MESSAGE_ERROR, "Error: Memory allocation",
                       "\nError: Allocation of needed memory failed.\n\n", record);
    return -6;
}

void ConsoleLogger(void*, int32_t type, const char* label, const char* text, RuntimeRecord*) {
    printf("\n%s: %s\n%s\n", MessageTypeWord(type), label ? label : "", text ? text : "");
}

int32_t ModelError(int32_t flag, const char* text, RuntimeRecord* record) {
    if (flag) return 1;
    char message[kTextCapacity];
    snprintf(message, sizeof message, "Error: %s", text ? text : "");
    if (!record) ReportAndUnwindWithoutRecord(message, VEK_EXCEPTION_ERROR);
    PushToRing(record, VEK_MESSAGE_ERROR, "Error", message);
    // Set before the throw, so the request outlasts the unwinding and ExitOnStopRequest ends later
    // callbacks as well.
    record->stopRequested = 1;
    RaiseRuntimeUnwind(VEK_EXCEPTION_ERROR);
}

int32_t TerminateSimulation(const char* text, RuntimeRecord* record) {
    text = text ? text : "";
    // Callers without a record still reach the instance running on this thread; only when there is
    // none is the text just printed, with no stop requested.
    if (!record) record = CurrentRuntimeRecord();
    if (!record) {
        printf("\nTerminating: %s", text);
        return 0;
    }
    if (record->logger) {
        if (record->messagesEnabled) record->logger(nullptr, VEK_MESSAGE_INFO, "Terminating:", text, record);
    } else if (!AppendToTextBuffer(record, {"\nTerminating:\n", text})) {
        // The text did not fit behind what was already buffered, so the older content is given up
        // to make room for the reason of the termination.
        record->textBuffer[0] = '\0';
        AppendToTextBuffer(record, {"\nTerminating: ", text});
    }
    // Requested even when messages are disabled. Nothing unwinds here: the caller runs on until
    // ExitOnStopRequest sees the flag.
    record->stopRequested = 1;
    return 0;
}

const char* FloatingPointExceptionText(uint32_t code) {
    switch (code) {
    case VEK_EXCEPTION_FLOAT_DIVIDE_BY_ZERO: return "\n\n***Floating Point exception!***\n\n***Divide by zero***";
    case VEK_EXCEPTION_FLOAT_INVALID_OPERATION:
        return "\n\n***Floating Point exception!***\n\n***Invalid Operation***";
    case VEK_EXCEPTION_FLOAT_OVERFLOW: return "\n\n***Floating Point exception!***\n\n***Overflow***";
    case VEK_EXCEPTION_FLOAT_STACK_CHECK:
        return "\n\n***Floating Point exception!***\n\n***Floating Point Stack overflow or underflow***";
    case VEK_EXCEPTION_INTEGER_DIVIDE_BY_ZERO:
        return "\n\n***Floating Point exception!***\n\n***Integer divide by zero***";
    case VEK_EXCEPTION_FLOAT_MULTIPLE_FAULTS:
    case VEK_EXCEPTION_FLOAT_MULTIPLE_TRAPS: return "\n\n***Floating Point exception!***\n\n";
    case VEK_EXCEPTION_ASSERT: return "\n***Assert***";
    // Null also for VEK_EXCEPTION_ERROR: ModelError, for one, has already put its own text into
    // the ring before raising that code.
    default: return nullptr;
    }
}

// A stop request ends the running callback with a failure; the process goes on.
void ExitOnStopRequest(RuntimeRecord* record) {
    if (record && record->stopRequested == 1) RaiseRuntimeUnwind(VEK_EXCEPTION_ERROR);
}

// Takes no record, so the text goes to the instance running on this thread, or to standard output
// if there is none.
void AssertNotReached(void) { ReportAndUnwindWithoutRecord(kNotReachedText, VEK_EXCEPTION_ASSERT); }

void FloatingPointSignalHandler(int32_t signal, int32_t subCode) {
    if (signal != kFloatingPointSignal || subCode == 0) return;
    char text[kTextCapacity];
    snprintf(text, sizeof text, "%s%s", kTrapHeader, SignalTrapText(subCode));
    RuntimeRecord* record = CurrentRuntimeRecord();
    // Outside model code there is no callback to end, so the trap is printed and the function
    // returns without throwing.
    if (!record) {
        printf("\n\n%s\nAborting program\n\n", text);
        fflush(stdout);
        return;
    }
    MessageRingAddWarning(text, record);
    // Raised with the general error code, not a floating-point one; the kind of trap is told by
    // the warning just stored.
    RaiseRuntimeUnwind(VEK_EXCEPTION_ERROR);
}

} // extern "C"
