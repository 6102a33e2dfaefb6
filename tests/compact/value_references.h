// The value references a test hands to a compact library: positions from the library's variable tables
// (model_positions.h), turned into the interface's fmi2ValueReference only here, so that the helpers that read
// and set variables take no bare number.
#pragma once

#include <array>
#include <concepts>
#include <ostream>

#include "fmi2/fmi2.h"
#include "model_positions.h"

template <positions::Position P>
constexpr fmi2ValueReference valueReference(P p) {
    return static_cast<fmi2ValueReference>(positions::Index(p));
}

// Several of one kind, in order, for the calls that take an array.
template <positions::Position P, std::same_as<P>... Rest>
constexpr std::array<fmi2ValueReference, 1 + sizeof...(Rest)> valueReferences(P first, Rest... rest) {
    return {valueReference(first), valueReference(rest)...};
}

// Test messages name a value reference by its number.
inline std::ostream& operator<<(std::ostream& out, RealReference r) { return out << positions::Index(r); }
inline std::ostream& operator<<(std::ostream& out, IntegerReference r) { return out << positions::Index(r); }
