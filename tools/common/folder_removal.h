// Removing a folder and all it holds. With system calls alone (no allocation, no stdio, no locks), so that a
// signal handler may do it (interrupts.h), and so may a tool whose memory ran out.
#pragma once

#include <time.h>

#include <cstddef>
#include <filesystem>

// The one buffer a removal lists folders into, at every depth, and why it left something.
struct FolderListing {
    alignas(8) char bytes[4096];
    int failure = 0;  // the errno of the first entry that could not be removed
};

// Removes the folder at path with async-signal-safe calls only. Links are removed, never followed. An entry it
// cannot remove does not stop it: it goes on with the other entries of that folder, and empties a folder it may not
// remove all the same. It ends once a folder keeps an entry, leaving that folder and what the folders above it
// still hold, and at the deadline (CLOCK_MONOTONIC; null: none), leaving what is not removed yet.
void removeFolderBefore(const char* path, const timespec* deadline, FolderListing& listing);

// Removes a temporary folder and all it holds with the system calls above: std::filesystem::remove_all ends the
// process where memory runs out. 0, or the errno of why the folder is left.
int removeFolderTree(const std::filesystem::path& folder) noexcept;
