// Dimensions of Strevon, the drive shaft library, for which the compact runtime is compiled.
#pragma once

#include "model_dimensions.h"

// The library's GUID, also written into its model description.
inline constexpr char kStrevonGuid[] = "{6c0f3a52-9d1e-4b7a-8e25-3f41d7a09b6e}";

inline constexpr ModelDimensions kDimensions{
    .nReal = 29,
    .nStates = 3,
    .nEvaluated = 9,
    .nParameters = 3,
    .nIndicators = 0,
    .firstInput = 8,
    .lastInput = 9,
    .linearBlockEnd = 3,
    .exitCopyFirst = 4,
    .exitCopyLast = 7,
    .restoreFirst = 4,
    .restoreLast = 7,
    .failedTableSlot = -1,
    .eventIterationLimit = 100,
    .tolerance = 0.001,
    .exponentDigits = 2,
    .eventSearch = false,
    .tunableMask = 0,
    .guid = kStrevonGuid,
};
