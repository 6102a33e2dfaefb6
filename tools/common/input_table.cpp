#include "input_table.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "input_file.h"
#include "text_values.h"

namespace {

constexpr char kTimeColumn[] = "time";
// Spreadsheet programs may start a UTF-8 CSV file with a byte-order mark; it is not part of the first name.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Index of the last row whose time is at or before time; 0 also when time comes before the first row.
std::size_t rowAtOrBefore(const std::vector<double>& times, double time) {
    const auto after = std::upper_bound(times.begin(), times.end(), time);
    return after == times.begin() ? 0 : static_cast<std::size_t>(after - times.begin()) - 1;
}

struct LineProblem {
    const std::filesystem::path& file;
    std::size_t line;
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(file.string() + ":" + std::to_string(line) + ": " + what);
    }
};

// The first column must be named time, as other FMI tools expect: a file whose header lacks it would
// otherwise take its first input as the time.
void readHeader(const std::vector<std::string>& fields, InputTable& table, const LineProblem& where) {
    if (fields.empty() || fields[0] != kTimeColumn)
        where.fail("the first column is named '" + (fields.empty() ? std::string() : fields[0]) + "'; it must be named '" +
                   kTimeColumn + "'");
    if (fields.size() < 2) where.fail("the header needs a time column and at least one input column");
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].empty()) where.fail("column " + std::to_string(i + 1) + " has no name");
        if (std::find(table.names.begin(), table.names.end(), fields[i]) != table.names.end())
            where.fail("column '" + fields[i] + "' appears twice");
        table.names.push_back(fields[i]);
    }
    table.columns.resize(table.names.size());
}

[[noreturn]] void failNotANumber(const LineProblem& where, const std::string& field) {
    where.fail("'" + field + "' is not a finite number");
}

// A value field that is no finite number, where texts are taken, is NaN: parseReal never gives NaN as a number
// that passes.
void readRow(std::vector<std::string>& fields, InputTable& table, const LineProblem& where, ValueFields kind) {
    if (fields.size() != table.names.size() + 1)
        where.fail(std::to_string(fields.size()) + " fields where the header has " + std::to_string(table.names.size() + 1));
    std::vector<double> values(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (parseReal(fields[i], values[i]) && std::isfinite(values[i])) continue;
        if (i == 0 || kind == ValueFields::numbers) failNotANumber(where, fields[i]);
        values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    if (!table.times.empty() && values[0] < table.times.back()) where.fail("the time goes back");
    table.times.push_back(values[0]);
    table.lines.push_back(where.line);
    for (std::size_t c = 0; c < table.columns.size(); ++c) table.columns[c].push_back(values[c + 1]);
    if (kind == ValueFields::numbersOrTexts)
        for (std::size_t c = 0; c < table.texts.size(); ++c) table.texts[c].push_back(std::move(fields[c + 1]));
}

// A zero byte would end a number early ("5<NUL>junk" read as 5): no text file holds one.
void requireNoZeroByte(std::string_view line, const LineProblem& where) {
    if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos)
        where.fail("a zero byte (NUL) at character " + std::to_string(zero + 1) + "; the file must be text");
}

// The line of text that starts at start, without its line break.
std::string_view lineAt(std::string_view text, std::size_t start) {
    return text.substr(start, std::min(text.find('\n', start), text.size()) - start);
}

}  // namespace

InputTable readInputTable(const std::filesystem::path& file, const std::string& what, ValueFields kind) {
    std::string text;
    std::string reason;
    const std::string failure = readInputText(file.string(), text, reason);
    if (!failure.empty()) throw std::runtime_error("cannot " + failure + " " + what + " '" + file.string() + "': " + reason);
    InputTable table;
    std::vector<std::string> fields;
    bool haveHeader = false;
    std::size_t number = 1;
    for (std::size_t start = 0; start < text.size(); ++number) {
        if (number == 1 && lineAt(text, start).starts_with(kByteOrderMark)) start += kByteOrderMark.size();
        const std::string_view line = lineAt(text, start);
        const LineProblem where{file, number};
        requireNoZeroByte(line, where);
        const bool blank = trimBlanks(line).empty();
        std::size_t end = start;
        if (blank) end += line.size();
        else if (!splitCsvRecord(text, end, fields)) where.fail("malformed quoted field");
        end = std::min(end, text.size());
        // The further lines a quoted field spans, each checked and counted as a line of its own.
        for (std::size_t lineEnd = start + line.size(); lineEnd < end; lineEnd += 1 + lineAt(text, lineEnd + 1).size())
            requireNoZeroByte(lineAt(text, lineEnd + 1), LineProblem{file, ++number});
        start = end + 1;
        if (blank) continue;
        if (!haveHeader) {
            readHeader(fields, table, where);
            if (kind == ValueFields::numbersOrTexts) table.texts.resize(table.names.size());
            haveHeader = true;
            continue;
        }
        readRow(fields, table, where, kind);
    }
    if (table.times.empty()) throw std::runtime_error(file.string() + ": no rows of input values");
    return table;
}

void requireNumbers(const InputTable& table, std::size_t column, const std::filesystem::path& file) {
    for (std::size_t row = 0; row < table.times.size(); ++row)
        if (std::isnan(table.columns[column][row])) failNotANumber(LineProblem{file, table.lines[row]}, fieldText(table, column, row));
}

void readBooleanWords(InputTable& table, std::size_t column, const std::filesystem::path& file) {
    for (std::size_t row = 0; row < table.times.size(); ++row) {
        double& value = table.columns[column][row];
        if (!std::isnan(value)) continue;
        bool word = false;
        if (!parseBoolean(fieldText(table, column, row), word))
            LineProblem{file, table.lines[row]}.fail("column '" + table.names[column] + "': '" + fieldText(table, column, row) +
                                                     "' is not a valid Boolean value" + kBooleanColumnTakes);
        value = word ? 1.0 : 0.0;
    }
}

const std::string& fieldText(const InputTable& table, std::size_t column, std::size_t row) { return table.texts[column][row]; }

const std::string& heldText(const InputTable& table, std::size_t column, double time) {
    return fieldText(table, column, rowAtOrBefore(table.times, time));
}

double interpolatedValue(const InputTable& table, std::size_t column, double time) {
    const std::vector<double>& values = table.columns[column];
    const std::size_t row = rowAtOrBefore(table.times, time);
    if (time <= table.times[row] || row + 1 == table.times.size()) return values[row];
    // Here times[row] < time < times[row + 1]: the interval has a positive length.
    const double fraction = (time - table.times[row]) / (table.times[row + 1] - table.times[row]);
    return values[row] + fraction * (values[row + 1] - values[row]);
}

double heldValue(const InputTable& table, std::size_t column, double time) {
    return table.columns[column][rowAtOrBefore(table.times, time)];
}

namespace {

// The limit of the interpolated signal from below at time: where rows share that time, the first of them.
double valueBefore(const InputTable& table, std::size_t column, double time) {
    const auto first = std::lower_bound(table.times.begin(), table.times.end(), time);
    if (first != table.times.end() && *first == time)
        return table.columns[column][static_cast<std::size_t>(first - table.times.begin())];
    return interpolatedValue(table, column, time);  // continuous at time
}

}  // namespace

double secantSlope(const InputTable& table, std::size_t column, double from, double to) {
    return (valueBefore(table, column, to) - interpolatedValue(table, column, from)) / (to - from);
}
