// Lookups in Ruvesk's compiled tables, each workload timed with today's lookup (After) and with the earlier
// one it must equal bit for bit (Before) in the same run: one-input 33 x 2 (force table 36) inside and
// beyond its abscissae, two-input 29 x 28 (gear loss slice 168) inside, 44 x 9 (stirring map 45) beyond both
// axes, and a sweep over every table of each kind in turn, as one evaluation of the plant reads them (its
// working set larger than one table's). Each run walks inputs that drift as speeds and torques do between
// evaluations. Compare medians: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "reference_lookup.h"
#include "ruvesk_catalogue.h"
#include "table_layout.h"

namespace {

constexpr int kLookups = 256;

std::vector<double> drifting(double first, double step, int count = kLookups) {
    std::vector<double> v;
    for (int k = 0; k < count; ++k) v.push_back(first + step * k);
    return v;
}

using Lookup1D = double (*)(const TableCatalog&, std::int64_t, std::int64_t, double, std::int64_t);
using Lookup2D = double (*)(const TableCatalog&, std::int64_t, double, double, std::int64_t, std::int64_t);

struct Version {
    Lookup1D one;
    Lookup2D two;
};
const Version kBefore{reference::lookup1D, reference::lookup2D};
const Version kAfter{catalogLookup1D, catalogLookup2D};

void OneInput(benchmark::State& state, Version v, double first, double step) {
    const auto inputs = drifting(first, step);
    for (auto _ : state) {
        double sum = 0;
        for (double x : inputs) sum += v.one(tableCatalog, 36, 2, x, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void TwoInput(benchmark::State& state, Version v, std::int64_t table, double u1First, double u1Step, double u2First,
              double u2Step) {
    const auto u1 = drifting(u1First, u1Step), u2 = drifting(u2First, u2Step);
    for (auto _ : state) {
        double sum = 0;
        for (int k = 0; k < kLookups; ++k) sum += v.two(tableCatalog, table, u1[k], u2[k], 0, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Every table of one kind once per pass, at a point inside the axes that moves a little from pass to pass.
void EveryTable(benchmark::State& state, Version v, bool twoInput) {
    struct Point {
        std::int64_t table;
        double u1, u2;
    };
    constexpr int kPasses = 16;
    std::vector<Point> points;
    for (int pass = 0; pass < kPasses; ++pass)
        for (int t = 1; t <= ruvesk_catalogue::kTableCount; ++t) {
            const ruvesk_catalogue::TableLayout layout = ruvesk_catalogue::tableLayout(t);
            if (ruvesk_catalogue::isTwoInput(layout) != twoInput) continue;
            const double f = 0.3 + 0.02 * pass;
            auto inside = [](const std::vector<double>& a, double at) { return a[1] + at * (a[a.size() - 2] - a[1]); };
            points.push_back({t, inside(*layout.rowAxis, f), twoInput ? inside(*layout.columnAxis, 1 - f) : 0.0});
        }
    for (auto _ : state) {
        double sum = 0;
        if (twoInput)
            for (const Point& p : points) sum += v.two(tableCatalog, p.table, p.u1, p.u2, 0, 0);
        else
            for (const Point& p : points) sum += v.one(tableCatalog, p.table, 2, p.u1, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void Force33x2Interior(benchmark::State& state, Version v) { OneInput(state, v, -1250.0, 9.7); }
void Force33x2Extrapolated(benchmark::State& state, Version v) { OneInput(state, v, 1310.0, 3.1); }
void GearLoss29x28Interior(benchmark::State& state, Version v) { TwoInput(state, v, 168, 3.0, 3.9, 20.0, 38.3); }
void Stirring44x9Extrapolated(benchmark::State& state, Version v) {
    TwoInput(state, v, 45, 10010.0, 7.3, 7e-5, 1e-7);
}
void EveryOneInputTable(benchmark::State& state, Version v) { EveryTable(state, v, false); }
void EveryTwoInputTable(benchmark::State& state, Version v) { EveryTable(state, v, true); }

// Bytes of the catalogue's data: every distinct table and axis array once, and the per-table arrays.
void CatalogueBytes(benchmark::State& state) {
    std::set<const double*> arrays, axes;
    double bytes = 0;
    for (std::int64_t k = 0; k < tableCatalog.count; ++k) {
        const std::int64_t rows = tableCatalog.rows[k], columns = tableCatalog.columns[k];
        if (arrays.insert(tableCatalog.data[k]).second) bytes += sizeof(double) * static_cast<double>(rows * columns);
        const TableAxes& a = tableCatalog.axes[k];
        if (a.abscissae && axes.insert(a.abscissae).second) bytes += sizeof(double) * static_cast<double>(rows);
        if (a.rowAxis && axes.insert(a.rowAxis).second) bytes += sizeof(double) * static_cast<double>(rows - 1);
        if (a.columnAxis && axes.insert(a.columnAxis).second) bytes += sizeof(double) * static_cast<double>(columns - 1);
    }
    bytes += static_cast<double>(tableCatalog.count) * (4 * sizeof(std::int64_t) + sizeof(const double*) + sizeof(TableAxes));
    for (auto _ : state) benchmark::DoNotOptimize(bytes);
    state.counters["bytes"] = bytes;
    state.counters["distinct_tables"] = static_cast<double>(arrays.size());
    state.counters["distinct_axes"] = static_cast<double>(axes.size());
}

}  // namespace

#define BEFORE_AND_AFTER(workload)                    \
    BENCHMARK_CAPTURE(workload, Before, kBefore);     \
    BENCHMARK_CAPTURE(workload, After, kAfter)

BEFORE_AND_AFTER(Force33x2Interior);
BEFORE_AND_AFTER(Force33x2Extrapolated);
BEFORE_AND_AFTER(GearLoss29x28Interior);
BEFORE_AND_AFTER(Stirring44x9Extrapolated);
BEFORE_AND_AFTER(EveryOneInputTable);
BEFORE_AND_AFTER(EveryTwoInputTable);
BENCHMARK(CatalogueBytes)->Iterations(1);
BENCHMARK_MAIN();
