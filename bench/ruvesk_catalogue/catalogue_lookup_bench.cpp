// Lookups in Ruvesk's compiled tables: one-input 33 x 2 (force table 36) inside and beyond its abscissae,
// two-input 29 x 28 (gear loss slice 168) inside, 44 x 9 (stirring map 45) beyond both axes. Each run
// walks inputs that drift as speeds and torques do between evaluations.
#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "ruvesk_catalogue.h"

namespace {

constexpr int kLookups = 256;

std::vector<double> drifting(double first, double step) {
    std::vector<double> v;
    for (int k = 0; k < kLookups; ++k) v.push_back(first + step * k);
    return v;
}

void OneInput(benchmark::State& state, double first, double step) {
    const auto inputs = drifting(first, step);
    for (auto _ : state) {
        double sum = 0;
        for (double x : inputs) sum += tableLookup1D(36, 2, x, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void TwoInput(benchmark::State& state, std::int64_t table, double u1First, double u1Step, double u2First, double u2Step) {
    const auto u1 = drifting(u1First, u1Step), u2 = drifting(u2First, u2Step);
    for (auto _ : state) {
        double sum = 0;
        for (int k = 0; k < kLookups; ++k) sum += tableLookup2D(table, u1[k], u2[k], 0, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void Force33x2Interior(benchmark::State& state) { OneInput(state, -1250.0, 9.7); }
void Force33x2Extrapolated(benchmark::State& state) { OneInput(state, 1310.0, 3.1); }
void GearLoss29x28Interior(benchmark::State& state) { TwoInput(state, 168, 3.0, 3.9, 20.0, 38.3); }
void Stirring44x9Extrapolated(benchmark::State& state) { TwoInput(state, 45, 10010.0, 7.3, 7e-5, 1e-7); }

// Bytes of the catalogue's data: every distinct table array once, and the per-table arrays of the catalogue.
void CatalogueBytes(benchmark::State& state) {
    std::set<const double*> arrays;
    double bytes = 0;
    for (std::int64_t k = 0; k < tableCatalog.count; ++k) {
        if (arrays.insert(tableCatalog.data[k]).second)
            bytes += sizeof(double) * static_cast<double>(tableCatalog.rows[k] * tableCatalog.columns[k]);
    }
    bytes += static_cast<double>(tableCatalog.count) * (4 * sizeof(std::int64_t) + sizeof(const double*));
    for (auto _ : state) benchmark::DoNotOptimize(bytes);
    state.counters["bytes"] = bytes;
    state.counters["distinct_tables"] = static_cast<double>(arrays.size());
}

}  // namespace

BENCHMARK(Force33x2Interior);
BENCHMARK(Force33x2Extrapolated);
BENCHMARK(GearLoss29x28Interior);
BENCHMARK(Stirring44x9Extrapolated);
BENCHMARK(CatalogueBytes)->Iterations(1);
BENCHMARK_MAIN();
