// The animation feed: the pending frame of an instance, handed out once.
#include <cstring>

#include "cosim_instance.h"
#include "instance_logging.h"
#include "master_call.h"

namespace {

constexpr double kErrorFrameMarker = -1e10;

// Counted in doubles: one for the marker, the rest for the text with its terminator. A text of 20
// characters gives 20 / 8 + 2 = 4, so three doubles (24 bytes) hold its 21 bytes.
int errorFrameLength(const CoSimInstance* instance) {
    return static_cast<int>(std::strlen(instance->errorText) / sizeof(double)) + 2;
}

// The cases must match those of writePendingFrame, because the master sizes its buffer by this
// result and the writer receives no length to check.
int pendingFrameLength(const CoSimInstance* instance) {
    switch (instance->videoDataMode) {
        case kHeaderFrame: return kDimensions.headerFrameLength();
        case kStepFrame: return kDimensions.stepFrameLength();
        case kErrorFrame: return errorFrameLength(instance);
        default: return 0;
    }
}

void writePendingFrame(const CoSimInstance* instance, double* data) {
    switch (instance->videoDataMode) {
        case kHeaderFrame:
            data[kFrameEvaluatedCount] = kDimensions.nEvaluated;
            data[kFrameParameterCount] = kDimensions.nParameters;
            std::memcpy(data + kFrameFirstParameter, &variableVector(instance)[kDimensions.firstParameter()],
                        kDimensions.nParameters * sizeof(double));
            break;
        case kStepFrame:
            // A step frame is simply the leading part of the reals, so its layout follows the
            // order of the variables.
            std::memcpy(data, instance->reals, kDimensions.stepFrameLength() * sizeof(double));
            break;
        case kErrorFrame:
            data[kFrameErrorMarker] = kErrorFrameMarker;
            // Characters are copied into the doubles as raw bytes; what follows the terminator in
            // the last double is left as the master had it.
            std::memcpy(data + kFrameErrorText, instance->errorText, std::strlen(instance->errorText) + 1);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) fmi2Status getBrindlexVideoDataLength(fmi2Component c,
                                                                                         int* length) {
    CoSimInstance* instance = static_cast<CoSimInstance*>(c);
    const CallFromMaster call(instance);
    if (!instance) return fmi2Error;
    if (!length) {
        logError(instance, "getBrindlexVideoDataLength: Invalid argument length = NULL.");
        return fmi2Error;
    }
    *length = pendingFrameLength(instance);
    // Asking for the length does not use up the frame. With none pending the length is 0 and the
    // answer a warning, not an error.
    return *length == 0 ? fmi2Warning : fmi2OK;
}

extern "C" __attribute__((visibility("default"))) fmi2Status getBrindlexVideoData(fmi2Component c, double* data) {
    CoSimInstance* instance = static_cast<CoSimInstance*>(c);
    const CallFromMaster call(instance);
    if (!instance) return fmi2Error;
    if (!data) {
        logError(instance, "getBrindlexVideoData: Invalid argument data = NULL.");
        return fmi2Error;
    }
    if (instance->videoDataMode == kNoFrame) {
        logError(instance, "getBrindlexVideoData: No frame is pending; its length was 0.");
        return fmi2Error;
    }
    writePendingFrame(instance, data);
    // Cleared only after the copy. A null data pointer therefore leaves the frame pending, while a
    // second fetch without a new frame is an error.
    instance->videoDataMode = kNoFrame;
    return fmi2OK;
}
