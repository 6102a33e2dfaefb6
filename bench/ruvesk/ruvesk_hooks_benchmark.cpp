// The plant's hooks on one instance's vectors: start values, one pass of the event iteration with its 265
// integer tests, the zero crossings that the integrator evaluates at every point it tests, and the outputs
// computed once per communication step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cosim_instance.h"
#include "model_hooks.h"
#include "plant_layout.h"
#include "plant_names.h"

namespace {

struct Plant {
    std::vector<double> reals = std::vector<double>(plant::kRealCount, 0.0);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(plant::kIntegerCount, 0);
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    Plant() {
        instance->reals = reals.data();
        instance->integers = integers.data();
        setStartValues(instance.get());
    }
    RealVector vector() { return {reals.data()}; }
    double& operator[](RealReference r) { return vector()[r]; }
    ModelVector x() { return {&vector()[plant::kFirstState]}; }
    ModelVector pre() { return {&vector()[plant::kFirstPreValue]}; }
};

void setStartValuesOnce(benchmark::State& state) {
    Plant p;
    for (auto _ : state) {
        setStartValues(p.instance.get());
        benchmark::DoNotOptimize(p.reals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(setStartValuesOnce);

// After the initial event: every pass only tests the 265 table ids.
void eventIterationPass(benchmark::State& state) {
    Plant p;
    handleDiscreteEvent(plant::kEventIterationPass, 0.0, p.x(), p.pre());
    for (auto _ : state) {
        benchmark::DoNotOptimize(handleDiscreteEvent(plant::kEventIterationPass, 0.0, p.x(), p.x()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(eventIterationPass);

// The initial event itself: 265 assignments and 265 tests.
void initialEventPass(benchmark::State& state) {
    Plant p;
    double* flag = &p[plant::kInitialEventFlag];
    for (auto _ : state) {
        *flag = 1.0;
        benchmark::DoNotOptimize(handleDiscreteEvent(plant::kEventIterationPass, 0.0, p.x(), p.x()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(initialEventPass);

void zeroCrossingsOnce(benchmark::State& state) {
    Plant p;
    double z[2];
    for (auto _ : state) {
        zeroCrossings(0.0, p.x(), p.x(), IndicatorVector{z});
        benchmark::DoNotOptimize(z);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(zeroCrossingsOnce);

// The outputs in the operating range: 26 table lookups, the taper pair's loads and the two loss powers. Both
// shafts turning, mesh forces of a loaded gear pair, oil at a mid viscosity, table ids assigned.
void computeOutputsOnce(benchmark::State& state) {
    Plant p;
    handleDiscreteEvent(plant::kEventIterationPass, 0.0, p.x(), p.pre());
    p[plant::kOutputSideSpeed] = 120.0;
    p[plant::kEngineSideSpeed] = 210.0;
    p[plant::var::inputShaft1W] = 205.0;
    p[plant::var::inputShaft2W] = 180.0;
    p[plant::kViscosity] = 2e-5;
    p[plant::var::sealRingInputLag] = 8e5;
    p[plant::var::gear_wLoss9::tangentialForce] = 2359;
    p[plant::var::gear_wLoss9::radialForce] = 1098;
    p[plant::var::gear_wLoss9::axialForce] = 1066;
    p[plant::var::gear_wLoss10::tangentialForce] = 4045;
    p[plant::var::gear_wLoss10::radialForce] = 2015;
    p[plant::var::gear_wLoss10::axialForce] = 1847;
    for (auto _ : state) {
        computeOutputs(p[plant::kTime], p.x(), {&p[plant::kFirstDerivative]});
        benchmark::DoNotOptimize(p.reals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(computeOutputsOnce);

}  // namespace

BENCHMARK_MAIN();
