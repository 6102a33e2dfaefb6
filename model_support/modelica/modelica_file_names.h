// Where a table file named by the model is opened: a relative name means a file relative to the library's own
// folder (fixed as an absolute path when the library was loaded), in every call and in every thread. The process's current directory is never consulted nor changed,
// so instances in other threads cannot redirect each other's reads.
#pragma once

#include <string>

namespace modelica_tables {

// fileName itself when it is empty, absolute, or the library's folder cannot be found; else the library's
// folder followed by fileName.
std::string LibraryRelativePath(const char* fileName);

} // namespace modelica_tables
