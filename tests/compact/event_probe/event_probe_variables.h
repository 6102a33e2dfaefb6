// The event probe's value references, apart from its dimensions so that a test that loads the library beside
// another one can name them.
#pragma once

#include "model_positions.h"

namespace event_probe {
constexpr RealReference kTime = kTimeReference;
constexpr RealReference kRamp{1};             // state y
constexpr RealReference kSlope{2};            // 1 before the event, 2 after it
constexpr RealReference kRelation{3};         // y >= threshold, as 0 or 1
constexpr RealReference kEvents{4};           // relation changes handled
constexpr RealReference kPasses{5};           // discrete updates while restless
constexpr RealReference kFailure{6};          // failure number stored by the discrete update
constexpr RealReference kFault{7};            // input: see below
constexpr RealReference kSampled{8};          // input whose derivative is estimated
constexpr RealReference kEstimate{9};         // its estimated derivative
constexpr RealReference kThreshold{10};       // parameter
constexpr RealReference kRampDerivative{11};  // der(y)
constexpr RealReference kIndicator{21};
constexpr RealReference kHistory{22};          // the newest sample: its time, then the input
constexpr RealReference kOlderSample{24};      // the sample before it, alike
constexpr StringReference kRecordingFileName{27};

// The one indicator (the ramp minus the threshold) and its relation, and the Integer value references of the
// relation's bookkeeping.
constexpr Indicator kCrossing = kFirstRelation;
constexpr IntegerReference kRelationState{0}, kPreviousState{1}, kEdgeMode{2}, kRelationIndex{3}, kSignMode{4};

// Faults, active while the relation holds (restless and failure: in every discrete update).
constexpr double kRestless = 1, kDerivativeNaN = 2, kVariableNaN = 3, kStoreFailure = 4;
constexpr double kStoredFailureNumber = 2.5;
}  // namespace event_probe
