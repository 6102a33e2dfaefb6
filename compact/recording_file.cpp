#include "recording_file.h"

#include <algorithm>
#include <cstring>

#include "model_variables.h"
#include "simulation_status.h"

namespace {

constexpr double kErrorRecordMarker = -1e10;
// Close-on-exec, as every descriptor private to the library; opening, writing and closing are no cancellation
// points (a cancellation between the C library's open and the stream's return would leave the descriptor to no one).
constexpr const char* kWriteMode = "wbce";

void writeDoubles(CoSimInstance* instance, const double* values, int count) {
    if (instance->recordingFile) std::fwrite(values, sizeof(double), static_cast<size_t>(count), instance->recordingFile);
}

const char* chosenErrorText(const CoSimInstance* instance, const char* text) {
    if (text) return text;
    return instance->status.code != kStatusOk ? instance->status.message : "unknown error";
}

bool namesNoFile(const char* name) {
    return !name || std::strcmp(name, kRecordingFileNameStart) == 0 || std::strcmp(name, "'DISABLED'") == 0;
}

}  // namespace

// The instance lets go of the stream before it is closed, so that no later call closes it twice.
void closeRecordingFile(CoSimInstance* instance) {
    std::FILE* stream = instance->recordingFile;
    instance->recordingFile = nullptr;
    if (stream) std::fclose(stream);
}

void reopenRecordingFile(CoSimInstance* instance) {
    closeRecordingFile(instance);
    if (!namesNoFile(instance->recordingFileName)) instance->recordingFile = std::fopen(instance->recordingFileName, kWriteMode);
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
