// Dimensions of Strevon, the drive shaft library, for which the compact runtime is compiled.
#pragma once

#include "drive_shaft_variables.h"
#include "model_dimensions.h"

// The library's GUID, also written into its model description.
inline constexpr char kStrevonGuid[] = "{6c0f3a52-9d1e-4b7a-8e25-3f41d7a09b6e}";

inline constexpr ModelDimensions kDimensions{
    .nReal = 29,
    .nStates = 3,
    .nEvaluated = 9,
    .nParameters = 3,
    .nIndicators = 0,
    .firstInput = drive_shaft::kExternalTorque,
    .lastInput = drive_shaft::kInputSpeed,
    .linearBlockLast = drive_shaft::kTwist,  // none beyond the states
    .exitCopyFirst = drive_shaft::kAcceleration,
    .exitCopyLast = drive_shaft::kShaftTorque,
    .restoreFirst = drive_shaft::kAcceleration,
    .restoreLast = drive_shaft::kShaftTorque,
    .failedTableSlot = kNoReal,
    .eventIterationLimit = 100,
    .tolerance = 0.001,
    .exponentDigits = 2,
    .eventSearch = false,
    .tunableMask = 0,
    .guid = kStrevonGuid,
};

// The runtime derives the blocks after the parameters from the counts; they land where the table names them.
static_assert(kDimensions.firstDerivative() == drive_shaft::kFirstDerivative);
static_assert(kDimensions.firstPreValue() == drive_shaft::kFirstPreValue);
static_assert(kDimensions.auxiliaryReal() == drive_shaft::kAuxiliaryReal);
static_assert(kDimensions.stringValueReference() == drive_shaft::kRecordingFileName);
