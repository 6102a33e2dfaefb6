// Dimensions of Ruvesk, the dual-clutch plant library, for which the compact runtime is compiled.
#pragma once

#include "model_dimensions.h"
#include "plant_layout.h"

// The library's GUID, also written into its model description.
inline constexpr char kRuveskGuid[] = "{f3519c79-28ef-4760-a90a-e25488fbc4a0}";

inline constexpr ModelDimensions kDimensions{
    .nReal = plant::kRealCount,
    .nStates = plant::kStateCount,
    .nEvaluated = plant::kEvaluatedCount,
    .nParameters = plant::kParameterCount,
    .nIndicators = plant::kIndicatorCount,
    .firstInput = plant::kFirstInput,
    .lastInput = plant::kLastInput,
    .linearBlockLast = plant::kLastInput,
    .exitCopyFirst = plant::kFirstAlgebraic,
    .exitCopyLast = plant::kEngineSideSpeedRate,
    .restoreFirst = plant::kFirstAlgebraic,
    .restoreLast = plant::kLastOutput,
    .failedTableSlot = plant::kTableIdErrorNumber,
    .eventIterationLimit = 100,
    .tolerance = 0.001,
    .exponentDigits = 2,
    .eventSearch = true,
    .tunableMask = 0,
    .guid = kRuveskGuid,
    .nEstimated = 2,
    .estimatedInputFirst = plant::kOutputSideSpeed,
    .estimateFirst = plant::kOutputSideSpeedRate,
    .historyFirst = plant::kFirstHistory,
};

// The runtime derives the rest of the layout from the counts; it must land where the plant puts it.
static_assert(kDimensions.firstParameter() == plant::kFirstViscosityNode);
static_assert(kDimensions.firstDerivative() == plant::kFirstDerivative);
static_assert(kDimensions.firstPreValue() == plant::kFirstPreValue);
static_assert(kDimensions.firstIndicator() == plant::kFirstIndicator);
static_assert(kDimensions.nIntegers() == plant::kIntegerCount);
static_assert(kDimensions.stringValueReference() == plant::kRecordingFileName);
static_assert(positions::Member(kDimensions.historyFirst, kDimensions.historyLength()) == plant::kFirstTrailing);
