// What a sweep pays per run for a fresh copy of a model library: the FMU's unpacked folder copied to a new folder,
// its library loaded from there and closed again (timed: the load and the close), and a whole sweep run (timed:
// the copy, the load, an instance run 0.1 s in 0.01 s steps, the close and the removal). The process loads nothing
// else (no archive or XML library: the copies come from the build's unpacked FMU, the GUID from a text search), so
// every copy loads all a library needs that the process does not hold.
// QORVA_BASELINE_BUILD=<another build folder> measures that build's FMUs beside ours in the same run.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "baseline_main.h"
#include "fmi2_library.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSteps = 10;
constexpr double kStep = 0.01;

std::string GuidOf(const fs::path& modelDescription) {
    std::ifstream in(modelDescription);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str(), key = "guid=\"";
    const size_t at = xml.find(key);
    if (at == std::string::npos) return "";
    return xml.substr(at + key.size(), xml.find('"', at + key.size()) - at - key.size());
}

void Log(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

bool RunInstance(const Fmi2Library& fmi, const std::string& model, const std::string& guid, const fs::path& folder) {
    const fmi2CallbackFunctions callbacks = {Log, calloc, free, nullptr, nullptr};
    const std::string resources = "file://" + (folder / "resources").string();
    fmi2Component c = fmi.fmi2Instantiate(model.c_str(), fmi2CoSimulation, guid.c_str(), resources.c_str(),
                                          &callbacks, fmi2False, fmi2False);
    bool ran = c && fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, kSteps * kStep) == fmi2OK &&
               fmi.fmi2EnterInitializationMode(c) == fmi2OK && fmi.fmi2ExitInitializationMode(c) == fmi2OK;
    for (int k = 0; ran && k < kSteps; ++k) ran = fmi.fmi2DoStep(c, k * kStep, kStep, fmi2True) == fmi2OK;
    if (c) fmi.fmi2FreeInstance(c);
    return ran;
}

// One copy per iteration; `wholeRun` times everything and runs an instance, else only the load and the close
// are timed.
void FreshCopies(benchmark::State& state, const fs::path& stage, const std::string& model, bool wholeRun) {
    std::string scratch = (fs::temp_directory_path() / "fresh-copies-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string guid = GuidOf(stage / "modelDescription.xml");
    long copies = 0;
    std::string error;
    for (auto _ : state) {
        const fs::path folder = fs::path(scratch) / std::to_string(copies++);
        if (!wholeRun) state.PauseTiming();
        fs::copy(stage, folder, fs::copy_options::recursive);
        if (!wholeRun) state.ResumeTiming();
        Fmi2Library fmi;
        if (!loadFmi2Library((folder / "binaries/linux64" / (model + ".so")).string(), fmi, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (wholeRun && !RunInstance(fmi, model, guid, folder)) {
            state.SkipWithError("the run failed");
            break;
        }
        unloadFmi2Library(fmi);
        if (!wholeRun) state.PauseTiming();
        fs::remove_all(folder);
        if (!wholeRun) state.ResumeTiming();
    }
    fs::remove_all(scratch);
}

void RegisterCopies(const std::string& label, const fs::path& fmuFolder) {
    for (const std::string model : {"Calvorin", "Pellidar"})
        for (const bool wholeRun : {false, true}) {
            const std::string name = model + (wholeRun ? "SweepRun/" : "LoadAndClose/") + label;
            const fs::path stage = fmuFolder / model;
            benchmark::RegisterBenchmark(name.c_str(), [stage, model, wholeRun](benchmark::State& s) {
                FreshCopies(s, stage, model, wholeRun);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
}

} // namespace

int main(int argc, char** argv) {
    return RunBesideBaseline(argc, argv, RegisterCopies);
}
