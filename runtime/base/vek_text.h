// Bounded text helpers of the frame.
#pragma once

#include <stddef.h>
#include <string.h>

namespace vek {

// Copies at most capacity - 1 characters of source and terminates; capacity must be at least 1.
inline void CopyBounded(char* target, size_t capacity, const char* source) {
    const size_t length = strnlen(source, capacity - 1);
    memcpy(target, source, length);
    target[length] = '\0';
}

} // namespace vek
