// The instance record of the compact runtime and the library-wide status shared by its drivers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fmi2/fmi2.h"
#include "library_dimensions.h"

static_assert(isConsistent(kDimensions), "inconsistent model dimensions");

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

struct CoSimInstance {
    double* reals;                 // the variable vector, nReal doubles
    std::int64_t* integers;        // the relation bookkeeping; null without indicators
    double* modelExchangeValues;   // model exchange only: values set by the master, +inf where unset
    char** strings;                // the one String variable (recording-file name)
    char* instanceName;
    const char* guid;
    std::int32_t fmuType;
    fmi2CallbackFunctions functions;
    std::int32_t loggingOn;
    std::int32_t evaluated;
    std::int32_t state;
    double startTime;
    std::int32_t stopTimeDefined;
    double stopTime;
    double lastStepSize;           // step size carried to the next communication step; negative: none
    double lastSuccessfulTime;
    std::int32_t inInitialization;
    std::FILE* recordingFile;
    const char* recordingFileName;
    double auxiliaryReal;
    std::int32_t videoDataMode;
    char errorText[kErrorTextSize];
    // Change flags kept per instance so that one instance's inputs never trigger another's estimator.
    std::int32_t inputsChanged;
    std::int32_t tunableChanged;
};

// Views of the variable vector that the model hooks work on.
inline double modelTime(const CoSimInstance* instance) { return instance->reals[0]; }
inline double* modelVariables(CoSimInstance* instance) { return instance->reals + 1; }
inline double* stateDerivatives(CoSimInstance* instance) { return instance->reals + kDimensions.firstDerivative(); }
