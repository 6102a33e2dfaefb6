// A shared object checked before the dynamic loader maps it, and loaded through the descriptor the check read.
// The loader trusts the file's headers, and a file cut short (a copy that broke off) is mapped past its end,
// so that the first touch of a missing page ends the process with SIGBUS instead of an error. The check reads
// the ELF header (magic, 64-bit class, little-endian data, version, this machine, a shared object, the header
// sizes), the program headers and the section headers, and refuses a file that is no shared object for this
// machine, whose program or section header table, segments or sections reach past its end, or a loadable
// segment with more bytes in the file than in memory. It reads no further: a library damaged inside (its dynamic
// section, relocations, symbol tables or code) passes and can still end the process when loaded or called.
//
// The loader is handed /proc/self/fd/<descriptor>, never the name again: a file that replaces the name after
// the check is not the one loaded. (A file changed in place, the same file written over, is.) The loader
// knows the object by that name, matches a later dlopen's name against it before it opens anything, and takes
// the object's $ORIGIN from it: the descriptor stays open while the object is loaded, and libraries an object
// finds through $ORIGIN must be loaded before it (they are then found by their sonames).
#pragma once

#include <string>

struct CheckedSharedObject {
    int descriptor = -1;  // open from the check until the object is unloaded
    void* handle = nullptr;
};

// Opens path without blocking and checks the file. False with the reason (no file name in it), e.g. "it is cut
// short: 5000 bytes, but its segment 2 ends at byte 937472", "it is no ELF file (it starts with 'PK\x03\x04')",
// "it is no regular file (...)" or the system's reason when it cannot be opened or read.
bool openCheckedSharedObject(const std::string& path, CheckedSharedObject& object, std::string& reason);

// dlopen of the checked descriptor (RTLD_NOW | RTLD_LOCAL). False with the loader's reason, the descriptor's
// name in it replaced by shownName.
bool loadCheckedSharedObject(CheckedSharedObject& object, const std::string& shownName, std::string& reason);

// dlclose where loaded, then the descriptor closed.
void unloadCheckedSharedObject(CheckedSharedObject& object);
