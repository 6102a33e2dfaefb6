// Simulated seconds per CPU second of Strevon driven through its FMI functions, and the cost of one step
// of the Cash-Karp integrator on the drive shaft model.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "cash_karp.h"
#include "cosim_instance.h"
#include "drive_shaft_variables.h"
#include "fmi2_library.h"
#include "model_hooks.h"

namespace {

constexpr double kCommunicationStep = 0.01;
constexpr int kStepsPerSimulatedSecond = 100;

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

// Fixed scenario: the input side steps from 1 to 2 rad/s against an external torque of -5 N m; each
// iteration simulates one further second in 0.01 s communication steps.
void strevonSimulatedSecond(benchmark::State& state) {
    Fmi2Library fmi;
    std::string error;
    if (!loadFmi2Library(STREVON_LIBRARY, fmi, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const fmi2CallbackFunctions callbacks = {quietLogger, std::calloc, std::free, nullptr, nullptr};
    fmi2Component c = fmi.fmi2Instantiate("bench", fmi2CoSimulation, kDimensions.guid, nullptr, &callbacks, fmi2False,
                                          fmi2False);
    fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmi.fmi2EnterInitializationMode(c);
    fmi.fmi2ExitInitializationMode(c);
    const fmi2ValueReference inputs[] = {fmi2ValueReference(positions::Index(drive_shaft::kInputSpeed)),
                                         fmi2ValueReference(positions::Index(drive_shaft::kExternalTorque))};
    const double values[] = {2.0, -5.0};
    fmi.fmi2SetReal(c, inputs, 2, values);
    long step = 0;
    for (auto _ : state) {
        for (int k = 0; k < kStepsPerSimulatedSecond; ++k, ++step)
            if (fmi.fmi2DoStep(c, step * kCommunicationStep, kCommunicationStep, fmi2True) != fmi2OK)
                state.SkipWithError("fmi2DoStep failed");
    }
    state.counters["simulated_s_per_cpu_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    fmi.fmi2FreeInstance(c);
    unloadFmi2Library(fmi);
}
BENCHMARK(strevonSimulatedSecond)->Unit(benchmark::kMillisecond);

// One accepted step of 1e-5 s (inside the stability region of the stiff mode) from the start values, with
// its seven model evaluations: start, five further stages, end.
void cashKarpStep(benchmark::State& state) {
    static CoSimInstance instance{};
    std::array<double, kDimensions.nReal> reals{};
    instance.reals = reals.data();
    setStartValues(&instance);
    const auto start = reals;
    for (auto _ : state) {
        reals = start;
        double step = 1e-5;
        benchmark::DoNotOptimize(Integrate(RealVector{reals.data()}, nullptr, 1e-5, kDimensions.tolerance, &step));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(cashKarpStep);

}  // namespace

BENCHMARK_MAIN();
