// The probe library's value references, apart from its dimensions so that a test that loads the library
// beside another one can name them.
#pragma once

namespace probe {
constexpr int kTime = 0;
constexpr int kLagged = 1;   // state y
constexpr int kTarget = 2;   // input u
constexpr int kFault = 3;    // input: 1 error, 2 warning, 3 non-finite derivative, while t >= kFaultTime
constexpr int kDoubled = 4;  // output 2 y
constexpr int kRate = 5;     // parameter k
constexpr double kFaultTime = 0.05;
}  // namespace probe
