// Ruvesk through the library packed in Ruvesk.fmu, as a master drives it: simulated seconds per CPU second
// of four fixed scenarios in 0.01 s communication steps, each iteration one whole run from initialisation.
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
#include "plant_names.h"

namespace {

constexpr double kCommunicationStep = 0.01;

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

struct Scenario {
    std::vector<std::pair<fmi2ValueReference, double>> inputs;
    int steps;
};

// Value references of Ruvesk's inputs.
constexpr fmi2ValueReference kPreload = plant::var::preloadInput,
                             kThirdGearSynchronizer = plant::var::gear_Subsystem3SynchronizerInput,
                             kOilViscosity = plant::kViscosity, kSealRing = plant::var::sealRingInput,
                             kClutch2Command = plant::var::clutch2CapacityCommand,
                             kClutch1Command = plant::var::clutch1CapacityCommand,
                             kInputSideTorque = plant::kInputSideTorque, kOutputSideSpeed = plant::kOutputSideSpeed,
                             kEngineSideSpeed = plant::kEngineSideSpeed;

// Open clutch 1, the output side at 20 rad/s, every synchronizer but third gear's at 0.
std::vector<std::pair<fmi2ValueReference, double>> thirdGearInputs(double synchronizerInput, double engineSideSpeed,
                                                                  double clutch2Command) {
    std::vector<std::pair<fmi2ValueReference, double>> inputs{
        {kOilViscosity, 3e-5}, {kOutputSideSpeed, 20.0}, {kEngineSideSpeed, engineSideSpeed},
        {kClutch2Command, clutch2Command}, {kClutch1Command, 0.0}, {kSealRing, 1.0}, {kPreload, 1.0},
        {kInputSideTorque, 10.0}};
    for (const int sync : plant::var::kGearSynchronizerInput)
        inputs.emplace_back(sync, fmi2ValueReference(sync) == kThirdGearSynchronizer ? synchronizerInput : 0.0);
    return inputs;
}

// Third gear's speed on input shaft 2 for the output side at 20 rad/s: 31/13 · 61/21 · 20 rad/s.
constexpr double kThirdGearShaftSpeed = 1891.0 / 273.0 * 20.0;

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

// The start values, both speed inputs 0; 10 s.
const Scenario kRest{{{kOutputSideSpeed, 0.0}, {kEngineSideSpeed, 0.0}}, 1000};
// Clutches open, the engine side at third gear's speed and third gear's synchronizer at 1 (5 Nm), too weak to
// hold input shaft 2 against its losses: the shaft runs free below the gear's speed; 10 s.
const Scenario kSynchronizerFree{thirdGearInputs(1.0, kThirdGearShaftSpeed, 0.0), 1000};
// The demo's first second held for 10 s: clutches open, the engine side at 150 rad/s, third gear's synchronizer
// at 100 holding input shaft 2 at the gear's speed.
const Scenario kThirdGearHeld{thirdGearInputs(100.0, 150.0, 0.0), 1000};
// The synchronizer-free inputs with clutch 2 closed on its shaft (command 50), stiff; 2 s.
const Scenario kClutchClosed{thirdGearInputs(1.0, kThirdGearShaftSpeed, 50.0), 200};

void registerScenarios(const std::string& suffix, const char* library) {
    const std::pair<const char*, const Scenario*> scenarios[] = {
        {"restScenario", &kRest}, {"synchronizerFreeScenario", &kSynchronizerFree},
        {"thirdGearHeldScenario", &kThirdGearHeld}, {"clutchClosedScenario", &kClutchClosed}};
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
