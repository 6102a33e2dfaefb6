// Positions the compiler checks: a model vector is reached through a view whose subscript takes only positions
// of the vector's own kind, an enum class whose values the variable table names. A bare number, or a position of
// another vector, does not compile. A family of variables is a named first position and a stride; its members
// come from Member(), which returns the family's own position type.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace positions {

// A position type: an enum class (no implicit conversion from or to its integer).
template <typename P>
concept Position = std::is_enum_v<P> && !std::is_convertible_v<P, std::underlying_type_t<P>>;

// The integer behind a position, for the views and for the few places that must count (sizes, loops over a
// whole vector).
template <Position P>
constexpr std::underlying_type_t<P> Index(P p) {
    return static_cast<std::underlying_type_t<P>>(p);
}

// The position `k` members after `first` in a family whose members lie `stride` positions apart.
template <Position P>
constexpr P Member(P first, std::underlying_type_t<P> k, std::underlying_type_t<P> stride = 1) {
    return static_cast<P>(Index(first) + k * stride);
}

// How many positions `to` lies after `from`.
template <Position P>
constexpr std::underlying_type_t<P> Distance(P from, P to) {
    return Index(to) - Index(from);
}

// A vector whose elements are reached by positions of type P only.
template <typename T, Position P>
struct View {
    T* base;
    constexpr T& operator[](P p) const { return base[Index(p)]; }
};

// A vector that holds the tail of a larger one from position First on, reached by the positions of the whole: the
// element at p lies Distance(First, p) places from base. For the compact runtime's model vectors, which begin at
// the model's first variable (or at a state, or at a first pre-value) of a vector addressed by value reference.
template <typename T, Position P, P First>
struct ViewFrom {
    T* base;
    constexpr T& operator[](P p) const { return base[Distance(First, p)]; }
};

// The positions that a variable table lists by their numbers (entries without a name of their own), as
// positions of their vector.
template <Position P, std::size_t N>
constexpr std::array<P, N> Listed(const std::underlying_type_t<P> (&numbers)[N]) {
    std::array<P, N> list{};
    for (std::size_t k = 0; k < N; ++k) list[k] = static_cast<P>(numbers[k]);
    return list;
}

} // namespace positions
