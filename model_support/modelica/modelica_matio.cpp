// Loads matio by its soname (MATIO_SONAME, the soname of the library whose header the build used) with its own
// symbols kept local, and looks up the functions the MAT table reader calls.
#include "modelica_matio.h"

#include <dlfcn.h>
#include <fenv.h>

#include <mutex>

#include "posix_fp_traps.h"

namespace modelica_tables {
namespace {

struct LoadedLibrary {
    void* handle = nullptr;
    MatioFunctions functions{};
};

std::mutex gLoadLock;
LoadedLibrary gMatio; // closed again when the model library is unloaded

// Runs when the model library is closed, and when the process exits: then other threads of the master may still
// be reading a MAT file, and matio stays while an instance lives.
__attribute__((destructor)) void CloseMatio() {
    if (qorva::posix::CopyInUse()) return;
    std::lock_guard lock(gLoadLock);
    if (gMatio.handle) dlclose(gMatio.handle);
    gMatio = LoadedLibrary{};
}

// The loader runs the constructors of matio and of what it needs inside the model's computation, whose
// floating-point traps may be on: they run with every exception masked, and the caller's environment (its
// flags too) is as it was afterwards.
void* OpenWithoutTraps(const char* soname) {
    fenv_t caller;
    feholdexcept(&caller);
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    fesetenv(&caller);
    return handle;
}

template <typename Function>
bool Find(void* handle, const char* name, Function& function, std::string* problem) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) *problem = std::string(MATIO_SONAME) + " has no function " + name;
    return function != nullptr;
}

bool FindAll(void* handle, MatioFunctions& f, std::string* problem) {
    return Find(handle, "Mat_Open", f.open, problem) && Find(handle, "Mat_Close", f.close, problem) &&
           Find(handle, "Mat_GetVersion", f.getVersion, problem) && Find(handle, "Mat_VarRead", f.varRead, problem) &&
           Find(handle, "Mat_VarFree", f.varFree, problem);
}

} // namespace

const MatioFunctions* LoadedMatio(std::string* problem) {
    std::lock_guard lock(gLoadLock);
    if (gMatio.handle) return &gMatio.functions;
    void* handle = OpenWithoutTraps(MATIO_SONAME);
    if (!handle) {
        const char* reason = dlerror();
        *problem = std::string(MATIO_SONAME) + ", which reads MAT files, cannot be loaded (" +
                   (reason ? reason : "no reason given") + "); install matio (Debian: " MATIO_DEBIAN_PACKAGE ")";
        return nullptr;
    }
    MatioFunctions functions{};
    if (!FindAll(handle, functions, problem)) {
        dlclose(handle);
        return nullptr;
    }
    gMatio.handle = handle;
    gMatio.functions = functions;
    return &gMatio.functions;
}

void HoldMatioLoading() { gLoadLock.lock(); }

void LetGoOfMatioLoading() { gLoadLock.unlock(); }

} // namespace modelica_tables
