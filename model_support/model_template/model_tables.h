// Helpers for the constant tables of both models of the common runtime: the check that a table indexed by an
// enum has its rows in enum order, and the StateInfo table written by what its words hold.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <optional>

#include "typed_positions.h"

namespace vek_model {

// Whether each row of a table indexed by an enum carries, as its member id, the enum value of its own position:
// for a static_assert next to the table.
template <typename Row, size_t N>
constexpr bool RowsInEnumOrder(const Row (&rows)[N]) {
    for (size_t k = 0; k < N; ++k)
        if (static_cast<size_t>(rows[k].id) != k) return false;
    return true;
}

// One entry of a model's StateInfo table by what its words hold (kNone: nothing): word 0 the state, word 1 the
// real variable of its start value, words 2 and 3 those of its minimum and maximum, word 4 an integer variable
// that holds 1 and word 6 the real variable of its nominal value. Neither model makes a bound exact or gives a
// state a tolerance of its own: words 5 and 7 to 11 are kNoWord.
template <positions::Position State, positions::Position Real, positions::Position Integer>
struct StateAttributes {
    State state;
    std::optional<Real> start, minimum, maximum;
    std::optional<Integer> flag;
    std::optional<Real> nominal;
};
inline constexpr std::nullopt_t kNone = std::nullopt;
inline constexpr int32_t kStateInfoWords = 12, kNoWord = -1;

// A word of the StateInfo table: the position, or kNoWord.
template <positions::Position P>
constexpr int32_t StateInfoWord(std::optional<P> position) {
    return position ? positions::Index(*position) : kNoWord;
}

template <typename State, typename Real, typename Integer, size_t N>
constexpr std::array<int32_t, kStateInfoWords * N> StateInfoWords(
    const StateAttributes<State, Real, Integer> (&rows)[N]) {
    std::array<int32_t, kStateInfoWords * N> words{};
    for (size_t k = 0; k < N; ++k) {
        const StateAttributes<State, Real, Integer>& r = rows[k];
        const std::array<int32_t, kStateInfoWords> row = {
            positions::Index(r.state), StateInfoWord(r.start), StateInfoWord(r.minimum), StateInfoWord(r.maximum),
            StateInfoWord(r.flag),     kNoWord,               StateInfoWord(r.nominal), kNoWord,
            kNoWord,                   kNoWord,               kNoWord,                  kNoWord};
        for (size_t w = 0; w < row.size(); ++w) words[kStateInfoWords * k + w] = row[w];
    }
    return words;
}

} // namespace vek_model
