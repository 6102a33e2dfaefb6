// Input signals from a CSV file: the first column, named "time" in the header row, is the time; every
// further column is one input variable named in the header row.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The name of the first column, of an inputs file and of the tools' results alike.
inline constexpr char kTimeColumnName[] = "time";

// Where a row's fields go on on a later line than the field before them (a quoted field before them holds a
// line break): from field on (0 is the time) they are on line.
struct LaterFieldLine {
    std::size_t row;
    std::size_t field;
    std::size_t line;
};

struct InputTable {
    std::size_t headerLine = 1;               // the file's line the header row is on, for messages
    std::vector<std::string> names;           // header of the value columns (the time column excluded)
    std::vector<double> times;                // non-decreasing
    std::vector<std::vector<double>> columns; // columns[c][row], parallel to names
    std::vector<std::size_t> lines;           // the file's line where each row starts, for messages
    std::vector<LaterFieldLine> laterFieldLines;  // by row and field; the fields of any other row are on its line
    // texts[c][row] of a column readColumns read as text, each field as written (heldText); empty for the others.
    std::vector<std::vector<std::string>> texts;
    // Of a table whose columns readColumns reads, until it has: the file's text, where the fields of a text
    // column and a field a message quotes are found again. No field's text is kept apart, so that a long file
    // costs its text and its numbers while it is read, and its numbers (and text columns) after.
    std::string fileText;
    // Of a table read with ValueFields::numbersOrTexts only: the refusal of the row after the last one read
    // (its time, its structure), whole ("in.csv:5: ..."), or that the header has no rows; empty where every row
    // was read. readColumns raises it once the value fields before it have passed, so that the problem named is
    // the first in the file.
    std::string heldProblem;
};

// What a value field may hold, and whether readColumns reads the columns afterwards (the table then keeps the
// file's text until it has). The time is a number.
enum class ValueFields {
    numbers,            // a finite number; the table is whole once read
    numbersForColumns,  // a finite number, which readColumns then reads as its column takes it
    numbersOrTexts,     // anything (NaN in columns where it is no finite number), where the reader cannot yet know
                        // whether its column is read as numbers or as text; readColumns reads it
};

// Called once the header is read, before any row, so that a column the caller can refuse by its name alone is
// named before a later line's problem: throws std::runtime_error (refuseColumn, lineProblem at headerLine).
using HeaderCheck = std::function<void(const InputTable& table)>;

// A field in double quotes may span lines, as the tools' CSV results write a text that holds a line break.
// Throws std::runtime_error naming the file and line when the file cannot be used, among others when the
// header's first name is not "time" (blanks around it and a UTF-8 byte-order mark at the start are dropped;
// a first name that holds semicolons or tabs, quoted names too, is named as the separator it is), when the
// lines end in a lone carriage return, when a line holds a zero byte (a UTF-16 file named as such), when a
// quoted field is malformed (naming its column), when the time goes back (naming both times) and when a field
// is no finite number where fields must be numbers (naming its column); a file that cannot be opened or read
// with the system's reason, and so is one whose text or rows take more memory than the tool can have
// ("Cannot allocate memory"). what names the file in those messages ("the inputs file", "the drive profile"). A
// field or name a message quotes stays on its line (shownText), and is named by the line it starts on.
//
// The header is read and checked first (checkHeader), then the rows from the top, each first as a whole (a zero
// byte, a malformed quoted field, the number of its fields), then its time, then its value fields from left to
// right: the problem named is the first in the file. Of a table read with ValueFields::numbersOrTexts the
// reading stops at a row's problem, held for readColumns (heldProblem), and a header without rows is held the
// same way, so that a column the caller refuses by its name is named first.
InputTable readInputTable(const std::filesystem::path& file, const std::string& what = "the inputs file",
                          ValueFields kind = ValueFields::numbers, const HeaderCheck& checkHeader = {});

// The file's line a value field starts on (column as in names).
std::size_t fieldLine(const InputTable& table, std::size_t column, std::size_t row);

// A problem of a file at one of its lines, as every refusal of a table names it: "in.csv:3: <what>".
std::string lineProblem(const std::filesystem::path& file, std::size_t line, const std::string& what);

// Refuses a column of a table for what its name in the header says (no such input), naming the file, the
// header's line and the column as a refused field is named: throws std::runtime_error "in.csv:1: column 'x':
// <problem>".
[[noreturn]] void refuseColumn(const InputTable& table, std::size_t column, const std::filesystem::path& file,
                               const std::string& problem);

// How a column of a table read with ValueFields::numbersOrTexts is read, once its variable is known.
enum class ColumnKind {
    text,     // each field as written (heldText)
    real,     // a finite number
    integer,  // as --set reads an Integer (parseIntegerValue)
    boolean,  // as --set reads a Boolean (parseBooleanValue), stored as 1 or 0
};

// The words of a field that is no finite number where its column takes numbers.
inline constexpr char kNotAFiniteNumber[] = "is not a finite number";

// How a column takes a field: gets the number the table read of it (NaN where it is no finite number) and, where
// that is NaN, the field as the file writes it (else an empty text); leaves the column's value in value, and
// returns why the column does not take the field ("is no int16 value"), empty where it does.
using FieldReading = std::function<std::string(std::string_view field, double& value)>;

struct ColumnReading {
    FieldReading take;
    bool text = false;  // a text column: its fields are kept as written (heldText)
};

// The reading of a kind of column.
ColumnReading columnReading(ColumnKind kind);

// Reads each column of a table read with ValueFields::numbersForColumns or numbersOrTexts as readings (parallel
// to names) says, row by row, then raises the table's held problem, so that the problem refused is the first in
// the file, whatever its kind and column; a field's message quotes it as written and says what its column
// takes. Then drops the file's text: only the text columns keep their fields. what names the file where memory
// runs out, as readInputTable names it.
void readColumns(InputTable& table, std::span<const ColumnReading> readings, const std::filesystem::path& file,
                 const std::string& what);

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
