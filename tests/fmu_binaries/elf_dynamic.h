// What the dynamic loader sees of a 64-bit ELF shared object: its soname, the libraries it needs, its dynamic
// symbols with their versions, and the symbol versions it asks of each needed library. Read from the file's
// section headers, as readelf reads them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace elf_dynamic {

struct Symbol {
    std::string name;
    std::string version;       // empty when the symbol carries none
    bool defined = false;      // defined here (not an undefined reference)
    unsigned char binding = 0; // STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE, ...
    unsigned char type = 0;    // STT_FUNC, STT_OBJECT, ...
    unsigned char visibility = 0;
};

struct VersionNeed {
    std::string file;    // the needed library, e.g. libc.so.6
    std::string version; // e.g. GLIBC_2.34
};

struct SharedObject {
    std::string soname;
    std::vector<std::string> needed;
    std::vector<Symbol> symbols; // the dynamic symbol table without its null entry
    std::vector<std::string> versionsDefined; // without the base version (the soname)
    std::vector<VersionNeed> versionsNeeded;
};

// Throws std::runtime_error naming the file when it is not a readable 64-bit little-endian ELF shared object.
SharedObject ReadSharedObject(const std::filesystem::path& file);

} // namespace elf_dynamic
