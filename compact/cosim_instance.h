// The instance record of the compact runtime.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fmi2/fmi2.h"
#include "library_dimensions.h"
#include "model_positions.h"
#include "recording_file.h"
#include "simulation_status.h"

static_assert(isConsistent(kDimensions), "inconsistent model dimensions");

class CallFromMaster;
namespace qorva::files {
struct UserFileStream;
}

// Where code of the master's runs inside the running call of an instance (a callback): on which thread, and at
// or below which address of its stack (the stack pointer the library calls the callback with: CallToMaster,
// master_call.h). A null `stack` where none runs.
struct MastersCodeMark {
    pthread_t thread;
    const void* stack;
};

enum InstanceState : std::int32_t {
    kInstantiated = 1,
    kRunning = 2,
    kTerminated = 4,
    kErrorState = 8,
};

enum VideoDataMode : std::int32_t {
    kErrorFrame = -1,
    kNoFrame = 0,
    kHeaderFrame = 1,
    kStepFrame = 2,
};

constexpr int kErrorTextSize = 10004;

// The position of the one String variable, the recording-file name, in the instance's strings.
inline constexpr int kRecordingFileNameIndex = 0;

// The record's first kInstanceImageSize bytes are its image in FMU states, laid out field by field; the
// reserved fields keep that layout and are written with fixed values, never read.
struct CoSimInstance {
    double* reals;                 // the variable vector, nReal doubles
    std::int64_t* integers;        // the relation bookkeeping; null without indicators
    double* modelExchangeValues;   // model exchange only: values set by the master, +inf where unset
    void* reservedPointers[3];
    char** strings;                // the one String variable (recording-file name), at kRecordingFileNameIndex
    char* instanceName;
    const char* guid;
    std::int32_t fmuType;
    std::int32_t reserved76;
    fmi2CallbackFunctions functions;
    std::int32_t loggingOn;
    std::int32_t evaluated;
    std::int32_t untouched;        // 1 from the instantiation of a co-simulation instance until it is used
    std::int32_t state;
    std::uint8_t reserved136[32];
    double startTime;
    std::int32_t stopTimeDefined;
    std::int32_t reserved180;
    double stopTime;
    double lastStepSize;           // step size carried to the next communication step; negative: none
    double reserved200;
    double lastSuccessfulTime;
    std::int32_t inInitialization;
    // Change flags: an input (or a tunable parameter) was set since the last evaluation. Kept per instance,
    // so that one instance's inputs never trigger another's estimator, and carried by FMU states, so that a
    // restored instance evaluates as the one that took the state would have.
    std::int32_t inputsChanged;
    qorva::files::UserFileStream* recordingFile;
    const char* recordingFileName;
    std::int32_t experimentCounter;  // 0 after fmi2SetupExperiment
    std::int32_t tunableChanged;
    double experimentMarker;       // -1e10 after fmi2SetupExperiment
    double auxiliaryReal;
    std::int32_t videoDataMode;
    char errorText[kErrorTextSize];
    double experimentTrailer;      // -1e10 after fmi2SetupExperiment
    // Not part of the image. The FMU states this instance handed out and that are not freed yet, each with the
    // size of its block and the length of the state it holds: the instance frees exactly these, whatever their
    // bytes hold now, and reads a state no further than its length.
    struct OwnedState {
        void* block;
        size_t size;
        size_t length;
    };
    OwnedState* ownedStates;
    size_t ownedCount;
    size_t ownedCapacity;
    // Not part of the image either (FMU states carry the code in a section of their own). What this
    // instance's evaluations report: made current by a StatusScope while its call runs model code.
    SimulationStatus status;
    // Not part of the image: the master's call that runs on the instance now (master_call.h), null between calls;
    // a call left by a long jump leaves it behind, and the next call knows it by mastersCode.
    CallFromMaster* call;
    // Not part of the image: where the master's code runs inside that call.
    MastersCodeMark mastersCode;
    // Not part of the image: what an earlier call left to tell first thing in the instance's next call of the
    // master's (master_call.h), told by calling it; null while nothing waits.
    void (*waitingWarning)(CoSimInstance* instance);
    // Not part of the image: when a name given now would take effect.
    RecordingNameStage recordingNameStage;
    // Not part of the image: a recording that ended in an earlier call, to be told in the next (waitingWarning).
    EndedRecording endedRecording;
};

constexpr size_t kInstanceImageSize = 10280;
constexpr double kExperimentMarker = -1e10;
static_assert(offsetof(CoSimInstance, functions) == 80 && offsetof(CoSimInstance, untouched) == 128 &&
                  offsetof(CoSimInstance, startTime) == 168 && offsetof(CoSimInstance, recordingFile) == 224 &&
                  offsetof(CoSimInstance, auxiliaryReal) == 256 && offsetof(CoSimInstance, errorText) == 268 &&
                  offsetof(CoSimInstance, experimentTrailer) == 10272 &&
                  offsetof(CoSimInstance, inputsChanged) == 220 && offsetof(CoSimInstance, tunableChanged) == 244 &&
                  offsetof(CoSimInstance, ownedStates) == kInstanceImageSize,
              "the instance image of FMU states has a fixed layout");

// The header of an FMU state's block, before the instance image: a magic number, then the block's total size,
// both signed 64-bit; the byte offsets of the two and the header's size.
inline constexpr size_t kStateMagicOffset = 0;
inline constexpr size_t kStateTotalSizeOffset = 8;
inline constexpr size_t kStateHeaderSize = 16;

// Gives every FMU state the instance still owns back through the master's freeMemory (at fmi2FreeInstance).
void freeOwnedStates(CoSimInstance* instance);

// Views of the variable vector and of the parts that the model hooks work on.
inline RealVector variableVector(CoSimInstance* instance) { return {instance->reals}; }
inline ConstRealVector variableVector(const CoSimInstance* instance) { return {instance->reals}; }
inline double modelTime(const CoSimInstance* instance) { return variableVector(instance)[kTimeReference]; }
inline ModelVector modelVariables(CoSimInstance* instance) { return {&variableVector(instance)[kFirstVariable]}; }
inline ModelVector stateDerivatives(CoSimInstance* instance) {
    return {&variableVector(instance)[kDimensions.firstDerivative()]};
}
inline ModelVector preValues(CoSimInstance* instance) {
    return {&variableVector(instance)[kDimensions.firstPreValue()]};
}
inline IndicatorVector eventIndicators(CoSimInstance* instance) {
    return {&variableVector(instance)[kDimensions.firstIndicator()]};
}

// Copies the Reals first to last, both included, from one vector to another.
inline void copyReals(RealVector to, RealVector from, RealReference first, RealReference last) {
    for (const RealReference r : fromTo(first, last)) to[r] = from[r];
}
