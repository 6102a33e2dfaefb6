// Equality of two doubles decided on their bits, for both runtimes' sets: a comparison of doubles would raise a
// flag on a signalling NaN or a denormal (and trap where the master unmasked it), outside the models' environment,
// while this touches no floating-point register.
#pragma once

#include <bit>
#include <cstdint>

namespace qorva::fp {

// Whether a == b as doubles compare them: -0 equal to +0, a NaN equal to nothing, a denormal itself and not zero.
inline bool EqualAsDoubles(double a, double b) {
    constexpr std::uint64_t kMagnitude = ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kInfinity = 0x7ff0000000000000;
    const auto x = std::bit_cast<std::uint64_t>(a);
    const auto y = std::bit_cast<std::uint64_t>(b);
    if (x == y) return (x & kMagnitude) <= kInfinity; // the same bits: equal unless a NaN
    return ((x | y) & kMagnitude) == 0;               // other bits are equal numbers only as +0 and -0
}

} // namespace qorva::fp
