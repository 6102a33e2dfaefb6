// Ruvesk's compiled-in table catalogue: the 215 tables that the plant's table blocks read, numbered 1 to
// 215, every one with smoothness code 0 and extrapolation code 2. Linking `ruvesk_catalogue` supplies the
// library's `tableCatalog`, which `tableLookup1D` and `tableLookup2D` read.
#pragma once

#include <cstdint>

#include "table_lookup.h"

namespace ruvesk_catalogue {
constexpr std::int64_t kCatalogueTableCount = 215;
}  // namespace ruvesk_catalogue
