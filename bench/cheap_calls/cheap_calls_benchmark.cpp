// The cheapest FMI calls: fmi2GetReal and fmi2SetReal of one value on an initialised instance of each model
// library, and a short fmi2DoStep, beside a floor, in one run. The value is the model's first Real input; the set
// writes the value the input holds, so that no get or set changes the instance. The floor is the least work an
// exported getter must do: check its arguments and copy one value by its value reference (a get of a computed
// value needs no floating-point environment), in an exported getter of a small library of its own, called through
// a pointer as the models' getters are. The
// libraries are the FMUs' as users take them (the build's unpacked FMUs); QORVA_BASELINE_BUILD=
// <another build folder> measures that build's FMUs beside ours in the same run.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "baseline_main.h"
#include "fmi2_library.h"
#include "floor_getter.h"
#include "fmu_description.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLibraries[] = {"Calvorin", "Pellidar", "Ruvesk", "Quorrel", "Strevon"};

void Log(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

// A model library with one instance instantiated, set up and initialised, and its first Real input.
struct Instance {
    Fmi2Library fmi;
    fmi2CallbackFunctions callbacks{};
    fmi2Component component = nullptr;
    fmi2ValueReference input = 0;

    Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance() {
        if (component) fmi.fmi2FreeInstance(component);
        unloadFmi2Library(fmi);
    }
};

bool Open(const fs::path& stage, const std::string& name, Instance& instance, std::string& error) {
    std::ifstream in(stage / "modelDescription.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    const std::string guid = Attribute(xml, 0, "guid");
    const size_t input = xml.find("causality=\"input\"");
    const size_t variable = input == std::string::npos ? input : xml.rfind("<ScalarVariable", input);
    if (guid.empty() || variable == std::string::npos) {
        error = "no GUID or no input in " + (stage / "modelDescription.xml").string();
        return false;
    }
    instance.input = static_cast<fmi2ValueReference>(std::stoul(Attribute(xml, variable, "valueReference")));
    if (!loadFmi2Library((stage / "binaries/linux64" / (name + ".so")).string(), instance.fmi, error)) return false;
    instance.callbacks = {Log, calloc, free, nullptr, nullptr};
    const std::string resources = "file://" + (stage / "resources").string();
    const Fmi2Library& f = instance.fmi;
    instance.component = f.fmi2Instantiate("cheap", fmi2CoSimulation, guid.c_str(), resources.c_str(),
                                           &instance.callbacks, fmi2False, fmi2False);
    if (!instance.component || f.fmi2SetupExperiment(instance.component, fmi2False, 0.0, 0.0, fmi2False, 0.0) ||
        f.fmi2EnterInitializationMode(instance.component) || f.fmi2ExitInitializationMode(instance.component)) {
        error = name + " did not instantiate and initialise";
        return false;
    }
    return true;
}

void GetReal(benchmark::State& state, const fs::path& stage, const std::string& name) {
    Instance instance;
    std::string error;
    if (!Open(stage, name, instance, error)) return state.SkipWithError(error.c_str());
    fmi2Real value = 0.0;
    for (auto _ : state) {
        if (instance.fmi.fmi2GetReal(instance.component, &instance.input, 1, &value) != fmi2OK)
            return state.SkipWithError("fmi2GetReal failed");
        benchmark::DoNotOptimize(value);
    }
}

void SetReal(benchmark::State& state, const fs::path& stage, const std::string& name) {
    Instance instance;
    std::string error;
    if (!Open(stage, name, instance, error)) return state.SkipWithError(error.c_str());
    fmi2Real value = 0.0;
    if (instance.fmi.fmi2GetReal(instance.component, &instance.input, 1, &value) != fmi2OK)
        return state.SkipWithError("fmi2GetReal failed");
    for (auto _ : state) {
        if (instance.fmi.fmi2SetReal(instance.component, &instance.input, 1, &value) != fmi2OK)
            return state.SkipWithError("fmi2SetReal failed");
    }
}

// One communication step after another from the initialised instance, each of kStepSize: the path every step
// takes through the call, beside the model's own work for so short a step.
constexpr double kStepSize = 1e-3;

void DoStep(benchmark::State& state, const fs::path& stage, const std::string& name) {
    Instance instance;
    std::string error;
    if (!Open(stage, name, instance, error)) return state.SkipWithError(error.c_str());
    double time = 0.0;
    for (auto _ : state) {
        if (instance.fmi.fmi2DoStep(instance.component, time, kStepSize, fmi2True) != fmi2OK)
            return state.SkipWithError("fmi2DoStep failed");
        time += kStepSize;
    }
}

// The least an exported getter does, as an exported getter of a library of its own called through a pointer:
// one value copied by its value reference.
void Floor(benchmark::State& state) {
    void* library = dlopen(FLOOR_GETTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return state.SkipWithError(dlerror());
    const auto getReal = reinterpret_cast<FloorGetReal*>(dlsym(library, kFloorGetterSymbol));
    const double reals[] = {0.0, 1.0};
    FloorComponent component{reals, 2};
    const fmi2ValueReference vr = 1;
    fmi2Real value = 0.0;
    for (auto _ : state) {
        if (!getReal || getReal(&component, &vr, 1, &value) != fmi2OK) {
            state.SkipWithError("the floor's getter is missing or failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    dlclose(library);
}

void Register(const std::string& label, const fs::path& fmuFolder) {
    for (const char* name : kLibraries) {
        const fs::path stage = fmuFolder / name;
        benchmark::RegisterBenchmark(("GetReal/" + std::string(name) + "/" + label).c_str(),
                                     [stage, name](benchmark::State& s) { GetReal(s, stage, name); });
        benchmark::RegisterBenchmark(("SetReal/" + std::string(name) + "/" + label).c_str(),
                                     [stage, name](benchmark::State& s) { SetReal(s, stage, name); });
        benchmark::RegisterBenchmark(("DoStep/" + std::string(name) + "/" + label).c_str(),
                                     [stage, name](benchmark::State& s) { DoStep(s, stage, name); });
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Floor", Floor);
    return RunBesideBaseline(argc, argv, Register);
}
