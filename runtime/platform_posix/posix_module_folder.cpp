#include "posix_module_folder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace qorva::posix {

bool ModuleFolderOf(const void* address, std::string& folder) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return false;
    std::string path = info.dli_fname;
    if (char* resolved = realpath(info.dli_fname, nullptr)) {
        path = resolved;
        free(resolved);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    folder = path.substr(0, slash + 1);
    return true;
}

CurrentDirectorySwitch::CurrentDirectorySwitch(const std::string& folder) {
    if (folder.empty()) return;
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return;
    if (chdir(folder.c_str()) != 0) {
        close(here);
        return;
    }
    savedDirectory = here;
}

CurrentDirectorySwitch::~CurrentDirectorySwitch() {
    if (savedDirectory < 0) return;
    if (fchdir(savedDirectory) != 0) {
        // Nothing better to do: the previous directory is gone.
    }
    close(savedDirectory);
}

} // namespace qorva::posix
