// Strict conversions of command-line and CSV texts into values: the whole text must be consumed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string_view trimBlanks(std::string_view text);

bool parseReal(std::string_view text, double& value);
// An xs:boolean of a model description: true, false, 1 or 0.
bool parseBoolean(std::string_view text, bool& value);
// A Boolean value a user gives (--set, an inputs file's column): the words true and false, or a number (as
// parseReal reads it) that is exactly 1 or 0, so that 1.0 and 0.0, as spreadsheets and numeric exports write
// them, count too.
bool parseBooleanValue(std::string_view text, bool& value);
// The words of parseBooleanValue, true and false (blanks around them dropped), and its numbers, exactly 1 or 0,
// for a value whose number is parsed already.
bool parseBooleanWord(std::string_view text, bool& value);
bool realToBoolean(double real, bool& value);
// Ends the refusal of a Boolean value, from the command line or a file alike.
inline constexpr char kBooleanTakes[] = "; a Boolean takes true, false or a number that is 1 or 0";
// An Integer value a user gives (--set, an inputs file's column): a number (as parseReal reads it) that is whole
// and within an int's range, so that 1.0, 1e0 and 0x1, as spreadsheets and numeric exports write them, count too.
bool parseIntegerValue(std::string_view text, int& value);
// Ends the refusal of an Integer value, from the command line or a file alike.
inline constexpr char kIntegerTakes[] = "; an Integer takes a whole number from -2147483648 to 2147483647";
bool parseValueReference(std::string_view text, unsigned int& value);

// A double that holds an exact int value; false for fractions, NaN, infinities and out-of-range values.
bool realToInteger(double real, int& value);

// Why a line of a text file cannot be read where it holds a zero byte (NUL), which would end a value early
// ("5<NUL>junk" read as 5) and which no text file holds; empty where it holds none. A first line that starts
// as UTF-16 text does (a UTF-16 byte-order mark, or a zero byte beside each character) is named as such.
std::string zeroByteProblem(std::string_view line, bool firstLine);

// A text a message quotes, on one line and as valid UTF-8: a line break, a tab or another control character is
// written as an escape (\n, \r, \t, \x00; a C1 control as its two bytes, \xc2\x9b), and so is each byte that
// is no part of a well-formed UTF-8 character (\xff), so that a field that spans lines keeps the message on
// one line and a terminal shows what the file holds.
std::string shownText(std::string_view text);

// Shortest text that reads back as the same double.
std::string formatReal(double value);

// One CSV line split into fields: separator ',', fields may be double-quoted ("" inside quotes is one quote),
// blanks around fields dropped. Returns false on an unterminated quote or text after a closing quote; fields
// then holds the fields before the malformed one (its index is fields.size()).
bool splitCsvLine(std::string_view line, std::vector<std::string>& fields);

// The same for the record that starts at text[pos], which ends at a line break outside quotes: a quoted field
// may span lines. pos is left at that line break, or npos where the text ends first. On false, pos is
// text.size() where a quote is not closed before the text ends. starts gets where in text each field begins
// (blanks before it skipped), the malformed one's too, so that a message can name the line a field is on.
bool splitCsvRecord(std::string_view text, std::size_t& pos, std::vector<std::string>& fields, std::vector<std::size_t>& starts);

// The field as it must be written so that splitCsvLine and splitCsvRecord read it back unchanged.
std::string quoteCsvField(std::string_view field);
