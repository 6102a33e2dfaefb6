// Positions in the vectors of a compact library, each kind a type of its own (typed_positions.h): a vector is
// reached through a view whose subscript takes only its own kind, so that a bare number, or a position of
// another kind, does not compile. The library's variable tables name the positions.
#pragma once

#include <cstdint>

#include "typed_positions.h"

// A Real's value reference, which is also its place in the instance's variable vector: the time, then from
// kFirstVariable on the model's variables, their derivatives, pre-values, indicators and what follows.
enum class RealReference : int {};
// An Integer's value reference: its place in the relation bookkeeping.
enum class IntegerReference : int {};
// The value reference of a String: the one String variable, the recording-file name, follows the Reals.
enum class StringReference : int {};
// An event indicator, and the relation it moves, counted from kFirstRelation.
enum class Indicator : int {};

inline constexpr RealReference kTimeReference{0};
inline constexpr RealReference kFirstVariable{1};
inline constexpr IntegerReference kFirstInteger{0};
inline constexpr Indicator kFirstRelation{0};
// Where a table names no Real (a variable that is no state's derivative, a library without a failure slot).
inline constexpr RealReference kNoReal{-1};

// The Integer of a relation in one block of the relation bookkeeping, the block's first Integer given.
constexpr IntegerReference relationInteger(IntegerReference block, Indicator relation) {
    return positions::Member(block, positions::Distance(kFirstRelation, relation));
}

// The positions first to last, both included, in order: for the loops over a block of one vector.
template <positions::Position P>
struct PositionRange {
    struct Iterator {
        P at;
        constexpr P operator*() const { return at; }
        constexpr Iterator& operator++() {
            at = positions::Member(at, 1);
            return *this;
        }
        constexpr bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    P first, last;
    constexpr Iterator begin() const { return {first}; }
    constexpr Iterator end() const { return {positions::Member(last, 1)}; }
};
template <positions::Position P>
constexpr PositionRange<P> fromTo(P first, P last) {
    return {first, last};
}

// The whole variable vector, by value reference.
using RealVector = positions::View<double, RealReference>;
using ConstRealVector = positions::View<const double, RealReference>;
// A vector that begins at the model's first variable: x of the model hooks (the variable vector from
// kFirstVariable on, or an integrator's copy of its head), the pre-values (pre[r], the pre-value of r) and the
// state derivatives (der[s], the derivative of the state with value reference s).
using ModelVector = positions::ViewFrom<double, RealReference, kFirstVariable>;
using ConstModelVector = positions::ViewFrom<const double, RealReference, kFirstVariable>;
// The event indicators.
using IndicatorVector = positions::View<double, Indicator>;
// The relation bookkeeping, by Integer value reference.
using IntegerVector = positions::View<std::int64_t, IntegerReference>;
