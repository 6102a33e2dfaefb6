// The synchronizer chain and gear-loss maps of the plant's evaluation on a full variable vector, after one
// whole evaluation has set what they read: time per pass at rest and at an operating point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cosim_instance.h"
#include "evaluate_equations.h"
#include "gear_losses.h"
#include "model_hooks.h"
#include "table_blocks.h"

namespace {

struct Plant {
    std::vector<double> reals = std::vector<double>(plant::kRealCount, 0.0);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(plant::kIntegerCount, 0);
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    Plant(double viscosity, double outputSpeed, double engineSpeed, double inputShaft1Speed, double inputShaft2Speed) {
        instance->reals = reals.data();
        instance->integers = integers.data();
        setStartValues(instance.get());
        for (const plant::TableBlock& b : plant::kTableBlocks) reals[b.valueReference] = b.table;
        reals[plant::kInitialEventFlag] = 0.0;
        reals[plant::kRelationUpperValue] = viscosity >= plant::kUpperViscosityNode ? 1.0 : 0.0;
        reals[plant::kRelationLowerValue] = viscosity < plant::kLowerViscosityNode ? 1.0 : 0.0;
        reals[plant::kViscosity] = viscosity;
        reals[plant::kOutputSideSpeed] = outputSpeed;
        reals[plant::kEngineSideSpeed] = engineSpeed;
        reals[plant::var::inputShaft1W] = inputShaft1Speed;
        reals[plant::var::inputShaft2W] = inputShaft2Speed;
        plant::evaluatePlantEquations(x(), der());
    }
    double* x() { return reals.data() + plant::kFirstState; }
    double* der() { return reals.data() + plant::kFirstDerivative; }
};

void synchronizersAndGearLosses(benchmark::State& state, Plant p) {
    for (auto _ : state) {
        plant::EquationScratch s{};
        s.heldOutputSideSpeed = p.reals[plant::kOutputSideSpeed];
        s.inputShaft1Rpm = std::fabs(plant::kRpmPerRadPerSecond * p.reals[plant::var::inputShaft1W]);
        s.inputShaft2Rpm = std::fabs(plant::kRpmPerRadPerSecond * p.reals[plant::var::inputShaft2W]);
        plant::evaluateSynchronizersAndGearLosses(p.x(), p.der(), s);
        plant::signalNonFiniteDerivatives(p.der());
        benchmark::DoNotOptimize(p.reals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(synchronizersAndGearLosses, atRest, Plant(1.0, 0.0, 0.0, 0.0, 0.0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(synchronizersAndGearLosses, atB1, Plant(3e-5, 20.0, 138.53479853479854, 138.53479853479854, 61.5))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
