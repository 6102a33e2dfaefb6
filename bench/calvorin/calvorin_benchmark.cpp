// Cost of one Calvorin instance through its FMI functions: instantiate, enter initialization mode (start
// values and initial states) and free, instantiate and free alone, and the heap memory the instance holds after
// entering initialization (and how much the first instance made the process grow);
// exit-initialization with the default table data (46 files, 232 table objects), and one re-run of the
// initialization section in initialization mode after a setter.
#include <malloc.h>
#include <stdio.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "calvorin_identity.h"
#include "calvorin_variables.h"
#include "fmi2_library.h"
#include "vek_value_reference.h"

namespace {

void QuietFmiLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions kCallbacks = {QuietFmiLogger, nullptr, nullptr, nullptr, nullptr};
const std::string kResources = std::string("file://") + CALVORIN_RESOURCES_DIR;

fmi2Component Instantiate(Fmi2Library& fmi) {
    return fmi.fmi2Instantiate("bench", fmi2CoSimulation, calvorin::kGuid, kResources.c_str(), &kCallbacks,
                               fmi2False, fmi2False);
}

// Calvorin's library for one benchmark, unloaded after it; one that does not load skips the benchmark.
struct Loaded {
    explicit Loaded(benchmark::State& state) {
        std::string error;
        loaded = loadFmi2Library(CALVORIN_LIBRARY, fmi, error);
        if (!loaded) state.SkipWithError(error.c_str());
    }
    ~Loaded() { unloadFmi2Library(fmi); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    Fmi2Library fmi;
    bool loaded = false;
};

bool EnterInitialization(Fmi2Library& fmi, fmi2Component c) {
    return c && fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0) == fmi2OK &&
           fmi.fmi2EnterInitializationMode(c) == fmi2OK;
}

// Heap bytes in use: the arenas' allocated blocks and the separately mapped large blocks.
double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Resident bytes of the process (the pools' pages are mapped outside the heap and count only once touched).
double Resident() {
    long size = 0, resident = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void CalvorinInstantiateEnterFree(benchmark::State& state) {
    Loaded library(state);
    if (!library.loaded) return;
    Fmi2Library& fmi = library.fmi;
    double instanceBytes = 0, residentBytes = 0;
    for (auto _ : state) {
        const double before = HeapInUse(), residentBefore = Resident();
        fmi2Component c = Instantiate(fmi);
        if (!EnterInitialization(fmi, c)) {
            state.SkipWithError("Calvorin did not enter initialization mode");
            if (c) fmi.fmi2FreeInstance(c);
            break;
        }
        instanceBytes = HeapInUse() - before;
        residentBytes = std::max(residentBytes, Resident() - residentBefore); // the first instance's growth
        fmi.fmi2FreeInstance(c);
    }
    state.counters["instance_bytes"] = instanceBytes;
    state.counters["resident_growth_bytes"] = residentBytes;
}
BENCHMARK(CalvorinInstantiateEnterFree)->Unit(benchmark::kMicrosecond);

// The same without entering initialization mode: what the construction of the instance alone costs.
void CalvorinInstantiateFree(benchmark::State& state) {
    Loaded library(state);
    if (!library.loaded) return;
    Fmi2Library& fmi = library.fmi;
    for (auto _ : state) {
        fmi2Component c = Instantiate(fmi);
        if (!c) {
            state.SkipWithError("Calvorin did not instantiate");
            break;
        }
        fmi.fmi2FreeInstance(c);
    }
}
BENCHMARK(CalvorinInstantiateFree)->Unit(benchmark::kMicrosecond);

// Exit-initialization: the whole initialization section with the default data. Instantiating and entering
// initialization are outside the timing.
void CalvorinExitInitialization(benchmark::State& state) {
    Loaded library(state);
    if (!library.loaded) return;
    Fmi2Library& fmi = library.fmi;
    for (auto _ : state) {
        state.PauseTiming();
        fmi2Component c = Instantiate(fmi);
        const bool entered = EnterInitialization(fmi, c);
        state.ResumeTiming();
        if (!entered || fmi.fmi2ExitInitializationMode(c) != fmi2OK) {
            state.SkipWithError("Calvorin did not initialize");
            if (c) fmi.fmi2FreeInstance(c);
            break;
        }
        state.PauseTiming();
        fmi.fmi2FreeInstance(c);
        state.ResumeTiming();
    }
}
BENCHMARK(CalvorinExitInitialization)->Unit(benchmark::kMillisecond);

// A setter in initialization mode, then a getter: the getter runs the section again on the live objects.
void CalvorinSectionRerun(benchmark::State& state) {
    Loaded library(state);
    if (!library.loaded) return;
    Fmi2Library& fmi = library.fmi;
    fmi2Component c = Instantiate(fmi);
    if (!EnterInitialization(fmi, c)) {
        state.SkipWithError("Calvorin did not enter initialization mode");
        if (c) fmi.fmi2FreeInstance(c);
        return;
    }
    const fmi2ValueReference pressure = vek::EncodeValueReference(vek::kContinuousInput, calvorin::kP1In),
                             selector = vek::EncodeValueReference(vek::kDiscreteLocal, calvorin::ivar::dragMapSelector);
    double value = 0.0;
    for (auto _ : state) {
        value += 1.0;
        fmi2Integer group = 0;
        if (fmi.fmi2SetReal(c, &pressure, 1, &value) != fmi2OK || fmi.fmi2GetInteger(c, &selector, 1, &group) != fmi2OK) {
            state.SkipWithError("Calvorin did not re-run its initialization section");
            break;
        }
    }
    fmi.fmi2FreeInstance(c);
}
BENCHMARK(CalvorinSectionRerun)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
