// Ruvesk through the library packed in Ruvesk.fmu, as a master drives it: simulated seconds per CPU second
// of the fixed scenarios in 0.01 s communication steps, each iteration one whole run from initialisation.
// With RUVESK_FMU_BASELINE naming another build's Ruvesk.so, each scenario runs through that library too, in
// the same process, so that both meet the same machine load; compare the medians of
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "ruvesk_scenarios.h"

namespace {

using namespace ruvesk_bench;

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

void run(benchmark::State& state, const Scenario& scenario, const char* library) {
    Fmi2Library fmi;
    std::string error;
    if (!loadFmi2Library(library, fmi, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double begin = cpuSeconds();
        const bool ok = simulate(fmi, scenario, [](fmi2Component) {});
        cpu += cpuSeconds() - begin;
        if (!ok) {
            state.SkipWithError("fmi2DoStep failed");
            break;
        }
    }
    const double simulated = double(state.iterations()) * simulatedSeconds(scenario);
    state.counters["simulated_s"] = simulatedSeconds(scenario);
    state.counters["simulated_s_per_cpu_s"] = simulated / cpu;
    unloadFmi2Library(fmi);
}

void registerScenarios(const std::string& suffix, const char* library) {
    for (const auto& [name, scenario] : kScenarios)
        benchmark::RegisterBenchmark((name + suffix).c_str(), run, *scenario, library)
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* baseline = std::getenv("RUVESK_FMU_BASELINE");
    registerScenarios(baseline ? "/After" : "", RUVESK_FMU_LIBRARY);
    if (baseline) registerScenarios("/Before", baseline);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
