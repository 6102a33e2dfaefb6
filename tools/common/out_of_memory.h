// Memory that runs out ends a tool with a message in its own words and its own exit status, never by SIGABRT.
// The C++ runtime itself needs memory to throw std::bad_alloc, and its own emergency pool may be missing where
// memory was short already when the process started; the tool needs some more to say why it ends and to
// clean up. So a small reserve is taken at the start, and a new-handler gives it back just before memory that
// runs out throws std::bad_alloc. A tool that cannot have even the reserve ends at once.
#pragma once

#include <exception>
#include <new>

// The exit status of a tool whose memory ran out where no more particular status applies.
inline constexpr int kOutOfMemoryStatus = 1;

// Takes the reserve and installs the handler that gives it back; false where it cannot be had.
bool holdMemoryReserve();

// Takes the reserve again where the tool survived a std::bad_alloc and goes on (an allocation that was only a
// hint, a text it can do without), so that a later one finds it too; nothing where no reserve was held.
void restoreMemoryReserve();

// The system's words for memory that ran out: "Cannot allocate memory".
const char* outOfMemoryReason();

// Writes "<tool>: Cannot allocate memory" to standard error without allocating; returns kOutOfMemoryStatus.
int sayOutOfMemory(const char* tool);

// A failure as a message gives it: the system's words for std::bad_alloc, else what() says.
const char* failureText(const std::exception& failure);

// Runs a tool's work, which returns its exit status, with the reserve held; memory that runs out where nothing
// else caught it ends the tool with sayOutOfMemory.
template <typename Work>
int runWithMemoryReserve(const char* tool, Work&& work) {
    if (!holdMemoryReserve()) return sayOutOfMemory(tool);
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return sayOutOfMemory(tool);
    }
}
