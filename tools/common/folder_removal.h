// Removing a folder and all it holds. With system calls alone (no allocation, no stdio, no locks), so that a
// signal handler may do it (interrupts.h), and so may a tool whose memory ran out.
#pragma once

#include <time.h>

#include <cstddef>
#include <filesystem>

// The one buffer a removal lists folders into, at every depth.
struct FolderListing {
    alignas(8) char bytes[4096];
};

// Removes the folder at path with async-signal-safe calls only. Links are removed, never followed. Stops at the
// deadline (CLOCK_MONOTONIC; null: none), leaving what is not removed yet.
void removeFolderBefore(const char* path, const timespec* deadline, FolderListing& listing);

// Removes a temporary folder and all it holds as std::filesystem::remove_all does, and where that runs out of
// memory, with the system calls above. 0, or the errno of why the folder is left.
int removeFolderTree(const std::filesystem::path& folder) noexcept;
