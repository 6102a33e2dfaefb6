#include "posix_module_folder.h"

#include <dlfcn.h>
#include <stdlib.h>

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

} // namespace qorva::posix
