#include "posix_module_folder.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

namespace qorva::posix {
namespace {

// The path in static storage, without a destructor: the process's exit destroys nothing that other threads
// of the master may still be reading inside a call.
char libraryPath[PATH_MAX + 1] = "";

// Copies the path made of parts when it fits; leaves the path unknown (empty) otherwise.
void Keep(std::initializer_list<const char*> parts) {
    size_t length = 0;
    for (const char* part : parts) length += strlen(part);
    if (length >= sizeof libraryPath) return;
    char* out = libraryPath;
    for (const char* part : parts) out = stpcpy(out, part);
}

// The loader's name of the object that holds this function (the name it was opened by, relative or not),
// made absolute against the current working directory. Run by the library's constructors (ahead of the default
// priority, so before anything else of the library can ask), never again: the loader runs it inside dlopen, in
// the directory the name is relative to. It allocates nothing of its own (an exception thrown from a constructor
// would end the master's process where memory is short as it loads the library).
__attribute__((constructor(101))) void FindLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&FindLibraryPath), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0')
        return;
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return Keep({resolved});
    if (info.dli_fname[0] == '/') return Keep({info.dli_fname});
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) Keep({here, "/", info.dli_fname});
}

} // namespace

const char* LibraryPath() { return libraryPath; }

bool LibraryFolder(std::string& folder) {
    const char* slash = strrchr(libraryPath, '/');
    if (!slash) return false;
    folder.assign(libraryPath, static_cast<size_t>(slash - libraryPath) + 1);
    return true;
}

} // namespace qorva::posix
