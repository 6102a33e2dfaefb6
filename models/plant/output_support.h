// What the plant's output code shares: the vector addressed by value reference, the table lookups through
// table-id reals, and the one way it forms magnitudes.
#pragma once

#include "plant_layout.h"
#include "table_lookup.h"

namespace plant::outputs {

// The vector the output code works on, addressed by value reference; x starts at value reference 1.
struct Reals {
    double* x;
    double& operator[](int valueReference) const { return x[valueReference - 1]; }
};

// Column 2 of the one-input table, and the two-input table, named by the table-id real at `tableId`.
inline double lookup1D(Reals r, int tableId, double u) { return tableLookup1D(tableIdFromReal(r[tableId]), 2, u, 0); }
inline double lookup2D(Reals r, int tableId, double u1, double u2) {
    return tableLookup2D(tableIdFromReal(r[tableId]), u1, u2, 0, 0);
}

// v when it is not negative, else −v: the comparison picks the branch, so −0.0 stays −0.0.
inline double magnitude(double v) { return v >= 0 ? v : -v; }

// Turns rad/s into revolutions per minute. The literal, not 30/π computed in double.
inline constexpr double kRpmPerRadPerSecond = 9.54929658551372;

}  // namespace plant::outputs
