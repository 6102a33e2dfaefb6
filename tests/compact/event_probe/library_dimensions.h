// Dimensions of the event probe library: a ramp y' = slope whose indicator y - threshold crosses zero
// inside a step, with switches that make the event iteration fail in each of its ways, and one input whose
// time derivative the runtime estimates. Built with every optional part of the compact runtime.
#pragma once

#include "event_probe_variables.h"
#include "model_dimensions.h"

inline constexpr char kEventProbeGuid[] = "{5d2c9e17-8b4f-4a61-93e0-7c1b6f2da845}";

inline constexpr ModelDimensions kDimensions{
    .nReal = 26,
    .nStates = 1,
    .nEvaluated = 9,
    .nParameters = 1,
    .nIndicators = 1,
    .firstInput = event_probe::kFault,
    .lastInput = event_probe::kSampled,
    .linearBlockLast = event_probe::kSampled,
    .exitCopyFirst = event_probe::kSlope,
    .exitCopyLast = event_probe::kEstimate,
    .restoreFirst = event_probe::kSlope,
    .restoreLast = event_probe::kEstimate,
    .failedTableSlot = event_probe::kFailure,
    .eventIterationLimit = 100,
    .tolerance = 1e-8,
    .exponentDigits = 2,
    .eventSearch = true,
    .tunableMask = 0,
    .guid = kEventProbeGuid,
    .nEstimated = 1,
    .estimatedInputFirst = event_probe::kSampled,
    .estimateFirst = event_probe::kEstimate,
    .historyFirst = event_probe::kHistory,
};

// The runtime derives the blocks after the parameters from the counts; they land where the table names them.
static_assert(kDimensions.firstDerivative() == event_probe::kRampDerivative);
static_assert(kDimensions.firstIndicator() == event_probe::kIndicator);
static_assert(kDimensions.stringValueReference() == event_probe::kRecordingFileName);
