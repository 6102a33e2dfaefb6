// The library's own folder.
#pragma once

#include <string>

namespace qorva::posix {

// Folder (with a trailing '/') of the shared object that contains address; false when it cannot be found.
bool ModuleFolderOf(const void* address, std::string& folder);

} // namespace qorva::posix
