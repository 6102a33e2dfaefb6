// Indices and value references of the driver test model (frame_driver_model.cpp), shared with its tests.
#pragma once

#include <stdint.h>
#include "vek_value_reference.h"

namespace driver_model {

inline constexpr const char* kGuid = "{3c9e7a41-52d8-4f0b-8e6a-0b7d2c4e91f5}";
inline constexpr const char* kModelName = "DriverTestModel";

// realVars
inline constexpr int32_t kSum = 0;
inline constexpr int32_t kInputSeen = 1;
inline constexpr int32_t kLowerBound = 2;
inline constexpr int32_t kInputProbe = 4;
// intVars
inline constexpr int32_t kLastCommand = 0;
// discreteInts and discreteReals
inline constexpr int32_t kGear = 0;
inline constexpr int32_t kSampleCount = 1;
inline constexpr int32_t kToggle = 2;
inline constexpr int32_t kLastSampleTime = 0;
inline constexpr int32_t kSwitchTime = 1;
// parameters: intParams[0]; realParams in table order
inline constexpr int32_t kActionParam = 0;
inline constexpr int32_t kStiffnessParam = 0;
inline constexpr int32_t kLevelParam = 1;
inline constexpr int32_t kSamplePeriodParam = 2;
inline constexpr int32_t kLowerBoundParam = 3;

inline constexpr int32_t kActionTerminate = 1;
inline constexpr int32_t kActionAssert = 2;
inline constexpr int32_t kActionFailStart = 3;
inline constexpr int32_t kActionToggle = 4;
inline constexpr int32_t kResetCommand = 7; // integer input: re-initialise x2 to 0
inline constexpr double kTerminateAfter = 0.3;
inline constexpr double kAssertAfter = 0.35;
inline constexpr double kToggleAfter = 0.25;

constexpr uint32_t Vr(uint32_t category, uint32_t index) { return vek::EncodeValueReferenceAt(category, index); }

} // namespace driver_model
