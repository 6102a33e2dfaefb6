// Characteristic curves, maps and hysteresis curves evaluated as integration does: many calls at abscissas
// that drift a little from one call to the next, between events (zero functions requested).
#include <benchmark/benchmark.h>

#include <vector>

#include "vek_hysteresis.h"
#include "vek_maps.h"

namespace {

// With the spacings in Grid, the axes run from 0 to 400 in x and from 0 to 375 in y; the wrap
// limits in the loops below repeat these ends and must change with them.
constexpr int kPoints = 41;
constexpr int kLines = 16;

// The values are stored with x running fastest: point (i, j) is at j * 41 + i, so i = 2, j = 3 is
// element 125 with the value 1.006.
struct Grid {
    std::vector<double> x, y, values;
    Grid() {
        for (int i = 0; i < kPoints; ++i) x.push_back(10.0 * i);
        for (int j = 0; j < kLines; ++j) y.push_back(25.0 * j);
        for (int j = 0; j < kLines; ++j)
            for (int i = 0; i < kPoints; ++i) values.push_back(0.001 * i * j + 0.5 * i);
    }
};

// One zero-initialised record serves all benchmarks here, so whatever a call writes to it stays
// for the next.
RuntimeRecord* Record() {
    static RuntimeRecord record{};
    return &record;
}

void BM_LinearCurve(benchmark::State& state) {
    Grid g;
    const CurveColumn column{VEK_CURVE_LINEAR, 0.0, VEK_CURVE_EXTRAPOLATE};
    const double* ordinates[] = {g.values.data()};
    CurveTable curve{kPoints, 1, &column, g.x.data(), ordinates, nullptr, "bench", 0, nullptr};
    // Lives outside the loop so that each evaluation can start from what the last one left.
    CurveState cs{-1, 0, 0, 0};
    CurveState* csp = &cs;
    double z = 0, x = 0;
    for (auto _ : state) {
        // About 27 successive calls fall in one interval of width 10. The last call of a sweep
        // lands near 400.34, just past the table, and extrapolates.
        x = x > 400 ? 0 : x + 0.37;
        benchmark::DoNotOptimize(CurveEvaluate(&curve, &csp, Record(), &z, x));
    }
}
BENCHMARK(BM_LinearCurve);

void BM_LinearMap2D(benchmark::State& state) {
    Grid g;
    const MapAxis axes[3] = {{VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE}, {VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE}, {}};
    MapTable map{kPoints, kLines, 1, axes, g.x.data(), g.y.data(), nullptr, g.values.data(), nullptr, {}, nullptr};
    MapAxisCache caches[3] = {{-1, {}}, {-1, {}}, {-1, {}}};
    MapAxisCache* cp = caches;
    double z[2] = {}, x = 0, y = 0;
    for (auto _ : state) {
        x = x > 400 ? 0 : x + 0.37;
        // The y sweep takes about three times as many calls as the x sweep, so the pairs keep
        // changing.
        y = y > 375 ? 0 : y + 0.11;
        benchmark::DoNotOptimize(MapValue2D(&map, &cp, Record(), z, x, y));
    }
}
BENCHMARK(BM_LinearMap2D);

void BM_SmoothHysteresis(benchmark::State& state) {
    const double x[] = {0, 10}, centre[] = {0, 10}, upper[] = {1, 1}, lower[] = {-1, -1};
    const double* ordinates[] = {centre, upper, lower};
    const CurveColumn columns[3] = {{VEK_CURVE_LINEAR, 0, VEK_CURVE_EXTRAPOLATE},
                                    {VEK_CURVE_LINEAR, 0, VEK_CURVE_EXTRAPOLATE},
                                    {VEK_CURVE_LINEAR, 0, VEK_CURVE_EXTRAPOLATE}};
    RangeRatioCache ratios[3] = {};
    CurveTable curve{2, 3, columns, x, ordinates, nullptr, "band", VEK_CURVE_KIND_BAND, ratios};
    CurveState cs{-1, 0, 0, 0};
    CurveState* csp = &cs;
    HysteresisState hs{};
    HysteresisParameters P{2, 0, 0.0, 2, 0.01};
    double z[VEK_HYSTERESIS_ZERO_COUNT] = {}, zPrev[VEK_HYSTERESIS_ZERO_COUNT] = {}, u = 0;
    for (auto _ : state) {
        // u stays within the table's 0 to 10; the drop from about 9.009 to 0 gives one large
        // reversal in some 694 calls.
        u = u > 9 ? 0 : u + 0.013;
        benchmark::DoNotOptimize(HysteresisValue(&curve, &csp, &hs, Record(), z, zPrev, u, 1.0, 2.0, &P));
    }
}
BENCHMARK(BM_SmoothHysteresis);

} // namespace

BENCHMARK_MAIN();
