#include "recording_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "instance_logging.h"
#include "model_variables.h"
#include "simulation_status.h"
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

// The recording file the name names, written as a stream opened with fopen(name, "wb") is: a regular file
// (created, or emptied once it is known to be one), a pipe with a reader, a character device (/dev/null, a
// terminal, /dev/stdout into any of these); opened close-on-exec and without waiting for a named pipe's reader.
// Null when it cannot be opened (nothing is recorded, nothing said: a folder, a missing folder), or when it is
// a pipe without a reader, a socket or a block device: that refusal goes to the master as a warning.
qorva::files::UserFileStream* openRecordingFile(CoSimInstance* instance, const char* functionName, const char* name) {
    using qorva::files::Kinds;
    const CancellationHeldOff heldOff;
    const qorva::files::UserFile opened =
        qorva::files::OpenUserFile(name, qorva::files::Access::Write, Kinds::RegularStreamOrCharacterDevice);
    if (opened.refusal) {
        logLine(instance, fmi2Warning, kWarningCategory,
                "%s: Not possible to open the recording file \"%s\": %s. Nothing is recorded.", functionName, name,
                opened.refusal);
        return nullptr;
    }
    if (opened.descriptor < 0) return nullptr;
    return qorva::files::OpenUserFileStream(opened.descriptor, opened.status, name);
}

void reopenRecordingFile(CoSimInstance* instance, const char* functionName) {
    closeRecordingFile(instance, functionName);
    if (!namesNoFile(instance->recordingFileName))
        instance->recordingFile = openRecordingFile(instance, functionName, instance->recordingFileName);
}

// The one warning of a recording that ended before its close.
void warnOfEndedRecording(const CoSimInstance* instance, const char* functionName, const char* fileName,
                          const char* failure, unsigned long long bytesWritten) {
    logLine(instance, fmi2Warning, kWarningCategory,
            "%s: The recording file \"%s\" ends after %llu bytes: %s. Nothing more is recorded.", functionName,
            fileName, bytesWritten, failure);
}

// Lets go of a recording that ended in an earlier call without telling it.
void forgetEndedRecording(CoSimInstance* instance) {
    delete[] instance->endedRecording.fileName;
    instance->endedRecording = {};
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
            logLine(instance, fmi2Warning, kWarningCategory,
                    "fmi2SetString: The recording file \"%s\" is named after fmi2EnterInitializationMode: it takes "
                    "effect from the next fmi2SetupExperiment.",
                    instance->recordingFileName);
            return fmi2Warning;
    }
    return fmi2OK;
}

// The one end of a recording, whatever ends it: the instance lets go of the stream before it is closed, so that no
// later call writes into it or closes it twice. A recording whose write failed, in a flush before or in the close's
// own, ends early: the one warning says so, once the stream is closed and freed, so that a logger that does not
// return leaves nothing open behind. The call that was running goes on and answers as it would have: the
// recording's file is not the master's call.
//
// Where a signal of the master's interrupted the write, the warning waits for the instance's next call: the master's
// handler may not be done with the signal before this call returns. Python's runs at the interpreter's next
// instruction, which would be in the logger, where ctypes drops the exception it raises (Ctrl-C's
// KeyboardInterrupt): the run would go on.
void closeRecordingFile(CoSimInstance* instance, const char* functionName) {
    qorva::files::UserFileStream* stream = instance->recordingFile;
    instance->recordingFile = nullptr;
    if (!stream) return;
    qorva::files::StreamEnding ending = qorva::files::CloseUserFileStream(stream);
    if (!ending.failure) return;
    if (!ending.interrupted) {
        warnOfEndedRecording(instance, functionName, ending.name.get(), ending.failure, ending.bytesWritten);
        return;
    }
    // At most one waits: a recording reopens only in a call that tells the one before.
    if (!instance->endedRecording.functionName)
        instance->endedRecording = {functionName, ending.name.release(), ending.failure, ending.bytesWritten, getpid()};
}

void tellEndedRecording(CoSimInstance* instance) {
    const EndedRecording ended = instance->endedRecording;
    if (!ended.functionName) return;
    // Let go of before the master's logger runs, which may not return.
    const std::unique_ptr<char[]> fileName(ended.fileName);
    instance->endedRecording = {};
    if (ended.process == getpid())
        warnOfEndedRecording(instance, ended.functionName, fileName.get(), ended.failure, ended.bytesWritten);
}

void endRecordingAtRelease(CoSimInstance* instance) {
    tellEndedRecording(instance);
    closeRecordingFile(instance, "fmi2FreeInstance");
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
