// The plant's whole equation evaluation on a full variable vector: time per evaluation at
// rest and at an operating point, and the Newton iterations of the eight load loops over a sweep of states.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cosim_instance.h"
#include "evaluate_equations.h"
#include "model_hooks.h"
#include "table_blocks.h"

namespace {

// The sweep moves the gear subsystems' lags up to the last one's synchronizer torque lag.
constexpr RealReference kLastGearTorqueLag = plant::var::gearSynchronizerTorqueLag(plant::kGearLower5);

struct Plant {
    std::vector<double> reals = std::vector<double>(plant::kRealCount, 0.0);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(plant::kIntegerCount, 0);
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    Plant() {
        instance->reals = reals.data();
        instance->integers = integers.data();
        setStartValues(instance.get());
        for (const plant::TableBlock& b : plant::kTableBlocks) (*this)[b.tableId()] = b.table;
        (*this)[plant::kInitialEventFlag] = 0.0;
    }
    RealVector vector() { return {reals.data()}; }
    double& operator[](RealReference r) { return vector()[r]; }
    plant::Reals x() { return {&vector()[plant::kFirstState]}; }
    ModelVector der() { return {&vector()[plant::kFirstDerivative]}; }
};

Plant atRest() {
    Plant p;
    p[plant::kOutputSideSpeed] = 0.0;
    p[plant::kEngineSideSpeed] = 0.0;
    return p;
}

// Open clutches, third gear synchronised; shaft speeds near where that gear holds them.
Plant atB1() {
    Plant p;
    const RealVector r = p.vector();
    r[plant::kViscosity] = 3e-5;
    r[plant::kOutputSideSpeed] = 20.0;
    r[plant::kEngineSideSpeed] = 138.53479853479854;
    for (RealReference input : plant::var::kGearSynchronizerInput) r[input] = 0.0;
    r[plant::var::gear_Subsystem3SynchronizerInput] = 1.0;
    r[plant::var::clutch2CapacityCommand] = r[plant::var::clutch1CapacityCommand] = 0.0;
    r[plant::var::sealRingInput] = r[plant::var::preloadInput] = 1.0;
    r[plant::kInputSideTorque] = 10.0;
    r[plant::var::inputShaft1W] = 138.53479853479854;
    r[plant::var::inputShaft2W] = 61.5;
    return p;
}

void evaluateEquations(benchmark::State& state, Plant p) {
    plant::evaluatePlantEquations(p.x(), p.der());
    for (auto _ : state) {
        plant::evaluatePlantEquations(p.x(), p.der());
        benchmark::DoNotOptimize(p.reals.data());
        benchmark::ClobberMemory();
    }
    state.counters["failed"] = std::isnan(p.der()[kFailureSignal]);
}
BENCHMARK_CAPTURE(evaluateEquations, atRest, atRest())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(evaluateEquations, atB1, atB1())->Unit(benchmark::kMicrosecond);

// Sweeps over the shaft speeds, the speed input and the loops' lagged torques, each evaluation starting
// from the iterate the previous one left, as in a run: random jumps (deterministic), or a slow ramp across
// the same ranges, closer to what an integrator asks.
void loopIterationsOverASweep(benchmark::State& state) {
    constexpr int kPoints = 2000;
    const bool ramp = state.range(0) != 0;
    std::array<long, plant::kMeshLoopCount> total{};
    std::array<int, plant::kMeshLoopCount> most{};
    long evaluations = 0, failures = 0;
    for (auto _ : state) {
        Plant p = atB1();
        std::uint32_t seed = 12345;
        auto random = [&seed](double low, double high) {
            seed = seed * 1664525u + 1013904223u;
            return low + (high - low) * (seed >> 8) / double(1u << 24);
        };
        for (int n = 0; n < kPoints; ++n) {
            const double f = double(n) / kPoints;
            auto next = [&](double low, double high) { return ramp ? low + (high - low) * f : random(low, high); };
            const RealVector r = p.vector();
            r[plant::kOutputSideSpeed] = next(-60, 60);
            r[plant::var::inputShaft1W] = next(-400, 400);
            r[plant::var::inputShaft2W] = next(400, -400);
            for (const RealReference lag : fromTo(plant::var::kFirstGearLag, kLastGearTorqueLag))
                r[lag] = next(-20, 20);
            plant::LoopIterations iterations{};
            plant::evaluatePlantEquations(p.x(), p.der(), &iterations);
            ++evaluations;
            if (std::isnan(p.der()[kFailureSignal])) ++failures;
            for (int k = 0; k < plant::kMeshLoopCount; ++k) {
                if (iterations[k] < 0) continue;
                total[k] += iterations[k];
                most[k] = std::max(most[k], iterations[k]);
            }
        }
    }
    for (int k = 0; k < plant::kMeshLoopCount; ++k) {
        state.counters["mean" + std::to_string(k + 1)] = double(total[k]) / double(evaluations);
        state.counters["max" + std::to_string(k + 1)] = most[k];
    }
    state.counters["failed"] = double(failures);
}
BENCHMARK(loopIterationsOverASweep)->ArgName("ramp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
