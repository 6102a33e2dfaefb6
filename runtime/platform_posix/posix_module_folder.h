// The library's own path and folder, fixed when the library is loaded.
#pragma once

#include <string>

namespace qorva::posix {

// Absolute path of the shared object (or program) that holds this code, as it was when it was loaded: a
// library loaded by a relative name is resolved against the working directory of that moment, so a later
// change of the directory changes nothing. Empty when it could not be found.
const char* LibraryPath();

// Folder of LibraryPath() with a trailing '/'; false when it is not known.
bool LibraryFolder(std::string& folder);

} // namespace qorva::posix
