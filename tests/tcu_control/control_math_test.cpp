/*
 * Checks the integer helpers of the control step at their edges: float to int16 conversion and
 * int16 sums wrap modulo 65536, while gear slots and element columns clamp to 0 to 11 and 0 to 10.
 */
#include "control_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tcu::control {
namespace {

struct WrapCase {
    float input;
    int16_t expected;
};

TEST(WrapToInt16, FloorsWrapsAndMapsNonFiniteToZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const WrapCase cases[] = {
        {0.0F, 0},          {3.0F, 3},          {3.9F, 3},          {-1.5F, -2},   {-0.25F, -1},
        {32767.0F, 32767},  {32768.0F, -32768}, {40000.0F, -25536}, {65541.0F, 5}, {-32769.0F, 32767},
        {-70000.0F, -4464}, {nan, 0},           {inf, 0},           {-inf, 0},     {1.0e10F, -7168},
    };
    // The floor comes before the wrap, so -1.5 gives -2, not -1. 40000 - 65536 is -25536, and
    // 1.0e10 leaves 58368 modulo 65536, which as int16 is -7168.
    for (const WrapCase& c : cases) {
        EXPECT_EQ(wrapToInt16(c.input), c.expected) << "input " << c.input;
    }
}

TEST(WrapToInt16, EveryInt16ComesBackUnchanged) {
    // v is an int because an int16_t could never exceed 32767 and end the loop.
    for (int v = -32768; v <= 32767; ++v) {
        ASSERT_EQ(wrapToInt16(static_cast<float>(v)), v);
    }
}

TEST(Int16Arithmetic, WrapsModulo65536) {
    // The sync band of a shift out of neutral: 32750 + 30 is stored as -32756.
    EXPECT_EQ(wrappingAdd(32750, 30), -32756);
    EXPECT_EQ(wrappingSubtract(-32768, 3), 32765);
    EXPECT_EQ(wrappingSubtract(5, 3), 2);
}

TEST(GearSlots, ClampToTheTables) {
    EXPECT_EQ(clampGearSlot(-32768), 0);
    EXPECT_EQ(clampGearSlot(-1), 0);
    EXPECT_EQ(clampGearSlot(7), 7);
    EXPECT_EQ(clampGearSlot(12), 11);
    EXPECT_EQ(clampGearSlot(32767), 11);
    EXPECT_EQ(clampElementColumn(11), 10);
    EXPECT_EQ(clampElementColumn(-4), 0);
}

}  // namespace
}  // namespace tcu::control
