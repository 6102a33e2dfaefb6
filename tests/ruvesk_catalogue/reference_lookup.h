// The earlier table lookup, for comparison: same arguments and results as catalogLookup1D/2D.
#pragma once

#include <cstdint>

#include "table_lookup.h"

namespace reference {

double lookup1D(const TableCatalog& catalog, std::int64_t tableID, std::int64_t column, double x, std::int64_t order);
double lookup2D(const TableCatalog& catalog, std::int64_t tableID, double u1, double u2, std::int64_t order1,
                std::int64_t order2);

}  // namespace reference
