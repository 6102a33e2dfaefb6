// Gets an FMU onto the disk as a folder: an unpacked folder is used as it is, a .fmu archive is extracted
// into a temporary folder that is removed again when its owner goes out of scope.
#pragma once

#include <filesystem>

struct TemporaryFolder {
    std::filesystem::path path;  // empty until created

    TemporaryFolder() = default;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
};

// Creates a fresh private folder below the system's temporary folder ($TMPDIR or /tmp).
void createTemporaryFolder(TemporaryFolder& folder);

// Writes every entry of a zip archive below destination. Entries that would land outside it (absolute
// names, ".." components), that clash with an earlier entry (the same name twice, a file where a folder is
// needed) or that are symbolic links are refused, named by the archive and the entry. An interrupt
// (interrupts.h) stops the unpacking within one chunk of an entry. Throws std::runtime_error, and
// std::bad_alloc where libzip runs out of memory.
void extractZipArchive(const std::filesystem::path& archive, const std::filesystem::path& destination);

// The absolute root folder of the FMU at fmuPath (an archive or an unpacked folder); an archive is extracted
// into scratch (created here unless the caller created it already). Throws std::runtime_error when the path is missing, not an archive or has no model description.
std::filesystem::path openFmu(const std::filesystem::path& fmuPath, TemporaryFolder& scratch);
