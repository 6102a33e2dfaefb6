// Strict conversions of command-line and CSV texts into values: the whole text must be consumed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string_view trimBlanks(std::string_view text);

bool parseReal(std::string_view text, double& value);
bool parseInteger(std::string_view text, int& value);
bool parseBoolean(std::string_view text, bool& value);
bool parseValueReference(std::string_view text, unsigned int& value);

// A double that holds an exact int value; false for fractions, NaN, infinities and out-of-range values.
bool realToInteger(double real, int& value);

// Shortest text that reads back as the same double.
std::string formatReal(double value);

// One CSV line split into fields: separator ',', fields may be double-quoted ("" inside quotes is one quote),
// blanks around fields dropped. Returns false on an unterminated quote or text after a closing quote.
bool splitCsvLine(std::string_view line, std::vector<std::string>& fields);

// The same for the record that starts at text[pos], which ends at a line break outside quotes: a quoted field
// may span lines. pos is left at that line break, or npos where the text ends first.
bool splitCsvRecord(std::string_view text, std::size_t& pos, std::vector<std::string>& fields);

// The field as it must be written so that splitCsvLine and splitCsvRecord read it back unchanged.
std::string quoteCsvField(std::string_view field);
