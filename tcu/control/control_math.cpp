/*
 * Converts and limits numbers for the control stages, so that any input gives a defined 16-bit
 * result or a valid table index.
 */
#include "control_math.h"

namespace tcu::control {

// Rounds down, then wraps modulo 65536: 40000.7 becomes -25536 and -1.5 becomes -2. NaN and
// infinity give 0.
int16_t wrapToInt16(float x) {
    float whole = muSingleScalarFloor(x);
    if (muSingleScalarIsNaN(whole) || muSingleScalarIsInf(whole)) {
        whole = 0.0F;
    }
    const float kept = muSingleScalarRem(whole, 65536.0F);  // |kept| < 65536: exact in int32
    const int32_t truncated = kept < 0.0F ? -static_cast<int32_t>(-kept) : static_cast<int32_t>(kept);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(truncated)));
}

int16_t clampGearSlot(int32_t gear) {
    if (gear > kLastGearSlot) return kLastGearSlot;
    if (gear < 0) return 0;
    return static_cast<int16_t>(gear);
}

int16_t clampElementColumn(int32_t column) {
    if (column > kLastElementColumn) return kLastElementColumn;
    if (column < 0) return 0;
    return static_cast<int16_t>(column);
}

// Calculates unsigned, where overflow is defined: -32768 minus 1 gives 32767.
int16_t wrappingSubtract(int16_t a, int16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}

int16_t wrappingAdd(int16_t a, int16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
}

}  // namespace tcu::control
