// A shared object checked before the dynamic loader maps it: the loader trusts the file's headers, and a file
// cut short (a copy that broke off) is mapped past its end, so that the first touch of a missing page ends
// the process with SIGBUS instead of an error. The check reads the ELF header, the program headers and the
// section headers and refuses a file that is no shared object for this machine or whose headers, segments or
// sections reach past its end.
#pragma once

#include <string>

// True when the file at path can be handed to dlopen; false with the reason (no file name in it), e.g. "it
// is cut short: 5000 bytes, but its segment 2 ends at byte 937472" or "it is no ELF file (it starts with
// 'PK\x03\x04')", or the system's reason when it cannot be opened or read.
bool checkSharedObject(const std::string& path, std::string& reason);
