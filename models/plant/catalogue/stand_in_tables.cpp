#include "stand_in_tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "table_layout.h"
#include "table_text.h"

namespace ruvesk_catalogue {
namespace {

// ---- exact decimals ----

// The double nearest to mantissa * 10^exponent, read from its decimal text (correctly rounded).
double decimal(std::int64_t mantissa, int exponent) {
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// numerator / denominator rounded to a whole number, ties away from zero (denominator > 0).
std::int64_t roundHalfAway(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t magnitude = (2 * (numerator < 0 ? -numerator : numerator) + denominator) / (2 * denominator);
    return numerator < 0 ? -magnitude : magnitude;
}

// A value of a physical form, kept to nine significant digits.
double significant9(double value) {
    if (value == 0) return 0;
    char buffer[40];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 8);
    double rounded = 0;
    std::from_chars(buffer, end, rounded);
    return rounded;
}

double clamp(double v, double low, double high) { return std::min(std::max(v, low), high); }

// ---- table builders ----

using Axis = std::vector<double>;

TableContent oneInputTable(const TableLayout& layout, const std::function<double(double)>& ordinate) {
    TableContent t{layout.rows, layout.columns, {}};
    for (const double x : *layout.rowAxis) {
        t.values.push_back(x);
        t.values.push_back(ordinate(x));
    }
    return t;
}

// Value at (row input, column input) for every grid point; corner 0.
TableContent twoInputTable(const TableLayout& layout, const std::function<double(double, double)>& value) {
    TableContent t{layout.rows, layout.columns, {0.0}};
    t.values.insert(t.values.end(), layout.columnAxis->begin(), layout.columnAxis->end());
    for (const double r : *layout.rowAxis) {
        t.values.push_back(r);
        for (const double c : *layout.columnAxis) t.values.push_back(value(r, c));
    }
    return t;
}

std::size_t axisIndex(const Axis& axis, double v) {
    const auto it = std::find(axis.begin(), axis.end(), v);
    if (it == axis.end()) throw std::logic_error("grid point not on the axis");
    return static_cast<std::size_t>(it - axis.begin()) + 1;  // stored index: the axis row/column comes first
}

// Puts a known value into the cells at these row inputs and column inputs.
void setCells(TableContent& t, const TableLayout& layout, std::initializer_list<double> rows,
              std::initializer_list<double> columns, double value) {
    for (const double r : rows)
        for (const double c : columns)
            t.values[axisIndex(*layout.rowAxis, r) * t.columns + axisIndex(*layout.columnAxis, c)] = value;
}

TableContent zeroTable(const TableLayout& layout) {
    if (isTwoInput(layout)) return twoInputTable(layout, [](double, double) { return 0.0; });
    return oneInputTable(layout, [](double) { return 0.0; });
}

// ---- the tables given in full ----

// The direction tables' row axis has its zero in the middle of its five breakpoints.
constexpr int kDirectionAxisZero = 2;

TableContent directionTable(const TableLayout& layout) {
    const Axis& axis = *layout.rowAxis;  // -1, -band, 0, band, 1
    const double zero = axis[kDirectionAxisZero];
    return oneInputTable(layout, [zero](double v) { return v < zero ? 1.0 : v > zero ? -1.0 : 0.0; });
}

// ---- bearing drag maps: C * (nu[mm^2/s] * n[rpm])^(2/3), nu held within its measured range, speed
// within 20000 rpm, a floor below nu * n = 2000 and nothing at standstill ----

struct DragMap {
    int table;
    double maximum;                 // at the largest viscosity and speed; 0 where telling values fix C
    double telling[3];              // at 20000 rpm for 6.7e-6, 6.59e-5, 1.64e-4 (0 where not known)
};

constexpr DragMap kDragMaps[] = {
    {4, 0, {0.090134285, 0.413774535, 0.760173169}},
    {6, 0.6125, {}}, {8, 0.419683049, {}},
    {14, 0, {0.016303098, 0.074841739, 0.137496817}},
    {16, 0, {0.006694919, 0.030733998, 0.056463505}},
    {18, 0.81137091, {}}, {20, 0.63158229, {}}, {22, 0.948, {}}, {24, 0.8715, {}},
    {26, 1.781471324, {}}, {28, 1.781471324, {}},
    {59, 1.075156255, {}}, {65, 0.706511043, {}}, {70, 0.230832683, {}}, {75, 0.339, {}},
    {80, 0.470380989, {}}, {90, 0.703026249, {}}, {96, 0.3025, {}},
};

double dragShape(double viscosity, double speed) {
    if (speed <= 0) return 0;
    const double product = clamp(viscosity, 6.7e-6, 1.64e-4) * 1e6 * std::min(speed, 20000.0);
    return std::pow(std::max(product, 2000.0), 2.0 / 3.0);
}

TableContent dragMap(const TableLayout& layout, const DragMap& m) {
    const bool telling = m.maximum == 0;
    const double scale = telling ? m.telling[0] / dragShape(6.7e-6, 20000) : m.maximum / dragShape(1.64e-4, 20000);
    TableContent t = twoInputTable(layout, [&](double nu, double n) { return significant9(scale * dragShape(nu, n)); });
    if (telling) {
        setCells(t, layout, {-1, 0, 6.7e-6}, {20000, 20001}, m.telling[0]);
        setCells(t, layout, {6.59e-5}, {20000, 20001}, m.telling[1]);
        setCells(t, layout, {1.64e-4, 2e-4}, {20000, 20001}, m.telling[2]);
    } else {
        setCells(t, layout, {1.64e-4, 2e-4}, {20000, 20001}, m.maximum);
    }
    return t;
}

// ---- angular bearing load maps: (a * Fr + b * Fa)^(4/3), loads held within the axes ----

TableContent angularLoadMap(const TableLayout& layout, double atRadialEnd, double atAxialEnd) {
    const double a = std::pow(atRadialEnd, 0.75) / 10000, b = std::pow(atAxialEnd, 0.75) / 20000;
    return twoInputTable(layout, [&](double fr, double fa) {
        return significant9(std::pow(a * clamp(fr, 0, 10000) + b * clamp(fa, 0, 20000), 4.0 / 3.0));
    });
}

TableContent angularLoadMap5(const TableLayout& layout) {
    TableContent t = angularLoadMap(layout, 0.04070077, 0.709711961);
    setCells(t, layout, {-1, 0}, {-1, 0}, 0.0);
    setCells(t, layout, {-1, 0}, {300}, 0.002662462);
    setCells(t, layout, {-1, 0}, {20000, 20001}, 0.709711961);
    setCells(t, layout, {1000}, {-1, 0}, 0.001903718);
    setCells(t, layout, {10000, 10001}, {-1, 0}, 0.04070077);
    setCells(t, layout, {10000, 10001}, {20000, 20001}, 0.812133392);
    return t;
}

// ---- taper bearing load maps: every row k * Fa rounded to nine decimals, held beyond 30000 ----

// k = kMantissa * 1e-13
TableContent taperLoadMap(const TableLayout& layout, std::int64_t kMantissa) {
    return twoInputTable(layout, [=](double, double fa) {
        const auto load = static_cast<std::int64_t>(clamp(fa, 0, 30000));
        return decimal(roundHalfAway(kMantissa * load, 10000), -9);
    });
}

TableContent taperLoadMap27(const TableLayout& layout) {
    // Given verbatim: not the product of any one slope.
    static const std::vector<double> row{0, 0, 0.022114574, 0.036857624, 0.147430495, 0.368576237, 0.737152473, 1.474304947,
                          2.21145742, 2.21145742};
    return twoInputTable(layout, [&](double, double fa) { return row[axisIndex(*layout.columnAxis, fa) - 1]; });
}

// ---- needle bearing load maps: every column k * F for the row load F, held beyond 5000 ----

// k = kMantissa * 10^kExponent
TableContent needleLoadMap(const TableLayout& layout, std::int64_t kMantissa, int kExponent) {
    return twoInputTable(layout, [=](double f, double) {
        return decimal(kMantissa * static_cast<std::int64_t>(clamp(f, 0, 5000)), kExponent);
    });
}

// ---- mesh force tables: whole numbers nearest to c * T (c * |T| for Kr), 0.001 at T = 0 ----

TableContent forceTable(const TableLayout& layout, int table, std::int64_t end) {
    const Axis& x = *layout.rowAxis;
    const auto span = static_cast<std::int64_t>(x[x.size() - 2]);  // 1300 or 300
    const bool even = forceComponent(table) == ForceComponent::Radial;
    return oneInputTable(layout, [=](double v) {
        if (v == 0) return 0.001;
        const auto torque = static_cast<std::int64_t>(clamp(v, -double(span), double(span)));
        return double(roundHalfAway(end * (even ? std::abs(torque) : torque), span));
    });
}

struct ForceEnds {
    int firstTable;  // Ka; Kr and Kt follow
    std::int64_t ka, kr, kt;
};

constexpr ForceEnds kForceEnds[] = {
    {36, 24011, 26195, 52587}, {42, 13853, 14276, 30662}, {61, 5811, 5140, 12331}, {67, 3383, 3433, 6828},
    {72, 3035, 2515, 6114},    {82, 5772, 7551, 15568},   {86, 4887, 4716, 10989}, {92, 3383, 2905, 7017},
    {98, 3035, 2845, 6001},
};

// ---- stirring drag maps: C * (n / 10000)^1.5 * (nu / 6.59e-5)^0.4, within the axes' ranges ----

TableContent stirringMap(const TableLayout& layout, double maximum) {
    return twoInputTable(layout, [=](double n, double nu) {
        if (n <= 0) return 0.0;
        return significant9(maximum * std::pow(std::min(n, 10000.0) / 10000, 1.5) *
                            std::pow(clamp(nu, 6.7e-6, 6.59e-5) / 6.59e-5, 0.4));
    });
}

// ---- slices of the three-dimensional maps, one per viscosity node ----

// Relative size of the six slices, shared by the clutch stirring maps.
constexpr double kClutchSliceShare[6] = {0.132, 0.132, 0.169, 0.261, 0.478, 1.0};

// Clutch stirring: even in the slip, 0 at zero slip, rising with |slip| and a little with input speed.
TableContent clutchStirringSlice(const TableLayout& layout, double maximum) {
    return twoInputTable(layout, [=](double n, double slip) {
        const double speedShare = (1 + 0.25 * clamp(n, 0, 10000) / 10000) / 1.25;
        return significant9(maximum * std::pow(std::min(std::abs(slip), 10000.0) / 10000, 0.6) * speedShare);
    });
}

// Synchronizer slices: exactly maximum * |slip| / 10000 within +-10000, every row alike.
// Maxima in thousandths, per synchronizer (gS3, gS6, gS7, gS8, Lower1, Lower2, Lower4, Lower5) and slice.
constexpr std::int64_t kSynchronizerMaxima[8][6] = {
    {92, 92, 118, 182, 333, 697}, {44, 44, 56, 86, 157, 329}, {44, 44, 56, 86, 157, 329}, {18, 18, 24, 36, 66, 139},
    {125, 125, 160, 247, 451, 946}, {92, 92, 118, 182, 333, 697}, {44, 44, 56, 86, 157, 329}, {44, 44, 56, 86, 157, 329},
};

TableContent synchronizerSlice(const TableLayout& layout, std::int64_t maximumThousandths) {
    return twoInputTable(layout, [=](double, double slip) {
        const auto tenths = static_cast<std::int64_t>(std::min(std::abs(slip), 10000.0)) / 1000;  // |slip| / 1000
        return decimal(maximumThousandths * tenths, -4);
    });
}

// Gear losses: share * (a * |T| + b * sqrt(n)), about two percent of the torque plus a speed term.
struct GearLoss {
    int firstTable;
    double a, b, torqueEnd, speedEnd;
    double share[6];
};

constexpr GearLoss kGearLosses[] = {
    {126, 0.02, 0.0533, 4000, 10000, {0.62, 0.71, 0.86, 1, 1, 1}},     // gear_wLoss10
    {138, 0.0145, 0.037, 4000, 10000, {0.66, 0.8, 1, 1, 1, 1}},        // gear_wLoss9
    {168, 0.021, 0.062, 1000, 10000, {0.62, 0.74, 1, 1, 1, 1}},        // gear_Subsystem3
    {174, 0.018, 0.055, 1000, 10000, {0.6, 0.77, 1, 1, 1, 1}},         // gear_Subsystem6
    {180, 0.02, 0.048, 1000, 10000, {0.64, 0.8, 1, 1, 1, 1}},          // gear_Subsystem7
    {192, 0.022, 0.066, 1000, 10000, {0.58, 0.7, 0.85, 1, 1, 1}},      // gear_Subsystem_Lower1
    {198, 0.019, 0.058, 1000, 10000, {0.6, 0.72, 0.88, 1, 1, 1}},      // gear_Subsystem_Lower2
    {204, 0.017, 0.051, 1000, 10000, {0.63, 0.82, 0.82, 1, 1, 1}},     // gear_Subsystem_Lower4
    {210, 0.023, 0.07, 1000, 10000, {0.59, 0.69, 0.84, 1, 1, 1}},      // gear_Subsystem_Lower5
};

TableContent gearLossSlice(const TableLayout& layout, const GearLoss& g, double share) {
    return twoInputTable(layout, [&](double torque, double speed) {
        return significant9(share * (g.a * clamp(torque, 0, g.torqueEnd) + g.b * std::sqrt(clamp(speed, 0, g.speedEnd))));
    });
}

// gear_wLoss11: rising with the load, falling with speed; largest at full load and standstill.
struct Gear11Slice {
    double maximum, exponent, fall;
};

constexpr Gear11Slice kGear11Slices[6] = {
    {0.65, 0.8, 0.35}, {0.65, 0.8, 0.35}, {0.65, 0.8, 0.3}, {0.74, 0.8, 0.35}, {0.74, 0.8, 0.3}, {0.74, 0.8, 0.25},
};

TableContent gear11Slice(const TableLayout& layout, const Gear11Slice& s) {
    return twoInputTable(layout, [&](double load, double speed) {
        const double rise = std::pow(clamp(load, 0, 40) / 40, s.exponent);
        return significant9(s.maximum * rise * (1 - s.fall * std::sqrt(clamp(speed, 0, 5000) / 5000)));
    });
}

// ---- dispatch ----

TableContent bearingDrag(const TableLayout& layout, int table) {
    for (const DragMap& m : kDragMaps)
        if (m.table == table) return dragMap(layout, m);
    return zeroTable(layout);  // 10, 12, 30, 32, 34
}

TableContent taperLoad(const TableLayout& layout, int table) {
    switch (table) {
        case 19: return taperLoadMap(layout, 637610607);
        case 21: return taperLoadMap(layout, 587645078);
        case 23: return taperLoadMap(layout, 612048193);
        case 25: return taperLoadMap(layout, 569306931);
        default: return taperLoadMap27(layout);  // 27, 29
    }
}

TableContent needleLoad(const TableLayout& layout, int table) {
    switch (table) {
        case 9: return needleLoadMap(layout, 11485, -9);
        case 15: return needleLoadMap(layout, 79175, -10);
        case 17: return needleLoadMap(layout, 5885, -9);
        case 60: return needleLoadMap(layout, 15715, -9);
        case 66: return needleLoadMap(layout, 136625, -10);
        case 71: return needleLoadMap(layout, 941, -8);
        case 76: return needleLoadMap(layout, 1052, -8);
        case 81: return needleLoadMap(layout, 1193, -8);
        case 91: return needleLoadMap(layout, 1364, -8);
        case 97: return needleLoadMap(layout, 1278, -8);
        default: return zeroTable(layout);  // 11, 13, 31, 33, 35
    }
}

TableContent force(const TableLayout& layout, int table) {
    for (const ForceEnds& f : kForceEnds) {
        if (table < f.firstTable || table > f.firstTable + 2) continue;
        const std::int64_t ends[3] = {f.ka, f.kr, f.kt};
        return forceTable(layout, table, ends[table - f.firstTable]);
    }
    return zeroTable(layout);  // 39 .. 41, 77 .. 79
}

TableContent stirring(const TableLayout& layout, int table) {
    switch (table) {
        case 45: return stirringMap(layout, 22.07);
        case 85: return stirringMap(layout, 6.84);
        case 89: return stirringMap(layout, 8.12);
        case 95: return stirringMap(layout, 11.35);
        default: return stirringMap(layout, 14.6);  // 101
    }
}

TableContent clutchStirring(const TableLayout& layout, int table) {
    const bool clutch2 = table >= 53;
    const double maximum = clutch2 ? 202.2 : 174.6;
    return clutchStirringSlice(layout, maximum * kClutchSliceShare[(table - 47) % 6]);
}

TableContent synchronizer(const TableLayout& layout, int table) {
    const int index = table <= 125 ? table - 102 : table - 144 + 24;
    return synchronizerSlice(layout, kSynchronizerMaxima[index / 6][index % 6]);
}

TableContent gearLoss(const TableLayout& layout, int table) {
    for (const GearLoss& g : kGearLosses)
        if (table >= g.firstTable && table < g.firstTable + 6) return gearLossSlice(layout, g, g.share[table - g.firstTable]);
    return zeroTable(layout);  // 186 .. 191
}

// Where a stored table keeps its axes (see storedColumnAxis).
constexpr int kAxisRow = 0, kAxisColumn = 0, kFirstRow = 0, kPastCorner = 1;

double storedAt(const TableContent& t, int row, int column) {
    return t.values[static_cast<std::size_t>(row) * t.columns + column];
}

}  // namespace

std::vector<double> storedColumnAxis(const TableContent& t) {
    std::vector<double> axis;
    for (int c = kPastCorner; c < t.columns; ++c) axis.push_back(storedAt(t, kAxisRow, c));
    return axis;
}

std::vector<double> storedRowAxis(const TableContent& t, bool twoInput) {
    std::vector<double> axis;
    for (int r = twoInput ? kPastCorner : kFirstRow; r < t.rows; ++r) axis.push_back(storedAt(t, r, kAxisColumn));
    return axis;
}

bool isEmptyTable(int table) {
    static constexpr int kEmpty[] = {3,  10, 11, 12, 13, 30,  31,  32,  33,  34,  35,  39,
                                     40, 41, 46, 77, 78, 79, 186, 187, 188, 189, 190, 191};
    return std::find(std::begin(kEmpty), std::end(kEmpty), table) != std::end(kEmpty);
}

bool isFixedTable(int table) {
    static constexpr int kKnown[] = {1, 2, 64, 19, 21, 27, 29, 9, 15, 17, 60, 66, 71, 81, 91};
    return isEmptyTable(table) || std::find(std::begin(kKnown), std::end(kKnown), table) != std::end(kKnown);
}

TableContent standInTable(int table) {
    const TableLayout layout = tableLayout(table);
    if (isEmptyTable(table)) return zeroTable(layout);
    switch (layout.kind) {
        case TableKind::Direction:
        case TableKind::SynchronizerDirection: return directionTable(layout);
        case TableKind::OilSeal: return oneInputTable(layout, [](double) { return 0.03; });
        case TableKind::BearingDrag: return bearingDrag(layout, table);
        case TableKind::AngularLoad:
            return table == 5 ? angularLoadMap5(layout) : angularLoadMap(layout, 0.0335, 0.584);
        case TableKind::TaperLoad: return taperLoad(layout, table);
        case TableKind::NeedleLoad: return needleLoad(layout, table);
        case TableKind::ForceLong:
        case TableKind::ForceShort: return force(layout, table);
        case TableKind::Stirring: return stirring(layout, table);
        case TableKind::ClutchStirring: return clutchStirring(layout, table);
        case TableKind::SynchronizerSlice: return synchronizer(layout, table);
        case TableKind::GearLossLong:
        case TableKind::GearLossShort: return gearLoss(layout, table);
        case TableKind::GearLossGear11: return gear11Slice(layout, kGear11Slices[table - 132]);
        case TableKind::SealRing:
        case TableKind::StirringIP: break;  // empty, handled above
    }
    return zeroTable(layout);
}

std::string standInTableText() {
    std::string text = "#1\n";
    for (int table = kFirstTable; table <= kTableCount; ++table) {
        text += '\n';
        appendTableText(text, table, standInTable(table));
    }
    return text;
}

}  // namespace ruvesk_catalogue
