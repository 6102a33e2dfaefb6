#include "out_of_memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Room for the exception, the tool's message and its clean-up. Below malloc's threshold for a mapping of its
// own, so that, given back, it stays with the allocator for the next small allocations instead of going back
// to the system, where a growing heap could not use it.
constexpr std::size_t kReserveBytes = 64 * 1024;

std::atomic<void*> reserve = nullptr;
std::atomic<bool> held = false;  // a tool holds the reserve: one given back is taken again where it goes on

// Called by operator new where it cannot allocate: the reserve goes back to the allocator for the throw and
// for what the tool does after it, and the next failure throws at once.
void giveBackReserve() {
    std::free(reserve.exchange(nullptr));
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

bool holdMemoryReserve() {
    if (reserve.load() == nullptr) reserve.store(std::malloc(kReserveBytes));
    if (reserve.load() == nullptr) return false;
    held.store(true);
    std::set_new_handler(giveBackReserve);
    return true;
}

void restoreMemoryReserve() {
    if (held.load()) holdMemoryReserve();
}

const char* outOfMemoryReason() { return std::strerror(ENOMEM); }

int sayOutOfMemory(const char* tool) {
    std::fprintf(stderr, "%s: %s\n", tool, outOfMemoryReason());
    return kOutOfMemoryStatus;
}

const char* failureText(const std::exception& failure) {
    return dynamic_cast<const std::bad_alloc*>(&failure) ? outOfMemoryReason() : failure.what();
}
