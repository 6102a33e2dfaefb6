// Lookup in the compiled-in tables of a library, addressed by table number from 1.
#pragma once

#include <cmath>
#include <cstdint>

// Contiguous copies of one table's axes, breakpoint 1 at index 0: the abscissae of a one-input table, or the
// row and column axes of a two-input one; null where the table has none (a lookup of the other kind there
// bisects the stored table).
struct TableAxes {
    const double* abscissae;
    const double* rowAxis;
    const double* columnAxis;
};

// Every table of a library: entry k - 1 of each array describes table k. A one-input table holds its
// abscissae in stored column 0 and value columns after it; a two-input table holds its column axis in
// stored row 0 (from column 1), its row axis in stored column 0 (from row 1) and element (0, 0) unused.
struct TableCatalog {
    std::int64_t count;
    const std::int64_t* rows;
    const std::int64_t* columns;
    const std::int64_t* smoothness;     // -1 constant, 0 straight, 1 cubic Hermite segments
    const std::int64_t* extrapolation;  // 0 none (NaN), 1 hold, 2 end line, 3 end curve continued
    const double* const* data;          // rows x columns doubles, row by row
    // Optional, one entry per table. Only for axes that are non-decreasing and hold no NaN: there the
    // interval is found by counting breakpoints, which gives what the bisection gives without its chain
    // of dependent reads.
    const TableAxes* axes = nullptr;
};

// Value (order 0) or derivative of value column `column` (counted from 1; 1 is the abscissa) at x.
// Bad table numbers, codes or columns give NaN; an order the curve does not have gives 0.0.
double catalogLookup1D(const TableCatalog& catalog, std::int64_t tableID, std::int64_t column, double x,
                       std::int64_t order);

// Value or partial derivative (order1 in u1 along the row axis, order2 in u2 along the column axis).
double catalogLookup2D(const TableCatalog& catalog, std::int64_t tableID, double u1, double u2, std::int64_t order1,
                       std::int64_t order2);

// The table number that a model keeps in a Real: truncated toward zero into a 32-bit signed integer.
// NaN, infinities and values outside that range give 0, which no table has. Inline: every lookup of the
// plant's equations goes through it.
inline std::int64_t tableIdFromReal(double value) {
    // Compared in double: every 32-bit integer is exact there, and NaN fails both tests. Inside the range the
    // conversion itself truncates toward zero.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(value);
}

// Whether a table-id Real holds a whole number, as the initial event checks it. The infinities pass; odd values
// between 2^52 and 2^53 fail, since v + 0.5 rounds to the even neighbour. The check rests on this one rounding
// test, so it stays as it is.
inline bool isIntegerValued(double v) { return std::floor(v + 0.5) == v; }

// The library's own catalog, supplied by its model, and the lookups the model calls.
extern const TableCatalog tableCatalog;
double tableLookup1D(std::int64_t tableID, std::int64_t column, double x, std::int64_t order);
double tableLookup2D(std::int64_t tableID, double u1, double u2, std::int64_t order1, std::int64_t order2);
