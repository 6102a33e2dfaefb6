// The six loss maps of the oil pump, one per viscosity node: drag torque over speed (rows, rpm) and lagged
// pressure (columns). The outer breakpoints repeat their neighbours, so each map is bilinear over
// 0 .. 7000 rpm and 0 .. 2000 and constant beyond.
#include "oil_pump_variables.h"
#include "table_lookup.h"

namespace {

constexpr int kRows = 5;
constexpr int kColumns = 5;

// A map from its values at (speed <= 0, pressure <= 0), (<= 0, >= 2000), (>= 7000, <= 0), (>= 7000, >= 2000).
struct CornerValues {
    double low, lowHighPressure, high, highHighPressure;
};

constexpr std::array<double, kRows * kColumns> lossMap(CornerValues v) {
    return {0.0, -1.0,  0.0,                2000.0,                2001.0,
            -1.0, v.low, v.low, v.lowHighPressure, v.lowHighPressure,
            0.0,  v.low, v.low, v.lowHighPressure, v.lowHighPressure,
            7000.0, v.high, v.high, v.highHighPressure, v.highHighPressure,
            7001.0, v.high, v.high, v.highHighPressure, v.highHighPressure};
}

constexpr std::array<double, kRows * kColumns> kMaps[oil_pump::kTableCount] = {
    lossMap({0.3, 2.6, 3.0, 5.3}), lossMap({0.3, 2.6, 3.0, 5.3}), lossMap({0.6, 3.1, 3.1, 5.6}),
    lossMap({0.8, 3.7, 3.4, 6.4}), lossMap({1.0, 4.1, 3.9, 7.0}), lossMap({1.2, 4.9, 4.8, 8.4}),
};

constexpr std::int64_t kRowCounts[] = {kRows, kRows, kRows, kRows, kRows, kRows};
constexpr std::int64_t kColumnCounts[] = {kColumns, kColumns, kColumns, kColumns, kColumns, kColumns};
constexpr std::int64_t kSmoothness[] = {0, 0, 0, 0, 0, 0};
constexpr std::int64_t kExtrapolation[] = {2, 2, 2, 2, 2, 2};
// The maps' data in table order.
constexpr std::array<const double*, oil_pump::kTableCount> mapData() {
    std::array<const double*, oil_pump::kTableCount> data{};
    for (int table = 0; table < oil_pump::kTableCount; ++table) data[table] = kMaps[table].data();
    return data;
}
constexpr std::array<const double*, oil_pump::kTableCount> kData = mapData();

}  // namespace

const TableCatalog tableCatalog{oil_pump::kTableCount, kRowCounts, kColumnCounts, kSmoothness, kExtrapolation,
                                kData.data()};
