#include "catalogue_validation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "table_layout.h"
#include "table_text.h"

namespace ruvesk_catalogue {
namespace {

std::string where(int table, const std::string& origin) {
    return "table_" + std::to_string(table) + " (" + origin + ")";
}

// Cells are stored row by row, with zero-based indices and no range check. With 3 columns, row 2
// and column 1 read values[7]. The cast makes the multiplication run in size_t rather than int.
double at(const TableContent& t, int r, int c) { return t.values[static_cast<std::size_t>(r) * t.columns + c]; }

// Strictly increasing and equal to the fixed axis; false (with an error) otherwise.
bool checkAxis(const std::vector<double>& axis, const std::vector<double>& fixed, const std::string& name,
               const std::string& prefix, ValidationReport& report) {
    // The negated comparison also catches equal neighbours: 0, 5, 5 is reported as "5 then 5".
    const auto unordered = std::adjacent_find(axis.begin(), axis.end(), [](double a, double b) { return !(a < b); });
    if (unordered != axis.end()) {
        // adjacent_find returns the first element of the offending pair, so the next one exists
        // and can be dereferenced.
        report.errors.push_back(prefix + ": " + name + " is not strictly increasing (" + formatNumber(*unordered) +
                                " then " + formatNumber(*std::next(unordered)) + ")");
        return false;
    }
    // fixed is indexed by the axis's own length, so it must have at least as many points;
    // validateTable compares the shape with the layout before calling this.
    for (std::size_t k = 0; k < axis.size(); ++k) {
        // The comparison is exact, without tolerance. axisPosition later finds breakpoints by
        // equality and depends on that.
        if (axis[k] != fixed[k]) {
            report.errors.push_back(prefix + ": " + name + " point " + std::to_string(k + 1) + " is " +
                                    formatNumber(axis[k]) + ", the plant's axis has " + formatNumber(fixed[k]));
            return false;
        }
    }
    return true;
}

// Both tables must have the same shape. The loops start at 0, so axis cells and the corner are
// compared too, and only the first difference is reported, with one-based stored positions.
void checkFixedContent(const TableContent& content, const TableContent& known, const std::string& prefix,
                       ValidationReport& report) {
    for (int r = 0; r < content.rows; ++r) {
        for (int c = 0; c < content.columns; ++c) {
            if (at(content, r, c) != at(known, r, c)) {
                report.errors.push_back(prefix + ": this table is fixed by the plant; stored row " + std::to_string(r + 1) +
                                        ", column " + std::to_string(c + 1) + " holds " + formatNumber(at(content, r, c)) +
                                        " instead of " + formatNumber(at(known, r, c)));
                return;
            }
        }
    }
}

// Callers pass firstColumn 1 to leave out the axis column, whose entries differ between any two
// rows of a strictly increasing axis.
bool rowsEqual(const TableContent& t, int a, int b, int firstColumn) {
    for (int c = firstColumn; c < t.columns; ++c)
        if (at(t, a, c) != at(t, b, c)) return false;
    return true;
}

bool columnsEqual(const TableContent& t, int a, int b, int firstRow) {
    for (int r = firstRow; r < t.rows; ++r)
        if (at(t, r, a) != at(t, r, b)) return false;
    return true;
}

// A one-input table has its ordinates in column 1 from row 0 on. A two-input table keeps its axes
// in row 0 and column 0, so its outermost data row and column have index 1.
void checkFlatEnds(const TableContent& t, bool twoInput, const std::string& prefix, ValidationReport& report) {
    if (!twoInput) {
        if (at(t, 0, 1) != at(t, 1, 1) || at(t, t.rows - 1, 1) != at(t, t.rows - 2, 1))
            report.warnings.push_back(prefix + ": the two outermost ordinates at each end should be equal (flat ends)");
        return;
    }
    // With 5 stored rows this compares rows 1 and 2, then 4 and 3; columns are treated the same
    // way.
    if (!rowsEqual(t, 1, 2, 1) || !rowsEqual(t, t.rows - 1, t.rows - 2, 1) || !columnsEqual(t, 1, 2, 1) ||
        !columnsEqual(t, t.columns - 1, t.columns - 2, 1))
        report.warnings.push_back(prefix + ": the two outermost rows and columns at each end should be equal (flat ends)");
}

void checkTwoInputValues(const TableContent& t, const std::string& prefix, ValidationReport& report) {
    if (at(t, 0, 0) != 0) report.warnings.push_back(prefix + ": the corner element is not read; the plant's tables hold 0");
    for (int r = 1; r < t.rows; ++r) {
        for (int c = 1; c < t.columns; ++c) {
            // One warning is enough: the search ends at the first negative value, and -0 doesn't
            // count as negative.
            if (at(t, r, c) < 0) {
                report.warnings.push_back(prefix + ": holds the negative value " + formatNumber(at(t, r, c)) +
                                          "; the plant's maps hold no negative value");
                return;
            }
        }
    }
}

// Mesh force tables: never 0 at torque 0 (the bearing load directions would be 0/0); whole numbers near c * T.
void checkForceTable(int table, const TableContent& t, const std::string& prefix, ValidationReport& report) {
    // This needs an odd number of rows: 7 rows give row 3, with three rows on either side.
    const int zeroRow = t.rows / 2;  // the axis is symmetric about 0
    // This is the one error among the plausibility checks, so it stops the build, while the
    // deviations further down are only warnings.
    if (at(t, zeroRow, 1) == 0) {
        report.errors.push_back(prefix + ": the force at torque 0 is 0, which leaves the direction of the bearing "
                                         "loads undefined (0/0); give a small nonzero force such as 0.001");
        return;
    }
    const bool radial = forceComponent(table) == ForceComponent::Radial;
    const TableContent stand = standInTable(table);
    const double end = at(stand, t.rows - 2, 1);
    const double span = at(t, t.rows - 2, 0);
    for (int r = 0; r < t.rows; ++r) {
        // The middle row is exempt because its small nonzero force, such as 0.001, would fail the
        // whole-number test.
        if (r == zeroRow) continue;
        const double x = at(t, r, 0), y = at(t, r, 1);
        const double mirror = at(t, t.rows - 1 - r, 1);
        // Torque is clamped to the span before scaling. With an end force of 50 at a span of 100,
        // torque 40 gives 20 and torque 120 gives 50; torque -40 gives 20 in a radial table and
        // -20 otherwise.
        const double proportional = end / span * (radial ? std::abs(std::fmax(-span, std::fmin(span, x)))
                                                         : std::fmax(-span, std::fmin(span, x)));
        // For an expected 20, a force of 21 passes, while 22 is too far off and 20.5 is not whole.
        // The mirror row must hold the same nonnegative force in a radial table and the opposite
        // one otherwise.
        if (y != std::round(y) || std::abs(y - proportional) > 1 || (radial ? y != mirror || y < 0 : y != -mirror)) {
            report.warnings.push_back(prefix + ": the force at torque " + formatNumber(x) + " is " + formatNumber(y) +
                                      "; the plant's force tables hold whole numbers within one unit of " +
                                      formatNumber(end) + " / " + formatNumber(span) + (radial ? " * |T|" : " * T") +
                                      (radial ? ", even in T" : ", odd in T"));
            return;
        }
    }
}

// Synchronizer slices are proportional to |slip| to within 0.001.
void checkSynchronizerSlice(int table, const TableContent& t, const std::string& prefix, ValidationReport& report) {
    const TableContent stand = standInTable(table);
    for (int r = 1; r < t.rows; ++r) {
        for (int c = 1; c < t.columns; ++c) {
            if (std::abs(at(t, r, c) - at(stand, r, c)) > 0.001) {
                report.warnings.push_back(prefix + ": slip " + formatNumber(at(t, 0, c)) + " gives " + formatNumber(at(t, r, c)) +
                                          ", more than 0.001 from " + formatNumber(at(stand, r, c)) +
                                          " (proportional to |slip| up to the slice's largest value)");
                return;
            }
        }
    }
}

// Values the plant's data are known to hold at single points: (row input, column input) -> value.
struct KnownCell {
    // Both inputs have to be exact breakpoints of the table's axes, because the value is looked up
    // and not interpolated.
    int table;
    double rowInput, columnInput, value;
};

constexpr KnownCell kKnownCells[] = {
    {4, 6.7e-6, 20000, 0.090134285},   {4, 6.59e-5, 20000, 0.413774535},  {4, 1.64e-4, 20000, 0.760173169},
    {14, 6.7e-6, 20000, 0.016303098},  {14, 6.59e-5, 20000, 0.074841739}, {14, 1.64e-4, 20000, 0.137496817},
    {16, 6.7e-6, 20000, 0.006694919},  {16, 6.59e-5, 20000, 0.030733998}, {16, 1.64e-4, 20000, 0.056463505},
    {5, 0, 0, 0},                      {5, 0, 300, 0.002662462},          {5, 0, 20000, 0.709711961},
    {5, 1000, 0, 0.001903718},         {5, 10000, 0, 0.04070077},         {5, 10000, 20000, 0.812133392},
};

// Largest values the plant's data are known to reach.
constexpr std::pair<int, double> kKnownMaxima[] = {
    {8, 0.419683049},  {18, 0.81137091},  {20, 0.63158229},  {26, 1.781471324}, {28, 1.781471324},
    {59, 1.075156255}, {65, 0.706511043}, {70, 0.230832683}, {80, 0.470380989}, {90, 0.703026249},
    {45, 22.07},       {58, 202.2},       {132, 0.65},       {133, 0.65},       {134, 0.65},
    {135, 0.74},       {136, 0.74},       {137, 0.74},
};

// Returns the stored index, counted from 1 past the axis cell, so it can be passed straight to
// at(). An input that equals no breakpoint gives -1.
int axisPosition(const TableContent& t, bool alongRows, double input) {
    const int count = alongRows ? t.rows : t.columns;
    for (int k = 1; k < count; ++k)
        if ((alongRows ? at(t, k, 0) : at(t, 0, k)) == input) return k;
    return -1;
}

// Reads row 0 and column 0 as axes, so it suits two-input tables only; validateTable calls it for
// no others.
void checkKnownValues(int table, const TableContent& t, const std::string& prefix, ValidationReport& report) {
    for (const KnownCell& k : kKnownCells) {
        if (k.table != table) continue;
        // The positions go to at() without a test for -1, so a new entry in kKnownCells must name
        // existing breakpoints.
        const double v = at(t, axisPosition(t, true, k.rowInput), axisPosition(t, false, k.columnInput));
        if (v != k.value)
            report.warnings.push_back(prefix + ": holds " + formatNumber(v) + " at (" + formatNumber(k.rowInput) + ", " +
                                      formatNumber(k.columnInput) + "); the plant's data hold " + formatNumber(k.value));
    }
    for (const auto& [known, maximum] : kKnownMaxima) {
        if (known != table) continue;
        // Starting from the first data cell keeps the axis values out of the maximum.
        double largest = at(t, 1, 1);
        for (int r = 1; r < t.rows; ++r)
            for (int c = 1; c < t.columns; ++c) largest = std::fmax(largest, at(t, r, c));
        // Equality is exact, so a table that carries more digits than the listed maximum gets a
        // warning.
        if (largest != maximum)
            report.warnings.push_back(prefix + ": its largest value is " + formatNumber(largest) +
                                      "; the plant's data reach " + formatNumber(maximum));
    }
}

}  // namespace

void validateTable(int table, const TableContent& content, const std::string& origin, ValidationReport& report) {
    const std::string prefix = where(table, origin);
    const TableLayout layout = tableLayout(table);
    // Shape comes first because all later steps index by rows and columns; the third condition
    // makes sure that the value vector really holds that many cells.
    if (content.rows != layout.rows || content.columns != layout.columns ||
        content.values.size() != static_cast<std::size_t>(content.rows) * content.columns) {
        report.errors.push_back(prefix + ": holds " + std::to_string(content.rows) + " x " + std::to_string(content.columns) +
                                " values; the plant's table is " + std::to_string(layout.rows) + " x " +
                                std::to_string(layout.columns));
        return;
    }
    // NaN has to be stopped here: comparisons such as "< 0" or "> 0.001" are false for it, so it
    // would pass those checks unnoticed.
    for (const double v : content.values) {
        if (!std::isfinite(v)) {
            report.errors.push_back(prefix + ": holds " + formatNumber(v) + "; every value must be a finite number");
            return;
        }
    }
    const bool twoInput = isTwoInput(layout);
    if (!checkAxis(storedRowAxis(content, twoInput), *layout.rowAxis, twoInput ? "row axis" : "abscissa", prefix,
                   report))
        return;
    // The column axis is dereferenced only for two-input tables, and is checked only once the row
    // axis has passed.
    if (twoInput && !checkAxis(storedColumnAxis(content), *layout.columnAxis, "column axis", prefix, report)) return;
    if (isFixedTable(table)) {
        checkFixedContent(content, standInTable(table), prefix, report);
        return;
    }
    checkFlatEnds(content, twoInput, prefix, report);
    if (twoInput) {
        checkTwoInputValues(content, prefix, report);
        checkKnownValues(table, content, prefix, report);
    }
    if (layout.kind == TableKind::ForceLong || layout.kind == TableKind::ForceShort)
        checkForceTable(table, content, prefix, report);
    if (layout.kind == TableKind::SynchronizerSlice) checkSynchronizerSlice(table, content, prefix, report);
}

// Groups hold one-based table numbers and must not be empty, as the first member is the reference
// for the rest. The list is built on the first call and shared by reference afterwards.
const std::vector<std::vector<int>>& identityGroups() {
    static const std::vector<std::vector<int>> groups{
        {10, 12, 30, 32, 34}, {11, 13, 31, 33, 35}, {26, 28}, {27, 29}, {39, 40, 41, 77, 78, 79}, {47, 48}, {53, 54},
        {67, 92}, {72, 98}, {102, 103, 150, 151}, {104, 152}, {105, 153}, {106, 154}, {107, 155},
        {108, 109, 114, 115, 156, 157, 162, 163}, {110, 116, 158, 164}, {111, 117, 159, 165}, {112, 118, 160, 166},
        {113, 119, 161, 167}, {120, 121}, {129, 130, 131}, {132, 133}, {140, 141, 142, 143}, {144, 145},
        {170, 171, 172, 173}, {176, 177, 178, 179}, {182, 183, 184, 185}, {186, 187, 188, 189, 190, 191},
        {195, 196, 197}, {201, 202, 203}, {205, 206}, {207, 208, 209}, {213, 214, 215}};
    return groups;
}

// Table k is expected at index k - 1, so the vector must reach the highest number listed, 215.
void validateIdentities(const std::vector<TableContent>& tables, ValidationReport& report) {
    for (const auto& group : identityGroups()) {
        const TableContent& first = tables[group.front() - 1];
        for (const int table : group) {
            const TableContent& t = tables[table - 1];
            // Axes are part of the values and are compared too. 0 and -0 count as equal here,
            // although catalogueSource, which compares bit patterns, would write separate arrays
            // for them.
            if (t.rows != first.rows || t.columns != first.columns || t.values != first.values) {
                report.warnings.push_back("table_" + std::to_string(table) + " differs from table_" +
                                          std::to_string(group.front()) + "; the plant's data hold them equal");
                // Leaves only this group: if tables 30 and 34 both differ from table 10, just 30
                // is reported, and the next group is still checked.
                break;
            }
        }
    }
}

}  // namespace ruvesk_catalogue
