// The probe library's value references, apart from its dimensions so that a test that loads the library
// beside another one can name them.
#pragma once

#include "model_positions.h"

namespace probe {
constexpr RealReference kTime = kTimeReference;
constexpr RealReference kLagged{1};   // state y
constexpr RealReference kTarget{2};   // input u
constexpr RealReference kFault{3};    // input: 1 error, 2 warning, 3 non-finite derivative, while t >= kFaultTime
constexpr RealReference kDoubled{4};  // output 2 y
constexpr RealReference kRate{5};     // parameter k
constexpr StringReference kRecordingFileName{12};
constexpr double kFaultTime = 0.05;
}  // namespace probe
