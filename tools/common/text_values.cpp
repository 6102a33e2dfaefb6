#include "text_values.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

std::string_view trimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool parseReal(std::string_view text, double& value) {
    const std::string copy(trimBlanks(text));
    if (copy.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(copy.c_str(), &end);
    // Underflow to a denormal or zero is fine; overflow to infinity from a finite text is not.
    if (*end != '\0' || (errno == ERANGE && std::isinf(parsed))) return false;
    value = parsed;
    return true;
}

bool parseBoolean(std::string_view text, bool& value) {
    const std::string_view word = trimBlanks(text);
    if (word == "true" || word == "1") {
        value = true;
        return true;
    }
    if (word == "false" || word == "0") {
        value = false;
        return true;
    }
    return false;
}

bool parseBooleanValue(std::string_view text, bool& value) {
    double number = 0.0;
    return parseBooleanWord(text, value) || (parseReal(text, number) && realToBoolean(number, value));
}

bool parseBooleanWord(std::string_view text, bool& value) {
    const std::string_view word = trimBlanks(text);
    if (word != "true" && word != "false") return false;
    value = word == "true";
    return true;
}

bool realToBoolean(double real, bool& value) {
    if (real != 0.0 && real != 1.0) return false;
    value = real == 1.0;
    return true;
}

bool parseIntegerValue(std::string_view text, int& value) {
    double number = 0.0;
    return parseReal(text, number) && realToInteger(number, value);
}

bool parseValueReference(std::string_view text, unsigned int& value) {
    const std::string_view digits = trimBlanks(text);
    if (digits.empty()) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    return error == std::errc{} && end == digits.data() + digits.size();
}

bool realToInteger(double real, int& value) {
    if (!std::isfinite(real) || real < INT_MIN || real > INT_MAX || std::trunc(real) != real) return false;
    value = static_cast<int>(real);
    return true;
}

namespace {

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// A line whose first characters are UTF-16: its byte-order mark, or two characters of the ASCII range, each
// with its zero byte before or after it.
bool startsAsUtf16(std::string_view line) {
    if (line.starts_with(kUtf16LittleEndianMark) || line.starts_with(kUtf16BigEndianMark)) return true;
    if (line.size() < 4) return false;
    const auto zero = [&line](std::size_t i) { return line[i] == '\0'; };
    return (!zero(0) && zero(1) && !zero(2) && zero(3)) || (zero(0) && !zero(1) && zero(2) && !zero(3));
}

}  // namespace

std::string zeroByteProblem(std::string_view line, bool firstLine) {
    const std::size_t zero = line.find('\0');
    if (zero == std::string_view::npos) return "";
    if (firstLine && startsAsUtf16(line)) return "the file looks like UTF-16 text; save it as UTF-8";
    return "a zero byte (NUL) at character " + std::to_string(zero + 1) + "; the file must be text";
}

namespace {

// A well-formed UTF-8 character: its lead byte, the range of the byte after it (narrower than 80 to BF where a
// wider one would allow an overlong form, a surrogate or a code point past U+10FFFF) and its length.
struct Utf8Form {
    unsigned char leadFirst, leadLast, secondFirst, secondLast;
    std::size_t length;
};
constexpr Utf8Form kUtf8Forms[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};
constexpr unsigned char kContinuationFirst = 0x80, kContinuationLast = 0xBF;
constexpr unsigned char kLastC1Control = 0x9F;  // U+0080 to U+009F: C2 80 to C2 9F

// The length of the well-formed UTF-8 character of two or more bytes at text[at]; 0 where there is none.
std::size_t multiByteCharacterAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    for (const Utf8Form& form : kUtf8Forms) {
        if (byte(0) < form.leadFirst || byte(0) > form.leadLast) continue;
        if (text.size() - at < form.length || byte(1) < form.secondFirst || byte(1) > form.secondLast) return 0;
        for (std::size_t i = 2; i < form.length; ++i)
            if (byte(i) < kContinuationFirst || byte(i) > kContinuationLast) return 0;
        return form.length;
    }
    return 0;
}

void appendEscapedByte(std::string& shown, unsigned char byte) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    shown += std::string("\\x") + kHexDigits[byte >> 4] + kHexDigits[byte & 0xF];
}

}  // namespace

std::string shownText(std::string_view text) {
    constexpr unsigned char kDelete = 0x7F;
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= kContinuationFirst) {
            // A byte that starts no character is escaped alone: the next one may start a character.
            const std::size_t length = multiByteCharacterAt(text, at);
            const std::size_t taken = std::max<std::size_t>(length, 1);
            const bool c1Control = length == 2 && static_cast<unsigned char>(text[at + 1]) <= kLastC1Control;
            if (length > 0 && !c1Control) shown += text.substr(at, length);
            else for (std::size_t i = 0; i < taken; ++i) appendEscapedByte(shown, static_cast<unsigned char>(text[at + i]));
            at += taken;
            continue;
        }
        if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (byte < ' ' || byte == kDelete) appendEscapedByte(shown, byte);
        else shown += c;
        ++at;
    }
    return shown;
}

std::string formatReal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("nan");
}

namespace {

// The fields from text[pos] on, up to the first unquoted character of ends that is no comma, or the text's end
// (pos then npos). A quoted field holds any character, ends among them. starts, where given, gets where each
// field's text begins, the malformed one's too.
bool splitCsvFields(std::string_view text, std::size_t& pos, std::string_view ends, std::vector<std::string>& fields,
                    std::vector<std::size_t>* starts) {
    fields.clear();
    if (starts) starts->clear();
    while (true) {
        std::string field;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (starts) starts->push_back(pos);
        const bool quoted = pos < text.size() && text[pos] == '"';
        if (quoted) {
            ++pos;
            while (true) {
                if (pos >= text.size()) return false;
                if (text[pos] == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += text[pos++];
            }
        }
        const std::size_t end = text.find_first_of(ends, pos);
        const std::string_view rest = trimBlanks(text.substr(pos, end == std::string_view::npos ? text.npos : end - pos));
        if (quoted && !rest.empty()) return false;
        if (!quoted) field = std::string(rest);
        pos = end;
        fields.push_back(std::move(field));
        if (pos == std::string_view::npos || text[pos] != ',') return true;
        ++pos;
    }
}

}  // namespace

bool splitCsvLine(std::string_view line, std::vector<std::string>& fields) {
    std::size_t pos = 0;
    return splitCsvFields(line, pos, ",", fields, nullptr);
}

bool splitCsvRecord(std::string_view text, std::size_t& pos, std::vector<std::string>& fields, std::vector<std::size_t>& starts) {
    return splitCsvFields(text, pos, ",\n", fields, &starts);
}

std::string quoteCsvField(std::string_view field) {
    const bool plain = !field.empty() && field.find_first_of(",\"\r\n") == std::string_view::npos &&
                       trimBlanks(field).size() == field.size();
    if (plain) return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
