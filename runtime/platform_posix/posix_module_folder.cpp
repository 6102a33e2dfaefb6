#include "posix_module_folder.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>

namespace qorva::posix {
namespace {

struct FreeDeleter {
    void operator()(char* text) const { free(text); }
};

// The path in static storage, without a destructor: the process's exit destroys nothing that other threads
// of the master may still be reading inside a call.
char libraryPath[PATH_MAX + 1] = "";

// Copies path when it fits; leaves the path unknown (empty) otherwise.
void Keep(const std::string& path) {
    if (path.size() < sizeof libraryPath) memcpy(libraryPath, path.c_str(), path.size() + 1);
}

// The loader's name of the object that holds this function (the name it was opened by, relative or not),
// made absolute against the current working directory. Run while the library is being loaded.
std::string PathAtLoad() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&PathAtLoad), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0')
        return {};
    if (std::unique_ptr<char, FreeDeleter> resolved{realpath(info.dli_fname, nullptr)}) return resolved.get();
    if (info.dli_fname[0] == '/') return info.dli_fname;
    std::unique_ptr<char, FreeDeleter> here{getcwd(nullptr, 0)};
    if (!here) return {};
    return std::string(here.get()) + "/" + info.dli_fname;
}

// Run by the library's constructors (ahead of the default priority, so before anything else of the library can
// ask), never again: the loader runs it inside dlopen, in the directory the name is relative to.
__attribute__((constructor(101))) void FindLibraryPath() { Keep(PathAtLoad()); }

} // namespace

const char* LibraryPath() { return libraryPath; }

bool LibraryFolder(std::string& folder) {
    const char* slash = strrchr(libraryPath, '/');
    if (!slash) return false;
    folder.assign(libraryPath, static_cast<size_t>(slash - libraryPath) + 1);
    return true;
}

} // namespace qorva::posix
