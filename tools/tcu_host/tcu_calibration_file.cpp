/*
 * Turns calibration text into the raw bytes of each entry it names, checked against the table from
 * tcu::calibrationEntries(). tcuReadCalibrationFile loads a file and hands its text to
 * tcuParseCalibration, which gathers the value tokens of one open entry at a time. When the next
 * entry begins or the text ends, entryBytes checks the count and converts each token by the
 * entry's type. The first problem stops the parse, and the caller's map is replaced only after the
 * whole text has passed.
 */
#include "tcu_calibration_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "input_file.h"
#include "tcu_calibration.h"
#include "text_values.h"

namespace {

using tcu::CalibrationEntryInfo;
using tcu::CalType;

// An entry as the file gives it, before its values are checked.
struct EntryText {
    int index = -1;
    int line = 0;
    // Tokens stay text until the entry is complete, because they may be spread over several lines.
    std::vector<std::string> values;
};

// The carriage return counts as blank, so lines ending in CR LF read like lines ending in LF.
std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    // The text holds a kept character here, so the second search cannot fail. For " ab " first is
    // 1 and the last kept index is 2, which gives length 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Adds to the tokens already present, so a continuation line extends its entry. Commas become
// spaces, so "1,2 3" and "1 2 3" give the same three tokens.
void appendValues(const std::string& text, std::vector<std::string>& values) {
    std::string spaced = text;
    for (char& c : spaced) {
        if (c == ',') c = ' ';
    }
    std::istringstream tokens(spaced);
    std::string token;
    while (tokens >> token) values.push_back(token);
}

// Does no range check: the index must come from entryIndexOf, which yields only 0 to
// kCalibrationEntryCount - 1.
const CalibrationEntryInfo& entryAt(int index) {
    return tcu::calibrationEntries()[static_cast<std::size_t>(index)];
}

// The index of an entry by its name or its number; nullopt for neither.
std::optional<int> entryIndexOf(const std::string& key) {
    // At most three digits are taken as a number, which keeps std::stoi far from overflow; "007"
    // and "7" mean the same entry. A longer run of digits is looked up as a name.
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos && key.size() <= 3) {
        const int index = std::stoi(key);
        if (index < tcu::kCalibrationEntryCount) return index;
        return std::nullopt;
    }
    for (int index = 0; index < tcu::kCalibrationEntryCount; ++index) {
        if (key == entryAt(index).name) return index;
    }
    return std::nullopt;
}

const char* typeName(CalType type) {
    switch (type) {
    case CalType::Double: return "a double";
    case CalType::Single: return "a single (a number of magnitude at most 3.4e38)";
    case CalType::Int16: return "an int16 (a whole number from -32768 to 32767)";
    case CalType::Boolean: return "a boolean (0, 1, true or false)";
    }
    return "?";
}

// The whole token must be consumed: "1.5x" leaves end on the x and fails. "nan", "inf" and
// "1e999", which overflows to infinity, fail the finite check.
std::optional<double> parseReal(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Copies the value's memory as it stands, so the bytes have the byte order of the machine running
// the host. T must be trivially copyable.
template <typename T>
void appendBytes(std::vector<std::uint8_t>& bytes, T value) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

// Appends one element in the entry's type; false when the text is no value of that type.
bool appendElement(CalType type, const std::string& text, std::vector<std::uint8_t>& bytes, bool& isNumber) {
    // Picks the caller's message on failure: it turns false when the text is no finite number and
    // stays true when it is a number that the type cannot hold.
    isNumber = true;
    switch (type) {
    case CalType::Double: {
        const std::optional<double> value = parseReal(text);
        if (!value) return isNumber = false;
        appendBytes(bytes, *value);
        return true;
    }
    case CalType::Single: {
        if (!parseReal(text)) return isNumber = false;
        // The single nearest to the text, not a rounded double.
        const float value = std::strtof(text.c_str(), nullptr);
        // "1e39" is a finite double but overflows a float to infinity, so it is refused here with
        // isNumber still true.
        if (!std::isfinite(value)) return false;
        appendBytes(bytes, value);
        return true;
    }
    case CalType::Int16: {
        if (!parseReal(text)) return isNumber = false;
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an older value would
        // look like an overflow.
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        // strtol stops at the first character that is no digit, so "1.5" and "1e3" are refused
        // although they are numbers. "40000" is consumed whole and fails the range.
        if (*end != '\0' || errno == ERANGE || value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max()) {
            return false;
        }
        appendBytes(bytes, static_cast<std::int16_t>(value));
        return true;
    }
    case CalType::Boolean:
        if (text == "0" || text == "false") {
            bytes.push_back(0);
        } else if (text == "1" || text == "true") {
            bytes.push_back(1);
        } else {
            // "2" is a number but no boolean, while "yes" is neither, and the two get different
            // messages.
            isNumber = parseReal(text).has_value();
            return false;
        }
        return true;
    }
    return false;
}

// The bytes of a complete entry; false with a message when its count or a value does not fit the entry.
bool entryBytes(const EntryText& entry, const std::string& source, std::vector<std::uint8_t>& bytes,
                std::string& error) {
    const CalibrationEntryInfo& info = entryAt(entry.index);
    const std::string where = source + ":" + std::to_string(entry.line) + ": entry " + std::to_string(entry.index) +
                              " " + info.name;
    // An entry of 2 rows and 3 columns takes 6 values.
    const std::size_t count = static_cast<std::size_t>(info.rows) * info.cols;
    if (entry.values.size() != count) {
        error = where + " takes " + std::to_string(count) + (count == 1 ? " value" : " values") + ", the file gives " +
                std::to_string(entry.values.size());
        return false;
    }
    bytes.clear();
    for (std::size_t k = 0; k < count; ++k) {
        bool isNumber = true;
        if (!appendElement(info.type, entry.values[k], bytes, isNumber)) {
            error = where + ", value " + std::to_string(k) + ": '" + entry.values[k] + "' " +
                    (isNumber ? std::string("is not ") + typeName(info.type) : "is not a finite number");
            return false;
        }
    }
    return bytes.size() == info.byteSize;
}

}  // namespace

bool tcuParseCalibration(std::istream& text, const std::string& source, TcuCalibrationValues& values,
                         std::string& error) {
    TcuCalibrationValues parsed;
    // Keyed by index, so an entry given once by name and once by number is still caught as a
    // duplicate.
    std::map<int, int> firstLine;
    std::optional<EntryText> current;
    // Converts the open entry and closes it. Having none open counts as success, which covers the
    // first entry line and a text without entries.
    const auto finishCurrent = [&]() {
        if (!current) return true;
        std::vector<std::uint8_t> bytes;
        if (!entryBytes(*current, source, bytes, error)) return false;
        parsed[current->index] = std::move(bytes);
        current.reset();
        return true;
    };

    std::string line;
    for (int number = 1; std::getline(text, line); ++number) {
        const std::string where = source + ":" + std::to_string(number) + ": ";
        if (const std::string problem = zeroByteProblem(line, number == 1); !problem.empty()) {
            error = where + problem;
            return false;
        }
        // The comment goes before the search for '=', so an '=' inside a comment does not begin an
        // entry.
        const std::string content = trim(line.substr(0, line.find('#')));
        if (content.empty()) continue;
        const std::size_t equals = content.find('=');
        if (equals == std::string::npos) {
            if (!current) {
                error = where + "values without an entry; a line begins an entry with NAME = VALUES";
                return false;
            }
            appendValues(content, current->values);
            continue;
        }
        // The previous entry is judged before this line's key, so its problem is reported first,
        // under the line where that entry began.
        if (!finishCurrent()) return false;
        const std::string key = trim(content.substr(0, equals));
        const std::optional<int> index = entryIndexOf(key);
        if (!index) {
            error = where + "unknown calibration entry '" + key + "' (a name such as capacityFactor, or an index 0 to " +
                    std::to_string(tcu::kCalibrationEntryCount - 1) + ")";
            return false;
        }
        if (const auto seen = firstLine.find(*index); seen != firstLine.end()) {
            error = where + "entry " + std::to_string(*index) + " " + entryAt(*index).name +
                    " is given twice (first on line " + std::to_string(seen->second) + ")";
            return false;
        }
        firstLine[*index] = number;
        current = EntryText{*index, number, {}};
        appendValues(content.substr(equals + 1), current->values);
    }
    // The loop ends alike at the end of the text and on a failed read; bad() tells them apart, so
    // a partly read text is not accepted.
    if (text.bad()) {
        error = source + ": cannot be read";
        return false;
    }
    // No further entry line follows the last entry, so it is closed here.
    if (!finishCurrent()) return false;
    values = std::move(parsed);
    return true;
}

bool tcuReadCalibrationFile(const std::string& path, TcuCalibrationValues& values, std::string& error) {
    std::string text;
    std::string reason;
    // An empty result means success; otherwise it is the action that failed, worded to follow
    // "cannot".
    if (const std::string failure = readInputText(path, text, reason); !failure.empty()) {
        error = path + ": cannot " + failure + " the calibration file: " + reason;
        return false;
    }
    std::istringstream file(text);
    return tcuParseCalibration(file, path, values, error);
}
