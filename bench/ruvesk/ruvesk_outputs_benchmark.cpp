// The plant's output hook on one instance's vector in its operating range: 26 table lookups, the taper
// pair's loads and the two loss powers, once per communication step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cosim_instance.h"
#include "model_hooks.h"
#include "plant_layout.h"

namespace {

struct RunningPlant {
    std::vector<double> reals = std::vector<double>(plant::kRealCount, 0.0);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(plant::kIntegerCount, 0);
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    RunningPlant() {
        instance->reals = reals.data();
        instance->integers = integers.data();
        setStartValues(instance.get());
        handleDiscreteEvent(plant::kEventIterationPass, 0.0, x(), reals.data() + plant::kFirstPreValue);
        // Both shafts turning, mesh forces of a loaded gear pair, oil at a mid viscosity.
        reals[plant::kOutputSideSpeed] = 120.0;
        reals[plant::kEngineSideSpeed] = 210.0;
        reals[40] = 205.0;
        reals[42] = 180.0;
        reals[plant::kViscosity] = 2e-5;
        reals[4] = 8e5;
        const double forces[] = {2359, 1098, 1066, 4045, 2015, 1847};
        for (int k = 0; k < 3; ++k) reals[528 + k] = forces[k], reals[499 + k] = forces[3 + k];
    }
    double* x() { return reals.data() + 1; }
};

void computeOutputsOnce(benchmark::State& state) {
    RunningPlant p;
    for (auto _ : state) {
        computeOutputs(p.reals[0], p.x(), p.reals.data() + plant::kFirstDerivative);
        benchmark::DoNotOptimize(p.reals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(computeOutputsOnce);

}  // namespace
