// Text helpers of the frame.
#pragma once

#include <stdarg.h>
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

// A printf-style text of any length, from a va_list: the form that printf-style functions of our own forward
// to. Each of those is declared with the format attribute, so that -Wformat checks its callers' formats against
// their arguments (a variadic template would hide them from the check).
__attribute__((format(printf, 1, 0))) inline std::string FormattedList(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (n > 0) {
        text.assign(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

// A printf-style text of any length.
__attribute__((format(printf, 1, 2))) inline std::string Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormattedList(format, args);
    va_end(args);
    return text;
}

} // namespace vek
