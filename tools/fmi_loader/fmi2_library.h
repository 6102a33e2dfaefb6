// Loads an FMI 2.0 model library with dlopen and resolves its functions, as a master does.
// Header-only so that the master and the tests share it.
#pragma once

#include <dlfcn.h>

#include <string>

#include "fmi2/fmi2.h"

struct Fmi2Library {
    void* handle = nullptr;
#define FMI2_LIBRARY_MEMBER(name, ret, params) name##TYPE name = nullptr;
    FMI2_FUNCTION_LIST(FMI2_LIBRARY_MEMBER)
#undef FMI2_LIBRARY_MEMBER
};

// Resolves every function of the loaded library handle into library (library.handle is left as it is). On
// failure returns false, clears the functions and names the missing one, and the library by name, in error.
inline bool resolveFmi2Functions(void* handle, const std::string& name, Fmi2Library& library, std::string& error) {
#define FMI2_LIBRARY_RESOLVE(function, ret, params)                                        \
    library.function = reinterpret_cast<function##TYPE>(dlsym(handle, #function));         \
    if (!library.function) {                                                               \
        error = "missing function " #function " in " + name;                               \
        library = Fmi2Library{library.handle};                                             \
        return false;                                                                      \
    }
    FMI2_FUNCTION_LIST(FMI2_LIBRARY_RESOLVE)
#undef FMI2_LIBRARY_RESOLVE
    return true;
}

// Takes the handle of the shared object at path, just opened (null where the open failed, with dlerror() saying
// why), and resolves every function. On failure returns false, closes the handle and describes the problem in error.
inline bool adoptFmi2Library(void* handle, const std::string& path, Fmi2Library& library, std::string& error) {
    library = Fmi2Library{};
    library.handle = handle;
    if (!library.handle) {
        const char* why = dlerror();
        error = why ? why : "dlopen failed";
        return false;
    }
    if (resolveFmi2Functions(library.handle, path, library, error)) return true;
    dlclose(library.handle);
    library = Fmi2Library{};
    return false;
}

// Opens the shared object at path (RTLD_LOCAL, so libraries loaded together stay apart) and resolves every
// function. On failure returns false, closes what it opened and describes the problem in error.
inline bool loadFmi2Library(const std::string& path, Fmi2Library& library, std::string& error) {
    return adoptFmi2Library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), path, library, error);
}

inline void unloadFmi2Library(Fmi2Library& library) {
    if (library.handle) dlclose(library.handle);
    library = Fmi2Library{};
}
