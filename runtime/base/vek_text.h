// Text helpers of the frame.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace vek {

// Copies at most capacity - 1 characters of source and terminates; capacity must be at least 1.
inline void CopyBounded(char* target, size_t capacity, const char* source) {
    const size_t length = strnlen(source, capacity - 1);
    memcpy(target, source, length);
    target[length] = '\0';
}

// A printf-style text of any length. Only ever called with a literal format.
template <typename... Args>
std::string Formatted(const char* format, Args... args) {
    const int n = snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(n));
    return text;
}

} // namespace vek
