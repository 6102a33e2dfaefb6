#include "input_table.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

#include "input_file.h"
#include "out_of_memory.h"
#include "text_values.h"

namespace {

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
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(lineProblem(file, line, what)); }
};

// A field or name as a message quotes it: on one line, whatever it holds.
std::string inQuotes(std::string_view text) { return "'" + shownText(text) + "'"; }

// The separators spreadsheets write in place of the comma, where the decimal separator is a comma.
struct OtherSeparator {
    char separator;
    const char* name;
};
constexpr OtherSeparator kOtherSeparators[] = {{';', "semicolons"}, {'\t', "tabs"}};

// For a first name that is not time: where it holds another separator, that the file's fields are separated
// by it.
std::string separatorHint(std::string_view firstName) {
    for (const OtherSeparator& other : kOtherSeparators)
        if (firstName.find(other.separator) != std::string_view::npos)
            return std::string(", and the fields must be separated by commas, not ") + other.name;
    return "";
}

// The first column must be named time, as other FMI tools expect: a file whose header lacks it would
// otherwise take its first input as the time.
[[noreturn]] void refuseFirstName(const LineProblem& where, std::string_view first) {
    where.fail("the first column is named " + inQuotes(first) + "; it must be named '" + kTimeColumnName + "'" +
               separatorHint(first));
}

void readHeader(const std::vector<std::string>& fields, InputTable& table, const LineProblem& where) {
    if (fields.empty() || fields[0] != kTimeColumnName) refuseFirstName(where, fields.empty() ? std::string() : fields[0]);
    if (fields.size() < 2) where.fail("the header needs a time column and at least one input column");
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].empty()) where.fail("column " + std::to_string(i + 1) + " has no name");
        if (std::find(table.names.begin(), table.names.end(), fields[i]) != table.names.end())
            where.fail("column " + inQuotes(fields[i]) + " appears twice");
        table.names.push_back(fields[i]);
    }
    table.columns.resize(table.names.size());
}

// The text of the record's first field as the file writes it, quotes and all: up to the first comma or line
// break outside quotes, blanks around it dropped.
std::string_view firstFieldAsWritten(std::string_view text, std::size_t start) {
    bool quotedText = false;
    std::size_t end = start;
    for (; end < text.size(); ++end) {
        if (text[end] == '"') quotedText = !quotedText;
        if (!quotedText && (text[end] == ',' || text[end] == '\n')) break;
    }
    return trimBlanks(text.substr(start, end - start));
}

// Every refused value field in one shape: "in.csv:3: column 'flag': 'yes' is not ...".
[[noreturn]] void failField(const LineProblem& where, const std::string& column, const std::string& field,
                            const std::string& problem) {
    where.fail("column " + inQuotes(column) + ": " + inQuotes(field) + " " + problem);
}

bool readFiniteNumber(const std::string& field, double& value) { return parseReal(field, value) && std::isfinite(value); }

// A record's fields, where each begins in the text and the line it begins on, and a row's values; kept between
// records.
struct RecordFields {
    std::vector<std::string> fields;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> lines;
    std::vector<double> values;
};

// The lines after the first of a row that its fields begin on, for fieldLine.
void noteLaterFieldLines(InputTable& table, std::size_t row, const std::vector<std::size_t>& lines) {
    for (std::size_t field = 1; field < lines.size(); ++field)
        if (lines[field] != lines[field - 1]) table.laterFieldLines.push_back({row, field, lines[field]});
}

// A row as a whole, then its time, then its value fields from left to right: the first problem in the file's
// order is the one refused. A value field that is no finite number, where texts are taken, is NaN: parseReal
// never gives NaN as a number that passes.
void readRow(RecordFields& record, InputTable& table, const std::filesystem::path& file, ValueFields kind) {
    const std::vector<std::string>& fields = record.fields;
    const LineProblem row{file, record.lines[0]};
    if (fields.size() != table.names.size() + 1)
        row.fail(std::to_string(fields.size()) + " fields where the header has " + std::to_string(table.names.size() + 1));
    double time = 0.0;
    if (!readFiniteNumber(fields[0], time)) failField(row, kTimeColumnName, fields[0], kNotAFiniteNumber);
    if (!table.times.empty() && time < table.times.back())
        row.fail("the time goes back from " + formatReal(table.times.back()) + " (line " + std::to_string(table.lines.back()) +
                 ") to " + formatReal(time));
    std::vector<double>& values = record.values;
    values.resize(table.names.size());
    for (std::size_t c = 0; c < values.size(); ++c) {
        if (readFiniteNumber(fields[c + 1], values[c])) continue;
        if (kind != ValueFields::numbersOrTexts)
            failField({file, record.lines[c + 1]}, table.names[c], fields[c + 1], kNotAFiniteNumber);
        values[c] = std::numeric_limits<double>::quiet_NaN();
    }
    noteLaterFieldLines(table, table.times.size(), record.lines);
    table.times.push_back(time);
    table.lines.push_back(row.line);
    for (std::size_t c = 0; c < table.columns.size(); ++c) table.columns[c].push_back(values[c]);
}

// A quoted field that does not end as one must, named by its column: its name where the header gave one, else
// its number.
[[noreturn]] void failQuotedField(const LineProblem& where, const InputTable& table, bool inRow, std::size_t field,
                                  bool unclosed) {
    const bool named = inRow && field <= table.names.size();
    const std::string column = !named ? std::to_string(field + 1) : inQuotes(field == 0 ? kTimeColumnName : table.names[field - 1]);
    where.fail("column " + column + ": malformed quoted field: " +
               (unclosed ? "its closing quote is missing" : "text after its closing quote"));
}

// The line of text that starts at start, without its line break.
std::string_view lineAt(std::string_view text, std::size_t start) {
    return text.substr(start, std::min(text.find('\n', start), text.size()) - start);
}

// Lines that end in a carriage return alone, as old Mac OS files have them, make the whole file one line. Its
// first line then holds a carriage return outside quotes with the next line's first character after it
// (where a CR LF file has its line break, and a stray one before a comma or a blank changes nothing).
bool endsLinesInCarriageReturns(std::string_view line) {
    bool quotedText = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '"') quotedText = !quotedText;
        const char next = line[i + 1];
        if (line[i] == '\r' && !quotedText && next != ',' && next != ' ' && next != '\t' && next != '\r') return true;
    }
    return false;
}

// The file's text, read record by record: a record is a line, or several lines where a quoted field holds
// line breaks. Lines are counted from 1, each line of a record too, so that a message names the line a field
// is on.
struct Records {
    std::string_view text;
    std::size_t start = 0;  // where the next record starts
    std::size_t line = 1;   // the number of the line it starts on
};

// The lines from records.start up to end (the record's line break, or the text's end): the first is
// checked already, each further one is checked for zero bytes and counted. The next record starts after end.
void passLinesUpTo(Records& records, std::size_t end, const std::filesystem::path& file) {
    std::size_t lineEnd = records.start + lineAt(records.text, records.start).size();
    while (lineEnd < end) {
        const std::string_view next = lineAt(records.text, lineEnd + 1);
        ++records.line;
        if (const std::string problem = zeroByteProblem(next, false); !problem.empty())
            LineProblem{file, records.line}.fail(problem);
        lineEnd += 1 + next.size();
    }
    records.start = end + 1;
    ++records.line;
}

// Splits the record at records.start into record, with the line each field begins on. False where a quoted
// field is malformed: the fields before it are split, and starts and lines hold its too.
bool splitRecord(const Records& records, RecordFields& record, std::size_t& end) {
    end = records.start;
    const bool wellFormed = splitCsvRecord(records.text, end, record.fields, record.starts);
    record.lines.clear();
    std::size_t line = records.line;
    std::size_t counted = records.start;
    for (const std::size_t start : record.starts) {
        line += static_cast<std::size_t>(std::count(records.text.begin() + counted, records.text.begin() + start, '\n'));
        counted = start;
        record.lines.push_back(line);
    }
    return wellFormed;
}

void readHeaderRecord(Records& records, RecordFields& record, InputTable& table, const std::filesystem::path& file) {
    const std::string_view line = lineAt(records.text, records.start);
    const LineProblem where{file, records.line};
    if (const std::string problem = zeroByteProblem(line, records.line == 1); !problem.empty()) where.fail(problem);
    if (endsLinesInCarriageReturns(line))
        where.fail("the lines end in a lone carriage return (CR), as in old Mac OS files; they must end in a line feed "
                   "(LF or CR LF)");
    std::size_t end = 0;
    if (!splitRecord(records, record, end)) {
        // Quoted names separated by semicolons ("time";"w_in") are one malformed field to a comma's reader.
        const std::string_view first = firstFieldAsWritten(records.text, records.start);
        if (record.fields.empty() && !separatorHint(first).empty()) refuseFirstName(where, first);
        failQuotedField({file, record.lines.back()}, table, false, record.fields.size(), end == records.text.size());
    }
    passLinesUpTo(records, std::min(end, records.text.size()), file);
    readHeader(record.fields, table, where);
    table.headerLine = where.line;
}

void readRowRecord(Records& records, RecordFields& record, InputTable& table, const std::filesystem::path& file,
                   ValueFields kind) {
    if (const std::string problem = zeroByteProblem(lineAt(records.text, records.start), false); !problem.empty())
        LineProblem{file, records.line}.fail(problem);
    std::size_t end = 0;
    if (!splitRecord(records, record, end))
        failQuotedField({file, record.lines.back()}, table, true, record.fields.size(), end == records.text.size());
    passLinesUpTo(records, std::min(end, records.text.size()), file);
    readRow(record, table, file, kind);
}

// The most rows the text can hold: a row starts on a line of its own and holds a comma for each value column,
// and a blank line holds none. Room for those, so that a long file's columns grow without copies, and a file of
// blank lines reserves nothing for them. A hint only: a quoted field that holds line breaks can make it count a
// row short, or room for some rows more, and the columns grow or keep that room.
std::size_t rowsAtMost(std::string_view text, std::size_t valueColumns) {
    std::size_t commas = 0;
    std::size_t linesWithCommas = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::string_view line = lineAt(text, start);
        const auto inLine = static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
        commas += inLine;
        linesWithCommas += inLine > 0 ? 1 : 0;
        start += line.size() + 1;
    }
    return std::min(linesWithCommas, commas / valueColumns);
}

void reserveRows(InputTable& table, std::string_view text) {
    const std::size_t rows = rowsAtMost(text, table.names.size());
    try {
        table.times.reserve(rows);
        table.lines.reserve(rows);
        for (std::vector<double>& column : table.columns) column.reserve(rows);
    } catch (const std::bad_alloc&) {
        // Room for lines that may be no rows at all: the rows are read without it, so that memory runs out only
        // where they need it, and a file's first problem is named as such; the reserve that the failure gave
        // back is taken again for that.
        std::vector<double>().swap(table.times);
        std::vector<std::size_t>().swap(table.lines);
        for (std::vector<double>& column : table.columns) std::vector<double>().swap(column);
        restoreMemoryReserve();
    }
}

InputTable readTable(const std::filesystem::path& file, const std::string& what, ValueFields kind,
                     const HeaderCheck& checkHeader) {
    InputTable table;
    std::string reason;
    const std::string failure = readInputText(file.string(), table.fileText, reason);
    if (!failure.empty()) throw std::runtime_error("cannot " + failure + " " + what + " '" + file.string() + "': " + reason);
    const std::string_view text = table.fileText;
    Records records{text, text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0};
    RecordFields record;
    bool haveHeader = false;
    while (records.start < text.size()) {
        const std::string_view line = lineAt(text, records.start);
        if (trimBlanks(line).empty()) {
            passLinesUpTo(records, records.start + line.size(), file);
            continue;
        }
        if (!haveHeader) {
            readHeaderRecord(records, record, table, file);
            if (checkHeader) checkHeader(table);
            reserveRows(table, text.substr(std::min(records.start, text.size())));
            haveHeader = true;
            continue;
        }
        try {
            readRowRecord(records, record, table, file, kind);
        } catch (const std::runtime_error& refusal) {
            // Where the columns' kinds are not known yet, a value field before the row may be the first problem.
            if (kind != ValueFields::numbersOrTexts) throw;
            table.heldProblem = refusal.what();
            return table;
        }
    }
    if (table.times.empty()) {
        const std::string noRows = file.string() + ": no rows of input values";
        // Held like a row's problem where the header's names, which the reader cannot judge yet, come first.
        if (kind != ValueFields::numbersOrTexts || !haveHeader) throw std::runtime_error(noRows);
        table.heldProblem = noRows;
    }
    if (kind == ValueFields::numbers) std::string().swap(table.fileText);
    return table;
}

// Runs a reading of the file; where its text or rows take more memory than the tool can have, the file is named
// as one that cannot be read.
template <typename Reading>
auto namingMemory(const std::filesystem::path& file, const std::string& what, Reading reading) {
    try {
        return reading();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("cannot read " + what + " '" + file.string() + "': " + std::strerror(ENOMEM));
    }
}

}  // namespace

InputTable readInputTable(const std::filesystem::path& file, const std::string& what, ValueFields kind,
                          const HeaderCheck& checkHeader) {
    return namingMemory(file, what, [&] { return readTable(file, what, kind, checkHeader); });
}

std::size_t fieldLine(const InputTable& table, std::size_t column, std::size_t row) {
    const auto before = [](const LaterFieldLine& a, const LaterFieldLine& b) {
        return a.row < b.row || (a.row == b.row && a.field < b.field);
    };
    const auto after = std::upper_bound(table.laterFieldLines.begin(), table.laterFieldLines.end(),
                                        LaterFieldLine{row, column + 1, 0}, before);
    if (after != table.laterFieldLines.begin() && std::prev(after)->row == row) return std::prev(after)->line;
    return table.lines[row];
}

std::string lineProblem(const std::filesystem::path& file, std::size_t line, const std::string& what) {
    return file.string() + ":" + std::to_string(line) + ": " + what;
}

void refuseColumn(const InputTable& table, std::size_t column, const std::filesystem::path& file, const std::string& problem) {
    LineProblem{file, table.headerLine}.fail("column " + inQuotes(table.names[column]) + ": " + problem);
}

namespace {

// How a kind of column reads a field (FieldReading). The text is read only where the number does not tell: a
// Boolean's words.
std::string realField(std::string_view, double& value) { return std::isnan(value) ? kNotAFiniteNumber : ""; }

std::string integerField(std::string_view, double& value) {
    int integer = 0;
    if (!realToInteger(value, integer)) return std::string("is not a valid Integer value") + kIntegerTakes;
    value = integer;
    return "";
}

std::string booleanField(std::string_view field, double& value) {
    bool flag = false;
    if (!realToBoolean(value, flag) && !parseBooleanWord(field, flag))
        return std::string("is not a valid Boolean value") + kBooleanTakes;
    value = flag ? 1.0 : 0.0;
    return "";
}

std::string textField(std::string_view, double&) { return ""; }

// The fields of the table's rows found again in the file's text, row after row: a row starts at the start of
// its line, and each search goes on from the line the last one reached.
struct RowFinder {
    std::string_view text;
    std::size_t start = 0;  // where line starts
    std::size_t line = 1;
    std::size_t row = std::numeric_limits<std::size_t>::max();  // the row whose fields record holds
    RecordFields record;
};

RowFinder rowFinder(std::string_view text) {
    RowFinder finder;
    finder.text = text;
    return finder;
}

// The value field of column in row, as the file writes it (quotes and the blanks around it dropped), as the
// table's reading split it; valid until the next row is found.
const std::string& foundField(RowFinder& finder, const InputTable& table, std::size_t column, std::size_t row) {
    if (finder.row != row) {
        const std::size_t line = table.lines[row];
        if (line < finder.line) finder = rowFinder(finder.text);
        for (; finder.line < line; ++finder.line) finder.start = finder.text.find('\n', finder.start) + 1;
        std::size_t pos = finder.start;
        splitCsvRecord(finder.text, pos, finder.record.fields, finder.record.starts);
        finder.row = row;
    }
    return finder.record.fields[column + 1];
}

}  // namespace

ColumnReading columnReading(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::real: return {realField};
        case ColumnKind::integer: return {integerField};
        case ColumnKind::boolean: return {booleanField};
        case ColumnKind::text: break;
    }
    return {textField, true};
}

namespace {

// Row by row, each field as its column takes it, then the row the table's reading stopped at: the problem
// refused is the first in the file, whatever its kind and column. A field's text is looked for only where its
// column keeps it, where its number does not tell, and where a message quotes it.
void readEachColumn(InputTable& table, std::span<const ColumnReading> readings, const std::filesystem::path& file) {
    RowFinder finder = rowFinder(table.fileText);
    table.texts.assign(readings.size(), {});
    for (std::size_t c = 0; c < readings.size(); ++c)
        if (readings[c].text) table.texts[c].reserve(table.times.size());
    for (std::size_t row = 0; row < table.times.size(); ++row) {
        for (std::size_t c = 0; c < readings.size(); ++c) {
            double& value = table.columns[c][row];
            const bool needsText = readings[c].text || std::isnan(value);
            const std::string_view field = needsText ? std::string_view(foundField(finder, table, c, row)) : std::string_view();
            if (readings[c].text) table.texts[c].emplace_back(field);
            const std::string problem = readings[c].take(field, value);
            if (!problem.empty())
                failField(LineProblem{file, fieldLine(table, c, row)}, table.names[c], foundField(finder, table, c, row), problem);
        }
    }
    if (!table.heldProblem.empty()) throw std::runtime_error(table.heldProblem);
    std::string().swap(table.fileText);
}

}  // namespace

void readColumns(InputTable& table, std::span<const ColumnReading> readings, const std::filesystem::path& file,
                 const std::string& what) {
    namingMemory(file, what, [&] { readEachColumn(table, readings, file); });
}

const std::string& heldText(const InputTable& table, std::size_t column, double time) {
    return table.texts[column][rowAtOrBefore(table.times, time)];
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
