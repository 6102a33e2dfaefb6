// The C++ source that compiles a validated data set into the library's table catalogue.
#pragma once

#include <string>
#include <vector>

#include "stand_in_tables.h"

namespace ruvesk_catalogue {

// Source defining `tableCatalog` with tables[k - 1] as table k. Tables with equal contents share one array;
// every number is written as its shortest round-trip decimal, so the compiled doubles are the data's.
std::string catalogueSource(const std::vector<TableContent>& tables, const std::string& producedFrom);

}  // namespace ruvesk_catalogue
