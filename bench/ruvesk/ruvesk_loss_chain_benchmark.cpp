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

// Owns the variable vectors that the instance only points into. The unique_ptr makes it move-only,
// so two plants can't end up sharing one instance.
struct Plant {
    std::vector<double> reals = std::vector<double>(plant::kRealCount, 0.0);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(plant::kIntegerCount, 0);
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    Plant(double viscosity, double outputSpeed, double engineSpeed, double inputShaft1Speed, double inputShaft2Speed) {
        instance->reals = reals.data();
        instance->integers = integers.data();
        setStartValues(instance.get());
        // Table ids are written straight into the vector, with the initial-event flag cleared
        // after them, so no event pass runs here.
        for (const plant::TableBlock& b : plant::kTableBlocks) (*this)[b.tableId()] = b.table;
        (*this)[plant::kInitialEventFlag] = 0.0;
        (*this)[plant::kRelationUpperValue] = viscosity >= plant::kUpperViscosityNode ? 1.0 : 0.0;
        (*this)[plant::kRelationLowerValue] = viscosity < plant::kLowerViscosityNode ? 1.0 : 0.0;
        (*this)[plant::kViscosity] = viscosity;
        (*this)[plant::kOutputSideSpeed] = outputSpeed;
        (*this)[plant::kEngineSideSpeed] = engineSpeed;
        (*this)[plant::var::inputShaft1W] = inputShaft1Speed;
        (*this)[plant::var::inputShaft2W] = inputShaft2Speed;
        // Has to come last, since it evaluates from the viscosity, speeds and relation values set
        // above.
        plant::evaluatePlantEquations(x(), der());
    }
    RealVector vector() { return {reals.data()}; }
    // The view is a temporary, but the reference points into reals and stays valid after it.
    double& operator[](RealReference r) { return vector()[r]; }
    plant::Reals x() { return {&vector()[plant::kFirstState]}; }
    ModelVector der() { return {&vector()[plant::kFirstDerivative]}; }
};

// BENCHMARK_CAPTURE evaluates its Plant argument inside the call, so construction stays outside
// the timed loop.
void synchronizersAndGearLosses(benchmark::State& state, Plant p) {
    for (auto _ : state) {
        // A fresh zeroed scratch each pass, with the chain's inputs filled in by hand; fabs makes
        // the shaft rpm magnitudes, whichever way the shafts turn.
        plant::EquationScratch s{};
        s.heldOutputSideSpeed = p[plant::kOutputSideSpeed];
        s.inputShaft1Rpm = std::fabs(plant::kRpmPerRadPerSecond * p[plant::var::inputShaft1W]);
        s.inputShaft2Rpm = std::fabs(plant::kRpmPerRadPerSecond * p[plant::var::inputShaft2W]);
        plant::evaluateSynchronizersAndGearLosses(p.x(), p.der(), s);
        // Timed along with the chain.
        plant::signalNonFiniteDerivatives(p.der());
        benchmark::DoNotOptimize(p.reals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(synchronizersAndGearLosses, atRest, Plant(1.0, 0.0, 0.0, 0.0, 0.0))->Unit(benchmark::kMicrosecond);
// 138.5348 is 1891/273 · 20 rad/s, third gear's speed for this output speed; input shaft 2 turns
// well below it at 61.5.
BENCHMARK_CAPTURE(synchronizersAndGearLosses, atB1, Plant(3e-5, 20.0, 138.53479853479854, 138.53479853479854, 61.5))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
