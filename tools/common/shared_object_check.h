// A shared object checked before the dynamic loader maps it, and loaded only as the file that was checked.
// The loader trusts the file's headers, and a file cut short (a copy that broke off) is mapped past its end,
// so that the first touch of a missing page ends the process with SIGBUS instead of an error. The check reads
// the ELF header (magic, 64-bit class, little-endian data, version, this machine, a shared object, the header
// sizes), the program headers and the section headers, and refuses a file that is no shared object for this
// machine, whose program or section header table, segments or sections reach past its end, or a loadable
// segment with more bytes in the file than in memory. It reads no further: a library damaged inside (its dynamic
// section, relocations, symbol tables or code) passes and can still end the process when loaded or called.
//
// The loader is then handed the file's path, as any master loads a library: it takes the object's $ORIGIN
// from it, finds the libraries the object needs through its RUNPATH or RPATH, with or without sonames, and a
// library that looks up its own file (dladdr) gets its real folder. (Loading through the descriptor,
// /proc/self/fd/N, kept the name from being swapped, but gave the object /proc/self/fd for its folder. The
// folder's descriptor, /proc/self/fd/<folder>/X.so, keeps the folder but not the file behind the name, and
// leaves the library a folder that exists only while that descriptor is open and only in this process.) What
// is loaded must still be the file that was checked: the name is compared with the descriptor before the load,
// and after it the loader's own record of the object (the device and inode of the file it mapped) with the
// checked descriptor; an object loaded from another file is unloaded and refused. A file swapped in during the
// load itself has been mapped by then, and one damaged can still end the process; a file changed in place, the
// same file written over, is not seen. The comparison names the checked descriptor to the loader as
// /proc/self/fd/N: where /proc is not mounted, the object is refused before it is loaded, with that reason.
// Where the loader runs out of memory for the comparison, which tells nothing then, it throws std::bad_alloc.
#pragma once

#include <string>

struct CheckedSharedObject {
    std::string path;     // as checked and as handed to the loader
    int descriptor = -1;  // open from the check until the object is unloaded
    void* handle = nullptr;
};

// What the check found: a shared object this machine loads; a file that is none (no ELF file, one for another
// machine, an executable, a file that cannot be opened or is no regular file), which the loader would refuse
// with its own reason; or a damaged one, which it would map and fail on.
enum class SharedObjectCheck { sharedObject, otherFile, damaged };

// Opens path without blocking and checks the file, keeping it open when it passes. The reason when it does not
// (no file name in it), e.g. "it is cut short: 5000 bytes, but its segment 2 ends at byte 937472", "it is no
// ELF file (it starts with 'PK\x03\x04')", "it is no regular file (...)" or the system's reason when it cannot
// be opened or read.
SharedObjectCheck checkSharedObjectFile(const std::string& path, CheckedSharedObject& object, std::string& reason);

// checkSharedObjectFile, true for a shared object only.
bool openCheckedSharedObject(const std::string& path, CheckedSharedObject& object, std::string& reason);

// The file at the checked path is still the one checked.
bool stillAtItsPath(const CheckedSharedObject& object, std::string& reason);

// dlopen of the checked path (RTLD_NOW | RTLD_LOCAL), refused and unloaded unless the object loaded is the
// checked file, and refused unloaded where /proc is missing. False with the reason: the loader's, with the path
// in it replaced by shownName.
bool loadCheckedSharedObject(CheckedSharedObject& object, const std::string& shownName, std::string& reason);

// For a library the loader found itself (a dependency): where an object is loaded from the checked path, it is
// the checked file.
bool loadedAsChecked(const CheckedSharedObject& object, std::string& reason);

// dlclose where loaded, then the descriptor closed.
void unloadCheckedSharedObject(CheckedSharedObject& object);
