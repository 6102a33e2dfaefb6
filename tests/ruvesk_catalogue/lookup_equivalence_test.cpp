// The lookup against the earlier one, bit for bit: every compiled table, in both views, at every breakpoint,
// next to it, between breakpoints, at and beyond the ends, at infinities, NaN and random points, with every
// order and column a caller can pass; and small catalogs of every smoothness and extrapolation code, with
// repeated breakpoints and single-point axes, with and without contiguous axis copies.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "reference_lookup.h"
#include "ruvesk_catalogue.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An axis of n points yields 4n + 212 inputs in inputsAround, 200 of them random.
constexpr int kRandomInputs = 200;
constexpr int kRandomPairs = 1500;
// Partners drawn for each input of the other axis, in place of the full product. Two axes of 10
// points give 252 inputs each: 252 * 6 * 2 + 1500 = 4524 pairs instead of 63504.
constexpr int kCrossSample = 6;

using Inputs = std::vector<double>;

// Breakpoints, their neighbours in both directions, midpoints, points beyond both ends near and far,
// infinities, NaN, signed zeros and uniform random points over the range widened by a quarter each side.
Inputs inputsAround(const Inputs& points, std::mt19937_64& random) {
    Inputs in{kInf, -kInf, kNaN, 0.0, -0.0, 1e300, -1e300};
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double p = points[k];
        // The chosen interval changes at a breakpoint, so the closest doubles on both sides show
        // whether the two searches agree on which side owns the point.
        in.insert(in.end(), {p, std::nextafter(p, kInf), std::nextafter(p, -kInf)});
        if (k + 1 < points.size()) in.push_back(0.5 * (p + points[k + 1]));
    }
    // The ends are searched for rather than taken from front and back, because a stored row or
    // column starts with a corner cell or holds plain values and need not be sorted. The list must
    // not be empty.
    double low = points.front(), high = points.front();
    for (double p : points) low = std::min(low, p), high = std::max(high, p);
    // The added 1 keeps the margin positive for a single point: {4} gives margin 1 and random
    // inputs from 3 to 5. For points from 0 to 20 it is 6, so the range runs from -6 to 26.
    const double margin = (high - low) / 4 + 1;
    in.insert(in.end(), {low - 1, high + 1, low - margin, high + margin, low - 1e6 * margin, high + 1e6 * margin});
    std::uniform_real_distribution<double> uniform(low - margin, high + margin);
    for (int k = 0; k < kRandomInputs; ++k) in.push_back(uniform(random));
    return in;
}

// Draws with replacement, so repeats occur and count may exceed the size of from. An empty from is
// not allowed: size() - 1 would wrap around.
Inputs sample(const Inputs& from, std::size_t count, std::mt19937_64& random) {
    Inputs out;
    std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
    for (std::size_t k = 0; k < count; ++k) out.push_back(from[pick(random)]);
    return out;
}

// Equal to the last bit, NaN payloads included.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// One counter is passed through a whole catalog, so the limit of five printed differences holds
// for the catalog and not for each table, while differing still counts them all.
struct Counter {
    long compared = 0, differing = 0;
};

void compare1D(const TableCatalog& catalog, std::int64_t id, const Inputs& xs, Counter& counter) {
    for (std::int64_t column : {2, 1, 0, 3})
        for (std::int64_t order : {0, 1, 2, 3, -1})
            for (double x : xs) {
                const double want = reference::lookup1D(catalog, id, column, x, order);
                const double got = catalogLookup1D(catalog, id, column, x, order);
                ++counter.compared;
                // The increment runs only when the results differ, because && stops early. The
                // sixth and later differences are counted but not printed.
                if (!same(want, got) && ++counter.differing <= 5)
                    ADD_FAILURE() << "1-D table " << id << " column " << column << " order " << order << " x " << x
                                  << ": " << got << " instead of " << want;
            }
}

void compare2D(const TableCatalog& catalog, std::int64_t id, const Inputs& u1s, const Inputs& u2s,
               std::mt19937_64& random, Counter& counter) {
    // The pairs are fixed before the loop over orders, so every order combination is tried at the
    // same points. Each input of either axis appears at least six times, and kRandomPairs more
    // pairs combine both axes freely.
    std::vector<std::pair<double, double>> pairs;
    for (double u1 : u1s)
        for (double u2 : sample(u2s, kCrossSample, random)) pairs.emplace_back(u1, u2);
    for (double u2 : u2s)
        for (double u1 : sample(u1s, kCrossSample, random)) pairs.emplace_back(u1, u2);
    const Inputs r1 = sample(u1s, kRandomPairs, random), r2 = sample(u2s, kRandomPairs, random);
    for (int k = 0; k < kRandomPairs; ++k) pairs.emplace_back(r1[k], r2[k]);
    const std::pair<std::int64_t, std::int64_t> orders[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 3}, {-1, 0}};
    for (const auto& [o1, o2] : orders)
        for (const auto& [u1, u2] : pairs) {
            const double want = reference::lookup2D(catalog, id, u1, u2, o1, o2);
            const double got = catalogLookup2D(catalog, id, u1, u2, o1, o2);
            ++counter.compared;
            if (!same(want, got) && ++counter.differing <= 5)
                ADD_FAILURE() << "2-D table " << id << " orders " << o1 << "," << o2 << " at (" << u1 << ", " << u2
                              << "): " << got << " instead of " << want;
        }
}

// Inputs for both views of table k: the stored column 0 and row 0 with their surroundings.
void compareTable(const TableCatalog& catalog, std::int64_t id, std::mt19937_64& random, Counter& counter) {
    // Table numbers count from 1, the catalog's arrays from 0. An id outside 1..count must not get
    // here, since it would index past them.
    const std::int64_t k = id - 1, rows = catalog.rows[k], columns = catalog.columns[k];
    const double* data = catalog.data[k];
    // Both lists include the cell at row 0, column 0. In a one-input table down is the list of
    // abscissae, in a two-input table the corner followed by the row axis, so the same inputs suit
    // either kind of lookup.
    Inputs down, across;
    for (std::int64_t r = 0; r < rows; ++r) down.push_back(data[r * columns]);
    for (std::int64_t c = 0; c < columns; ++c) across.push_back(data[c]);
    const Inputs u1s = inputsAround(down, random), u2s = inputsAround(across, random);
    compare1D(catalog, id, u1s, counter);
    compare2D(catalog, id, u1s, u2s, random, counter);
}

void compareCatalog(const TableCatalog& catalog, Counter& counter) {
    // The seed is fixed and the generator is created anew on each call, so a failure can be
    // repeated and two runs over the same tables use the same inputs.
    std::mt19937_64 random(20261213);
    for (std::int64_t id = 1; id <= catalog.count; ++id) compareTable(catalog, id, random, counter);
    const Inputs few{0.0, 1.0, kNaN};
    // Ids just outside 1..count: both lookups have to answer them alike. They go straight to the
    // comparisons because compareTable would read the arrays at these ids.
    for (std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, catalog.count + 1}) {
        compare1D(catalog, id, few, counter);
        compare2D(catalog, id, few, few, random, counter);
    }
}

TEST(TableLookupEquivalence, CompiledCatalogueGivesTheEarlierResults) {
    ASSERT_NE(tableCatalog.axes, nullptr);  // the counting search is what is being compared
    Counter counter;
    compareCatalog(tableCatalog, counter);
    EXPECT_EQ(counter.differing, 0) << "of " << counter.compared;
    // The library's entry points read the same catalogue.
    EXPECT_TRUE(same(tableLookup1D(36, 2, 123.4, 0), reference::lookup1D(tableCatalog, 36, 2, 123.4, 0)));
    EXPECT_TRUE(same(tableLookup2D(168, 7.5, 4321, 0, 1), reference::lookup2D(tableCatalog, 168, 7.5, 4321, 0, 1)));
}

// Small tables of every code; each listed with its contiguous axis copies or without them.
struct SmallTable {
    std::int64_t rows, columns;
    std::vector<double> data;
    bool twoInput;
};

// Stores x and y alternately as two columns. y needs at least as many entries as x, whose length
// sets the number of rows.
SmallTable curve(const Inputs& x, const Inputs& y) {
    SmallTable t{std::int64_t(x.size()), 2, {}, false};
    for (std::size_t k = 0; k < x.size(); ++k) t.data.insert(t.data.end(), {x[k], y[k]});
    return t;
}

// Lays the table out as the catalogue does: a corner of 0, the column axis, then each row led by
// its axis value. surface({3}, {1, 2, 4}, f) becomes 0 1 2 4 followed by 3 f(3,1) f(3,2) f(3,4).
SmallTable surface(const Inputs& r, const Inputs& c, double (*f)(double, double)) {
    SmallTable t{std::int64_t(r.size() + 1), std::int64_t(c.size() + 1), {0.0}, true};
    t.data.insert(t.data.end(), c.begin(), c.end());
    for (double u1 : r) {
        t.data.push_back(u1);
        for (double u2 : c) t.data.push_back(f(u1, u2));
    }
    return t;
}

// Not symmetric in its arguments, so a lookup that exchanged the axes would give other values.
double bumpy(double u1, double u2) { return std::sin(u1) * 3 + u2 * u2 - u1 * u2 / 7; }

TEST(TableLookupEquivalence, EveryCodeOnSmallTablesGivesTheEarlierResults) {
    const std::vector<SmallTable> shapes{
        curve({-1, -0.01, 0, 0.01, 1}, {1, 1, 0, -1, -1}),
        curve({0, 1, 1, 2, 3, 3}, {5, 4, -2, 7, 1, 9}),  // repeated breakpoints: steps
        curve({0, 0, 1}, {1, 2, 3}),
        curve({2, 5}, {1, -3}),
        curve({4}, {6}),
        curve({0, 1, 3, 7, 8, 20, 21}, {0, 2, -1, 5, 5, 0.5, 3}),
        surface({-1, 0, 2, 5, 6}, {0, 10, 30, 31}, bumpy),
        surface({1, 2}, {-4, -3, 0}, bumpy),
        surface({3}, {1, 2, 4}, bumpy),
        surface({0, 1, 2}, {7}, bumpy),
        surface({-5, -2, 0, 1, 4, 9, 10, 11, 20}, {-3, -1, 0, 2, 5}, bumpy),
    };
    // Parallel arrays with one entry per table: 4 smoothness codes, 5 extrapolation codes and 11
    // shapes make 220 tables. The data pointers refer to the vectors in shapes, which are shared
    // by the 20 code combinations and must outlive the catalog.
    std::vector<std::int64_t> rows, columns, smoothness, extrapolation;
    std::vector<const double*> data;
    std::vector<std::vector<double>> copies;  // contiguous axes, kept alive
    std::vector<TableAxes> axes;
    for (std::int64_t s : {-1, 0, 1, 2})
        for (std::int64_t e : {0, 1, 2, 3, 4})
            for (const SmallTable& t : shapes) {
                rows.push_back(t.rows);
                columns.push_back(t.columns);
                smoothness.push_back(s);
                extrapolation.push_back(e);
                data.push_back(t.data.data());
                std::vector<double> first, second;
                // A two-input table's row axis starts at row 1, below the corner; a one-input
                // table's abscissae start at row 0.
                for (std::int64_t r = t.twoInput ? 1 : 0; r < t.rows; ++r) first.push_back(t.data[r * t.columns]);
                if (t.twoInput) second.assign(t.data.begin() + 1, t.data.begin() + t.columns);
                copies.push_back(std::move(first));
                // Pushed even when empty, so that table k always owns copies[2 * k] and copies[2 *
                // k + 1].
                copies.push_back(std::move(second));
            }
    for (std::size_t k = 0; k < data.size(); ++k) {
        const double* first = copies[2 * k].data();
        const double* second = copies[2 * k + 1].data();
        // An empty second copy marks a one-input table, whose abscissae go in the first slot.
        // Two-input tables leave that slot null and fill the other two.
        axes.push_back(copies[2 * k + 1].empty() ? TableAxes{first, nullptr, nullptr} : TableAxes{nullptr, first, second});
    }
    TableCatalog catalog{std::int64_t(data.size()), rows.data(), columns.data(), smoothness.data(),
                         extrapolation.data(), data.data()};
    Counter bisecting, counting;
    compareCatalog(catalog, bisecting);
    EXPECT_EQ(bisecting.differing, 0) << "of " << bisecting.compared << ", without axis copies";
    // The same tables are compared again, now with axis copies, so any new difference comes from
    // the search that uses them.
    catalog.axes = axes.data();
    compareCatalog(catalog, counting);
    EXPECT_EQ(counting.differing, 0) << "of " << counting.compared << ", with axis copies";
}

}  // namespace
