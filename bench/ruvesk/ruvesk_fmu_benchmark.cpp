// Ruvesk through the library packed in Ruvesk.fmu, as a master drives it: simulated seconds per CPU second
// of three fixed scenarios in 0.01 s communication steps, each iteration one whole run from initialisation.
// With RUVESK_FMU_BASELINE naming another build's Ruvesk.so, each scenario runs through that library too, in
// the same process, so that both meet the same machine load; compare the medians of
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "fmi2_library.h"
#include "library_dimensions.h"

namespace {

constexpr double kCommunicationStep = 0.01;

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

struct Scenario {
    std::vector<std::pair<fmi2ValueReference, double>> inputs;
    int steps;
};

// Open clutches, third gear synchronised: speed inputs 20 and 1891/273 · 20 rad/s.
std::vector<std::pair<fmi2ValueReference, double>> thirdGearSynchronised(double clutch2Command) {
    std::vector<std::pair<fmi2ValueReference, double>> inputs{
        {564, 3e-5}, {569, 20.0}, {570, 138.53479853479854}, {566, clutch2Command}, {567, 0.0},
        {565, 1.0},  {555, 1.0},  {568, 10.0}};
    for (fmi2ValueReference sync : {556u, 557u, 558u, 559u, 560u, 561u, 562u, 563u})
        inputs.emplace_back(sync, sync == 559 ? 1.0 : 0.0);
    return inputs;
}

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

void run(benchmark::State& state, const Scenario& scenario, const char* library) {
    Fmi2Library fmi;
    std::string error;
    if (!loadFmi2Library(library, fmi, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const fmi2CallbackFunctions callbacks = {quietLogger, std::calloc, std::free, nullptr, nullptr};
    double cpu = 0;
    for (auto _ : state) {
        const double begin = cpuSeconds();
        fmi2Component c = fmi.fmi2Instantiate("bench", fmi2CoSimulation, kRuveskGuid, nullptr, &callbacks, fmi2False,
                                              fmi2False);
        fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
        fmi.fmi2EnterInitializationMode(c);
        for (const auto& [vr, value] : scenario.inputs) fmi.fmi2SetReal(c, &vr, 1, &value);
        fmi.fmi2ExitInitializationMode(c);
        for (int k = 0; k < scenario.steps; ++k)
            if (fmi.fmi2DoStep(c, k * kCommunicationStep, kCommunicationStep, fmi2True) != fmi2OK) {
                state.SkipWithError("fmi2DoStep failed");
                break;
            }
        fmi.fmi2FreeInstance(c);
        cpu += cpuSeconds() - begin;
    }
    const double simulated = double(state.iterations()) * scenario.steps * kCommunicationStep;
    state.counters["simulated_s"] = simulated / double(state.iterations());
    state.counters["simulated_s_per_cpu_s"] = simulated / cpu;
    unloadFmi2Library(fmi);
}

// R-REST: the start values, both speed inputs 0; 10 s.
const Scenario kRest{{{569, 0.0}, {570, 0.0}}, 1000};
// R-B1: third gear synchronised, clutches open; 10 s.
const Scenario kThirdGear{thirdGearSynchronised(0.0), 1000};
// R-B2: R-B1 with clutch 2 closed on its shaft (command 50), stiff; 2 s.
const Scenario kClutchClosed{thirdGearSynchronised(50.0), 200};

void registerScenarios(const std::string& suffix, const char* library) {
    const std::pair<const char*, const Scenario*> scenarios[] = {
        {"restScenario", &kRest}, {"thirdGearScenario", &kThirdGear}, {"clutchClosedScenario", &kClutchClosed}};
    for (const auto& [name, scenario] : scenarios)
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
