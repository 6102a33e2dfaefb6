// Fresh copies of the packed model FMUs, made as a parameter-sweep tool makes them: each copy is the archive
// unpacked into a new folder of its own, its library loaded from there, then closed and the folder removed.
// Also what the tests observe of the process: the objects it has mapped and its resident memory.
#pragma once

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "counting_logger.h"
#include "fmi2_library.h"
#include "fmu_archive.h"
#include "model_description.h"
#include "resource_uri.h"

namespace fmu_copies {

struct PackedFmu {
    std::string name;    // model identifier
    std::string archive; // the .fmu file
};

inline void PrintTo(const PackedFmu& fmu, std::ostream* out) { *out << fmu.name; }

// The five model FMUs of the build, from the list "Name=file|...".
inline std::vector<PackedFmu> ModelFmus() {
    std::vector<PackedFmu> fmus;
    std::istringstream list(MODEL_FMU_FILES);
    for (std::string entry; std::getline(list, entry, '|');)
        if (const size_t at = entry.find('='); at != std::string::npos)
            fmus.push_back({entry.substr(0, at), entry.substr(at + 1)});
    return fmus;
}

inline PackedFmu ModelFmu(const std::string& name) {
    for (const PackedFmu& fmu : ModelFmus())
        if (fmu.name == name) return fmu;
    throw std::runtime_error("no packed FMU " + name);
}

// Held while a copy is unpacked and loaded and while it is closed. The C library does both under locks of its
// own (the dynamic loader's, and the time-zone lock of the mktime that unpacking calls), so this changes nothing
// of what runs at once; it only shows ThreadSanitizer, which cannot see those locks, the order they make (else it
// takes a new copy's constructors, writing memory where a closed copy was mapped, for a race with that copy).
inline std::mutex& CopyLifecycleLock() {
    static std::mutex lock;
    return lock;
}

// One copy: unpacked into folder (made here, removed by the destructor), its library loaded from there.
// Throws std::runtime_error when the archive cannot be unpacked or the library cannot be loaded.
struct FmuCopy {
    FmuCopy(const PackedFmu& fmu, const std::filesystem::path& where) : folder(where) {
        std::filesystem::create_directories(folder);
        library = folder / "binaries/linux64" / (fmu.name + ".so");
        std::string error;
        bool loaded = false;
        {
            std::lock_guard lock(CopyLifecycleLock());
            extractZipArchive(fmu.archive, folder);
            loaded = loadFmi2Library(library.string(), fmi, error);
        }
        if (!loaded) {
            std::filesystem::remove_all(folder);
            throw std::runtime_error(error);
        }
    }
    ~FmuCopy() {
        Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    FmuCopy(const FmuCopy&) = delete;
    FmuCopy& operator=(const FmuCopy&) = delete;

    void Close() {
        std::lock_guard lock(CopyLifecycleLock());
        unloadFmi2Library(fmi);
    }
    std::string ResourceUri() const { return fileUriOfFolder(folder / "resources"); }

    std::filesystem::path folder;
    std::filesystem::path library;
    Fmi2Library fmi;
};

inline void* Allocate(size_t count, size_t size) { return calloc(count ? count : 1, size ? size : 1); }

// The Real outputs of a model, by its model description.
inline std::vector<fmi2ValueReference> RealOutputs(const ModelDescription& model) {
    std::vector<fmi2ValueReference> outputs;
    for (const ScalarVariable& v : model.variables)
        if (v.type == VariableType::Real && v.causality == Causality::Output) outputs.push_back(v.valueReference);
    return outputs;
}

inline fmi2ValueReference ValueReferenceOf(const ModelDescription& model, const std::string& name) {
    const ScalarVariable* variable = findVariable(model, name);
    if (!variable) throw std::runtime_error("no variable " + name + " in " + model.modelIdentifier);
    return variable->valueReference;
}

struct RunResult {
    bool completed = false;            // every call answered fmi2OK
    std::vector<std::uint64_t> bits;   // every Real output after each step, bit for bit
    std::string problems;              // messages with a status other than fmi2OK, and the call that failed
};

// What a sweep does with one copy: instantiate, set up, run `steps` communication steps of `step` seconds
// from 0, reading the Real outputs after each, terminate and free. `parameters` may set values in between.
template <typename Parameters>
RunResult Run(const Fmi2Library& fmi, const ModelDescription& model, const std::string& resourceUri, int steps,
              double step, Parameters parameters) {
    RunResult result;
    MessageLog log;
    fmi2CallbackFunctions callbacks = CountingCallbacks(log);
    callbacks.allocateMemory = Allocate;
    callbacks.freeMemory = free;
    fmi2Component c = fmi.fmi2Instantiate(model.modelIdentifier.c_str(), fmi2CoSimulation, model.guid.c_str(),
                                          resourceUri.c_str(), &callbacks, fmi2False, fmi2False);
    if (!c) {
        result.problems = "fmi2Instantiate failed\n" + log.Text();
        return result;
    }
    const std::vector<fmi2ValueReference> outputs = RealOutputs(model);
    std::vector<double> values(outputs.size());
    const char* failed = nullptr;
    if (fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, steps * step) != fmi2OK) failed = "fmi2SetupExperiment";
    if (!failed && !parameters(fmi, c)) failed = "setting parameters";
    if (!failed && fmi.fmi2EnterInitializationMode(c) != fmi2OK) failed = "fmi2EnterInitializationMode";
    if (!failed && fmi.fmi2ExitInitializationMode(c) != fmi2OK) failed = "fmi2ExitInitializationMode";
    for (int k = 0; !failed && k < steps; ++k) {
        if (fmi.fmi2DoStep(c, k * step, step, fmi2True) != fmi2OK ||
            fmi.fmi2GetReal(c, outputs.data(), outputs.size(), values.data()) != fmi2OK) {
            failed = "fmi2DoStep";
            break;
        }
        const size_t at = result.bits.size();
        result.bits.resize(at + values.size());
        std::memcpy(result.bits.data() + at, values.data(), values.size() * sizeof(double));
    }
    if (!failed && fmi.fmi2Terminate(c) != fmi2OK) failed = "fmi2Terminate";
    fmi.fmi2FreeInstance(c);
    for (const LoggedMessage& m : log.messages)
        if (m.status != fmi2OK) result.problems += m.category + ": " + m.message + "\n";
    if (failed) result.problems = std::string(failed) + " failed\n" + result.problems;
    result.completed = !failed && result.problems.empty();
    return result;
}

inline RunResult Run(const Fmi2Library& fmi, const ModelDescription& model, const std::string& resourceUri, int steps,
                     double step) {
    return Run(fmi, model, resourceUri, steps, step, [](const Fmi2Library&, fmi2Component) { return true; });
}

// The floating-point traps' handler library: the process maps one, from the folder of the first copy that
// needed it, and keeps it for good (masters' handlers may chain to its handler).
inline constexpr const char* kTrapHandlerLibrary = "libqorva_fptrap.so.1";

inline bool IsTrapHandlerLibrary(const std::string& file) {
    const std::string name = std::filesystem::path(file).filename().string();
    return name == kTrapHandlerLibrary;
}

// Distinct files below folder that the process has mapped (a closed copy that stayed, deleted or not), besides
// the trap handler's library.
inline size_t MappedCopiesBelow(const std::filesystem::path& folder) {
    std::ifstream maps("/proc/self/maps");
    const std::string prefix = folder.string() + "/";
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find(prefix);
        if (at == std::string::npos) continue;
        std::string file = line.substr(at);
        if (const size_t deleted = file.find(" (deleted)"); deleted != std::string::npos) file.resize(deleted);
        if (!IsTrapHandlerLibrary(file)) files.insert(file);
    }
    return files.size();
}

// Resident memory of the process in kB.
inline long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The names of every object the process has loaded.
inline std::set<std::string> LoadedObjects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// How many trap handler libraries the process has loaded.
inline size_t TrapHandlerLibrariesLoaded() {
    size_t count = 0;
    for (const std::string& name : LoadedObjects()) count += IsTrapHandlerLibrary(name);
    return count;
}

// Keeps loaded for the rest of the process the system libraries a copy of fmu pulls in (none where the FMUs are
// self-contained; LAPACK, BLAS and the C++ runtime in the sanitizer builds): a master process that has them
// already, as most have their numerics. Only the copies themselves come and go.
inline void KeepDependenciesLoaded(const PackedFmu& fmu, const std::filesystem::path& scratch) {
    const std::set<std::string> before = LoadedObjects();
    FmuCopy copy(fmu, scratch / ("dependencies-" + fmu.name));
    for (const std::string& name : LoadedObjects())
        if (!before.count(name) && name.rfind(copy.folder.string(), 0) != 0) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

} // namespace fmu_copies
