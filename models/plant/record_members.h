// A compile-time check for the plain records of doubles that carry values between the steps of one
// evaluation: a list of member pointers names every member of its record exactly once.
#pragma once

#include <cstddef>

namespace plant {

// True when `members` has as many entries as the record has doubles and no entry twice; with every member
// a double, the list then names each member once.
template <class Record, std::size_t N>
consteval bool namesEveryMemberOnce(double Record::* const (&members)[N]) {
    if (N * sizeof(double) != sizeof(Record)) return false;
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (members[i] == members[j]) return false;
    return true;
}

}  // namespace plant
