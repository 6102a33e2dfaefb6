// The integrator's work in Ruvesk's fixed scenarios, per simulated second of stepping (initialization not
// counted): accepted and rejected Cash-Karp steps, evaluations of the equations, event-location iterations,
// relation changes and event-iteration passes; beside them simulated seconds per CPU second of whole runs. Also
// third gear's synchronizer holding input shaft 2 at a range of capacities.
// The library's objects are linked in, and the linker routes the runtime's calls of three model hooks
// (evaluateEquations, zeroCrossings, handleDiscreteEvent) through counting wrappers, so the code that runs is
// the code Ruvesk.fmu ships. The counts follow from the vector each call receives:
// - an accepted step ends with the zero crossings at its end point, on the instance's own vector, after those
//   at its start, on the integrator's copy of the start values;
// - every other zero-crossing call on a copy is one iteration of locating an event, which also evaluates the
//   equations once on a copy;
// - each attempted step evaluates the equations five times on stage copies.
// The runtime's evaluations on the instance's own vector (start and end of steps, the event iteration) count
// among the evaluations only.
#define FMI2_EXPORT_FUNCTIONS
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "cosim_instance.h"
#include "plant_layout.h"
#include "ruvesk_scenarios.h"

namespace {

using namespace ruvesk_bench;

constexpr int kStagesPerAttempt = 5;

struct HookCalls {
    long evaluations = 0;
    long evaluationsOnCopies = 0;
    long crossingsAtStepEnds = 0;
    long crossingsOnCopies = 0;
    long relationChanges = 0;
    long eventPasses = 0;

    void add(const HookCalls& c) {
        evaluations += c.evaluations;
        evaluationsOnCopies += c.evaluationsOnCopies;
        crossingsAtStepEnds += c.crossingsAtStepEnds;
        crossingsOnCopies += c.crossingsOnCopies;
        relationChanges += c.relationChanges;
        eventPasses += c.eventPasses;
    }
};

HookCalls calls;
const double* instanceVector = nullptr;  // x of the instance being counted: its reals from index 1

bool onInstanceVector(const double* x) {
    return instanceVector != nullptr && x >= instanceVector && x < instanceVector + plant::kRealCount - 1;
}

// The FMI functions as linked in with the library's objects.
Fmi2Library linkedLibrary() {
    Fmi2Library fmi;
#define LINKED_FUNCTION(name, ret, params) fmi.name = &::name;
    FMI2_FUNCTION_LIST(LINKED_FUNCTION)
#undef LINKED_FUNCTION
    return fmi;
}

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

void run(benchmark::State& state, const Scenario& scenario) {
    const Fmi2Library fmi = linkedLibrary();
    double cpu = 0;
    HookCalls total;
    for (auto _ : state) {
        const double begin = cpuSeconds();
        const bool ok = simulate(fmi, scenario, [](fmi2Component c) {
            calls = HookCalls{};
            instanceVector = modelVariables(static_cast<CoSimInstance*>(c)).base;
        });
        cpu += cpuSeconds() - begin;
        instanceVector = nullptr;
        if (!ok) {
            state.SkipWithError("fmi2DoStep failed");
            return;
        }
        total.add(calls);
    }
    const long accepted = total.crossingsAtStepEnds;
    const long locateIterations = total.crossingsOnCopies - accepted;
    const long stageEvaluations = total.evaluationsOnCopies - locateIterations;
    if (locateIterations < 0 || stageEvaluations % kStagesPerAttempt != 0) {
        state.SkipWithError("the integrator's hook calls no longer match the counting rules");
        return;
    }
    const double simulated = double(state.iterations()) * simulatedSeconds(scenario);
    state.counters["simulated_s_per_cpu_s"] = simulated / cpu;
    state.counters["steps_per_simulated_s"] = double(accepted) / simulated;
    state.counters["rejected_per_simulated_s"] = double(stageEvaluations / kStagesPerAttempt - accepted) / simulated;
    state.counters["evaluations_per_simulated_s"] = double(total.evaluations) / simulated;
    state.counters["event_locations_per_simulated_s"] = double(locateIterations) / simulated;
    state.counters["relation_changes_per_simulated_s"] = double(total.relationChanges) / simulated;
    state.counters["event_passes_per_simulated_s"] = double(total.eventPasses) / simulated;
}

}  // namespace

// The wrappers the linker puts in place of the hooks for every call from the runtime's objects.
// The hooks' mangled names: evaluateEquations(int, double, ModelVector, ModelVector), zeroCrossings(double,
// ModelVector, ModelVector, IndicatorVector) and handleDiscreteEvent(int, double, ModelVector, ModelVector).
using X = ModelVector;
using Z = IndicatorVector;
extern "C" void __real__Z17evaluateEquationsidN9positions8ViewFromId13RealReferenceLS1_1EEES2_(int, double, X, X);
extern "C" void __wrap__Z17evaluateEquationsidN9positions8ViewFromId13RealReferenceLS1_1EEES2_(int n, double t, X x,
                                                                                              X der) {
    ++calls.evaluations;
    if (!onInstanceVector(x.base)) ++calls.evaluationsOnCopies;
    __real__Z17evaluateEquationsidN9positions8ViewFromId13RealReferenceLS1_1EEES2_(n, t, x, der);
}

extern "C" void __real__Z13zeroCrossingsdN9positions8ViewFromId13RealReferenceLS1_1EEES2_NS_4ViewId9IndicatorEE(
    double, X, X, Z);
extern "C" void __wrap__Z13zeroCrossingsdN9positions8ViewFromId13RealReferenceLS1_1EEES2_NS_4ViewId9IndicatorEE(
    double t, X x, X pre, Z z) {
    if (!onInstanceVector(x.base))
        ++calls.crossingsOnCopies;
    else if (!onInstanceVector(z.base))
        ++calls.crossingsAtStepEnds;
    __real__Z13zeroCrossingsdN9positions8ViewFromId13RealReferenceLS1_1EEES2_NS_4ViewId9IndicatorEE(t, x, pre, z);
}

extern "C" int __real__Z19handleDiscreteEventidN9positions8ViewFromId13RealReferenceLS1_1EEES2_(int, double, X, X);
extern "C" int __wrap__Z19handleDiscreteEventidN9positions8ViewFromId13RealReferenceLS1_1EEES2_(int kind, double t,
                                                                                               X x, X pre) {
    if (kind == plant::kEventIterationPass)
        ++calls.eventPasses;
    else
        ++calls.relationChanges;
    return __real__Z19handleDiscreteEventidN9positions8ViewFromId13RealReferenceLS1_1EEES2_(kind, t, x, pre);
}

// Third gear's synchronizer at input u with the engine side at 150 rad/s (the demo's first second held for 2 s):
// how the work grows with the synchronizer's capacity while it holds input shaft 2 at the gear's speed.
constexpr double kSynchronizerInputs[] = {1.0, 50.0, 100.0, 200.0, 400.0};
constexpr int kSynchronizerSweepSteps = 200;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const auto& [name, scenario] : kScenarios)
        benchmark::RegisterBenchmark(name, run, *scenario)->Unit(benchmark::kSecond)->Iterations(1);
    static std::vector<Scenario> synchronizerSweep;
    for (const double u : kSynchronizerInputs)
        synchronizerSweep.push_back({thirdGearInputs(u, 150.0, 0.0), kSynchronizerSweepSteps});
    for (std::size_t k = 0; k < synchronizerSweep.size(); ++k)
        benchmark::RegisterBenchmark(("thirdGearSynchronizer/u:" + std::to_string(int(kSynchronizerInputs[k]))).c_str(),
                                     run, synchronizerSweep[k])
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
