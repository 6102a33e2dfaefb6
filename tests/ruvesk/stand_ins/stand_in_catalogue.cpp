// STAND-IN for the plant's table catalogue in the test library, used until the real catalogue is built: as
// many tables as the plant has, each the same small two-input grid of zeros, in the catalogue's layout.
#include <array>

#include "plant_layout.h"
#include "table_lookup.h"

namespace {

constexpr std::int64_t kSize = 3;
constexpr double kZeroGrid[kSize * kSize] = {0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};

template <typename T>
constexpr std::array<T, plant::kTableCount> every(T value) {
    std::array<T, plant::kTableCount> values{};
    values.fill(value);
    return values;
}

constexpr auto kRows = every<std::int64_t>(kSize);
constexpr auto kColumns = every<std::int64_t>(kSize);
constexpr auto kSmoothness = every<std::int64_t>(0);
constexpr auto kExtrapolation = every<std::int64_t>(2);
constexpr auto kData = every<const double*>(kZeroGrid);

}  // namespace

const TableCatalog tableCatalog{plant::kTableCount, kRows.data(), kColumns.data(), kSmoothness.data(),
                                kExtrapolation.data(), kData.data()};
