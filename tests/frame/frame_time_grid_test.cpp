// The 96-bit time grid: conversions, arithmetic, comparisons and the serialised counter block.
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "runtime_fixture.h"
#include "vek_big_uint.h"

namespace {

// Checks unsigned and signed counts of three 32-bit limbs, v[0] being the lowest, where a time is
// a count multiplied by a resolution. Count, Same and the by-value wrappers build, compare and
// query values, so that the tests can state expected limbs directly. Misuse runs inside a guarded
// callback of a TestRuntime, because a violated precondition ends the callback and its text is
// then read from the message ring. The last test fixes the byte layout of serialised counters and
// the blocks that reading refuses.
VEK_big_uint Count(uint32_t v0, uint32_t v1 = 0, uint32_t v2 = 0) { return VEK_big_uint{{v0, v1, v2}}; }

bool Same(const VEK_big_uint& a, const VEK_big_uint& b) { return memcmp(a.v, b.v, sizeof a.v) == 0; }

// Taking the count by value lets a test pass the temporary made by Count, while the library
// function wants a pointer.
double ToReal(VEK_big_uint count, double res) { return VEK_big_uint_to_real(&count, res); }
int32_t IsZero(VEK_big_uint count) { return VEK_big_uint_is_zero(&count); }
int32_t GreaterOne(VEK_big_uint count) { return VEK_big_uint_greater_one(&count); }

struct FromRealCase {
    double value;
    double res;
    VEK_big_uint expected;
};

// Quotients of 1.5 and 2.5 give 1 and 2, so ties go down and not to the even count. A quotient
// below one becomes 0, as 0.7 does, although 2.6 gives 3. At 4294967295.7 rounding up overflows
// the lowest limb and carries into v[1].
TEST(TimeGrid, RealToCountRoundsToNearestWithTiesDown) {
    const FromRealCase cases[] = {
        {0.0, 1e-3, Count(0)},
        {0.0007, 1e-3, Count(0)},
        {0.001, 1e-3, Count(1)},
        {0.0015, 1e-3, Count(1)},
        {0.0025, 1e-3, Count(2)},
        {2.5, 1.0, Count(2)},
        {2.6, 1.0, Count(3)},
        {1.5, 1.0, Count(1)},
        {4294967295.7, 1.0, Count(0, 1)},
        {4294967296.0, 1.0, Count(0, 1)},
        {18446744073709551616.0, 1.0, Count(0, 0, 1)},
        {0.7e-8, 1e-8, Count(0)},
    };
    for (const FromRealCase& c : cases) {
        VEK_big_uint count;
        // Starting from full limbs shows that the conversion writes all three of them, also for
        // zero.
        VEK_big_uint_set_max(&count);
        VEK_big_uint_from_real(&count, c.value, c.res);
        EXPECT_TRUE(Same(count, c.expected)) << c.value << " / " << c.res << " gave " << count.v[0] << ","
                                              << count.v[1] << "," << count.v[2];
    }
}

// The magnitude 4294967295.7 rounds to 2^32, hence limbs 0 and 1 with the sign kept. At -0.5 the
// magnitude vanishes but the sign stays, and converting back gives -0.0, which compares equal to
// 0.0, so only signbit can tell them apart. Adding zero then normalises the sign to 1.
TEST(TimeGrid, SignedConversionKeepsTheSignOfZeroBelowOneResolution) {
    VEK_big_int count;
    VEK_big_int_from_real(&count, -4294967295.7, 1.0);
    EXPECT_EQ(count.sign, -1);
    EXPECT_EQ(count.v[0], 0u);
    EXPECT_EQ(count.v[1], 1u);
    VEK_big_int_from_real(&count, -0.5, 1.0);
    EXPECT_EQ(count.sign, -1);
    EXPECT_TRUE(count.v[0] == 0 && count.v[1] == 0 && count.v[2] == 0);
    const double back = VEK_big_int_to_real(&count, 1.0);
    EXPECT_EQ(back, 0.0);
    EXPECT_TRUE(signbit(back));
    const VEK_big_uint zero = Count(0);
    VEK_big_int_add_uint(&count, &zero);
    EXPECT_EQ(count.sign, 1);
}

TEST(TimeGrid, CountToRealSumsLimbsFromTheLowest) {
    EXPECT_EQ(ToReal(Count(0xFFFFFFFFu), 1.0), 4294967295.0);
    EXPECT_EQ(ToReal(Count(0, 1), 1.0), 4294967296.0);
    EXPECT_EQ(ToReal(Count(12345), 1e-8), 12345.0 * 1e-8);
    // 2^96 - 2^64 - 1, independently: the three limb values times their weights.
    const double largest = 4294967295.0 + 4294967295.0 * 4294967296.0 + 4294967294.0 * 18446744073709551616.0;
    // The largest real time corresponds to a top limb of 4294967294, one below the greatest 32-bit
    // value.
    EXPECT_EQ(VEK_big_uint_max_to_real(1.0), largest);
    EXPECT_DOUBLE_EQ(VEK_big_uint_max_to_real(1.0), 7.922816249581759e28);
    EXPECT_DOUBLE_EQ(VEK_big_uint_max_to_real(1e-8), 7.92281624958176e20);
}

TEST(TimeGrid, ConversionRoundTripIsExactOverManyMagnitudes) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const double resolutions[] = {1e-8, 1e-6, 1e-3, 0.01, 1.0, 0.5};
    for (double res : resolutions) {
        for (int bits = 0; bits <= 50; ++bits) {
            for (int k = 0; k < 8; ++k) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                // The top bit is forced, so bits = 3 gives n from 8 to 15, while bits = 0 gives 0
                // or 1. No n needs more than 51 bits, which a double holds exactly, so rounding
                // enters only through res. The fixed seed makes each run test the same numbers.
                const uint64_t n = bits == 0 ? (state >> 63) : (uint64_t{1} << bits) | ((state >> 14) & ((uint64_t{1} << bits) - 1));
                const VEK_big_uint count = Count(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
                const double time = VEK_big_uint_to_real(&count, res);
                VEK_big_uint back;
                VEK_big_uint_from_real(&back, time, res);
                ASSERT_TRUE(Same(back, count)) << "n=" << n << " res=" << res;
            }
        }
    }
}

struct SignedCase {
    int64_t a;
    uint32_t b;
    bool add;
    int64_t expected;
};

int64_t Value(const VEK_big_int& v) { return (v.sign > 0 ? 1 : -1) * static_cast<int64_t>(v.v[0]); }

TEST(TimeGrid, SignedAdditionAndSubtraction) {
    const SignedCase cases[] = {
        {-5, 3, true, -2}, {-3, 3, true, 0}, {-3, 5, true, 2}, {4, 3, true, 7},
        {5, 3, false, 2},  {3, 5, false, -2}, {3, 3, false, 0}, {-3, 2, false, -5},
    };
    for (const SignedCase& c : cases) {
        // Sign and magnitude are stored apart: -5 becomes a lowest limb of 5 with sign -1.
        VEK_big_int a{{static_cast<uint32_t>(c.a < 0 ? -c.a : c.a), 0, 0}, c.a < 0 ? -1 : 1};
        const VEK_big_uint b = Count(c.b);
        if (c.add)
            VEK_big_int_add_uint(&a, &b);
        else
            VEK_big_int_sub_uint(&a, &b);
        EXPECT_EQ(Value(a), c.expected) << c.a << (c.add ? " + " : " - ") << c.b;
        // Value returns 0 for a zero of either sign, so the sign needs a check of its own.
        if (c.expected == 0) {
            EXPECT_EQ(a.sign, 1);
        }
    }
}

TEST(TimeGrid, UnsignedArithmeticAndComparisons) {
    // Each result is the next operand. Adding 1 to two full limbs carries into v[2], and taking 1
    // away borrows back through both.
    VEK_big_uint a = Count(0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    VEK_big_uint_increment(&a);
    EXPECT_TRUE(Same(a, Count(0, 0, 1)));
    VEK_big_uint_decrement(&a);
    EXPECT_TRUE(Same(a, Count(0xFFFFFFFFu, 0xFFFFFFFFu, 0)));
    VEK_big_uint b = Count(1);
    VEK_big_uint_add(&a, &b);
    EXPECT_TRUE(Same(a, Count(0, 0, 1)));
    VEK_big_uint_sub(&a, &b);
    EXPECT_TRUE(Same(a, Count(0xFFFFFFFFu, 0xFFFFFFFFu, 0)));
    VEK_big_uint all;
    VEK_big_uint_set_max(&all);
    VEK_big_uint_add_saturating(&all, &b);
    EXPECT_TRUE(Same(all, Count(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu)));
    // The top limbs are equal and v[1] decides, 0 against 1, although v[0] is larger in x.
    const VEK_big_uint x = Count(5, 0, 1), y = Count(0, 1, 1);
    EXPECT_EQ(VEK_big_uint_less(&x, &y), 1);
    EXPECT_EQ(VEK_big_uint_greater(&x, &y), 0);
    EXPECT_EQ(VEK_big_uint_less(&x, &x), 0);
    EXPECT_EQ(VEK_big_uint_equal(&x, &x), 1);
    EXPECT_EQ(IsZero(Count(0)), 1);
    EXPECT_EQ(GreaterOne(Count(1)), 0);
    EXPECT_EQ(GreaterOne(Count(0, 0, 1)), 1);
    VEK_big_uint ten = Count(10);
    VEK_big_uint_div_real(&ten, 4.0);
    EXPECT_TRUE(Same(ten, Count(2))); // 2.5 rounds down
}

TEST(TimeGrid, ViolatedPreconditionsFailTheRunningCallbackWithTheirText) {
    struct Violation {
        const char* text;
        void (*run)();
    };
    const Violation violations[] = {
        {"imax < VEK_big_uint_size",
         [] {
             VEK_big_uint c;
             // This is 2^96, the first value that would need a fourth limb.
             VEK_big_uint_from_real(&c, 79228162514264337593543950336.0, 1.0);
         }},
        {"v2 >= 0.0",
         [] {
             VEK_big_uint c;
             VEK_big_uint_from_real(&c, -1.0, 1.0);
         }},
        // Comparing a NaN traps as an invalid operation inside a computing callback.
        {"\n\n***Floating Point exception!***\n\n***Invalid Operation***",
         [] {
             VEK_big_uint c;
             VEK_big_uint_from_real(&c, NAN, 1.0);
         }},
        {"0",
         [] {
             VEK_big_uint c;
             VEK_big_uint_set_max(&c);
             VEK_big_uint_increment(&c);
         }},
        {"i+1 < VEK_big_uint_size",
         [] {
             VEK_big_uint c = Count(0, 0, 0xFFFFFFFFu);
             const VEK_big_uint d = Count(0, 0, 1);
             // The top limb overflows and no higher one can take the carry.
             VEK_big_uint_add(&c, &d);
         }},
    };
    for (const Violation& v : violations) {
        // A new runtime for each case keeps earlier messages out of the ring.
        TestRuntime runtime;
        // The lambda itself returns 0, so a result of 1 shows that the guard ended the callback
        // before that.
        EXPECT_EQ(runtime.Guarded([&] {
            v.run();
            return 0;
        }),
                  1);
        ASSERT_EQ(runtime.Ring().size(), 1u);
        EXPECT_EQ(runtime.Ring()[0], v.text);
    }
}

TEST(TimeGrid, SerialisedCountersAreLittleEndianLimbsAfterTwoCounts) {
    const VEK_big_uint counters[] = {Count(1, 2, 3), Count(0x04030201u, 0, 0xFFFFFFFFu)};
    // Two 32-bit header fields and two counters of three limbs make 8 + 24 = 32 bytes.
    std::vector<uint8_t> block(VEK_big_uint_serialized_size(2));
    ASSERT_EQ(block.size(), 32u);
    VEK_big_uint_serialize(counters, 2, block.data());
    const uint8_t expected[32] = {2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                  1, 2, 3, 4, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(block.data(), expected, 32), 0);
    VEK_big_uint back[2] = {};
    EXPECT_EQ(VEK_big_uint_deserialize(back, 2, block.data(), block.size()), 0);
    EXPECT_TRUE(Same(back[0], counters[0]) && Same(back[1], counters[1]));
    EXPECT_EQ(VEK_big_uint_deserialize(back, 3, block.data(), block.size()), -1); // short block
    EXPECT_EQ(VEK_big_uint_deserialize(back, 1, block.data(), block.size()), -1); // other count
    // Byte 4 is the low byte of the limb count, so the header now claims four limbs instead of
    // three.
    block[4] = 4;
    EXPECT_EQ(VEK_big_uint_deserialize(back, 2, block.data(), block.size()), -1); // other limb count
}

} // namespace
