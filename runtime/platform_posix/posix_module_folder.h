// The library's own folder and a scoped switch of the current directory.
#pragma once

#include <string>

namespace qorva::posix {

// Folder (with a trailing '/') of the shared object that contains address; false when it cannot be found.
bool ModuleFolderOf(const void* address, std::string& folder);

// Makes folder the current directory for the lifetime of the object and restores the previous one on every
// way out. When folder is empty or the switch fails, the current directory is left as it is.
struct CurrentDirectorySwitch {
    explicit CurrentDirectorySwitch(const std::string& folder);
    ~CurrentDirectorySwitch();
    CurrentDirectorySwitch(const CurrentDirectorySwitch&) = delete;
    CurrentDirectorySwitch& operator=(const CurrentDirectorySwitch&) = delete;

    int savedDirectory = -1; // descriptor of the directory to return to, -1 when nothing was switched
};

} // namespace qorva::posix
