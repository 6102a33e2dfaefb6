#include "posix_module_folder.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace qorva::posix {
namespace {

struct FreeDeleter {
    void operator()(char* text) const { free(text); }
};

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

// Computed by the library's constructor (ahead of the default priority, so before anything else of the
// library can ask), never again: the loader runs it inside dlopen, in the directory the name is relative to.
__attribute__((init_priority(101))) const std::string libraryPath = PathAtLoad();

} // namespace

const std::string& LibraryPath() { return libraryPath; }

bool LibraryFolder(std::string& folder) {
    const auto slash = libraryPath.rfind('/');
    if (slash == std::string::npos) return false;
    folder = libraryPath.substr(0, slash + 1);
    return true;
}

} // namespace qorva::posix
