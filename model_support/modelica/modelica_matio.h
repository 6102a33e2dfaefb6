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

// In a forked child: a load or a close that a thread of the parent was in goes no further. Its lock, held by that
// thread, is free again, and what it had not published is forgotten (matio is published whole, at once, when it
// is loaded): the child's next MAT read loads matio again. A fork never waits for this lock, which is held while
// the loader runs (and, before glibc 2.36, while that thread waits for the C library's lock of fork handlers).
void ForgetMatioLoadingInChild();

} // namespace modelica_tables
