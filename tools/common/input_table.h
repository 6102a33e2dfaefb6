// Input signals from a CSV file: the first column, named "time" in the header row, is the time; every
// further column is one input variable named in the header row.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The name of the first column, of an inputs file and of the tools' results alike.
inline constexpr char kTimeColumnName[] = "time";

struct InputTable {
    std::size_t headerLine = 1;               // the file's line the header row is on, for messages
    std::vector<std::string> names;           // header of the value columns (the time column excluded)
    std::vector<double> times;                // non-decreasing
    std::vector<std::vector<double>> columns; // columns[c][row], parallel to names
    std::vector<std::size_t> lines;           // the file's line where each row starts, for messages
    // Of a table read with ValueFields::numbersOrTexts only: texts[c][row], each value field as read, so that a
    // column can be read as text (fieldText).
    std::vector<std::vector<std::string>> texts;
};

// What a value field may hold: a finite number, or, where the reader cannot yet know whether its column is
// read as numbers or as text, anything (NaN in columns where it is no finite number). The time is a number.
enum class ValueFields { numbers, numbersOrTexts };

// A field in double quotes may span lines, as the tools' CSV results write a text that holds a line break.
// Throws std::runtime_error naming the file and line when the file cannot be used, among others when the
// header's first name is not "time" (blanks around it and a UTF-8 byte-order mark at the start are dropped;
// a first name that holds semicolons or tabs is named as the separator it is), when the lines end in a lone
// carriage return, when a line holds a zero byte (a UTF-16 file named as such), when a quoted field is malformed
// (naming its column), when the time goes back (naming both times) and when a field is no finite number where
// fields must be numbers (naming its column); a file that cannot be opened or read with the
// system's reason. what names the file in those messages ("the inputs file", "the drive profile"). A field or
// name a message quotes stays on its line (shownText).
InputTable readInputTable(const std::filesystem::path& file, const std::string& what = "the inputs file",
                          ValueFields kind = ValueFields::numbers);

// Refuses a column of a table for what its name in the header says (no such input), naming the file, the
// header's line and the column as a refused field is named: throws std::runtime_error "in.csv:1: column 'x':
// <problem>".
[[noreturn]] void refuseColumn(const InputTable& table, std::size_t column, const std::filesystem::path& file,
                               const std::string& problem);

// How a column of a table read with ValueFields::numbersOrTexts is read, once its variable is known.
enum class ColumnKind {
    text,     // each field as written (fieldText)
    real,     // a finite number
    integer,  // as --set reads an Integer (parseIntegerValue)
    boolean,  // as --set reads a Boolean (parseBooleanValue), stored as 1 or 0
};

// Reads each column of a table read with ValueFields::numbersOrTexts as kinds (parallel to names) says, row by
// row, so that the field refused is the first bad one in the file, whatever its column; the message says what
// its column takes. The texts of every column but a text column are dropped.
void readColumns(InputTable& table, std::span<const ColumnKind> kinds, const std::filesystem::path& file);

// The field as the file writes it, quotes and the blanks around it dropped, of a table read with
// ValueFields::numbersOrTexts.
const std::string& fieldText(const InputTable& table, std::size_t column, std::size_t row);

// The text of the last row at or before time (the first row before it), as heldValue.
const std::string& heldText(const InputTable& table, std::size_t column, double time);

// Linear interpolation between the rows around time; the first row before it, the last row after it. Where
// rows share a time (a jump), the later row applies from that time on.
double interpolatedValue(const InputTable& table, std::size_t column, double time);

// The value of the last row at or before time (the first row before it).
double heldValue(const InputTable& table, std::size_t column, double time);

// The slope over [from, to] (from < to) of the straight line from the value at from to the value just before
// to: a model that extrapolates the value at from with it reaches the file's values at to wherever the
// signal is linear over the interval. A kink or jump inside the interval becomes the secant; a jump at to
// itself is left for the value set at to.
double secantSlope(const InputTable& table, std::size_t column, double from, double to);
