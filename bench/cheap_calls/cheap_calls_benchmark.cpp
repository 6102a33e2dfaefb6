// The cheapest FMI calls on an initialised instance of each model library, beside a floor, in one run:
// fmi2GetReal of one value, the model's first Real input (stored, nothing computed) and its first Real output
// (computed, read while the outputs are valid); fmi2SetReal of the first input, to the value it holds (nothing
// changes) and to another value each time (the input changes, nothing is evaluated); and a short fmi2DoStep, in the
// compact libraries also with the run recorded into /dev/null (the recording named before the set-up). The
// floor is the least work an exported getter must do: check its arguments and copy one value by its value reference
// (a get of a computed value needs no floating-point environment), in an exported getter of a small library of its
// own, called through a pointer as the models' getters are. The libraries are the FMUs' as users take them (the
// build's unpacked FMUs); QORVA_BASELINE_BUILD=<another build folder> measures that build's FMUs beside ours in the
// same run. Each build's libraries bind to its own trap handler library (libqorva_fptrap.so.1, beside Calvorin and
// Pellidar in their FMUs): ours are loaded as a master loads them, the other build's into a loader namespace of its
// own (dlmopen), where its trap library is loaded first, since a library bound by its soname is shared by every
// later load in one namespace.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <link.h>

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
constexpr const char* kTrapLibrary = "libqorva_fptrap.so.1";
constexpr const char* kTrapLibraryCarrier = "Calvorin"; // an FMU that brings the trap library beside its own
constexpr double kChangedInputStep = 1.0;               // the changing set's other value: the held one plus this
constexpr const char* kRecordedLibraries[] = {"Ruvesk", "Quorrel", "Strevon"}; // with a recording file to name
constexpr const char* kRecordingVariable = "recordingFileName";
constexpr const char* kRecordingFile = "/dev/null";

// A build's unpacked FMUs and the loader namespace its libraries are loaded into (error: why it has none).
struct Build {
    fs::path fmuFolder;
    Lmid_t loaderNamespace = LM_ID_BASE;
    std::string error;
};

fs::path BinariesFolder(const fs::path& stage) { return stage / "binaries/linux64"; }

// A loader namespace of the build's own, with its trap library loaded first, kept for the whole run.
Build OwnNamespace(const fs::path& fmuFolder) {
    Build build{fmuFolder, LM_ID_BASE, ""};
    const fs::path trap = BinariesFolder(fmuFolder / kTrapLibraryCarrier) / kTrapLibrary;
    void* handle = dlmopen(LM_ID_NEWLM, trap.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle || dlinfo(handle, RTLD_DI_LMID, &build.loaderNamespace) != 0) {
        const char* why = dlerror();
        build.error = "no loader namespace with " + trap.string() + ": " + (why ? why : "?");
    }
    return build;
}

// The file name of the trap library loaded in the namespace of `handle`'s library, the one every library there is
// bound to; "" where there is none.
std::string BoundTrapLibrary(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return "";
    while (map->l_prev) map = map->l_prev;
    for (; map; map = map->l_next)
        if (map->l_name && fs::path(map->l_name).filename() == kTrapLibrary) return map->l_name;
    return "";
}

bool Inside(const fs::path& file, const fs::path& folder) {
    const std::string inner = fs::weakly_canonical(file).string();
    const std::string outer = fs::weakly_canonical(folder).string() + "/";
    return inner.compare(0, outer.size(), outer) == 0;
}

void Log(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

// A model library with one instance instantiated, set up and initialised, its first Real input and output.
struct Instance {
    Fmi2Library fmi;
    fmi2CallbackFunctions callbacks{};
    fmi2Component component = nullptr;
    fmi2ValueReference input = 0;
    fmi2ValueReference output = 0;

    Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance() {
        if (component) fmi.fmi2FreeInstance(component);
        unloadFmi2Library(fmi);
    }
};

// The value reference of the first variable whose element holds the attribute text, false where there is none.
bool FirstVariableWith(const std::string& xml, const std::string& attribute, fmi2ValueReference& reference) {
    const size_t at = xml.find(attribute);
    const size_t variable = at == std::string::npos ? at : xml.rfind("<ScalarVariable", at);
    if (variable == std::string::npos) return false;
    reference = static_cast<fmi2ValueReference>(std::stoul(Attribute(xml, variable, "valueReference")));
    return true;
}

bool FirstOfCausality(const std::string& xml, const std::string& causality, fmi2ValueReference& reference) {
    return FirstVariableWith(xml, "causality=\"" + causality + "\"", reference);
}

// Loads the library into the build's namespace and checks that it is bound to the build's own trap library,
// where it is bound to one.
bool Load(const Build& build, const fs::path& stage, const std::string& name, Fmi2Library& fmi, std::string& error) {
    const std::string path = (BinariesFolder(stage) / (name + ".so")).string();
    const bool loaded = build.loaderNamespace == LM_ID_BASE
                            ? loadFmi2Library(path, fmi, error)
                            : adoptFmi2Library(dlmopen(build.loaderNamespace, path.c_str(), RTLD_NOW | RTLD_LOCAL),
                                               path, fmi, error);
    if (!loaded) return false;
    const std::string trap = BoundTrapLibrary(fmi.handle);
    if (trap.empty() || Inside(trap, build.fmuFolder)) return true;
    error = name + " of " + build.fmuFolder.string() + " is bound to another build's trap library, " + trap;
    return false;
}

// Instantiated, set up and initialised; where `recording` is given, the run is recorded there, named before the
// set-up as fmu_master names it.
bool Open(const Build& build, const std::string& name, Instance& instance, std::string& error,
          const char* recording = nullptr) {
    if (!build.error.empty()) {
        error = build.error;
        return false;
    }
    const fs::path stage = build.fmuFolder / name;
    std::ifstream in(stage / "modelDescription.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    const std::string guid = Attribute(xml, 0, "guid");
    if (guid.empty() || !FirstOfCausality(xml, "input", instance.input) ||
        !FirstOfCausality(xml, "output", instance.output)) {
        error = "no GUID, no input or no output in " + (stage / "modelDescription.xml").string();
        return false;
    }
    if (!Load(build, stage, name, instance.fmi, error)) return false;
    instance.callbacks = {Log, calloc, free, nullptr, nullptr};
    const std::string resources = "file://" + (stage / "resources").string();
    const Fmi2Library& f = instance.fmi;
    instance.component = f.fmi2Instantiate("cheap", fmi2CoSimulation, guid.c_str(), resources.c_str(),
                                           &instance.callbacks, fmi2False, fmi2False);
    fmi2ValueReference file = 0;
    if (instance.component && recording &&
        (!FirstVariableWith(xml, std::string("name=\"") + kRecordingVariable + "\"", file) ||
         f.fmi2SetString(instance.component, &file, 1, &recording) != fmi2OK)) {
        error = name + " did not take the recording's name";
        return false;
    }
    if (!instance.component || f.fmi2SetupExperiment(instance.component, fmi2False, 0.0, 0.0, fmi2False, 0.0) ||
        f.fmi2EnterInitializationMode(instance.component) || f.fmi2ExitInitializationMode(instance.component)) {
        error = name + " did not instantiate and initialise";
        return false;
    }
    return true;
}

// Gets one value again and again: the first input, or the first output once it is computed (the first get
// computes it where the outputs are not valid yet; the gets measured read it valid).
void GetReal(benchmark::State& state, const Build& build, const std::string& name, bool output) {
    Instance instance;
    std::string error;
    if (!Open(build, name, instance, error)) return state.SkipWithError(error.c_str());
    const fmi2ValueReference reference = output ? instance.output : instance.input;
    fmi2Real value = 0.0;
    if (instance.fmi.fmi2GetReal(instance.component, &reference, 1, &value) != fmi2OK)
        return state.SkipWithError("fmi2GetReal failed");
    for (auto _ : state) {
        if (instance.fmi.fmi2GetReal(instance.component, &reference, 1, &value) != fmi2OK)
            return state.SkipWithError("fmi2GetReal failed");
        benchmark::DoNotOptimize(value);
    }
}

// Sets the first input again and again: to the value it holds, or, changing it every time, to another value
// and back.
void SetReal(benchmark::State& state, const Build& build, const std::string& name, bool changing) {
    Instance instance;
    std::string error;
    if (!Open(build, name, instance, error)) return state.SkipWithError(error.c_str());
    fmi2Real held = 0.0;
    if (instance.fmi.fmi2GetReal(instance.component, &instance.input, 1, &held) != fmi2OK)
        return state.SkipWithError("fmi2GetReal failed");
    const fmi2Real values[] = {held + (changing ? kChangedInputStep : 0.0), held};
    size_t next = 0;
    for (auto _ : state) {
        if (instance.fmi.fmi2SetReal(instance.component, &instance.input, 1, &values[next]) != fmi2OK)
            return state.SkipWithError("fmi2SetReal failed");
        next ^= 1;
    }
}

// One communication step after another from the initialised instance, each of kStepSize: the path every step
// takes through the call, beside the model's own work for so short a step.
constexpr double kStepSize = 1e-3;

// The same with every step recorded into kRecordingFile where `recorded`: what the recording adds to a step.
void DoStep(benchmark::State& state, const Build& build, const std::string& name, bool recorded) {
    Instance instance;
    std::string error;
    if (!Open(build, name, instance, error, recorded ? kRecordingFile : nullptr))
        return state.SkipWithError(error.c_str());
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

// This build's libraries load as a master loads them; another build's into a namespace of its own.
void Register(const std::string& label, const fs::path& fmuFolder) {
    const Build build = fmuFolder == fs::path(QORVA_FMU_DIR) ? Build{fmuFolder, LM_ID_BASE, ""} : OwnNamespace(fmuFolder);
    const auto add = [&](const char* call, const char* name, auto run) {
        benchmark::RegisterBenchmark((std::string(call) + "/" + name + "/" + label).c_str(),
                                     [build, name, run](benchmark::State& s) { run(s, build, name); });
    };
    for (const char* name : kLibraries) {
        add("GetReal", name, [](benchmark::State& s, const Build& b, const char* n) { GetReal(s, b, n, false); });
        add("GetComputedReal", name,
            [](benchmark::State& s, const Build& b, const char* n) { GetReal(s, b, n, true); });
        add("SetReal", name, [](benchmark::State& s, const Build& b, const char* n) { SetReal(s, b, n, false); });
        add("SetChangedReal", name,
            [](benchmark::State& s, const Build& b, const char* n) { SetReal(s, b, n, true); });
        add("DoStep", name, [](benchmark::State& s, const Build& b, const char* n) { DoStep(s, b, n, false); });
    }
    for (const char* name : kRecordedLibraries)
        add("RecordedStep", name, [](benchmark::State& s, const Build& b, const char* n) { DoStep(s, b, n, true); });
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Floor", Floor);
    return RunBesideBaseline(argc, argv, Register);
}
