// Dimensions of the event probe library: a ramp y' = slope whose indicator y - threshold crosses zero
// inside a step, with switches that make the event iteration fail in each of its ways, and one input whose
// time derivative the runtime estimates. Built with every optional part of the compact runtime.
#pragma once

#include "model_dimensions.h"

inline constexpr char kEventProbeGuid[] = "{5d2c9e17-8b4f-4a61-93e0-7c1b6f2da845}";

inline constexpr ModelDimensions kDimensions{
    .nReal = 26,
    .nStates = 1,
    .nEvaluated = 9,
    .nParameters = 1,
    .nIndicators = 1,
    .firstInput = 7,
    .lastInput = 8,
    .linearBlockEnd = 8,
    .exitCopyFirst = 2,
    .exitCopyLast = 9,
    .restoreFirst = 2,
    .restoreLast = 9,
    .failedTableSlot = 5,
    .eventIterationLimit = 100,
    .tolerance = 1e-8,
    .exponentDigits = 2,
    .eventSearch = true,
    .tunableMask = 0,
    .guid = kEventProbeGuid,
    .nEstimated = 1,
    .estimatedInputFirst = 8,
    .estimateFirst = 9,
    .historyFirst = 22,
};

namespace event_probe {
constexpr int kTime = 0;
constexpr int kRamp = 1;          // state y
constexpr int kSlope = 2;         // 1 before the event, 2 after it
constexpr int kRelation = 3;      // y >= threshold, as 0 or 1
constexpr int kEvents = 4;        // relation changes handled
constexpr int kPasses = 5;        // discrete updates while restless
constexpr int kFailure = 6;       // failure number stored by the discrete update
constexpr int kFault = 7;         // input: see below
constexpr int kSampled = 8;       // input whose derivative is estimated
constexpr int kEstimate = 9;      // its estimated derivative
constexpr int kThreshold = 10;    // parameter
constexpr int kIndicator = 21;
constexpr int kHistory = 22;

// The one indicator (the ramp minus the threshold) and its relation, and the Integer value references of the
// relation's bookkeeping.
constexpr int kCrossing = 0;
constexpr int kRelationState = 0, kPreviousState = 1, kEdgeMode = 2, kRelationIndex = 3, kSignMode = 4;

// Faults, active while the relation holds (restless and failure: in every discrete update).
constexpr double kRestless = 1, kDerivativeNaN = 2, kVariableNaN = 3, kStoreFailure = 4;
constexpr double kStoredFailureNumber = 2.5;
}  // namespace event_probe
