// Preloaded into a tool (LD_PRELOAD) to let its memory run out at a point of its run that a test chooses: once
// a dlopen of a file whose name holds RUN_OUT_AFTER_DLOPEN_OF has returned, or, where RUN_OUT_AFTER_RESULT_OPENED
// is set, once the tool has opened its result stream (fopencookie, staged_file.h), the address space is limited
// to what the process has mapped, the heap is filled, and RUN_OUT_LEAVING bytes of it are given back. The tool
// goes on with that much memory and what it had set aside itself.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Blocks filled, largest first, so that the heap's small remainders are taken too.
constexpr std::size_t kFillSizes[] = {65536, 4096, 256, 16};

struct Block {
    Block* next;
    std::size_t size;
};

// The address space the process has mapped now, in bytes (/proc/self/statm, read without allocating).
rlim_t mappedBytes() {
    char text[128] = {};
    const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    return length > 0 ? std::strtoull(text, nullptr, 10) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void runOut(std::size_t leaving) {
    rlimit space {};
    getrlimit(RLIMIT_AS, &space);
    space.rlim_cur = mappedBytes();
    if (space.rlim_cur == 0 || setrlimit(RLIMIT_AS, &space) != 0) std::abort();
    Block* filled = nullptr;
    for (const std::size_t size : kFillSizes) {
        while (void* memory = std::malloc(size)) filled = new (memory) Block{filled, size};
    }
    // The last blocks filled, the smallest, go back first: the memory left is in the heap's gaps, as it is where
    // a heap has run full.
    for (std::size_t given = 0; filled && given < leaving;) {
        Block* block = filled;
        filled = block->next;
        given += block->size;
        std::free(block);
    }
}

// Once, at the first point the test named.
void runOutOnce() {
    static std::atomic<bool> done{false};
    const char* leaving = std::getenv("RUN_OUT_LEAVING");
    if (leaving && !done.exchange(true)) runOut(std::strtoull(leaving, nullptr, 10));
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* name, int mode) {
    static const auto real = next<void* (*)(const char*, int)>("dlopen");
    void* handle = real(name, mode);
    const char* library = std::getenv("RUN_OUT_AFTER_DLOPEN_OF");
    if (handle && name && library && std::strstr(name, library)) runOutOnce();
    return handle;
}

extern "C" __attribute__((visibility("default"))) FILE* fopencookie(void* cookie, const char* mode,
                                                                     cookie_io_functions_t functions) {
    static const auto real = next<FILE* (*)(void*, const char*, cookie_io_functions_t)>("fopencookie");
    FILE* stream = real(cookie, mode, functions);
    if (stream && std::getenv("RUN_OUT_AFTER_RESULT_OPENED")) runOutOnce();
    return stream;
}
