// Lookups in two-dimensional table objects that share the grid search of the lookup before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modelica_tables {

// The grid search of a caller's last lookup: where it was made and what it found. Kept by the caller for the
// lookups that follow (zero-initialised: none), never across calls of the model.
struct GridSearch2D {
    uint64_t grids = 0;  // grid pair searched, 0: none
    uint64_t u1 = 0, u2 = 0; // bit patterns of the point
    size_t i = 0, j = 0, i1 = 0, j1 = 0;
    double t1 = 0.0, t2 = 0.0;
};

// The value that ModelicaStandardTables_CombiTable2D_getValue gives, bit for bit. When the table's grids are
// bit-identical to those of search's last lookup and the point is the same, that lookup's intervals and weights
// are used instead of searching again; otherwise the search is made and kept in search.
double CombiTable2DValueSearched(void* tableID, double u1, double u2, GridSearch2D& search);

} // namespace modelica_tables
