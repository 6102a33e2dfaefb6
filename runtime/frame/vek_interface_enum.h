// Enums that arrive through the exported C interface (fmi2Type, fmi2StatusKind, fmi2Status): a C caller may
// pass any int in them, and loading such a value as the enum is undefined. The value's bytes are read as the
// integer they are, and only the integer is compared.
#pragma once

#include <stdint.h>
#include <string.h>

namespace vek {

template <typename Enum>
int32_t IntegerOf(const Enum& value) {
    static_assert(sizeof(Enum) == sizeof(int32_t), "a C enum of this interface has the size of an int");
    int32_t raw = 0;
    memcpy(&raw, &value, sizeof raw);
    return raw;
}

} // namespace vek
