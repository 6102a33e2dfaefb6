// The C++ source that compiles a validated data set into the library's table catalogue.
#pragma once

#include <string>
#include <vector>

#include "stand_in_tables.h"

namespace ruvesk_catalogue {

// Source defining `tableCatalog` with tables[k - 1] as table k. Tables with equal contents share one array;
// every number is written as its shortest round-trip decimal, so the compiled doubles are the data's. Each
// table's axes are copied once more, contiguous and shared between the tables that have the same axis, for
// the lookups' search; an axis out of order (which validation refuses) throws std::logic_error.
std::string catalogueSource(const std::vector<TableContent>& tables, const std::string& producedFrom);

}  // namespace ruvesk_catalogue
