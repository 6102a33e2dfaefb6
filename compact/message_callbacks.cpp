/*
 * Turns message templates and argument texts into the status that currentStatus() returns. The
 * conversion functions allocate texts with malloc; formatAssertMessage takes them, splits the
 * template into a head and marker segments, joins the pieces in a local buffer and frees the
 * texts. Only then does it set the error status, with the whole message or a fixed text in its
 * place. reportIndexedWarning works alone, writing its warning in one step and freeing nothing.
 */
#include "message_callbacks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "simulation_status.h"

namespace {

constexpr const char* kTooLong = "message string is too long";
constexpr int kMaxMarkers = 20;
constexpr int kMaxArgumentNumber = 22;
// Room for the longest 64-bit value, a sign and 19 digits, plus the terminator.
constexpr size_t kIntegerTextSize = 21;
constexpr size_t kRealTextSize = 20;
constexpr size_t kBooleanTextSize = 6;

struct Marker {
    int argument;             // 1 .. kMaxArgumentNumber; 0 inserts nothing
    std::string_view segment;  // template text that follows the marker
};

struct ParsedTemplate {
    std::string_view head;
    Marker markers[kMaxMarkers];
    int markerCount = 0;
    int argumentsTaken = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits the template at its markers. A '%' right behind a marker's digits is text; markers beyond the
// twentieth stay text; an argument number above 22 (or none) names no text.
ParsedTemplate parseTemplate(std::string_view text) {
    ParsedTemplate parsed;
    size_t segmentStart = 0;
    std::string_view* current = &parsed.head;
    size_t i = 0;
    while (i < text.size()) {
        // In a run of '%' only the last can be a marker: in "50%%1" the first stays text and the
        // second takes argument 1.
        const bool marker = text[i] == '%' && (i + 1 >= text.size() || text[i + 1] != '%');
        if (!marker || parsed.markerCount == kMaxMarkers) {
            ++i;
            continue;
        }
        *current = text.substr(segmentStart, i - segmentStart);
        size_t j = i + 1;
        if (j < text.size() && text[j] == '-') ++j;
        // A '%' or "%-" that ends the template is dropped. The text before it is already stored,
        // and the null pointer keeps the last assignment from replacing it.
        if (j >= text.size()) {
            segmentStart = text.size();
            current = nullptr;
            break;
        }
        long number = 0;
        while (j < text.size() && isDigit(text[j])) {
            // Growth stops once the limit is passed, so a long run of digits cannot overflow:
            // "%1234" reaches 123 and stays there, which becomes argument 0.
            if (number <= kMaxArgumentNumber) number = number * 10 + (text[j] - '0');
            ++j;
        }
        Marker& m = parsed.markers[parsed.markerCount++];
        m.argument = number <= kMaxArgumentNumber ? static_cast<int>(number) : 0;
        // Variadic arguments can only be read in order, so "%3" alone makes the caller pass three
        // texts.
        if (m.argument > parsed.argumentsTaken) parsed.argumentsTaken = m.argument;
        current = &m.segment;
        segmentStart = j;
        i = j + 1;  // the character right behind the digits is never a marker
    }
    if (current) *current = text.substr(std::min(segmentStart, text.size()));
    return parsed;
}

// Appends piece when the message stays within the limit; false (message untouched) otherwise.
bool append(char* message, size_t& length, std::string_view piece) {
    if (length + piece.size() > size_t(kAssertMessageLimit)) return false;
    std::memcpy(message + length, piece.data(), piece.size());
    length += piece.size();
    message[length] = '\0';
    return true;
}

void setMessage(const char* text, std::int32_t code) {
    SimulationStatus& status = currentStatus();
    std::snprintf(status.message, sizeof status.message, "%s", text);
    status.code = code;
}

// size counts the terminator. The caller owns the text and releases it with free, or hands it to
// formatAssertMessage.
char* newText(size_t size, const char* format, auto value) {
    char* text = static_cast<char*>(std::malloc(size));
    if (text) std::snprintf(text, size, format, value);
    return text;
}

// Filled by position, in the order of the struct's fields. integerToText and booleanToText have
// the same type, so swapping them would still compile.
constexpr MessageCallbackTable kMessageCallbackTable{formatAssertMessage, integerToText, realToText,
                                                     copyText, booleanToText, reportIndexedWarning};

}  // namespace

const MessageCallbackTable* const messageCallbacks = &kMessageCallbackTable;

void formatAssertMessage(const char* textTemplate, ...) {
    const std::string_view full = textTemplate ? textTemplate : "";
    if (full.size() > size_t(kAssertMessageLimit)) {
        setMessage(kTooLong, kStatusError);
        return;
    }
    const ParsedTemplate parsed = parseTemplate(full);
    const char* arguments[kMaxArgumentNumber] = {};
    va_list list;
    va_start(list, textTemplate);
    for (int k = 0; k < parsed.argumentsTaken; ++k) arguments[k] = va_arg(list, const char*);
    va_end(list);

    char message[kAssertMessageLimit + 1] = "";
    size_t length = 0;
    bool fits = append(message, length, parsed.head);
    for (int m = 0; fits && m < parsed.markerCount; ++m) {
        const int number = parsed.markers[m].argument;
        const char* inserted = number > 0 && arguments[number - 1] ? arguments[number - 1] : "";
        fits = append(message, length, inserted) && append(message, length, parsed.markers[m].segment);
    }
    // Each text is freed once, however many markers used it and also when the message did not fit.
    // So every argument must be a separate malloc text or null.
    for (int k = 0; k < parsed.argumentsTaken; ++k) std::free(const_cast<char*>(arguments[k]));
    setMessage(fits ? message : kTooLong, kStatusError);
}

char* integerToText(std::int32_t value) { return newText(kIntegerTextSize, "%li", static_cast<long>(value)); }

// Six decimals; a value too large for that in 19 characters is written with 12 significant digits.
char* realToText(double value) {
    char* text = static_cast<char*>(std::malloc(kRealTextSize));
    if (!text) return nullptr;
    const int needed = std::snprintf(text, kRealTextSize, "%f", value);
    // 1e12 would need 20 characters and becomes 1e+12. The longest result of the second form, such
    // as -1.23456789012e+308, has 19 and fits.
    if (needed < 0 || size_t(needed) >= kRealTextSize) std::snprintf(text, kRealTextSize, "%.12g", value);
    return text;
}

char* copyText(const char* text) {
    const char* source = text ? text : "";
    return newText(std::strlen(source) + 1, "%s", source);
}

char* booleanToText(std::int32_t value) { return newText(kBooleanTextSize, "%s", value ? "true" : "false"); }

void reportIndexedWarning(std::int32_t index, const char* name, const char* text) {
    // Cut to the buffer when name and text together are longer.
    SimulationStatus& status = currentStatus();
    std::snprintf(status.message, sizeof status.message, "%s[%li]: %s\n", name ? name : "", static_cast<long>(index),
                  text ? text : "");
    status.code = kStatusWarning;
}
