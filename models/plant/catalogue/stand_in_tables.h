// The stand-in data set: every table with its shape, axes and known values, and deterministic values from
// smooth physical forms where the data are the user's measurements.
#pragma once

#include <string>
#include <vector>

namespace ruvesk_catalogue {

// One table as stored: rows x columns doubles, row by row, axes included.
struct TableContent {
    int rows;
    int columns;
    std::vector<double> values;
};

// The axes as stored: a two-input table's column axis along its first row after the corner element where its
// axes meet, and its row axis down its first column below that corner; a one-input table's abscissae down its
// first column.
std::vector<double> storedColumnAxis(const TableContent& t);
std::vector<double> storedRowAxis(const TableContent& t, bool twoInput);

// Stand-in content of table 1 .. kTableCount. Every value is the double nearest to a decimal of at most
// ten significant digits, so its shortest round-trip text is that decimal.
TableContent standInTable(int table);

// Tables whose every value is known (the direction and oil-seal tables, the empty tables, the taper load
// maps 19, 21, 27, 29 and the needle load maps with a known slope): data sets must keep them unchanged.
bool isFixedTable(int table);

// Tables that hold 0 everywhere but their axes.
bool isEmptyTable(int table);

// The whole stand-in data set as a text table file: "#1", then per table "double table_N(rows,columns)"
// and its rows, numbers as their shortest round-trip decimal text.
std::string standInTableText();

}  // namespace ruvesk_catalogue
