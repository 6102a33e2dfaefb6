// Cost of one Calvorin instance through its FMI functions: instantiate, enter initialization mode (start
// values and initial states) and free, instantiate and free alone, and the heap memory the instance holds after entering initialization.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <string>

#include "calvorin_identity.h"
#include "fmi2_library.h"

namespace {

void QuietFmiLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions kCallbacks = {QuietFmiLogger, nullptr, nullptr, nullptr, nullptr};
const std::string kResources = std::string("file://") + CALVORIN_RESOURCES_DIR;

fmi2Component Instantiate(Fmi2Library& fmi) {
    return fmi.fmi2Instantiate("bench", fmi2CoSimulation, calvorin::kGuid, kResources.c_str(), &kCallbacks,
                               fmi2False, fmi2False);
}

bool EnterInitialization(Fmi2Library& fmi, fmi2Component c) {
    return c && fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0) == fmi2OK &&
           fmi.fmi2EnterInitializationMode(c) == fmi2OK;
}

// Heap bytes in use: the arenas' allocated blocks and the separately mapped large blocks (the pools).
double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void CalvorinInstantiateEnterFree(benchmark::State& state) {
    Fmi2Library fmi;
    std::string error;
    if (!loadFmi2Library(CALVORIN_LIBRARY, fmi, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double instanceBytes = 0;
    for (auto _ : state) {
        const double before = HeapInUse();
        fmi2Component c = Instantiate(fmi);
        if (!EnterInitialization(fmi, c)) {
            state.SkipWithError("Calvorin did not enter initialization mode");
            if (c) fmi.fmi2FreeInstance(c);
            break;
        }
        instanceBytes = HeapInUse() - before;
        fmi.fmi2FreeInstance(c);
    }
    state.counters["instance_bytes"] = instanceBytes;
    unloadFmi2Library(fmi);
}
BENCHMARK(CalvorinInstantiateEnterFree)->Unit(benchmark::kMicrosecond);

// The same without entering initialization mode: what the construction of the instance alone costs.
void CalvorinInstantiateFree(benchmark::State& state) {
    Fmi2Library fmi;
    std::string error;
    if (!loadFmi2Library(CALVORIN_LIBRARY, fmi, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        fmi2Component c = Instantiate(fmi);
        if (!c) {
            state.SkipWithError("Calvorin did not instantiate");
            break;
        }
        fmi.fmi2FreeInstance(c);
    }
    unloadFmi2Library(fmi);
}
BENCHMARK(CalvorinInstantiateFree)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
