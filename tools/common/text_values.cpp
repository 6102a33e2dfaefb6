#include "text_values.h"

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

bool parseInteger(std::string_view text, int& value) {
    const std::string copy(trimBlanks(text));
    if (copy.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(copy.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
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
    const std::string_view word = trimBlanks(text);
    double number = 0.0;
    if (word == "true" || word == "false") value = word == "true";
    else if (parseReal(word, number) && (number == 0.0 || number == 1.0)) value = number == 1.0;
    else return false;
    return true;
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

std::string shownText(std::string_view text) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    constexpr unsigned char kDelete = 0x7F;
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (byte < ' ' || byte == kDelete) shown += std::string("\\x") + kHexDigits[byte >> 4] + kHexDigits[byte & 0xF];
        else shown += c;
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
// (pos then npos). A quoted field holds any character, ends among them.
bool splitCsvFields(std::string_view text, std::size_t& pos, std::string_view ends, std::vector<std::string>& fields) {
    fields.clear();
    while (true) {
        std::string field;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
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
    return splitCsvFields(line, pos, ",", fields);
}

bool splitCsvRecord(std::string_view text, std::size_t& pos, std::vector<std::string>& fields) {
    return splitCsvFields(text, pos, ",\n", fields);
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
