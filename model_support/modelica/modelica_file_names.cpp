#include "modelica_file_names.h"

#include "posix_module_folder.h"

namespace modelica_tables {

std::string LibraryRelativePath(const char* fileName) {
    if (!fileName) return std::string();
    std::string folder;
    if (fileName[0] == '/' || !qorva::posix::ModuleFolderOf(reinterpret_cast<const void*>(&LibraryRelativePath), folder))
        return fileName;
    return folder + fileName;
}

} // namespace modelica_tables
