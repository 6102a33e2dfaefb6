// Every entry below a folder, visited as std::filesystem::recursive_directory_iterator visits them, where memory
// that runs out reaches the caller as std::bad_alloc: libstdc++'s iterator ends the process there.
#pragma once

#include <filesystem>
#include <functional>

// What a folder that may not be listed does to the walk: ends it, or is passed over.
enum class UnreadableFolders { stop, skip };

// Calls visit with the path of every entry below folder (folder joined with the names below it), a folder's
// entries right after the folder, each folder's in the order the system lists them; a link to a folder is not
// entered. visit returns false to end the walk. 0, or the errno that ended it.
int walkFolder(const std::filesystem::path& folder, UnreadableFolders unreadable,
               const std::function<bool(const std::filesystem::path&)>& visit);
