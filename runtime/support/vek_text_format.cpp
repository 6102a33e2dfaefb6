// Text built-ins. No text of a model or user is ever used as a format, and every buffer is written with
// its bound: numbers are printed with snprintf into a bounded local buffer, lines are assembled in bounded
// strings, and all lengths are counted in 64 bits before they reach the 32-bit pool interface.
#include "vek_text_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace vek;

namespace {

// Larger than VEK_FORMATTED_REAL_LIMIT, so a formatted real of 100 to 111 characters is reported
// but still kept whole.
constexpr size_t kNumberBufferSize = 112;
constexpr size_t kFormatExtra = 1024;
// Nine digits at most keep a width or precision within int: 999999999 is below 2147483647.
constexpr size_t kMaxSpecificationDigits = 9;

// AllocateText gets the length without the terminator, so the write at out[text.size()] relies on
// it reserving one more character. The copy is skipped for an empty view, whose data pointer may
// be null.
char* CopyToPool(WorkspacePools* pools, std::string_view text) {
    char* out = AllocateText(pools, text.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

// Prints into the bounded number buffer; a result that does not fit (or fails) is reported and cut.
__attribute__((format(printf, 4, 5))) char* PrintNumber(RuntimeRecord* rec, WorkspacePools* pools,
                                                        const char* errorMessage, const char* format, ...) {
    char buffer[kNumberBufferSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // After a failed print the buffer's content can't be relied on, so it is emptied before it is
    // copied.
    if (n < 0) {
        buffer[0] = '\0';
        RuntimeCheck(0, errorMessage, rec);
    } else if (static_cast<size_t>(n) >= sizeof buffer) {
        // n is the length the whole text would have had; the buffer holds its first 111 characters
        // and a terminator, so it can still be copied.
        RuntimeCheck(0, errorMessage, rec);
    }
    return CopyToPool(pools, buffer);
}

// Walks the text once and accepts it only if one conversion uses up every character. "10.3f"
// passes as width 10, precision 3 and f. "*f" is refused because the star would read an int
// argument that isn't passed, and "f%s" because text follows the conversion letter.
bool ValidRealSpecification(const char* specification) {
    if (!specification) return false;
    const char* p = specification;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    size_t digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (digits > kMaxSpecificationDigits) return false;
    if (*p == '.') {
        ++p;
        digits = 0;
        while (*p >= '0' && *p <= '9') ++p, ++digits;
        if (digits > kMaxSpecificationDigits) return false;
    }
    // An l changes nothing for a double in printf. A capital L is refused below, since it would
    // make printf read a long double.
    if (*p == 'l') ++p;
    // The end of the text needs its own test, because strchr also finds the terminator and would
    // accept "10.3" without a letter.
    if (!*p || !std::strchr("eEfFgGaA", *p)) return false;
    return p[1] == '\0';
}

// A line of at most capacity - 1 characters; what does not fit is cut.
struct BoundedLine {
    // Stays at or below capacity - 1 characters. Both Append methods keep to this, and the
    // subtraction for room would wrap around without it; capacity must be at least 1.
    std::string text;
    size_t capacity;
    void Append(std::string_view part) {
        const size_t room = capacity - 1 - text.size();
        text.append(part.substr(0, std::min(room, part.size())));
    }
    void Append(char c) {
        if (text.size() + 1 < capacity) text.push_back(c);
    }
};

// i is a flat, 0-based index that the caller keeps in range. 17 significant digits are enough to
// read the same double back. Strings come back at full length, so callers do the cutting, and a
// null string prints as empty.
std::string PrintElement(const ArrayDescriptor* a, int64_t i) {
    char buffer[64];
    if (a->valueType == VEK_ARRAY_INT) {
        std::snprintf(buffer, sizeof buffer, "%i", a->intValues[i]);
        return buffer;
    }
    if (a->valueType == VEK_ARRAY_REAL) {
        std::snprintf(buffer, sizeof buffer, "%.17g", a->realValues[i]);
        return buffer;
    }
    return a->strValues[i] ? a->strValues[i] : "";
}

// Comma-separated values into a new 1024-character text; the text ends before the first element that
// would bring it to the capacity.
template <typename Print>
char* ValuesText(WorkspacePools* pools, char** slot, int64_t count, Print print) {
    // The request leaves out the terminator: 1023 characters plus the closing zero make up the
    // capacity.
    char* out = WorkspaceAllocChars(pools, VEK_ARRAY_TEXT_CAPACITY - 1);
    if (slot) *slot = out;
    size_t length = 0;
    for (int64_t i = 0; i < count; ++i) {
        std::string piece = print(i);
        // The comma belongs to the piece before it, so a list that is cut short ends in a comma.
        if (i + 1 < count) piece.push_back(',');
        // Keeps length at 1023 or less, which leaves room for the terminator. At length 1020 the
        // piece "12," still fits (1023), while "1234," (1025) ends the text.
        if (length + piece.size() >= VEK_ARRAY_TEXT_CAPACITY) break;
        std::memcpy(out + length, piece.data(), piece.size());
        length += piece.size();
    }
    out[length] = '\0';
    return out;
}

std::string PrintInt(VEK_int v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", v);
    return buffer;
}

std::string PrintReal(VEK_real v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The trace arguments: the format (formatted mode) or the texts, read once from the variable arguments.
void AppendTraceArgument(BoundedLine& line, RuntimeRecord* rec, const std::vector<const char*>& texts, int k) {
    // Index 0 is the format itself, so %1 means texts[1], and with two texts %2 is already out of
    // range.
    if (k >= static_cast<int>(texts.size())) {
        RuntimeCheck(0, "Trace: Argument number not valid! ", rec);
        return;
    }
    const char* argument = texts[static_cast<size_t>(k)] ? texts[static_cast<size_t>(k)] : "";
    if (std::strlen(argument) <= VEK_TRACE_ARGUMENT_LIMIT) line.Append(argument);
}

// Copies the format and replaces a percent sign with a digit by that argument. The argument goes
// in when the next character is read: in "%1 rpm" the 1 only selects, and the blank after it
// inserts texts[1] and then itself. The caller must pass at least the format, as texts[0] is read
// unchecked.
void AppendFormattedTrace(BoundedLine& line, RuntimeRecord* rec, const std::vector<const char*>& texts) {
    const char* format = texts[0] ? texts[0] : "";
    const size_t length = std::strlen(format);
    if (length >= VEK_TRACE_LINE_CAPACITY) {
        // Only the formatted part is dropped here; Trace still reports the line with its prefix.
        RuntimeCheck(0, "Trace: Size of 1. argument is too big! ", rec);
        return;
    }
    bool inDirective = false;
    bool anySelected = false;
    int selected = -1;
    for (size_t i = 0; i < length; ++i) {
        const char ch = format[i];
        if (!inDirective) {
            if (ch == '%') {
                inDirective = true;
                selected = -1;
            } else {
                line.Append(ch);
            }
            continue;
        }
        if (ch == '%') {
            line.Append('%');
            continue;
        }
        if (ch >= '1' && ch <= '9') {
            selected = ch - '0';
            anySelected = true;
            // At the end of the format no further character comes to trigger the insertion, so
            // "speed %1" is completed here.
            if (i + 1 == length) AppendTraceArgument(line, rec, texts, selected);
            continue;
        }
        if (selected >= 0) {
            AppendTraceArgument(line, rec, texts, selected);
            if (ch != '0') line.Append(ch); // a 0 belongs to the (unsupported) two-digit number
        } else {
            line.Append(ch);
        }
        inDirective = false;
        selected = -1;
    }
    // A format that selects no argument gets all of them appended at its end, with no separator,
    // leaving out null and overlong ones.
    if (!anySelected)
        for (size_t k = 1; k < texts.size(); ++k)
            if (texts[k] && std::strlen(texts[k]) <= VEK_TRACE_ARGUMENT_LIMIT) line.Append(texts[k]);
}

} // namespace

extern "C" {

// A null operand counts as an empty text. Its length is then 0, which also keeps the null pointer
// away from memcpy.
char* StringConcat(WorkspacePools* pools, const char* a, const char* b) {
    const size_t la = a ? std::strlen(a) : 0;
    const size_t lb = b ? std::strlen(b) : 0;
    char* out = AllocateText(pools, la + lb);
    if (la) std::memcpy(out, a, la);
    if (lb) std::memcpy(out + la, b, lb);
    out[la + lb] = '\0';
    return out;
}

// Width 5 and precision 3 turn 42 into "  042". Only upper bounds are checked: printf takes a
// negative width as left-justified and a negative precision as not given. When the check returns,
// printing goes on, and PrintNumber bounds the result.
char* IntToString(RuntimeRecord* rec, WorkspacePools* pools, VEK_int value, int32_t leftJustify, int32_t width,
                  int32_t precision) {
    if (!(width < VEK_NUMBER_TEXT_LIMIT && precision < VEK_NUMBER_TEXT_LIMIT))
        RuntimeCheck(0, "Error in IntToString()", rec);
    return PrintNumber(rec, pools, "Error in IntToString()", leftJustify ? "%-*.*d" : "%*.*d", width, precision,
                       value);
}

// With %g the precision counts significant digits, so width 8 and precision 3 print 3.14159 as "
// 3.14".
char* RealToString(RuntimeRecord* rec, WorkspacePools* pools, VEK_real value, int32_t leftJustify, int32_t width,
                   int32_t precision) {
    if (!(width < VEK_NUMBER_TEXT_LIMIT && precision < VEK_NUMBER_TEXT_LIMIT))
        RuntimeCheck(0, "Error in RealToString()", rec);
    return PrintNumber(rec, pools, "Error in RealToString()", leftJustify ? "%-*.*g" : "%*.*g", width, precision,
                       value);
}

char* RealToStringFormat(RuntimeRecord* rec, WorkspacePools* pools, VEK_real value, const char* specification) {
    if (!ValidRealSpecification(specification)) {
        // The caller's text is never handed to printf unless it is one conversion of a double.
        RuntimeCheck(0, "Error in RealToStringFormat", rec);
        return CopyToPool(pools, "");
    }
    const std::string format = std::string("%") + specification;
    char buffer[kNumberBufferSize];
    const int n = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    if (n < 0) buffer[0] = '\0';
    // The limit is tested on the full length, not on the cut text: 1e300 with "f" needs 308
    // characters, so it is reported and its first 111 are returned.
    if (n < 0 || n >= VEK_FORMATTED_REAL_LIMIT) RuntimeCheck(0, "Error in RealToStringFormat", rec);
    return CopyToPool(pools, buffer);
}

// Goes through PrintNumber like the numbers, so width 6 gives "  true", or "true  " when
// left-justified.
char* BooleanToString(RuntimeRecord* rec, WorkspacePools* pools, int32_t value, int32_t leftJustify, int32_t width) {
    if (!(width < VEK_NUMBER_TEXT_LIMIT)) RuntimeCheck(0, "Error in BooleanToString()", rec);
    return PrintNumber(rec, pools, "Error in BooleanToString()", leftJustify ? "%-*s" : "%*s", width,
                       value ? "true" : "false");
}

char* FormatToString(void*, WorkspacePools* pools, const char* format, ...) {
    if (!format) return CopyToPool(pools, "");
    const size_t capacity = std::strlen(format) + kFormatExtra;
    std::string buffer(capacity, '\0');
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer.data(), capacity, format, args);
    va_end(args);
    if (n < 0) return CopyToPool(pools, "");
    // n may exceed the buffer, so it is capped: a 4-character format has capacity 1028 and yields
    // at most 1027 characters. Resizing also drops the unused zero bytes, which CopyToPool would
    // otherwise copy.
    buffer.resize(std::min(static_cast<size_t>(n), capacity - 1));
    return CopyToPool(pools, buffer);
}

int32_t Trace(int16_t enabled, RuntimeRecord* rec, const char* a, const char* b, const char* c, int32_t count,
              int16_t formatted, ...) {
    // Returns before the variable arguments are touched, so a disabled trace costs almost nothing;
    // the result is 1 either way.
    if (enabled == 0) return 1;
    std::vector<const char*> texts;
    va_list args;
    va_start(args, formatted);
    // Each argument is read as a char pointer, so count must not exceed the number of texts
    // passed.
    for (int32_t k = 0; k < count; ++k) texts.push_back(va_arg(args, const char*));
    va_end(args);
    BoundedLine line{{}, VEK_TRACE_LINE_CAPACITY};
    // With a "x", b "0.5" and c "y" the line starts "x 0.5s: y". In the unformatted mode each text
    // follows after a blank.
    line.Append(a ? a : "");
    line.Append(" ");
    line.Append(b ? b : "");
    line.Append("s: ");
    line.Append(c ? c : "");
    if (formatted == 0) {
        for (const char* text : texts) {
            if (!text || std::strlen(text) > VEK_TRACE_ARGUMENT_LIMIT) continue;
            line.Append(' ');
            line.Append(text);
        }
    } else if (!texts.empty()) {
        AppendFormattedTrace(line, rec, texts);
    }
    ReportMessage(line.text.c_str(), rec);
    return 1;
}

// Prints the last two dimensions as a matrix and repeats this for the dimensions before them. A 2
// by 2 array of 1 to 4 becomes a line break, "[1,2;", a line break, "3,4]" and a line break. The
// descriptor itself must not be null.
char* ArrayToString(void*, WorkspacePools* pools, const ArrayDescriptor* array) {
    char* out = WorkspaceAllocChars(pools, VEK_ARRAY_TEXT_CAPACITY - 1);
    BoundedLine text{{}, VEK_ARRAY_TEXT_CAPACITY};
    if (!HasStorage(array)) {
        text.Append(array->valueType == VEK_ARRAY_INT    ? "Error: arr.intValues is NULL"
                    : array->valueType == VEK_ARRAY_REAL ? "Error: arr.realValues is NULL"
                                                         : "Error: arr.strValues is NULL");
    } else {
        const int32_t ndims = array->dims ? array->ndims : 0;
        // A vector counts as one row; without dimensions there are no rows, and only an empty pair
        // of brackets is printed.
        const int64_t rows = ndims >= 2 ? array->dims[ndims - 2] : (ndims == 1 ? 1 : 0);
        const int64_t cols = ndims >= 1 ? array->dims[ndims - 1] : 0;
        int64_t matrices = 1;
        // A dimension of zero or less makes the product 0, so no matrix is printed.
        for (int32_t k = 0; k + 2 < ndims; ++k) matrices *= array->dims[k] > 0 ? array->dims[k] : 0;
        // Counts elements and separators but not brackets; BoundedLine bounds the complete text,
        // brackets included.
        size_t counted = 0;
        bool full = false;
        for (int64_t m = 0; m < matrices && !full; ++m) {
            text.Append(text.text.empty() ? "\n[" : "[");
            for (int64_t r = 0; r < rows && !full; ++r)
                for (int64_t c = 0; c < cols; ++c) {
                    std::string piece = c > 0 ? "," : (r > 0 ? ";\n" : "");
                    // Row-major position: with dimensions 2, 3, 4 the last element has m 1, r 2, c
                    // 3 and index (1 * 3 + 2) * 4 + 3 = 23.
                    piece += PrintElement(array, (m * rows + r) * cols + c);
                    if (counted + piece.size() >= VEK_ARRAY_TEXT_CAPACITY) {
                        full = true;
                        break;
                    }
                    counted += piece.size();
                    text.Append(piece);
                }
            // A text that ran full is left without its closing bracket.
            if (!full) text.Append("]\n");
        }
    }
    std::memcpy(out, text.text.c_str(), text.text.size() + 1);
    return out;
}

char* ArrayValuesToString(ArrayDescriptor array, char** slot, WorkspacePools* pools) {
    // String arrays give an empty text, but slot is still set.
    if (array.valueType == VEK_ARRAY_STRING) return ValuesText(pools, slot, 0, [](int64_t) { return std::string(); });
    if (!HasStorage(&array)) {
        char* out = ValuesText(pools, slot, 0, [](int64_t) { return std::string(); });
        // The empty text already has full capacity, so the four letters and their terminator fit,
        // and slot points to them too.
        std::memcpy(out, "NULL", 5);
        return out;
    }
    return ValuesText(pools, slot, ReadableCount(&array), [&](int64_t i) { return PrintElement(&array, i); });
}

char* IntValuesToString(const VEK_int* values, int32_t count, char** slot, WorkspacePools* pools) {
    // A null pointer is passed on as a descriptor without values, so the text for missing storage
    // is made in one place.
    if (!values) return ArrayValuesToString(ArrayDescriptor{0, nullptr, nullptr, nullptr, nullptr, 0}, slot, pools);
    return ValuesText(pools, slot, count, [&](int64_t i) { return PrintInt(values[i]); });
}

char* RealValuesToString(const VEK_real* values, int32_t count, char** slot, WorkspacePools* pools) {
    if (!values) return ArrayValuesToString(ArrayDescriptor{0, nullptr, nullptr, nullptr, nullptr, 1}, slot, pools);
    return ValuesText(pools, slot, count, [&](int64_t i) { return PrintReal(values[i]); });
}

} // extern "C"
