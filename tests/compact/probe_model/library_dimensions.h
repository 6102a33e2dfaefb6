// Dimensions of the probe library: a first-order lag y' = k (u - y) with a switch that makes the model fail
// or warn, built on the compact runtime to test the runtime on its own and beside other libraries.
#pragma once

#include "model_dimensions.h"
#include "probe_variables.h"

inline constexpr char kProbeGuid[] = "{0b7e41c9-2a6d-4f03-9c58-d1e6a4b2f7c3}";

inline constexpr ModelDimensions kDimensions{
    .nReal = 11,
    .nStates = 1,
    .nEvaluated = 4,
    .nParameters = 1,
    .nIndicators = 0,
    .firstInput = probe::kTarget,
    .lastInput = probe::kFault,
    .linearBlockLast = probe::kFault,
    .exitCopyFirst = probe::kTarget,
    .exitCopyLast = probe::kDoubled,
    .restoreFirst = probe::kTarget,
    .restoreLast = probe::kDoubled,
    .failedTableSlot = kNoReal,
    .eventIterationLimit = 100,
    .tolerance = 1e-6,
    .exponentDigits = 3,
    .eventSearch = false,
    .tunableMask = 0,
    .guid = kProbeGuid,
};

static_assert(kDimensions.stringValueReference() == probe::kRecordingFileName);
