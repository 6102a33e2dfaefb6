#include "recording_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "broken_pipe_held_off.h"
#include "instance_logging.h"
#include "model_variables.h"
#include "simulation_status.h"
#include "user_file_open.h"

namespace {

constexpr double kErrorRecordMarker = -1e10;

// Opening, writing and closing the recording file are no cancellation points, so that a master's cancellation
// never leaves a call of this runtime in the middle of its work: the one open of files a user names
// (qorva::files::OpenUserFile) holds cancellation off itself, and the stream's writes and close run with it held
// off (the C library's writes are cancellation points). A cancellation sent meanwhile acts at the next
// cancellation point, in the master's code.
using qorva::files::CancellationHeldOff;

// Every write and close of the stream, where the buffered bytes may reach write(2): no cancellation point, and
// no SIGPIPE for the master where the file is a pipe whose reader has gone. A broken pipe ends the recording.
struct RecordingWrite {
    CancellationHeldOff heldOff;
    qorva::files::BrokenPipeHeldOff brokenPipe;

    // Whether the recording goes on after a write that wrote `written` of `count` items.
    bool goesOn(size_t written, size_t count) { return written == count || !brokenPipe.NoteFailure(); }
    void close(std::FILE* stream) {
        if (std::fclose(stream) != 0) brokenPipe.NoteFailure();
    }
};

// Lets go of the instance's stream before it is closed, so that no later call writes into it or closes it twice.
void closeWithin(RecordingWrite& write, CoSimInstance* instance) {
    std::FILE* stream = instance->recordingFile;
    instance->recordingFile = nullptr;
    if (stream) write.close(stream);
}

void writeDoubles(CoSimInstance* instance, const double* values, int count) {
    if (!instance->recordingFile) return;
    RecordingWrite write;
    const auto items = static_cast<size_t>(count);
    if (!write.goesOn(std::fwrite(values, sizeof(double), items, instance->recordingFile), items))
        closeWithin(write, instance);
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
std::FILE* openRecordingFile(CoSimInstance* instance, const char* name) {
    using qorva::files::Kinds;
    const CancellationHeldOff heldOff;
    const qorva::files::UserFile opened =
        qorva::files::OpenUserFile(name, qorva::files::Access::Write, Kinds::RegularStreamOrCharacterDevice);
    if (opened.refusal) {
        logLine(instance, fmi2Warning, kWarningCategory,
                "fmi2SetupExperiment: Not possible to open the recording file \"%s\": %s. Nothing is recorded.", name,
                opened.refusal);
        return nullptr;
    }
    if (opened.descriptor < 0) return nullptr;
    std::FILE* stream = fdopen(opened.descriptor, "wb");
    if (!stream) close(opened.descriptor);
    return stream;
}

}  // namespace

void closeRecordingFile(CoSimInstance* instance) {
    if (!instance->recordingFile) return;
    RecordingWrite write;
    closeWithin(write, instance);
}

void reopenRecordingFile(CoSimInstance* instance) {
    closeRecordingFile(instance);
    if (!namesNoFile(instance->recordingFileName))
        instance->recordingFile = openRecordingFile(instance, instance->recordingFileName);
}

void writeHeaderCounts(CoSimInstance* instance) {
    const double counts[2] = {static_cast<double>(kDimensions.nEvaluated), static_cast<double>(kDimensions.nParameters)};
    writeDoubles(instance, counts, 2);
}

void writeParameterValues(CoSimInstance* instance) {
    writeDoubles(instance, &variableVector(instance)[kDimensions.firstParameter()], kDimensions.nParameters);
}

void writeStepRecord(CoSimInstance* instance) {
    writeDoubles(instance, instance->reals, kDimensions.stepFrameLength());
}

void setErrorText(CoSimInstance* instance, const char* text) {
    // Cut to fit: the error frame carries at most the first kErrorTextSize - 1 characters.
    const char* chosen = chosenErrorText(instance, text);
    const size_t length = std::min(std::strlen(chosen), sizeof instance->errorText - 1);
    std::memcpy(instance->errorText, chosen, length);
    instance->errorText[length] = '\0';
    instance->videoDataMode = kErrorFrame;
}

void writeRecordingError(const CoSimInstance* instance, std::FILE* stream, const char* text) {
    RecordingWrite write;
    const char* chosen = chosenErrorText(instance, text);
    bool goesOn = write.goesOn(std::fwrite(&kErrorRecordMarker, sizeof(double), 1, stream), 1);
    for (size_t i = 0, n = std::strlen(chosen); goesOn && i <= n; ++i) {
        const double code = static_cast<signed char>(chosen[i]);
        goesOn = write.goesOn(std::fwrite(&code, sizeof(double), 1, stream), 1);
    }
    write.close(stream);
}

void recordEvaluationFailure(CoSimInstance* instance) {
    setErrorText(instance, nullptr);
    if (instance->recordingFile) {
        writeRecordingError(instance, instance->recordingFile, nullptr);
        instance->recordingFile = nullptr;
    }
}
