// matio, which reads MAT files, loaded by its soname when the first MAT file is read: a model library needs it
// (and the dozens of libraries it brings, HDF5 and what that needs) only where a table file is in MAT format.
#pragma once

#include <matio.h>

#include <string>

namespace modelica_tables {

// The matio functions the MAT table reader calls (types from matio's header; nothing is linked).
struct MatioFunctions {
    decltype(&Mat_Open) open;
    decltype(&Mat_Close) close;
    decltype(&Mat_GetVersion) getVersion;
    decltype(&Mat_VarRead) varRead;
    decltype(&Mat_VarFree) varFree;
};

// matio's functions, loaded on the first call and kept until the model library is unloaded. Null when matio
// cannot be loaded; *problem then tells why and what to install.
const MatioFunctions* LoadedMatio(std::string* problem);

// The lock under which matio is loaded and closed, taken and let go by the fork handlers of the shared tables
// (modelica_shared_tables.h), inside their lock: a child forked while another thread loads matio finds it free.
void HoldMatioLoading();
void LetGoOfMatioLoading();

} // namespace modelica_tables
