/*
 * Builds the NaN and infinity values from their IEEE 754 bit patterns at compile time and hands
 * them out from one shared constant. The NaN tests inspect the bits of their argument, while the
 * infinity tests compare it with the stored values.
 */
#include "tcu_nonfinite.h"

#include <bit>
#include <cstdint>

namespace tcu {
namespace {

// Joins the words by value, so byte order plays no part: 0x7FF00000 and 0 give 0x7FF0000000000000.
constexpr double doubleFromWords(std::uint32_t high, std::uint32_t low) {
    return std::bit_cast<double>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Constant: every block of the unit in the process reads the same values and none writes them.
constexpr NonFiniteConstants kConstants{doubleFromWords(0xFFF80000u, 0u), std::bit_cast<float>(0xFFC00000u),
                                        doubleFromWords(0x7FF00000u, 0u), std::bit_cast<float>(0x7F800000u),
                                        doubleFromWords(0xFFF00000u, 0u), std::bit_cast<float>(0xFF800000u)};

}  // namespace

const NonFiniteConstants& nonFiniteConstants() { return kConstants; }

double nanDouble() { return kConstants.nanDouble; }
float nanSingle() { return kConstants.nanSingle; }
double infDouble() { return kConstants.infDouble; }
float infSingle() { return kConstants.infSingle; }
double minusInfDouble() { return kConstants.minusInfDouble; }
float minusInfSingle() { return kConstants.minusInfSingle; }

// NaN has all exponent bits set and a nonzero mantissa. Both words count, since 0x7FF0000000000001
// differs from infinity only in the low one.
bool isNaNDouble(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    const auto low = static_cast<std::uint32_t>(bits);
    return (high & 0x7FF00000u) == 0x7FF00000u && ((high & 0x000FFFFFu) != 0 || low != 0);
}

bool isNaNSingle(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// False for NaN, which compares unequal to everything.
bool isInfDouble(double x) { return x == kConstants.infDouble || x == kConstants.minusInfDouble; }

bool isInfSingle(float x) { return x == kConstants.infSingle || x == kConstants.minusInfSingle; }

}  // namespace tcu
