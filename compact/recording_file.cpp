#include "recording_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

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

void writeDoubles(CoSimInstance* instance, const double* values, int count) {
    if (!instance->recordingFile) return;
    const CancellationHeldOff heldOff;
    std::fwrite(values, sizeof(double), static_cast<size_t>(count), instance->recordingFile);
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

// The instance lets go of the stream before it is closed, so that no later call closes it twice.
void closeRecordingFile(CoSimInstance* instance) {
    std::FILE* stream = instance->recordingFile;
    instance->recordingFile = nullptr;
    if (!stream) return;
    const CancellationHeldOff heldOff;
    std::fclose(stream);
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
    const CancellationHeldOff heldOff;
    const char* chosen = chosenErrorText(instance, text);
    std::fwrite(&kErrorRecordMarker, sizeof(double), 1, stream);
    for (size_t i = 0, n = std::strlen(chosen); i <= n; ++i) {
        const double code = static_cast<signed char>(chosen[i]);
        std::fwrite(&code, sizeof(double), 1, stream);
    }
    std::fclose(stream);
}

void recordEvaluationFailure(CoSimInstance* instance) {
    setErrorText(instance, nullptr);
    if (instance->recordingFile) {
        writeRecordingError(instance, instance->recordingFile, nullptr);
        instance->recordingFile = nullptr;
    }
}
