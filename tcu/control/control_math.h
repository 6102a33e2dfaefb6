// Scalar helpers of the control step beyond the host's single-precision maths (simhost/math_util.h,
// which the step calls for floor, remainder, minimum, maximum, absolute value and the NaN and
// infinity tests): the conversions that turn values into int16 signals and table indices.
#pragma once

#include <cstdint>

#include "simhost/math_util.h"

namespace tcu::control {

// The step's single-to-int16 conversion: floor, non-finite to 0, remainder by 65536 with the sign
// of the dividend, truncation, then the integer kept modulo 2^16.
int16_t wrapToInt16(float x);

// Gear slots index 12-row tables, shift elements 11-column tables.
inline constexpr int16_t kLastGearSlot = 11;
inline constexpr int16_t kLastElementColumn = 10;
int16_t clampGearSlot(int32_t gear);
int16_t clampElementColumn(int32_t column);

// int16 arithmetic that wraps modulo 2^16 on purpose (the downshift search range, the sync band).
int16_t wrappingSubtract(int16_t a, int16_t b);
int16_t wrappingAdd(int16_t a, int16_t b);

}  // namespace tcu::control
