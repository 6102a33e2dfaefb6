// Equality of two doubles decided on their bits, for both runtimes' sets: a comparison of doubles would raise a
// flag on a signalling NaN or a denormal (and trap where the master unmasked it), outside the models' environment,
// while this touches no floating-point register.
#pragma once

#include <bit>
#include <cstdint>

namespace qorva::fp {

// Whether a == b as doubles compare them: -0 equal to +0, a NaN equal to nothing, a denormal itself and not zero.
// Shifted left by one, the bits lose the sign and keep the order of the magnitudes, so one constant serves. The
// NaN goes first: a set of an unchanged value then runs straight through the setters, with no branch taken out
// of line and fewer registers than masks need.
inline bool EqualAsDoubles(double a, double b) {
    constexpr std::uint64_t kInfinityMagnitude = std::uint64_t{0x7ff0000000000000} << 1;
    const auto x = std::bit_cast<std::uint64_t>(a);
    const auto y = std::bit_cast<std::uint64_t>(b);
    if ((x << 1) > kInfinityMagnitude) return false; // a NaN equals nothing
    return x == y || ((x | y) << 1) == 0;            // other bits are equal numbers only as +0 and -0
}

} // namespace qorva::fp
