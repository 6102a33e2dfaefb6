// Preloaded into a tool or a master (LD_PRELOAD): from the FAIL_ALLOCATIONS_FROM-th allocation on, every allocation
// fails, as on a heap that has run full, but what the process gives back may be had again; or the
// FAIL_ONE_ALLOCATION-th alone fails, as where another thread held the memory for a moment. Where
// ALLOCATIONS_COUNTED_IN names a file, the number of allocations the run asked for is written there as the process
// ends; a master reads the count as it goes from fail_allocations_asked().
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {

std::atomic<unsigned long> asked{0};
std::atomic<long> givenBack{0};  // bytes freed since allocations began to fail, which may be had again
std::atomic<bool> failing{false};

// Read without allocating: the first allocation may come before the C++ runtime is set up.
unsigned long numberIn(const char* variable) {
    const char* text = std::getenv(variable);
    return text ? std::strtoul(text, nullptr, 10) : 0ul;
}

unsigned long firstFailing() {
    static const unsigned long from = numberIn("FAIL_ALLOCATIONS_FROM");
    return from;
}

unsigned long onlyFailing() {
    static const unsigned long only = numberIn("FAIL_ONE_ALLOCATION");
    return only;
}

bool allowed(std::size_t size) {
    const unsigned long number = ++asked;
    if (number == onlyFailing()) {
        errno = ENOMEM;
        return false;
    }
    const unsigned long from = firstFailing();
    if (from == 0 || number < from) return true;
    failing.store(true);
    long left = givenBack.load();
    while (static_cast<long>(size) <= left) {
        if (givenBack.compare_exchange_weak(left, left - static_cast<long>(size))) return true;
    }
    errno = ENOMEM;
    return false;
}

__attribute__((destructor)) void writeCount() {
    const char* path = std::getenv("ALLOCATIONS_COUNTED_IN");
    if (!path) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lu\n", asked.load());
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return;
    if (write(file, text, static_cast<std::size_t>(length)) != length) std::abort();
    close(file);
}

}  // namespace

#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED unsigned long fail_allocations_asked() { return asked.load(); }

EXPORTED void* malloc(std::size_t size) { return allowed(size) ? __libc_malloc(size) : nullptr; }
EXPORTED void* calloc(std::size_t count, std::size_t size) {
    return allowed(count * size) ? __libc_calloc(count, size) : nullptr;
}
EXPORTED void* realloc(void* memory, std::size_t size) { return allowed(size) ? __libc_realloc(memory, size) : nullptr; }
EXPORTED void* memalign(std::size_t alignment, std::size_t size) {
    return allowed(size) ? __libc_memalign(alignment, size) : nullptr;
}
EXPORTED void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
EXPORTED int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    void* made = allowed(size) ? __libc_memalign(alignment, size) : nullptr;
    if (!made) return ENOMEM;
    *memory = made;
    return 0;
}
EXPORTED void free(void* memory) {
    if (memory && failing.load()) givenBack += static_cast<long>(malloc_usable_size(memory));
    __libc_free(memory);
}
