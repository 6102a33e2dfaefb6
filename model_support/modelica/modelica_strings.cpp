// String functions; results come from ModelicaAllocateString (the running instance's evaluation pools).
#include <climits>
#include <cstring>

#include "ModelicaStrings.h"
#include "ModelicaUtilities.h"

namespace {

// A null string counts as length 0, and a length beyond INT_MAX is capped, so callers can check
// positions in int.
int Length(const char* string) {
    const size_t length = string ? std::strlen(string) : 0;
    return length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The unsigned parameter keeps bytes above 127 positive; only A to Z change, whatever the locale.
int Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

} // namespace

extern "C" {

int ModelicaStrings_length(const char* string) { return Length(string); }

const char* ModelicaStrings_substring(const char* string, int startIndex, int endIndex) {
    const int length = Length(string);
    // ModelicaFormatError does not return. With length 0 no range passes, so a null string never
    // reaches the copy.
    if (startIndex < 1 || startIndex > length || endIndex < startIndex || endIndex > length)
        ModelicaFormatError("The substring from %d to %d is not valid for a string of length %d: 1 <= startIndex <= "
                            "endIndex <= length is needed.\n",
                            startIndex, endIndex, length);
    // Positions count from 1 and both ends are included: 2 to 4 gives 3 characters, copied from
    // offset 1.
    const size_t count = static_cast<size_t>(endIndex - startIndex) + 1;
    char* out = ModelicaAllocateString(count);
    std::memcpy(out, string + startIndex - 1, count);
    out[count] = '\0';
    return out;
}

int ModelicaStrings_compare(const char* string1, const char* string2, int caseSensitive) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(string1 ? string1 : "");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(string2 ? string2 : "");
    for (;; ++a, ++b) {
        const int x = caseSensitive ? *a : Lower(*a);
        const int y = caseSensitive ? *b : Lower(*b);
        // 1 means string1 sorts first, 3 that string2 does. A prefix sorts first, since its
        // terminator 0 is below any other byte.
        if (x != y) return x < y ? 1 : 3;
        if (x == 0) return 2;
    }
}

int ModelicaStrings_skipWhiteSpace(const char* string, int i) {
    const int length = Length(string);
    // length + 1 is allowed, so a scan may start just past the last character; it then returns i
    // unchanged.
    if (i < 1 || i > length + 1)
        ModelicaFormatError("The character position %d is not valid for a string of length %d.\n", i, length);
    int k = i;
    while (k <= length && IsWhiteSpace(string[k - 1])) ++k;
    return k;
}

} // extern "C"
