// Dimensions of Quorrel, the oil pump library, for which the compact runtime is compiled.
#pragma once

#include "model_dimensions.h"

// The library's GUID, also written into its model description.
inline constexpr char kQuorrelGuid[] = "{3e8b5d27-61a4-4c9f-b0d2-8a7f15c3e964}";

inline constexpr ModelDimensions kDimensions{
    .nReal = 54,
    .nStates = 1,
    .nEvaluated = 23,
    .nParameters = 4,
    .nIndicators = 2,
    .firstInput = 11,
    .lastInput = 13,
    .linearBlockEnd = 13,
    .exitCopyFirst = 2,
    .exitCopyLast = 10,
    .restoreFirst = 2,
    .restoreLast = 10,
    .failedTableSlot = 20,
    .eventIterationLimit = 100,
    .tolerance = 1e-6,
    .exponentDigits = 3,
    .eventSearch = true,
    .tunableMask = 0,
    .guid = kQuorrelGuid,
};
