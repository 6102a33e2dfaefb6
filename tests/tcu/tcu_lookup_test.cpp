// Lookup routines and non-finite support of the control unit, against hand-computed values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tcu_lookup.h"
#include "tcu_nonfinite.h"

namespace {

using namespace tcu;

// Comparing bit patterns makes a result that is one rounding step off fail, and it tells -0 from
// +0, which == on floats does not.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

constexpr float kBp2[] = {0.0f, 10.0f};
constexpr float kTable2[] = {1.0f, 3.0f};

// One input with the expected result of the clipping and of the extrapolating lookup; they differ
// only outside the breakpoints.
struct OneDCase {
    float x;
    float clip;
    float extrap;
};

TEST(TcuLookup, TwoPointCurveClipsAndExtrapolates) {
    // At -5 the line gives 1 - 1 = 0 and at 20 it gives 1 + 4 = 5, while clipping holds the end
    // values 1 and 3.
    const OneDCase cases[] = {{-5.0f, 1.0f, 0.0f}, {5.0f, 2.0f, 2.0f}, {10.0f, 3.0f, 3.0f}, {20.0f, 3.0f, 5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // The last argument is the highest valid index, not the number of points, so a curve of
        // two points passes 1.
        EXPECT_EQ(bits(lookup1DClip(c.x, kBp2, kTable2, 1)), bits(c.clip));
        EXPECT_EQ(bits(lookup1DExtrap(c.x, kBp2, kTable2, 1)), bits(c.extrap));
    }
}

TEST(TcuLookup, InteriorBreakpointGivesItsTableValue) {
    constexpr float bp[] = {0.0f, 1.0f, 2.0f, 4.0f, 8.0f};
    constexpr float table[] = {0.5f, 10.25f, 20.75f, 40.125f, 80.0f};
    // The loop leaves out both ends, where the three routines treat the input differently.
    for (std::uint32_t k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bits(lookup1DClip(bp[k], bp, table, 4)), bits(table[k]));
        EXPECT_EQ(bits(lookup1DClipEnd(bp[k], bp, table, 4)), bits(table[k]));
        EXPECT_EQ(bits(lookup1DExtrap(bp[k], bp, table, 4)), bits(table[k]));
    }
    constexpr float linear[] = {0.0f, 10.0f, 20.0f, 40.0f, 80.0f};
    EXPECT_EQ(lookup1DClip(3.0f, bp, linear, 4), 30.0f);  // interval 2, fraction 0.5
    // 6 lies halfway between 4 and 8, in the last interval: 40 + 0.5 * 40 = 60.
    EXPECT_EQ(lookup1DClipEnd(6.0f, bp, linear, 4), 60.0f);
}

TEST(TcuLookup, ClipEndEvaluatesTheLastSegmentWithFractionOne) {
    constexpr float bp[] = {0.0f, 1.0f};
    constexpr float table[] = {0.3f, 0.1f};
    for (float x : {1.0f, 7.0f}) {
        EXPECT_EQ(bits(lookup1DClip(x, bp, table, 1)), bits(0.1f));
        // The end value is computed as 0.3 + 1 * (0.1 - 0.3), and rounding puts it one float below
        // 0.1f. lookup1DClip returns the table entry itself, so the two routines are not
        // interchangeable bit for bit.
        EXPECT_EQ(bits(lookup1DClipEnd(x, bp, table, 1)), bits(std::nextafter(0.1f, 0.0f)));  // 0.099999994
    }
    EXPECT_EQ(bits(lookup1DClipEnd(-1.0f, bp, table, 1)), bits(0.3f));
}

TEST(TcuLookup, NaNInputs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, and both clipping routines end at the last table value. The
    // extrapolating and the variable routine carry the NaN through to the result.
    EXPECT_EQ(lookup1DClip(nan, kBp2, kTable2, 1), 3.0f);
    EXPECT_EQ(lookup1DClipEnd(nan, kBp2, kTable2, 1), 3.0f);
    EXPECT_TRUE(std::isnan(lookup1DExtrap(nan, kBp2, kTable2, 1)));
    float result = 0.0f;
    interp1DVariable(&result, kTable2, nan, kBp2, 1);
    EXPECT_TRUE(std::isnan(result));
}

TEST(TcuLookup, SinglePointCurve) {
    constexpr float bp[] = {4.0f};
    constexpr float table[] = {7.5f};
    // With a highest index of 0 there is no interval, so every input must give the single value
    // without a read of a second element. The result is reset to 0 on each pass, so a call that
    // writes nothing would fail.
    for (float x : {-1.0f, 4.0f, 9.0f}) {
        EXPECT_EQ(lookup1DClip(x, bp, table, 0), 7.5f);
        float result = 0.0f;
        interp1DVariable(&result, table, x, bp, 0);
        EXPECT_EQ(result, 7.5f);
    }
}

TEST(TcuLookup, VariableCurveClipsExactlyAtBothEnds) {
    constexpr float bp[] = {0.0f, 50.0f, 80.0f, 150.0f, 200.0f, 250.0f, 300.0f, 900.0f};
    constexpr float table[] = {540.0f, 540.0f, 540.0f, 672.745f, 805.49f, 938.235f, 1070.98f, 2663.92f};
    float result = 0.0f;
    for (float x : {-10.0f, 0.0f}) {
        interp1DVariable(&result, table, x, bp, 7);
        EXPECT_EQ(bits(result), bits(540.0f));
    }
    // At and beyond the last breakpoint the stored value is expected bit for bit, unlike
    // lookup1DClipEnd, which computes it.
    for (float x : {900.0f, 1e6f}) {
        interp1DVariable(&result, table, x, bp, 7);
        EXPECT_EQ(bits(result), bits(2663.92f));
    }
    interp1DVariable(&result, table, 250.0f, bp, 7);
    EXPECT_EQ(bits(result), bits(938.235f));
    constexpr float line[] = {0.0f, 100.0f, 160.0f, 300.0f, 400.0f, 500.0f, 600.0f, 1800.0f};
    interp1DVariable(&result, line, 175.0f, bp, 7);  // between 150 and 200: 300 + 100 * 0.5
    EXPECT_EQ(result, 350.0f);
}

TEST(TcuLookup, FindIntervalEnds) {
    constexpr float bp[] = {0.0f, 1.0f, 2.0f, 3.0f};
    // 9 is outside the valid indices 0 to 3, so outputs left unwritten would show up in the first
    // check.
    std::uint32_t lo = 9;
    std::uint32_t hi = 9;
    findInterval(&lo, &hi, -1.0f, bp, 3);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    // Equal indices mark a clipped input, here both at the last point. Inside the range hi is lo +
    // 1, and an input on a breakpoint opens the interval that starts there, so 1.0 gives 1 and 2.
    findInterval(&lo, &hi, 3.0f, bp, 3);
    EXPECT_EQ(lo, 3u);
    EXPECT_EQ(hi, 3u);
    findInterval(&lo, &hi, 1.0f, bp, 3);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 2u);
    findInterval(&lo, &hi, std::numeric_limits<float>::quiet_NaN(), bp, 3);
    // NaN selects the last interval instead of the clipped pair 3 and 3, so interpolating between
    // the two yields NaN rather than the end value.
    EXPECT_EQ(lo, 2u);
    EXPECT_EQ(hi, 3u);
}

TEST(TcuLookup, BilinearMapClippedAtEveryEdge) {
    // T(j1, j2) = j1 + 10 * j2 at j1 + 3 * j2.
    constexpr float bp1[] = {0.0f, 1.0f, 2.0f};
    constexpr float bp2[] = {0.0f, 10.0f};
    constexpr float table[] = {0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f};
    // These are the highest indices per axis, while the 3 passed last is the step in the table
    // from one j2 to the next. T(2, 1) = 12 is therefore at 2 + 3 * 1 = 5.
    constexpr std::uint32_t maxIndex[] = {2, 1};
    EXPECT_EQ(lookup2D(0.5f, 5.0f, bp1, bp2, table, maxIndex, 3), 5.5f);
    EXPECT_EQ(lookup2D(9.0f, 99.0f, bp1, bp2, table, maxIndex, 3), 12.0f);  // corner (2, 1)
    EXPECT_EQ(lookup2D(-9.0f, -99.0f, bp1, bp2, table, maxIndex, 3), 0.0f);
    // Each axis is clipped on its own: the first stays at 1 while the second is held at 0, giving
    // 1 + 10 * 0.
    EXPECT_EQ(lookup2D(1.0f, -1.0f, bp1, bp2, table, maxIndex, 3), 1.0f);
    // A NaN on the first axis ends at its last point, index 2, as in the one-dimensional clipping
    // lookups.
    EXPECT_EQ(lookup2D(std::numeric_limits<float>::quiet_NaN(), 0.0f, bp1, bp2, table, maxIndex, 3), 2.0f);
}

TEST(TcuNonFinite, ConstantsAndTests) {
    const NonFiniteConstants& c = nonFiniteConstants();
    // NaN is unequal to itself, so the constants are compared as bits. Both NaN patterns have the
    // sign bit set.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.nanDouble), 0xFFF8000000000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.nanSingle), 0xFFC00000u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.infDouble), 0x7FF0000000000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.infSingle), 0x7F800000u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.minusInfDouble), 0xFFF0000000000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.minusInfSingle), 0xFF800000u);

    // Only the lowest mantissa bit is set here, so a test that looked at the upper 32 bits alone
    // would take this value for infinity.
    EXPECT_TRUE(isNaNDouble(std::bit_cast<double>(std::uint64_t{0x7FF0000000000001u})));
    EXPECT_TRUE(isNaNDouble(std::bit_cast<double>(std::uint64_t{0x7FF8000000000000u})));
    EXPECT_FALSE(isNaNDouble(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(isNaNDouble(1.0));
    // The sign bit must not matter, since the NaN constant of this unit is a negative one.
    EXPECT_TRUE(isNaNSingle(std::bit_cast<float>(0xFFC00000u)));
    EXPECT_FALSE(isNaNSingle(std::bit_cast<float>(0x7F800000u)));
    EXPECT_FALSE(isInfDouble(nanDouble()));
    EXPECT_TRUE(isInfDouble(-std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(isInfSingle(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(isInfSingle(3.0f));
}

}  // namespace
