// The compiled catalogue against everything the plant's description fixes: shapes, axes, codes, flat ends,
// signs, identities, the tables given in full, the force, load and slice rules, maxima and telling values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "catalogue_view.h"

namespace catalogue_test {
namespace {

// Checks the stored tables of the catalogue value by value, reading each one through view(t) with
// table numbers that start at 1. groups() states which tables share which axes, and the first test
// holds the whole catalogue to it. The later tests address cells by position, so their indices
// mean what they say only while those axes stand. The tests share constant data and helpers but no
// mutable state, so they can run in any order. Most comparisons are exact, because the expected
// numbers are meant to be the very doubles stored; tolerances appear only where a table is
// compared with a proportional rule.
struct Group {
    const char* name;
    std::vector<int> tables;
    std::vector<double> rowAxis;     // abscissae of one-input tables
    std::vector<double> columnAxis;  // empty for one-input tables
};

// Serves both as the row axis of table 2 and as the column axis of table 3, so a change here moves
// the expectation for both. It has 7 + 13 + 1 = 21 points, the count that the oil seal check loops
// over.
const std::vector<double> kSealSpeed = cat({{-1, 0, 100, 200, 300, 400, 500}, range(1000, 7000, 500), {7001}});
const std::vector<double> kSliceSpeed{-1, 0, 500, 1000, 1500, 2000, 2500, 3000, 5000, 6200, 10000, 10001};

// An empty column axis marks a one-input table, and the shape test chooses its branch by that.
// Each table number may appear in one group only. The outermost axis points lie just beyond the
// range proper, such as -1 and 10001 around 0 to 10000, and carry the repeated end values.
std::vector<Group> groups() {
    return {
        {"direction", {1}, {-1, -0.01, 0, 0.01, 1}, {}},
        {"synchronizer direction", {64}, {-1, -0.1, 0, 0.1, 1}, {}},
        {"oil seal", {2}, kSealSpeed, {}},
        {"seal ring", {3}, {-1, 0, 200, 400, 600, 700, 800, 1000, 1200, 1400, 1600, 1800, 2000, 2001}, kSealSpeed},
        {"bearing drag",
         numbers({{4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34}, {59, 65, 70, 75, 80, 90, 96}}),
         {-1, 0, 6.7e-6, 1.02e-5, 1.69e-5, 3.12e-5, 6.59e-5, 0.000164, 0.0002},
         {-1, 0, 100, 500, 1000, 3000, 5000, 10000, 20000, 20001}},
        {"angular load", {5, 7}, {-1, 0, 300, 500, 1000, 3000, 5000, 7000, 10000, 10001},
         {-1, 0, 300, 500, 2000, 5000, 7000, 10000, 20000, 20001}},
        {"taper load", {19, 21, 23, 25, 27, 29}, {-1, 0, 300, 500, 2000, 5000, 10000, 30000, 50000, 50001},
         {-1, 0, 300, 500, 2000, 5000, 10000, 20000, 30000, 30001}},
        {"needle load", {9, 11, 13, 15, 17, 31, 33, 35, 60, 66, 71, 76, 81, 91, 97},
         {-1, 0, 50, 100, 300, 500, 1000, 2000, 5000, 5001}, {-1, 0, 50, 100, 300, 500, 1000, 2000, 5000, 5001}},
        {"force, long", numbers({span(36, 44), span(77, 79)}),
         cat({{-1301}, range(-1300, -100, 100), {-50, -20, 0, 20, 50}, range(100, 1300, 100), {1301}}), {}},
        {"force, short", numbers({span(61, 63), span(67, 69), span(72, 74), span(82, 84), span(86, 88), span(92, 94), span(98, 100)}),
         cat({{-301}, range(-300, 300, 20), {301}}), {}},
        {"stirring", {45, 85, 89, 95, 101}, cat({{-1}, range(0, 10000, 250), {10001}}),
         {0, 6.7e-6, 8.2e-6, 1.02e-5, 1.69e-5, 3.12e-5, 6.59e-5, 6.6e-5}},
        {"stirringIP1", {46}, cat({{-1}, range(0, 10000, 250), {10001}}), {0, 6.7e-6, 8.2e-6, 1e-5, 1.7e-5, 3.1e-5, 6.6e-5, 1e-4}},
        {"clutch stirring slices", span(47, 58), kSliceSpeed,
         {-10001, -10000, -2000, -1000, -500, -400, -300, -200, -100, -50, 0, 50, 100, 200, 300, 400, 500, 1000, 2000, 10000, 10001}},
        {"synchronizer slices", numbers({span(102, 125), span(144, 167)}), kSliceSpeed,
         cat({{-10001}, range(-10000, 10000, 1000), {10001}})},
        {"gear loss slices, long", numbers({span(126, 131), span(138, 143), span(186, 191)}),
         cat({{-1, 0, 5, 10, 20, 50, 100, 200}, range(300, 1500, 100), {2000, 2500, 3000, 3500, 4000, 4001}}),
         cat({{-1, 0, 5, 10, 50, 100, 250, 500}, range(1000, 7000, 1000), range(7500, 10000, 500), {10001}})},
        {"gear_wLoss11 slices", span(132, 137), {-1, 0, 5, 10, 15, 20, 40, 41},
         {-1, 0, 5, 10, 15, 20, 30, 50, 100, 200, 300, 500, 1000, 2000, 3000, 4000, 5000, 5001}},
        {"gear loss slices, short", numbers({span(168, 185), span(192, 215)}),
         cat({{-1, 0, 5, 10, 15}, range(20, 300, 20), range(400, 1000, 100), {1001}}),
         cat({{-1, 0, 5, 10, 15, 20, 30, 50, 100, 200, 300, 500}, range(1000, 6000, 1000), range(6500, 10000, 500), {10001}})},
    };
}

// One-input tables have two stored columns, two-input tables at least nine.
bool isTwoInput(int table) { return view(table).columns > 2; }

// Scans the value cells without the axes, which would otherwise win with entries such as 20001.
// The callers pass two-input tables only.
double maximumValue(int table) {
    const View v = view(table);
    double m = -INFINITY;
    for (int i = 0; i < v.rowPoints(); ++i)
        for (int j = 0; j < v.columnPoints(); ++j) m = std::max(m, v.cell(i, j));
    return m;
}

// Starting from minus infinity lets the first table set the maximum whatever its values are; an
// empty list would return minus infinity.
double maximumOf(const std::vector<int>& tables) {
    double m = -INFINITY;
    for (int t : tables) m = std::max(m, maximumValue(t));
    return m;
}

// Values never fall (or never rise) from one axis point to the next, down the rows or along the columns.
enum class Along { Rows, Columns };
// Compares each cell with its neighbour one step back in the chosen direction. Only the index that
// moves starts at 1, so the step back never leaves the table. Equal neighbours pass, which the
// repeated end values and the all-zero maps need.
void expectNonDecreasing(const View& v, Along along, bool falling = false) {
    const int di = along == Along::Rows ? 1 : 0, dj = 1 - di;
    for (int i = di; i < v.rowPoints(); ++i)
        for (int j = dj; j < v.columnPoints(); ++j) {
            const double before = v.cell(i - di, j - dj), after = v.cell(i, j);
            EXPECT_TRUE(falling ? before >= after : before <= after) << "at row " << i << ", column " << j;
        }
}

// The first two rows (row inputs -1 and 0) hold only zeros.
void expectFirstRowsZero(const View& v) {
    for (int j = 0; j < v.columnPoints(); ++j) {
        EXPECT_EQ(v.cell(0, j), 0.0);
        EXPECT_EQ(v.cell(1, j), 0.0);
    }
}

TEST(RuveskCatalogue, HoldsTheTablesWithTheirShapesAxesAndCodes) {
    // An assertion, not an expectation: the loops below index the catalogue up to this count.
    ASSERT_EQ(tableCatalog.count, 215);
    std::set<int> seen;
    long long numbersTotal = 0;
    for (const Group& g : groups()) {
        for (int t : g.tables) {
            SCOPED_TRACE(std::string(g.name) + ", table " + std::to_string(t));
            // A failed insert means that two groups claim the same table. Together with the size
            // check at the end this gives 215 distinct numbers.
            ASSERT_TRUE(seen.insert(t).second);
            EXPECT_EQ(tableCatalog.smoothness[t - 1], 0);
            EXPECT_EQ(tableCatalog.extrapolation[t - 1], 2);
            const View v = view(t);
            numbersTotal += static_cast<long long>(v.rows) * v.columns;
            if (g.columnAxis.empty()) {
                // The sizes must be asserted before the loop, which uses one index for both the
                // table and the expected axis.
                ASSERT_EQ(v.rows, static_cast<int>(g.rowAxis.size()));
                ASSERT_EQ(v.columns, 2);
                for (int k = 0; k < v.rows; ++k) EXPECT_EQ(v.x(k), g.rowAxis[k]) << "abscissa " << k;
            } else {
                // The stored array carries one extra row for the column axis and one extra column
                // for the row axis, with an unused 0 in the corner where they meet.
                ASSERT_EQ(v.rows, static_cast<int>(g.rowAxis.size()) + 1);
                ASSERT_EQ(v.columns, static_cast<int>(g.columnAxis.size()) + 1);
                EXPECT_EQ(v.at(0, 0), 0.0);
                for (int i = 0; i < v.rowPoints(); ++i) EXPECT_EQ(v.rowInput(i), g.rowAxis[i]) << "row " << i;
                for (int j = 0; j < v.columnPoints(); ++j) EXPECT_EQ(v.columnInput(j), g.columnAxis[j]) << "column " << j;
            }
        }
    }
    EXPECT_EQ(seen.size(), 215u);
    // The total counts axes as well as values: the direction table adds 5 * 2 = 10 numbers, and an
    // angular load map with 10 points on each axis adds 11 * 11 = 121.
    EXPECT_EQ(numbersTotal, 75389);
}

TEST(RuveskCatalogue, EveryAxisEndsFlat) {
    for (int t = 1; t <= 215; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const View v = view(t);
        if (!isTwoInput(t)) {
            // Equal values at the two outermost points give the last segment a slope of 0, so a
            // straight continuation past the axis stays at the end value.
            EXPECT_EQ(v.y(0), v.y(1));
            EXPECT_EQ(v.y(v.rows - 1), v.y(v.rows - 2));
            continue;
        }
        const int m = v.rowPoints(), n = v.columnPoints();
        // Running over all columns here and all rows below includes the corners, so the cells
        // around each corner must agree in both directions.
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(v.cell(0, j), v.cell(1, j));
            EXPECT_EQ(v.cell(m - 1, j), v.cell(m - 2, j));
        }
        for (int i = 0; i < m; ++i) {
            EXPECT_EQ(v.cell(i, 0), v.cell(i, 1));
            EXPECT_EQ(v.cell(i, n - 1), v.cell(i, n - 2));
        }
    }
}

TEST(RuveskCatalogue, TwoInputTablesHoldNoNegativeValue) {
    for (int t = 1; t <= 215; ++t) {
        // One-input tables are left out because some of them are signed: the direction tables
        // reach -1 and the odd force tables are negative on one side.
        if (!isTwoInput(t)) continue;
        const View v = view(t);
        for (int i = 0; i < v.rowPoints(); ++i)
            for (int j = 0; j < v.columnPoints(); ++j) ASSERT_GE(v.cell(i, j), 0.0) << "table " << t;
    }
}

// Tables are equal when shape and every stored bit are; exactly the listed groups are.
TEST(RuveskCatalogue, IdenticalTablesAreExactlyTheListedGroups) {
    // The lists must not overlap, since the map below keeps one class per table and a second entry
    // would overwrite the first.
    const std::vector<std::vector<int>> listed{
        {10, 12, 30, 32, 34}, {11, 13, 31, 33, 35}, {26, 28}, {27, 29}, {39, 40, 41, 77, 78, 79}, {47, 48}, {53, 54},
        {67, 92}, {72, 98}, {102, 103, 150, 151}, {104, 152}, {105, 153}, {106, 154}, {107, 155},
        {108, 109, 114, 115, 156, 157, 162, 163}, {110, 116, 158, 164}, {111, 117, 159, 165}, {112, 118, 160, 166},
        {113, 119, 161, 167}, {120, 121}, {129, 130, 131}, {132, 133}, {140, 141, 142, 143}, {144, 145},
        span(170, 173), span(176, 179), span(182, 185), span(186, 191), {195, 196, 197}, {201, 202, 203}, {205, 206},
        {207, 208, 209}, {213, 214, 215}};
    std::map<int, int> expectedClass;
    for (std::size_t g = 0; g < listed.size(); ++g)
        for (int t : listed[g]) expectedClass[t] = static_cast<int>(g);
    // The shapes are compared first so that memcmp reads the same number of doubles from both. The
    // comparison covers the axes too, and being bitwise it tells 0.0 from -0.0, which == would
    // not.
    auto same = [](int a, int b) {
        const View x = view(a), y = view(b);
        return x.rows == y.rows && x.columns == y.columns &&
               std::memcmp(x.data, y.data, sizeof(double) * x.rows * x.columns) == 0;
    };
    std::set<int> representatives;
    for (int a = 1; a <= 215; ++a) {
        bool newContent = true;
        for (int b = 1; b < a; ++b) {
            // Both count calls have to come before the subscripts: operator[] on a missing key
            // would insert class 0 and make an unlisted table look like a member of the first
            // group.
            const bool expected = expectedClass.count(a) && expectedClass.count(b) && expectedClass[a] == expectedClass[b];
            EXPECT_EQ(same(a, b), expected) << "tables " << b << " and " << a;
            if (same(a, b)) newContent = false;
        }
        // Only the lowest-numbered table of each content is kept. The listed groups hold 76
        // repeats beyond their first members, so 215 - 76 = 139 remain.
        if (newContent) representatives.insert(a);
    }
    EXPECT_EQ(representatives.size(), 139u);
}

TEST(RuveskCatalogue, EmptyTablesHoldZeroEverywhereButTheirAxes) {
    const std::vector<int> empty = numbers({{3, 10, 11, 12, 13}, span(30, 35), span(39, 41), {46}, span(77, 79), span(186, 191)});
    ASSERT_EQ(empty.size(), 24u);
    for (int t : empty) {
        const View v = view(t);
        // One-input tables keep their values in y and two-input tables in cells, so each kind
        // needs its own loop.
        if (!isTwoInput(t)) {
            for (int k = 0; k < v.rows; ++k) EXPECT_EQ(v.y(k), 0.0) << "table " << t;
            continue;
        }
        for (int i = 0; i < v.rowPoints(); ++i)
            for (int j = 0; j < v.columnPoints(); ++j) EXPECT_EQ(v.cell(i, j), 0.0) << "table " << t;
    }
}

TEST(RuveskCatalogue, DirectionAndOilSealTablesAreGivenInFull) {
    // The sign is opposite to the input: an input of -1 gives 1, an input of 1 gives -1, and only
    // the middle point gives 0.
    const double direction[] = {1, 1, 0, -1, -1};
    for (int t : {1, 64})
        for (int k = 0; k < 5; ++k) EXPECT_EQ(view(t).y(k), direction[k]) << "table " << t;
    for (int k = 0; k < 21; ++k) EXPECT_EQ(view(2).y(k), 0.03);
}

// Every row of the taper load maps 19, 21, 27, 29 as written out in decimals.
TEST(RuveskCatalogue, TaperLoadMapsHoldTheirRowsInEveryRow) {
    const std::map<int, std::vector<double>> rows{
        {19, {0, 0, 0.019128318, 0.03188053, 0.127522121, 0.318805304, 0.637610607, 1.275221214, 1.912831821, 1.912831821}},
        {21, {0, 0, 0.017629352, 0.029382254, 0.117529016, 0.293822539, 0.587645078, 1.175290156, 1.762935234, 1.762935234}},
        {27, {0, 0, 0.022114574, 0.036857624, 0.147430495, 0.368576237, 0.737152473, 1.474304947, 2.21145742, 2.21145742}},
        {29, {0, 0, 0.022114574, 0.036857624, 0.147430495, 0.368576237, 0.737152473, 1.474304947, 2.21145742, 2.21145742}},
    };
    // The expected row is indexed by column alone, so the value may depend on the second input
    // only. Position 2 is the column input 300, and the last two positions, 30000 and 30001, share
    // the held value.
    for (const auto& [t, row] : rows) {
        const View v = view(t);
        for (int i = 0; i < v.rowPoints(); ++i)
            for (int j = 0; j < v.columnPoints(); ++j) EXPECT_EQ(v.cell(i, j), row[j]) << "table " << t;
    }
    EXPECT_EQ(maximumOf(numbers({{5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35}, {60, 66, 71, 76, 81, 91, 97}})),
              2.21145742);
}

// The double nearest to the decimal "digits e exponent".
double decimalValue(long long digits, int exponent) {
    // Parsing the exact decimal rounds once. Multiplying a double slope by the load would round
    // the slope and then the product, and could miss the stored value in its last bit.
    return std::strtod((std::to_string(digits) + "e" + std::to_string(exponent)).c_str(), nullptr);
}

// Needle load maps: row load F gives the decimal product k * F in every column, 0 below, held beyond 5000.
TEST(RuveskCatalogue, NeedleLoadMapsAreTheDecimalProductsOfTheirSlopes) {
    struct Slope {
        int table;
        long long digits;
        int exponent;
    };
    // Each slope is digits * 10^exponent, kept as integers so that the product with the load is
    // exact. For table 15 at load 50, 79175 * 50 = 3958750, and with e-10 that is 0.000395875.
    const Slope slopes[] = {{9, 11485, -9},   {15, 79175, -10}, {17, 5885, -9}, {60, 15715, -9},
                            {66, 136625, -10}, {71, 941, -8},   {81, 1193, -8}, {91, 1364, -8}};
    for (const Slope& s : slopes) {
        const View v = view(s.table);
        for (int i = 0; i < v.rowPoints(); ++i) {
            // The clamp gives the outer rows their expected values: -1 counts as load 0 and 5001
            // as load 5000.
            const auto load = static_cast<long long>(std::clamp(v.rowInput(i), 0.0, 5000.0));
            for (int j = 0; j < v.columnPoints(); ++j)
                EXPECT_EQ(v.cell(i, j), decimalValue(s.digits * load, s.exponent)) << "table " << s.table;
        }
    }
    EXPECT_EQ(view(15).cell(2, 0), 0.000395875);
    EXPECT_EQ(view(15).cell(6, 3), 0.0079175);
    EXPECT_EQ(view(15).cell(8, 9), 0.0395875);
    EXPECT_EQ(view(17).cell(6, 6), 0.005885);
    // 76 and 97 depend on their first input only.
    for (int t : {76, 97}) {
        const View v = view(t);
        for (int i = 0; i < v.rowPoints(); ++i)
            for (int j = 0; j < v.columnPoints(); ++j) EXPECT_EQ(v.cell(i, j), v.cell(i, 0)) << "table " << t;
        // Column 0 can stand for the whole map here, since the loop above has tied every other
        // column to it.
        for (int i = 1; i < v.rowPoints(); ++i) EXPECT_LE(v.cell(i - 1, 0), v.cell(i, 0));
    }
}

// Force tables: 0.001 at 0; whole numbers within one unit of c * x (c * |x| for Kr); Ka, Kt odd; Kr even
// and not negative; the end ordinates at +-1300 or +-300, repeated one unit further out.
TEST(RuveskCatalogue, ForceTablesFollowTheirProportions) {
    struct Ends {
        int ka;
        double a, r, t;
    };
    // Each entry covers three consecutive tables starting at ka, in the order Ka, Kr, Kt. The
    // triples starting at 39 and 77 are absent because they hold zeros, even at input 0, where
    // these tables hold 0.001.
    const Ends ends[] = {{42, 13853, 14276, 30662}, {36, 24011, 26195, 52587}, {61, 5811, 5140, 12331},
                         {67, 3383, 3433, 6828},    {72, 3035, 2515, 6114},    {82, 5772, 7551, 15568},
                         {86, 4887, 4716, 10989},   {92, 3383, 2905, 7017},    {98, 3035, 2845, 6001}};
    for (const Ends& e : ends) {
        const double endValues[] = {e.a, e.r, e.t};
        for (int c = 0; c < 3; ++c) {
            const int t = e.ka + c;
            const bool radial = c == 1;
            SCOPED_TRACE("table " + std::to_string(t));
            const View v = view(t);
            // Both force axes have 33 symmetric points, so n / 2 = 16 is the point at 0, and n - 2
            // is the last point of the range proper.
            const int n = v.rows, zero = n / 2;
            const double span = v.x(n - 2), slope = endValues[c] / span;
            EXPECT_EQ(v.x(zero), 0.0);
            EXPECT_EQ(v.y(zero), 0.001);
            EXPECT_EQ(v.y(n - 2), endValues[c]);
            EXPECT_EQ(v.y(n - 1), endValues[c]);
            EXPECT_EQ(v.y(1), radial ? endValues[c] : -endValues[c]);
            EXPECT_EQ(v.y(0), v.y(1));
            // The outermost points are left out because the proportional rule does not reach them:
            // at 1301 the value is still that of 1300.
            for (int k = 1; k < n - 1; ++k) {
                // The value 0.001 at zero is neither a whole number nor odd, so it would fail the
                // checks below.
                if (k == zero) continue;
                const double y = v.y(k), x = v.x(k);
                EXPECT_EQ(y, std::round(y)) << "at " << x;
                // For table 42 the slope is 13853 / 1300, about 10.656, so 100 must give a whole
                // number within one unit of 1065.6.
                EXPECT_LE(std::abs(y - slope * (radial ? std::abs(x) : x)), 1.0) << "at " << x;
                EXPECT_EQ(y, radial ? v.y(n - 1 - k) : -v.y(n - 1 - k)) << "at " << x;
                if (radial) {
                    EXPECT_GE(y, 0.0);
                }
            }
        }
    }
    // Halves round away from zero: 24011 * 50 / 1300 = 923.5, 26195 * 50 / 1300 = 1007.5.
    EXPECT_EQ(view(36).y(18), 924.0);
    EXPECT_EQ(view(36).y(14), -924.0);
    EXPECT_EQ(view(37).y(18), 1008.0);
    EXPECT_EQ(view(37).y(14), 1008.0);
}

// Synchronizer slices: all rows alike, symmetric, 0 at 0, within 0.001 of max * |slip| / 10000, the
// slice's largest value at +-10000 and +-10001.
TEST(RuveskCatalogue, SynchronizerSlicesAreProportionalToTheSlip) {
    // The six numbers are the largest values of six consecutive slices. Where the first two agree,
    // as 0.092 and 0.092 do, the identity test also lists the two slices as the same table.
    const double sync16[] = {0.092, 0.092, 0.118, 0.182, 0.333, 0.697};
    const double sync2378[] = {0.044, 0.044, 0.056, 0.086, 0.157, 0.329};
    const double sync4[] = {0.018, 0.018, 0.024, 0.036, 0.066, 0.139};
    const double sync5[] = {0.125, 0.125, 0.16, 0.247, 0.451, 0.946};
    const std::pair<int, const double*> synchronizers[] = {{102, sync16},   {108, sync2378}, {114, sync2378}, {120, sync4},
                                                           {144, sync5},    {150, sync16},   {156, sync2378}, {162, sync2378}};
    for (const auto& [first, maxima] : synchronizers) {
        for (int s = 0; s < 6; ++s) {
            const int t = first + s;
            SCOPED_TRACE("table " + std::to_string(t));
            const View v = view(t);
            const int n = v.columnPoints();
            // Row 0 serves as the reference: the other rows must equal it, so symmetry and
            // proportion need checking there only.
            for (int j = 0; j < n; ++j) {
                const double slip = v.columnInput(j);
                const double value = v.cell(0, j);
                for (int i = 1; i < v.rowPoints(); ++i) EXPECT_EQ(v.cell(i, j), value);
                EXPECT_EQ(value, v.cell(0, n - 1 - j));
                // The slip is capped at 10000 because the columns at +-10001 repeat the end value.
                // For a maximum of 0.946, a slip of 5000 must give 0.473 within 0.001.
                EXPECT_LE(std::abs(value - maxima[s] * std::min(std::abs(slip), 10000.0) / 10000), 0.001) << slip;
            }
            EXPECT_EQ(v.cell(0, n / 2), 0.0);
            for (int j : {0, 1, n - 2, n - 1}) EXPECT_EQ(v.cell(0, j), maxima[s]);
        }
    }
    EXPECT_EQ(maximumOf(numbers({span(102, 125), span(144, 167)})), 0.946);
    // Table 149 is the sixth slice from 144, which places the overall maximum in the last slice of
    // the sync5 set.
    EXPECT_EQ(maximumValue(149), 0.946);
}

TEST(RuveskCatalogue, BearingDragMapsHoldTheirTellingValuesAndMaxima) {
    struct Telling {
        int table;
        double at67, at659, at164;  // at 20000 rpm and viscosity 6.7e-6, 6.59e-5, 1.64e-4
    };
    const Telling telling[] = {{4, 0.090134285, 0.413774535, 0.760173169},
                               {14, 0.016303098, 0.074841739, 0.137496817},
                               {16, 0.006694919, 0.030733998, 0.056463505}};
    for (const Telling& t : telling) {
        const View v = view(t.table);  // rows: -1, 0, 6.7e-6, ..., 6.59e-5 (6), 1.64e-4 (7); column 20000 is 8
        EXPECT_EQ(v.cell(2, 8), t.at67) << t.table;
        EXPECT_EQ(v.cell(6, 8), t.at659) << t.table;
        EXPECT_EQ(v.cell(7, 8), t.at164) << t.table;
    }
    const std::pair<int, double> maxima[] = {{59, 1.075156255}, {65, 0.706511043}, {70, 0.230832683}, {80, 0.470380989},
                                             {8, 0.419683049},  {90, 0.703026249}, {18, 0.81137091},  {20, 0.63158229},
                                             {26, 1.781471324}, {28, 1.781471324}};
    // Some of these maps hold only zeros, such as 10 and 12, so the maxima are pinned for single
    // tables as well as for the whole group.
    for (const auto& [t, m] : maxima) EXPECT_EQ(maximumValue(t), m) << "table " << t;
    EXPECT_EQ(maximumOf(numbers({{4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34}, {59, 65, 70, 75, 80, 90, 96}})),
              1.781471324);
}

// Drag maps: 0 at and below standstill, never falling with speed or viscosity, viscosity held at its
// measured ends (rows -1, 0, 6.7e-6 alike; rows 1.64e-4 and 2e-4 alike).
TEST(RuveskCatalogue, BearingDragMapsRiseWithSpeedAndViscosity) {
    for (int t : numbers({{4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34}, {59, 65, 70, 75, 80, 90, 96}})) {
        SCOPED_TRACE("table " + std::to_string(t));
        const View v = view(t);
        for (int i = 0; i < v.rowPoints(); ++i) {
            EXPECT_EQ(v.cell(i, 0), 0.0);
            EXPECT_EQ(v.cell(i, 1), 0.0);
        }
        expectNonDecreasing(v, Along::Rows);
        expectNonDecreasing(v, Along::Columns);
        for (int j = 0; j < v.columnPoints(); ++j) {
            EXPECT_EQ(v.cell(1, j), v.cell(2, j));
            EXPECT_EQ(v.cell(7, j), v.cell(8, j));
        }
    }
    // The checks above also pass for a constant map, so one table is tested for a strict rise.
    // Column 4 is speed 1000 against 20001 in column 8, and row 3 is viscosity 1.02e-5 against
    // 2e-4 in row 8.
    EXPECT_GT(view(6).cell(8, 8), view(6).cell(8, 4));  // table 6 rises with speed
    EXPECT_GT(view(6).cell(8, 8), view(6).cell(3, 8));  // and with viscosity
}

TEST(RuveskCatalogue, AngularLoadMapHoldsItsTellingValues) {
    const View v = view(5);  // rows -1, 0, 300, 500, 1000 (4), ..., 10000 (8); columns -1, 0, 300 (2), ..., 20000 (8)
    EXPECT_EQ(v.cell(1, 1), 0.0);
    // Each input gives a value even when the other is 0; only both at 0 give 0. The two parts do
    // not simply add up either: 0.709711961 + 0.04070077 is about 0.7504, below the 0.812133392
    // stored where both are at their ends.
    EXPECT_EQ(v.cell(1, 2), 0.002662462);
    EXPECT_EQ(v.cell(1, 8), 0.709711961);
    EXPECT_EQ(v.cell(4, 1), 0.001903718);
    EXPECT_EQ(v.cell(8, 1), 0.04070077);
    EXPECT_EQ(v.cell(8, 8), 0.812133392);
}

TEST(RuveskCatalogue, StirringMapsStartAtZeroAndRise) {
    for (int t : {45, 85, 89, 95, 101}) {
        SCOPED_TRACE("table " + std::to_string(t));
        const View v = view(t);
        expectFirstRowsZero(v);
        expectNonDecreasing(v, Along::Rows);
        expectNonDecreasing(v, Along::Columns);
    }
    // Table 46 joins only here: it is all zeros, so it cannot raise the maximum, and the rise
    // checks would say nothing about it.
    EXPECT_EQ(maximumOf({45, 46, 85, 89, 95, 101}), 22.07);
    EXPECT_EQ(maximumValue(45), 22.07);
}

// Clutch stirring slices: even in the slip, 0 at zero slip, rising with |slip| and from slice to slice.
TEST(RuveskCatalogue, ClutchStirringSlicesAreEvenInTheSlip) {
    for (int t = 47; t <= 58; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const View v = view(t);
        const int n = v.columnPoints(), zero = n / 2;
        ASSERT_EQ(v.columnInput(zero), 0.0);
        for (int i = 0; i < v.rowPoints(); ++i) {
            EXPECT_EQ(v.cell(i, zero), 0.0);
            for (int j = 0; j < n; ++j) EXPECT_EQ(v.cell(i, j), v.cell(i, n - 1 - j));
            // Checking the half to the right of zero is enough, because the symmetry just tested
            // carries the result over to negative slip.
            for (int j = zero + 1; j < n; ++j) EXPECT_LE(v.cell(i, j - 1), v.cell(i, j));
            // Tables 47 to 52 and 53 to 58 are two separate runs of six slices. The first of each
            // run has no predecessor, and comparing 53 with 52 would mix the runs.
            const bool firstSlice = t == 47 || t == 53;
            for (int j = 0; !firstSlice && j < n; ++j) EXPECT_LE(view(t - 1).cell(i, j), v.cell(i, j));
        }
    }
    EXPECT_EQ(maximumOf(span(47, 58)), 202.2);
    EXPECT_EQ(maximumValue(58), 202.2);
}

TEST(RuveskCatalogue, GearLossSlicesStartAtZeroAndRise) {
    // Tables 132 to 137 are missing because they fall with speed and have their own test, and 186
    // to 191 because they are all zeros.
    for (int t : numbers({span(126, 131), span(138, 143), span(168, 185), span(192, 215)})) {
        SCOPED_TRACE("table " + std::to_string(t));
        const View v = view(t);
        // Only the cell where both inputs are 0 is required to be 0; the rest of that row may hold
        // losses without torque.
        EXPECT_EQ(v.cell(1, 1), 0.0);  // no torque, standstill
        expectNonDecreasing(v, Along::Rows);
        expectNonDecreasing(v, Along::Columns);
    }
    EXPECT_EQ(maximumOf(numbers({span(126, 131), span(138, 143), span(186, 191)})), 85.33);
    EXPECT_EQ(maximumOf(span(126, 131)), 85.33);
}

// gear_wLoss11: 0 for loads of 0 and below, rising with the load, falling with speed; largest 0.65 in
// slices 1 to 3 and 0.74 in slices 4 to 6.
TEST(RuveskCatalogue, Gear11SlicesRiseWithLoadAndFallWithSpeed) {
    for (int t = 132; t <= 137; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const View v = view(t);
        expectFirstRowsZero(v);
        expectNonDecreasing(v, Along::Rows);
        // The flag reverses the comparison along the columns only. The rows at zero load still
        // pass, since equal neighbours are accepted.
        expectNonDecreasing(v, Along::Columns, true);
        EXPECT_EQ(maximumValue(t), t <= 134 ? 0.65 : 0.74);
    }
}

}  // namespace
}  // namespace catalogue_test
