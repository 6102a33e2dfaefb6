// Simulated seconds per CPU second of Pellidar driven through its FMI functions in a standard scenario.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <string>

#include "fmi2_library.h"
#include "pellidar_identity.h"
#include "pellidar_variables.h"
#include "vek_value_reference.h"

namespace {

constexpr double kCommunicationStep = 0.1;
constexpr int kStepsPerSimulatedSecond = 10;

constexpr fmi2ValueReference Input(pellidar::Input u) { return vek::EncodeValueReference(vek::kContinuousInput, u); }

void QuietFmiLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

// Standard scenario: the transmission warms up from 298.15 K behind a warm engine (363.15 K at the case
// housing, 353.15 K at the starting device), the oil cooler runs at 10 l/min oil and 20 l/min coolant of
// 358.15 K, the vehicle drives at 50 km/h in air of 298.15 K, 1500 W go into the gear set and 800 W into the
// oil, and the starting device takes 2500 W plus a slip load of 1500 W swinging with a period of 4 pi s,
// set at every communication point. Each iteration simulates one further second in 0.1 s steps.
void PellidarSimulatedSecond(benchmark::State& state) {
    Fmi2Library fmi;
    std::string error;
    if (!loadFmi2Library(PELLIDAR_LIBRARY, fmi, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const fmi2CallbackFunctions callbacks = {QuietFmiLogger, nullptr, nullptr, nullptr, nullptr};
    const std::string resources = std::string("file://") + PELLIDAR_RESOURCES_DIR;
    fmi2Component c = fmi.fmi2Instantiate("bench", fmi2CoSimulation, pellidar::kGuid, resources.c_str(), &callbacks,
                                          fmi2False, fmi2False);
    using namespace pellidar;
    const fmi2ValueReference inputs[] = {Input(kTinENtoCH),       Input(kTinENtoSD),       Input(kTinTStoOC),
                                         Input(kTinAirtoCH),      Input(kVIdot1OilCooler), Input(kVIdot2OilCooler),
                                         Input(kQfGear),          Input(kQfOil),           Input(kQfStartDevice),
                                         Input(kVCaseHousing)};
    const double values[] = {363.15, 353.15, 358.15, 298.15, 10.0 / 60000, 20.0 / 60000, 1500.0, 800.0, 2500.0,
                             50.0 / 3.6};
    if (!c || fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) != fmi2OK ||
        fmi.fmi2SetReal(c, inputs, std::size(inputs), values) != fmi2OK || fmi.fmi2EnterInitializationMode(c) != fmi2OK ||
        fmi.fmi2ExitInitializationMode(c) != fmi2OK) {
        state.SkipWithError("Pellidar did not initialize");
        if (c) fmi.fmi2FreeInstance(c);
        unloadFmi2Library(fmi);
        return;
    }
    const fmi2ValueReference startDeviceLoad = Input(kQfStartDevice);
    long step = 0;
    for (auto _ : state) {
        for (int k = 0; k < kStepsPerSimulatedSecond; ++k, ++step) {
            const double t = step * kCommunicationStep;
            const double load = 2500.0 + 1500.0 * std::sin(0.5 * t);
            fmi.fmi2SetReal(c, &startDeviceLoad, 1, &load);
            if (fmi.fmi2DoStep(c, t, kCommunicationStep, fmi2True) != fmi2OK) {
                state.SkipWithError("fmi2DoStep failed");
                break;
            }
        }
    }
    state.counters["simulated_s_per_cpu_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    fmi.fmi2FreeInstance(c);
    unloadFmi2Library(fmi);
}
BENCHMARK(PellidarSimulatedSecond)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
