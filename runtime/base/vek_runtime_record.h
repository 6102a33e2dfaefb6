/* The per-instance message state of the common runtime and the ways in which the runtime, the solvers and
 * the model report: the ring of the latest warnings and errors, asserts, errors that unwind the
 * running model callback, and floating-point traps.
 *
 * Unwinding: ModelAssert (failed error-level assert), ModelError, the Modelica error functions and pool
 * exhaustion end the running model callback by throwing a RuntimeUnwind (C++ exception); floating-point
 * traps throw from the SIGFPE handler. Code that runs between a guard (RunGuarded) and a raise must
 * therefore be exception-safe: RAII for anything owned or locked. Linking vek_base adds
 * -fnon-call-exceptions so that traps unwind through C++ frames with their cleanups. */
#ifndef VEK_RUNTIME_RECORD_H
#define VEK_RUNTIME_RECORD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_MESSAGE_RING_SIZE 5
#define VEK_MESSAGE_TEXT_CAPACITY 10000   /* characters of one ring text, of the text buffer, of assert texts */
#define VEK_MESSAGE_LABEL_CAPACITY 100
#define VEK_FLUSH_SUMMARY_LIMIT 60600     /* an error summary stays below this many characters */

/* Runtime message types. */
enum {
    VEK_MESSAGE_INFO = 0,
    VEK_MESSAGE_WARNING = 1,
    VEK_MESSAGE_ERROR = 4,
    VEK_MESSAGE_DEBUG = 5
};

/* Codes of the failures that end a model callback: floating-point traps (in the structured-exception
 * numbering whose texts the ring reports) and the unwinding asserts and errors. */
#define VEK_EXCEPTION_FLOAT_DIVIDE_BY_ZERO 0xC000008Eu
#define VEK_EXCEPTION_FLOAT_INVALID_OPERATION 0xC0000090u
#define VEK_EXCEPTION_FLOAT_OVERFLOW 0xC0000091u
#define VEK_EXCEPTION_FLOAT_STACK_CHECK 0xC0000092u
#define VEK_EXCEPTION_INTEGER_DIVIDE_BY_ZERO 0xC0000094u
#define VEK_EXCEPTION_FLOAT_MULTIPLE_FAULTS 0xC00002B4u
#define VEK_EXCEPTION_FLOAT_MULTIPLE_TRAPS 0xC00002B5u
#define VEK_EXCEPTION_ASSERT 0xE0000001u
#define VEK_EXCEPTION_ERROR 0xE0000002u

typedef struct RuntimeRecord RuntimeRecord;
struct ComponentRecord;
struct WorkspacePools;

/* The instance's logger: (ignored, type, label, text, record). */
typedef void (*RuntimeLogger)(void* ignored, int32_t type, const char* label, const char* text, RuntimeRecord* record);

typedef struct MessageRingEntry {
    int32_t type; /* VEK_MESSAGE_WARNING or VEK_MESSAGE_ERROR */
    char label[VEK_MESSAGE_LABEL_CAPACITY];
    char text[VEK_MESSAGE_TEXT_CAPACITY + 1];
} MessageRingEntry;

/* States and texts of the model's warning-level asserts (1 = holds). */
typedef struct AssertStateTable {
    uint8_t* stateArrayA;
    uint8_t* stateArrayB;
    uint8_t* previousStates;
    uint8_t* currentStates;
    char** messageFormats; /* per assert: a text of up to VEK_MESSAGE_TEXT_CAPACITY characters, null until needed */
    char** conditionTexts; /* the same */
    int32_t* wordPositions; /* where "failed" / "no longer fails" goes into each message text */
    int16_t statesChanged;
    int16_t assertRaised;
    int64_t assertCount;
} AssertStateTable;

struct RuntimeRecord {
    int16_t reinitDone;
    int16_t eventRequested;
    int16_t eventFlag;
    int16_t modelEventRequest;
    uint8_t inInitializationSection;
    int32_t firstEvaluation;
    int32_t initialFlag;
    int32_t eventMode;
    int32_t firstEventRound;
    int32_t terminalFlag;
    int32_t stopRequested;
    int32_t linearSolverReport;
    const char* functionName;
    const char* phaseLabel;
    char textBuffer[VEK_MESSAGE_TEXT_CAPACITY];
    int32_t messageCount;  /* 0 .. 5 */
    int32_t newestMessage; /* 0 .. 4, -1 when empty */
    MessageRingEntry messages[VEK_MESSAGE_RING_SIZE];
    int32_t messagesEnabled;
    int16_t externalObjectsBuilt;
    RuntimeLogger logger;
    int32_t homotopyPhase;
    int16_t assertOn;
    int16_t assertTraceOn;
    int16_t assertsActive;
    struct ComponentRecord* component;
    AssertStateTable assertStates;
    int16_t errorFlag;
};

/* Set-up of a zeroed record: logger (ConsoleLogger when null), empty ring. */
void RuntimeRecordInit(RuntimeRecord* record, RuntimeLogger logger);

/* Warning-assert table: Create returns 0, or -1 when memory ran out (the table is then empty and freeable). */
int32_t AssertStateTableCreate(AssertStateTable* table, int64_t assertCount);
void AssertStateTableReset(AssertStateTable* table);
void AssertStateTableFree(AssertStateTable* table);

/* Asserts of model code. level 0: error, otherwise warning (index below the number of warning asserts).
 * A failing error-level assert with assertsActive unwinds. Returns 1 when a warning assert changed state. */
int32_t ModelAssert(int32_t condition, const char* conditionText, const char* message, RuntimeRecord* record,
                    int32_t level, int32_t index, double time, const char* modelName);
int32_t ReportWarningAssertChanges(RuntimeRecord* record);

/* The message ring: collected during a driver operation, flushed to the logger at its end. */
void MessageRingAddError(const char* text, RuntimeRecord* record);
void MessageRingAddWarning(const char* text, RuntimeRecord* record);
void FlushMessageRing(RuntimeRecord* record);
void ClearMessageRing(RuntimeRecord* record);
void CopyMessagesAsWarnings(RuntimeRecord* source, RuntimeRecord* target);
void MarkMessagesAsWarnings(RuntimeRecord* record);
int32_t NextRingIndex(int32_t count, int32_t index);

/* Immediate reports. A null record prints to standard output. */
void ReportError(const char* text, RuntimeRecord* record);
void ReportMessage(const char* text, RuntimeRecord* record); /* only while messagesEnabled */
void ReportWarning(const char* label, const char* text, RuntimeRecord* record);
void FlushTextBuffer(RuntimeRecord* record);
int32_t ReportAllocationFailure(RuntimeRecord* record); /* returns -6 */
void ConsoleLogger(void* ignored, int32_t type, const char* label, const char* text, RuntimeRecord* record);

/* Modelica error(): nothing when flag is nonzero (returns 1); otherwise reports "Error: <text>", requests a
 * stop and unwinds. Modelica terminate(): reports and requests a stop; returns 0. */
int32_t ModelError(int32_t flag, const char* text, RuntimeRecord* record);
int32_t TerminateSimulation(const char* text, RuntimeRecord* record);
/* A stop request (stopRequested 1) unwinds the running callback, which then fails. */
void ExitOnStopRequest(RuntimeRecord* record);
/* Reports a failed internal assertion and unwinds the running callback. */
void AssertNotReached(void);
/* The text of a floating-point signal (8) by its sub-code goes to the running instance as a warning and the
 * callback unwinds; outside model code the text is printed. Not installed as a handler: the guards catch
 * traps themselves. */
void FloatingPointSignalHandler(int32_t signal, int32_t subCode);

/* Ring text of a floating-point trap or an assert unwind, by exception code (VEK_EXCEPTION_FLOAT_...,
 * VEK_EXCEPTION_INTEGER_DIVIDE_BY_ZERO, VEK_EXCEPTION_ASSERT); null for other codes. */
const char* FloatingPointExceptionText(uint32_t code);

/* The instance whose model code runs on this thread (set by RunGuarded and by every FMI entry point);
 * null outside. The Modelica utility functions report and allocate through it. */
RuntimeRecord* CurrentRuntimeRecord(void);
struct WorkspacePools* CurrentEvaluationPools(void);

/* Kinds of guarded callbacks. */
typedef enum GuardKind {
    VEK_GUARD_COMPUTING = 0,   /* invalid operation, division by zero and overflow trap */
    VEK_GUARD_START_VALUES = 1 /* every floating-point exception masked */
} GuardKind;

typedef int32_t (*GuardedFunction)(void* context);

/* Runs body(context) as a guarded model callback of the instance (record, evaluation pools): the current
 * instance is set for its duration, floating-point traps per kind, and a failed assert, an error or a trap
 * ends it. Returns the body's result, or 1 when it was unwound (the reason is in the ring: the trap texts as
 * warnings, asserts and errors as reported). The caller's floating-point environment is restored exactly.
 * Guards nest. */
int32_t RunGuarded(RuntimeRecord* record, struct WorkspacePools* evalPools, GuardKind kind, GuardedFunction body,
                   void* context);

#ifdef __cplusplus
}

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#include <string>
#include <type_traits>
#include <vector>

/* A printf-style warning into the message ring, cut at Capacity - 1 characters. The format attribute has
 * -Wformat check each call's format against its arguments. */
template <size_t Capacity>
__attribute__((format(printf, 2, 3))) void RingWarning(RuntimeRecord* record, const char* format, ...) {
    char text[Capacity];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    MessageRingAddWarning(text, record);
}

/* The exception that ends a model callback (assert or error); caught by the innermost guard. */
struct RuntimeUnwind {
    uint32_t code; /* VEK_EXCEPTION_ASSERT or VEK_EXCEPTION_ERROR */
};

[[noreturn]] void RaiseRuntimeUnwind(uint32_t code);

/* Makes (record, pools) the current instance of this thread until the scope ends; restores the previous. */
struct CurrentInstanceScope {
    CurrentInstanceScope(RuntimeRecord* record, struct WorkspacePools* evalPools);
    ~CurrentInstanceScope();
    CurrentInstanceScope(const CurrentInstanceScope&) = delete;
    CurrentInstanceScope& operator=(const CurrentInstanceScope&) = delete;
    RuntimeRecord* previousRecord;
    struct WorkspacePools* previousPools;
};

/* Holds back this thread's reports through the Modelica utility functions (ModelicaMessage, ModelicaWarning,
 * ModelicaError and their formatting twins) for its scope, so that no code of the master's (its logger) runs while
 * the holder keeps a lock that the master's code may need (a logger that uses the library): each report is kept,
 * in order, with its text and the instance it is for, and an error still unwinds at once. Send() stops holding
 * back and reports what was kept, in the same order and as it would have been reported; what is not sent is
 * dropped with the scope. Scopes nest: an inner one holds back for its own time. */
class HeldBackReports {
public:
    HeldBackReports();
    ~HeldBackReports();
    HeldBackReports(const HeldBackReports&) = delete;
    HeldBackReports& operator=(const HeldBackReports&) = delete;

    void Send();

    enum class Kind { Message, Warning, Error };
    /* Kept by the scope that holds back on this thread, if any; false where none does or the report cannot be
     * kept (no memory): the caller reports it at once. */
    static bool Hold(Kind kind, const char* text, RuntimeRecord* record);

private:
    struct Report {
        Kind kind;
        RuntimeRecord* record;
        std::string text;
    };
    std::vector<Report> kept_;
    HeldBackReports* outer_;
    bool holding_ = true;
};

/* RunGuarded for any callable returning int32_t (a lambda, for example). */
template <typename Body>
int32_t RunGuardedCall(RuntimeRecord* record, struct WorkspacePools* evalPools, GuardKind kind, Body&& body) {
    using Callable = typename std::remove_reference<Body>::type;
    return RunGuarded(
        record, evalPools, kind, [](void* context) -> int32_t { return (*static_cast<Callable*>(context))(); },
        const_cast<void*>(static_cast<const void*>(&body)));
}
#endif

#endif
