#include "recording_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "instance_logging.h"
#include "model_variables.h"
#include "simulation_status.h"
#include "process_mark.h"
#include "user_file_open.h"
#include "user_file_stream.h"

namespace {

constexpr double kErrorRecordMarker = -1e10;

// Opening, writing and closing the recording file are no cancellation points, so that a master's cancellation
// never leaves a call of this runtime in the middle of its work: the one open of files a user names
// (qorva::files::OpenUserFile) holds cancellation off itself, and so does the stream wherever its bytes reach the
// kernel (qorva::files::UserFileStream). A cancellation sent meanwhile acts at the next cancellation point, in the
// master's code.
using qorva::files::CancellationHeldOff;

// Whether the recording is still open: a write into the file that failed (a reader gone, a full disk, a signal of
// the master's that ended a wait for the reader) ends it there, within the call that was writing, and the run goes
// on without it, as a run without a recording.
bool writeDoubles(CoSimInstance* instance, const char* functionName, const double* values, size_t count) {
    if (!instance->recordingFile) return false;
    if (qorva::files::WriteItems(instance->recordingFile, values, sizeof(double), count)) return true;
    closeRecordingFile(instance, functionName);
    return false;
}

const char* chosenErrorText(const CoSimInstance* instance, const char* text) {
    if (text) return text;
    return instance->status.code != kStatusOk ? instance->status.message : "unknown error";
}

bool namesNoFile(const char* name) {
    return !name || std::strcmp(name, kRecordingFileNameStart) == 0 || std::strcmp(name, "'DISABLED'") == 0;
}

// The stream of the file the name names, opened with the thread's cancellation held off; null, with the refusal
// where it is of a kind not taken, when it cannot be opened.
qorva::files::UserFileStream* openStream(const char* name, const char*& refusal) {
    using qorva::files::Kinds;
    const CancellationHeldOff heldOff;
    const qorva::files::UserFile opened =
        qorva::files::OpenUserFile(name, qorva::files::Access::Write, Kinds::RegularStreamOrCharacterDevice);
    refusal = opened.refusal;
    if (opened.refusal || opened.descriptor < 0) return nullptr;
    return qorva::files::OpenUserFileStream(opened.descriptor, opened.status, name);
}

// The recording file the name names, written as a stream opened with fopen(name, "wb") is: a regular file
// (created, or emptied once it is known to be one), a pipe with a reader, a character device (/dev/null, a
// terminal, /dev/stdout into any of these); opened close-on-exec and without waiting for a named pipe's reader.
// Null when it cannot be opened (nothing is recorded, nothing said: a folder, a missing folder), or when it is
// a pipe without a reader, a socket or a block device: that refusal goes to the master as a warning, once the
// thread's cancellation is the master's again, as a logger that does not return leaves it.
qorva::files::UserFileStream* openRecordingFile(CoSimInstance* instance, const char* functionName, const char* name) {
    const char* refusal = nullptr;
    if (qorva::files::UserFileStream* stream = openStream(name, refusal)) return stream;
    if (refusal)
        withLogText(name, [&](const char* escapedName) {
            logLine(instance, fmi2Warning, kWarningCategory,
                    "%s: Not possible to open the recording file \"%s\": %s. Nothing is recorded.", functionName,
                    escapedName, refusal);
        });
    return nullptr;
}

void reopenRecordingFile(CoSimInstance* instance, const char* functionName) {
    closeRecordingFile(instance, functionName);
    if (!namesNoFile(instance->recordingFileName))
        instance->recordingFile = openRecordingFile(instance, functionName, instance->recordingFileName);
}

// Why a recording ended early, by the errno of the write that failed: in words for its warning, and whether that
// waits for the instance's next call. A signal of the master's that ended a wait for the reader (EINTR) does: the
// master's handler may not be done with the signal before the call returns. Python's runs at the interpreter's next
// instruction, which would be in the logger, where ctypes drops the exception it raises (Ctrl-C's
// KeyboardInterrupt): the run would go on.
struct EndingCause {
    int error;
    const char* words;
    bool toldAtTheNextCall;
};
constexpr EndingCause kEndingCauses[] = {
    {EINTR, "a signal interrupted the wait for its reader", true},
    {EPIPE, "its reader has gone", false},
    {EFBIG, "it reached the file size limit", false},
    {ENOSPC, "the disk is full", false},
    {EDQUOT, "the disk quota is used up", false},
    {EAGAIN, "it was made non-blocking and is full", false},
    {EIO, "the device reported an input/output error", false},
    {0, "the file took no more bytes", false},  // a write(2) that wrote nothing and gave no error
};
// Any other error, in the C library's words (not translated, so that no locale's catalogue is loaded, which may
// allocate), or by its number where the C library has none.
constexpr const char* kOtherFailure = "the write failed (%s)";
constexpr const char* kUnknownFailure = "the write failed (error %d)";
constexpr size_t kCauseSize = 128;

const EndingCause* knownCause(int error) {
    for (const EndingCause& cause : kEndingCauses)
        if (cause.error == error) return &cause;
    return nullptr;
}

// The words of an error that no cause of the table names.
void describeOtherError(int error, char (&words)[kCauseSize]) {
    if (const char* description = strerrordesc_np(error))
        std::snprintf(words, sizeof words, kOtherFailure, description);
    else
        std::snprintf(words, sizeof words, kUnknownFailure, error);
}

// The one warning of a recording that ended before its close: the call that met the failure, the file's name, the
// bytes written into it and why. The name is escaped into the stack first: `release` lets go of what holds it
// before the master's logger runs, which may not return.
template <typename Release>
void warnOfEndedRecording(const CoSimInstance* instance, const char* functionName, const char* fileName,
                          unsigned long long bytesWritten, const char* cause, Release release) {
    withLogText(fileName, [&](const char* escapedName) {
        release();
        logLine(instance, fmi2Warning, kWarningCategory,
                "%s: The recording file \"%s\" ends after %llu bytes written: %s. Nothing more is recorded.",
                functionName, escapedName, bytesWritten, cause);
    });
}

// Lets go of the warning that waits, told or not.
void forgetEndedRecording(CoSimInstance* instance) {
    instance->waitingWarning = nullptr;
    qorva::files::ReleaseProcessMark(instance->endedRecording.process);
}

// First thing in the instance's next call of the master's: tells the warning that waits, unless this process is a
// child forked since the recording ended, whose parent's recording it was. Told once, also where the logger does not
// return: the warning waits no more before the logger runs.
void tellEndedRecording(CoSimInstance* instance) {
    const EndedRecording& ended = instance->endedRecording;
    if (!qorva::files::MadeByThisProcess(ended.process)) return forgetEndedRecording(instance);
    warnOfEndedRecording(instance, ended.functionName, ended.fileName, ended.bytesWritten, ended.cause,
                         [instance] { forgetEndedRecording(instance); });
}

// Keeps the warning of a recording that ended in `functionName` for the instance's next call, unless one waits
// already (EndedRecording).
void keepForTheNextCall(CoSimInstance* instance, const char* functionName, const EndingCause& cause,
                        const qorva::files::StreamEnding& ending) {
    if (instance->waitingWarning) return;
    EndedRecording& ended = instance->endedRecording;
    ended.process = qorva::files::MarkThisProcess();
    ended.functionName = functionName;
    ended.cause = cause.words;
    ended.bytesWritten = ending.bytesWritten;
    std::snprintf(ended.fileName, sizeof ended.fileName, "%s", ending.name.get());
    instance->waitingWarning = tellEndedRecording;
}

// The error record, after which the recording ends.
void writeRecordingError(CoSimInstance* instance, const char* functionName, const char* text) {
    const char* chosen = chosenErrorText(instance, text);
    bool recordingOpen = writeDoubles(instance, functionName, &kErrorRecordMarker, 1);
    for (size_t i = 0, n = std::strlen(chosen); recordingOpen && i <= n; ++i) {
        const double code = static_cast<signed char>(chosen[i]);
        recordingOpen = writeDoubles(instance, functionName, &code, 1);
    }
    closeRecordingFile(instance, functionName);
}

}  // namespace

void openRecordingAtSetUp(CoSimInstance* instance) {
    reopenRecordingFile(instance, "fmi2SetupExperiment");
    instance->recordingNameStage = RecordingNameStage::kSetUp;
}

void openRecordingAtInitialization(CoSimInstance* instance) {
    if (instance->recordingNameStage == RecordingNameStage::kRenamedAfterSetUp)
        reopenRecordingFile(instance, "fmi2EnterInitializationMode");
    instance->recordingNameStage = RecordingNameStage::kInitialized;
}

void awaitRecordingSetUp(CoSimInstance* instance) { instance->recordingNameStage = RecordingNameStage::kBeforeSetUp; }

bool renamesRecording(const CoSimInstance* instance, const char* name) {
    const char* standing = instance->recordingFileName;
    if (namesNoFile(standing)) return !namesNoFile(name);
    return std::strcmp(standing, name) != 0;
}

fmi2Status recordingRenamed(CoSimInstance* instance) {
    switch (instance->recordingNameStage) {
        case RecordingNameStage::kBeforeSetUp:
        case RecordingNameStage::kRenamedAfterSetUp:
            return fmi2OK;
        case RecordingNameStage::kSetUp:
            instance->recordingNameStage = RecordingNameStage::kRenamedAfterSetUp;
            return fmi2OK;
        case RecordingNameStage::kInitialized:
            withLogText(instance->recordingFileName, [instance](const char* escapedName) {
                logLine(instance, fmi2Warning, kWarningCategory,
                        "fmi2SetString: The recording file \"%s\" is named after fmi2EnterInitializationMode: it "
                        "takes effect from the next fmi2SetupExperiment.",
                        escapedName);
            });
            return fmi2Warning;
    }
    return fmi2OK;
}

// The one end of a recording, whatever ends it: the instance lets go of the stream before it is closed, so that no
// later call writes into it or closes it twice. A recording whose write failed, in a flush before or in the close's
// own, ends early: the one warning says so, once the stream is closed and freed, so that a logger that does not
// return leaves nothing open behind. The call that was running goes on and answers as it would have: the
// recording's file is not the master's call.
void closeRecordingFile(CoSimInstance* instance, const char* functionName) {
    qorva::files::UserFileStream* stream = instance->recordingFile;
    instance->recordingFile = nullptr;
    if (!stream) return;
    qorva::files::StreamEnding ending = qorva::files::CloseUserFileStream(stream);
    if (!ending.failed) return;
    const EndingCause* cause = knownCause(ending.error);
    if (cause && cause->toldAtTheNextCall) return keepForTheNextCall(instance, functionName, *cause, ending);
    char words[kCauseSize];
    if (!cause) describeOtherError(ending.error, words);
    warnOfEndedRecording(instance, functionName, ending.name.get(), ending.bytesWritten, cause ? cause->words : words,
                         [&ending] { ending.name.reset(); });
}

void endRecordingAtRelease(CoSimInstance* instance) {
    closeRecordingFile(instance, "fmi2FreeInstance");
    // The instance has no later call to tell it.
    forgetEndedRecording(instance);
}

void writeHeaderCounts(CoSimInstance* instance, const char* functionName) {
    const double counts[2] = {static_cast<double>(kDimensions.nEvaluated), static_cast<double>(kDimensions.nParameters)};
    writeDoubles(instance, functionName, counts, 2);
}

void writeParameterValues(CoSimInstance* instance, const char* functionName) {
    writeDoubles(instance, functionName, &variableVector(instance)[kDimensions.firstParameter()],
                 kDimensions.nParameters);
}

void writeStepRecord(CoSimInstance* instance, const char* functionName) {
    writeDoubles(instance, functionName, instance->reals, kDimensions.stepFrameLength());
}

void setErrorText(CoSimInstance* instance, const char* text) {
    // Cut to fit: the error frame carries at most the first kErrorTextSize - 1 characters.
    const char* chosen = chosenErrorText(instance, text);
    const size_t length = std::min(std::strlen(chosen), sizeof instance->errorText - 1);
    std::memcpy(instance->errorText, chosen, length);
    instance->errorText[length] = '\0';
    instance->videoDataMode = kErrorFrame;
}

void recordEvaluationFailure(CoSimInstance* instance, const char* functionName) {
    setErrorText(instance, nullptr);
    if (instance->recordingFile) writeRecordingError(instance, functionName, nullptr);
}
