// Two-dimensional table lookup through the table object versus a plain interval search on the same data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "ModelicaStandardTables.h"

namespace {

constexpr int kRows = 21; // u1 grid points (speed)
constexpr int kCols = 16; // u2 grid points (torque)
constexpr int kLookups = 230;

// Row-major, 22 by 17: column 0 holds the u1 grid, row 0 the u2 grid, and the corner stays 0. The
// value at i = 2, j = 3 sits at index 2 * 17 + 3 = 37 and is 0.006 + 1.0 = 1.006.
std::vector<double> MakeMatrix() {
    std::vector<double> m((kRows + 1) * (kCols + 1), 0.0);
    for (int i = 1; i <= kRows; ++i) m[i * (kCols + 1)] = 100.0 * i;
    for (int j = 1; j <= kCols; ++j) m[j] = 25.0 * j;
    for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kCols; ++j) m[i * (kCols + 1) + j] = 0.001 * i * j + 0.5 * i;
    return m;
}

// Inputs that drift slowly, as speeds and torques do from one evaluation to the next.
std::vector<std::pair<double, double>> MakeInputs() {
    std::vector<std::pair<double, double>> inputs;
    // From k = 218 on both inputs lie beyond the grids' ends (2103.8 over 2100, 400.6 over 400),
    // so the last 12 lookups extrapolate.
    for (int k = 0; k < kLookups; ++k) inputs.emplace_back(120.0 + 9.1 * k, 30.0 + 1.7 * k);
    return inputs;
}

void TableObjectLookup(benchmark::State& state) {
    const std::vector<double> matrix = MakeMatrix();
    // The sizes passed include the grid row and column.
    void* table = ModelicaStandardTables_CombiTable2D_init("NoName", "NoName", matrix.data(), kRows + 1, kCols + 1, 1);
    const auto inputs = MakeInputs();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [u1, u2] : inputs) sum += ModelicaStandardTables_CombiTable2D_getValue(table, u1, u2);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
    ModelicaStandardTables_CombiTable2D_close(table);
}
BENCHMARK(TableObjectLookup);

// Reference: binary interval search on both grids and bilinear interpolation, nothing else.
void PlainIntervalSearch(benchmark::State& state) {
    const std::vector<double> matrix = MakeMatrix();
    std::vector<double> g1, g2;
    for (int i = 1; i <= kRows; ++i) g1.push_back(matrix[i * (kCols + 1)]);
    for (int j = 1; j <= kCols; ++j) g2.push_back(matrix[j]);
    const auto inputs = MakeInputs();
    auto interval = [](const std::vector<double>& g, double u) {
        const size_t above = static_cast<size_t>(std::upper_bound(g.begin(), g.end(), u) - g.begin());
        // Zero is tested first because above - 1 would wrap around. The upper limit keeps g[i + 1]
        // valid: for u1 = 2203.9 above is 21 and the result 19, the last interval.
        return above == 0 ? size_t{0} : std::min(above - 1, g.size() - 2);
    };
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [u1, u2] : inputs) {
            const size_t i = interval(g1, u1), j = interval(g2, u2);
            // Not limited to 0..1: u1 = 2203.9 gives (2203.9 - 2000) / 100 = 2.039, which extends
            // the last interval's line.
            const double t1 = (u1 - g1[i]) / (g1[i + 1] - g1[i]);
            const double t2 = (u2 - g2[j]) / (g2[j + 1] - g2[j]);
            // The added ones skip the grid row and column, so i = 0 starts at index 18, the first
            // table value.
            const double* r0 = &matrix[(i + 1) * (kCols + 1) + 1];
            const double* r1 = r0 + (kCols + 1);
            const double y0 = r0[j] + (r0[j + 1] - r0[j]) * t2;
            const double y1 = r1[j] + (r1[j + 1] - r1[j]) * t2;
            sum += y0 + (y1 - y0) * t1;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts lookups, not iterations, so the rate compares directly with the table object's.
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(PlainIntervalSearch);

} // namespace

BENCHMARK_MAIN();
