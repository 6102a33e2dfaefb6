// Loads and closes of a small library in one thread while other threads run Calvorin instances into an error
// that the library raises as a C++ exception and reports at its FMI boundary: a cut-off frequency of 0 fails an
// assert at the start of the initialization section, before any table file is read; the instance is reset
// after each error. An unwinder that takes the loader's lock for every frame it unwinds (one that finds the
// frames' objects with dl_iterate_phdr) holds up every load and close of the process; the C library's
// _dl_find_object takes no lock. With errors:0 the threads make the same runs up to initialization mode and
// reset without an error, which tells the errors' share from the instances' own (each reset maps and unmaps
// the instance's workspace pools).
// Counters: loads_per_s (one load and close per iteration) and runs_per_s (the threads' runs together, each an
// error with errors:1), both over the timed loop's wall time. The library is the FMU's as users take it (the
// build's unpacked FMU); QORVA_BASELINE_BUILD=<another build folder> measures that build's FMU beside ours in
// the same run, one model library loaded at a time.
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "baseline_main.h"
#include "fmi2_library.h"
#include "fmu_description.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 5;
constexpr double kMinSeconds = 2.0;
constexpr const char* kFailingParameter = "f_cut2";
constexpr const char* kAssertCondition = "_gearBox1_gearFilter_f_cut>0";
constexpr fmi2Real kInvalidCutOff = 0.0;
constexpr auto kStartTimeout = std::chrono::seconds(10);

// A model library loaded from an unpacked FMU, with what an instance that fails needs from its description.
struct Model {
    Fmi2Library fmi;
    std::string guid;
    std::string resources;
    fmi2ValueReference cutOff = 0;

    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() { unloadFmi2Library(fmi); }
};

bool Load(const fs::path& stage, Model& model, std::string& error) {
    std::ifstream in(stage / "modelDescription.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    const size_t parameter = xml.find(std::string("name=\"") + kFailingParameter + "\"");
    model.guid = Attribute(xml, 0, "guid");
    if (model.guid.empty() || parameter == std::string::npos) {
        error = "no GUID or no " + std::string(kFailingParameter) + " in " + (stage / "modelDescription.xml").string();
        return false;
    }
    model.cutOff = static_cast<fmi2ValueReference>(std::stoul(Attribute(xml, parameter, "valueReference")));
    model.resources = "file://" + (stage / "resources").string();
    return loadFmi2Library((stage / "binaries/linux64/Calvorin.so").string(), model.fmi, error);
}

// Whether the assert's message reached the master's logger since the flag was last cleared.
struct Reported {
    bool assertFailed = false;
};

void Log(fmi2ComponentEnvironment environment, fmi2String, fmi2Status, fmi2String, fmi2String message, ...) {
    if (message && std::strstr(message, kAssertCondition)) static_cast<Reported*>(environment)->assertFailed = true;
}

// One instance run into the error (or, without `raise`, into initialization mode) until asked to stop, reset
// after each run: `runs` counts the runs that went as meant (an error: the initialization failed with the
// assert's message), `missed` those that did not.
void Run(const Model& m, bool raise, const std::stop_token& stop, std::atomic<long>& runs,
         std::atomic<long>& missed) {
    Reported reported;
    const fmi2CallbackFunctions callbacks = {Log, calloc, free, nullptr, &reported};
    fmi2Component c = m.fmi.fmi2Instantiate("raising", fmi2CoSimulation, m.guid.c_str(), m.resources.c_str(),
                                            &callbacks, fmi2False, fmi2False);
    if (!c) {
        missed.fetch_add(1);
        return;
    }
    while (!stop.stop_requested()) {
        reported.assertFailed = false;
        const bool entered = (!raise || m.fmi.fmi2SetReal(c, &m.cutOff, 1, &kInvalidCutOff) == fmi2OK) &&
                             m.fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
                             m.fmi.fmi2EnterInitializationMode(c) == fmi2OK;
        const bool asMeant =
            entered && (!raise || (m.fmi.fmi2ExitInitializationMode(c) == fmi2Error && reported.assertFailed));
        (asMeant ? runs : missed).fetch_add(1, std::memory_order_relaxed);
        if (m.fmi.fmi2Reset(c) != fmi2OK) {
            missed.fetch_add(1);
            break;
        }
    }
    m.fmi.fmi2FreeInstance(c);
}

// Whether a closed library is gone from the process, so that each iteration maps and unmaps it again.
bool ClosesForGood(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    dlclose(handle);
    void* still = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (still) dlclose(still);
    return still == nullptr;
}

void LoadAndCloseBesideRuns(benchmark::State& state, const fs::path& stage) {
    Model model;
    std::string error;
    if (!Load(stage, model, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!ClosesForGood(LOAD_PROBE_LIBRARY)) {
        state.SkipWithError("the probe library stays loaded after its close");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    const bool raise = state.range(1) != 0;
    std::atomic<long> runs{0}, missed{0};
    std::vector<std::jthread> runners;
    for (int t = 0; t < threads; ++t)
        runners.emplace_back([&](std::stop_token stop) { Run(model, raise, stop, runs, missed); });
    // Timing starts once every thread has run.
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    while (runs.load() < threads && missed.load() == 0 && Clock::now() < deadline) std::this_thread::yield();
    const long runsBefore = runs.load();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        void* handle = dlopen(LOAD_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            state.SkipWithError("the probe library did not load");
            break;
        }
        dlclose(handle);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long runsDuring = runs.load() - runsBefore;
    for (std::jthread& runner : runners) runner.request_stop();
    runners.clear();
    if (missed.load() != 0 || runs.load() < threads) {
        state.SkipWithError(raise ? "a run did not fail with the assert's message" : "a run did not go as meant");
        return;
    }
    state.counters["loads_per_s"] = static_cast<double>(state.iterations()) / seconds;
    state.counters["runs_per_s"] = static_cast<double>(runsDuring) / seconds;
}

void Register(const std::string& label, const fs::path& fmuFolder) {
    const fs::path stage = fmuFolder / "Calvorin";
    benchmark::RegisterBenchmark(("LoadAndClose/" + label).c_str(),
                                 [stage](benchmark::State& s) { LoadAndCloseBesideRuns(s, stage); })
        ->ArgNames({"threads", "errors"})
        ->Args({0, 0})
        ->Args({kThreads, 1})
        ->Args({kThreads, 0})
        ->MinTime(kMinSeconds)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    return RunBesideBaseline(argc, argv, Register);
}
