/*
 * Converts table data between text and memory, in both directions. Reading goes line by line:
 * after the marker line, a header opens a table and the following lines fill it until its stated
 * row count is reached, when the next header is expected. Any deviation throws, so a caller gets
 * all the tables or none. Sizes are not compared with the catalogue's layouts here, and a table
 * number that appears twice yields two entries.
 */
#include "table_text.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "table_layout.h"

namespace ruvesk_catalogue {
namespace {

[[noreturn]] void fail(const std::string& fileName, int line, const std::string& what) {
    throw std::runtime_error(fileName + ":" + std::to_string(line) + ": " + what);
}

// The result is a view into the caller's characters and lives no longer than they do. Dropping
// '\r' lets files with CRLF line ends parse like others.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// A run of separators counts as one, so "1, 2" gives two tokens and no token is empty.
std::vector<std::string_view> splitNumbers(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSeparator(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !isSeparator(line[j])) ++j;
        if (j > i) tokens.push_back(line.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// Succeeds only if the whole view is one number: "12x" and an empty view fail, as does a leading
// '+', which from_chars does not accept.
bool parseInt(std::string_view s, int& value) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// "double table_N(rows,columns)", optionally followed by a comment.
struct Header {
    int table, rows, columns;
};

Header parseHeader(std::string_view line, const std::string& fileName, int lineNumber) {
    const std::string_view prefix = "double ";
    if (line.substr(0, prefix.size()) != prefix) fail(fileName, lineNumber, "expected \"double table_N(rows,columns)\"");
    line = trimmed(line.substr(prefix.size()));
    // For "table_5(12,7)" the positions are 7, 10 and 12, which cut out the name "table_5", rows
    // "12" and columns "7". Only first occurrences count, so a trailing comment may hold these
    // characters too.
    const auto open = line.find('('), comma = line.find(','), close = line.find(')');
    if (open == std::string_view::npos || comma == std::string_view::npos || close == std::string_view::npos ||
        !(open < comma && comma < close))
        fail(fileName, lineNumber, "expected \"double table_N(rows,columns)\"");
    const std::string_view name = trimmed(line.substr(0, open));
    const std::string_view rest = trimmed(line.substr(close + 1));
    if (!rest.empty() && rest.front() != '#') fail(fileName, lineNumber, "unexpected text after the table size");
    Header h{};
    // The prefix test must come first: substr(6) would throw std::out_of_range on a name shorter
    // than six characters.
    if (name.substr(0, 6) != "table_" || !parseInt(name.substr(6), h.table) || h.table < kFirstTable ||
        h.table > kTableCount)
        fail(fileName, lineNumber, "unknown table name \"" + std::string(name) + "\" (expected table_1 .. table_215)");
    if (!parseInt(trimmed(line.substr(open + 1, comma - open - 1)), h.rows) ||
        !parseInt(trimmed(line.substr(comma + 1, close - comma - 1)), h.columns) || h.rows < 1 || h.columns < 1 ||
        h.rows > 10000 || h.columns > 10000)
        fail(fileName, lineNumber, "bad table size");
    return h;
}

double parseNumber(std::string_view token, const std::string& fileName, int lineNumber) {
    // from_chars rejects a leading '+', so one is removed here; the message still quotes the token
    // as written.
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars accepts "inf" and "nan", hence the isfinite test; an overflow such as 1e999
    // already comes back as an error code.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || !std::isfinite(value))
        fail(fileName, lineNumber, "\"" + std::string(token) + "\" is not a finite number");
    return value;
}

}  // namespace

std::string formatNumber(double value) {
    // The shortest round-trip form needs at most 24 characters, as in -2.2250738585072014e-308.
    // to_chars writes no terminator, so the string is built up to its end pointer.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) throw std::logic_error("number does not fit its buffer");
    return std::string(buffer, end);
}

void appendTableText(std::string& out, int table, const TableContent& content) {
    out += "double table_" + std::to_string(table) + "(" + std::to_string(content.rows) + "," +
           std::to_string(content.columns) + ")\n";
    for (int r = 0; r < content.rows; ++r) {
        for (int c = 0; c < content.columns; ++c) {
            if (c > 0) out += ' ';
            // Values lie row by row: with 3 columns, row 1, column 2 is value 5. The content must
            // hold rows times columns values.
            out += formatNumber(content.values[static_cast<std::size_t>(r) * content.columns + c]);
        }
        out += '\n';
    }
}

std::vector<ParsedTable> parseTableText(const std::string& text, const std::string& fileName) {
    std::vector<ParsedTable> tables;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    bool seenMagic = false;
    ParsedTable* open = nullptr;  // table whose rows are being read
    int rowsRead = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string_view line = trimmed(raw);
        if (!seenMagic) {
            if (line.empty()) continue;
            if (line != "#1") fail(fileName, lineNumber, "a table file begins with the line \"#1\"");
            seenMagic = true;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        if (open == nullptr) {
            const Header h = parseHeader(line, fileName, lineNumber);
            tables.push_back({h.table, {h.rows, h.columns, {}}, fileName + ":" + std::to_string(lineNumber)});
            // This pointer stays valid because the vector grows only while it is null, never
            // between a table's rows.
            open = &tables.back();
            open->content.values.reserve(static_cast<std::size_t>(h.rows) * h.columns);
            rowsRead = 0;
            continue;
        }
        const auto tokens = splitNumbers(line);
        if (static_cast<int>(tokens.size()) != open->content.columns)
            fail(fileName, lineNumber, "table_" + std::to_string(open->table) + ": a row holds " +
                                           std::to_string(open->content.columns) + " values, this one " +
                                           std::to_string(tokens.size()));
        for (const auto token : tokens) open->content.values.push_back(parseNumber(token, fileName, lineNumber));
        // A surplus row is therefore read as a header and refused there.
        if (++rowsRead == open->content.rows) open = nullptr;
    }
    if (!seenMagic) fail(fileName, lineNumber, "a table file begins with the line \"#1\"");
    if (open != nullptr)
        fail(fileName, lineNumber, "table_" + std::to_string(open->table) + " ends after " + std::to_string(rowsRead) +
                                       " of its " + std::to_string(open->content.rows) + " rows");
    return tables;
}

}  // namespace ruvesk_catalogue
