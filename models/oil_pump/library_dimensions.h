// Dimensions of Quorrel, the oil pump library, for which the compact runtime is compiled.
#pragma once

#include "model_dimensions.h"
#include "oil_pump_variables.h"

// The library's GUID, also written into its model description.
inline constexpr char kQuorrelGuid[] = "{3e8b5d27-61a4-4c9f-b0d2-8a7f15c3e964}";

inline constexpr ModelDimensions kDimensions{
    .nReal = 54,
    .nStates = 1,
    .nEvaluated = 23,
    .nParameters = 4,
    .nIndicators = 2,
    .firstInput = oil_pump::kViscosity,
    .lastInput = oil_pump::kSpeed,
    .linearBlockLast = oil_pump::kSpeed,
    .exitCopyFirst = oil_pump::kDragTorque,
    .exitCopyLast = oil_pump::kTorque,
    .restoreFirst = oil_pump::kDragTorque,
    .restoreLast = oil_pump::kTorque,
    .failedTableSlot = oil_pump::kTableIdErrorNumber,
    .eventIterationLimit = 100,
    .tolerance = 1e-6,
    .exponentDigits = 3,
    .eventSearch = true,
    .tunableMask = 0,
    .guid = kQuorrelGuid,
};

// The runtime derives the blocks after the parameters from the counts; they land where the table names them.
static_assert(kDimensions.firstDerivative() == oil_pump::kPressureDerivative);
static_assert(kDimensions.firstPreValue() == oil_pump::kFirstPreValue);
static_assert(kDimensions.firstIndicator() == oil_pump::kFirstIndicator);
static_assert(kDimensions.auxiliaryReal() == oil_pump::kAuxiliaryReal);
static_assert(kDimensions.stringValueReference() == oil_pump::kRecordingFileName);
