// Enums that cross the C interface hold whatever int the C caller passed, also values that name no
// enumerator. Reading such a value through the enum type is undefined in C++, so the exports take the
// argument's bytes as an int first and compare only that int.
#pragma once

#include <cstring>

template <typename Enum>
int integerOf(const Enum& value) {
    static_assert(sizeof(Enum) == sizeof(int), "interface enums are passed as int");
    int integer;
    std::memcpy(&integer, &value, sizeof integer);
    return integer;
}
