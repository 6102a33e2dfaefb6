/*
 * Turns a table file name into the path to open, putting the library's own folder before a
 * relative name.
 */
#include "modelica_file_names.h"

#include "posix_module_folder.h"

namespace modelica_tables {

std::string LibraryRelativePath(const char* fileName) {
    if (!fileName) return std::string();
    if (fileName[0] == '\0' || fileName[0] == '/') return fileName;
    std::string folder;
    if (!qorva::posix::LibraryFolder(folder)) return fileName;
    return folder + fileName;
}

} // namespace modelica_tables
