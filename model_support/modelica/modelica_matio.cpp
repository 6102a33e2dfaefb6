// Loads matio by its soname (MATIO_SONAME, the soname of the library whose header the build used) with its own
// symbols kept local, and looks up the functions the MAT table reader calls.
#include "modelica_matio.h"

#include <dlfcn.h>
#include <fenv.h>

#include <atomic>
#include <mutex>

#include "modelica_shared_tables.h"
#include "posix_fp_traps.h"

namespace modelica_tables {
namespace {

struct LoadedLibrary {
    void* handle = nullptr;
    MatioFunctions functions{};
};

OwnedLock gLoadLock;                          // loads and closes one at a time
LoadedLibrary gMatio;                         // written under the lock before it is published
std::atomic<const LoadedLibrary*> gPublished; // &gMatio once matio is loaded whole; closed again with the copy

// Runs when the model library is closed, and when the process exits: then other threads of the master may still
// be reading a MAT file, and matio stays while an instance lives.
__attribute__((destructor)) void CloseMatio() {
    if (qorva::posix::CopyInUse()) return;
    std::lock_guard lock(gLoadLock);
    if (!gPublished.load(std::memory_order_acquire)) return;
    gPublished.store(nullptr, std::memory_order_release);
    dlclose(gMatio.handle);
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
    if (const LoadedLibrary* loaded = gPublished.load(std::memory_order_acquire)) return &loaded->functions;
    std::lock_guard lock(gLoadLock);
    if (const LoadedLibrary* loaded = gPublished.load(std::memory_order_acquire)) return &loaded->functions;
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
    gPublished.store(&gMatio, std::memory_order_release);
    return &gMatio.functions;
}

void ForgetMatioLoadingInChild() {
    if (gLoadLock.HeldByThisThread()) return; // the forking thread's own (it never forks from in there)
    gLoadLock.FreeIfHeldByAnotherThread();
    if (!gPublished.load(std::memory_order_acquire)) gMatio = LoadedLibrary{};
}

} // namespace modelica_tables
