// The text form of table data: "#1" on the first line, then per table a header "double table_N(rows,columns)"
// followed by its rows, one stored row per line, numbers separated by blanks, tabs or commas. Lines that
// begin with '#' after the first are comments. Numbers are read and written independently of the locale.
#pragma once

#include <string>
#include <vector>

#include "stand_in_tables.h"

namespace ruvesk_catalogue {

struct ParsedTable {
    int table;           // 1 .. kTableCount, from the name table_N
    TableContent content;
    std::string origin;  // "file:line" of the header, for messages
};

// Shortest decimal text that reads back as exactly this double.
std::string formatNumber(double value);

// Appends one table: header line and rows.
void appendTableText(std::string& out, int table, const TableContent& content);

// Reads every table of a text table file. A malformed file, an unknown table name, a row with the wrong
// number of values or a value that is not a finite number throws std::runtime_error naming file and line.
std::vector<ParsedTable> parseTableText(const std::string& text, const std::string& fileName);

}  // namespace ruvesk_catalogue
