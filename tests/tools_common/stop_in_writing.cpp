// Preloaded into a tool (LD_PRELOAD) to hold it in the middle of its writing, where a test signals it: once the
// tool has handed STOP_IN_WRITING_AFTER bytes to fwrite, it stops itself (SIGSTOP), once, until the test continues
// it. The test's signal then comes while the tool writes however fast the tool writes and however late the test
// looks.
#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    using Fwrite = size_t (*)(const void*, size_t, size_t, FILE*);
    static const auto next = reinterpret_cast<Fwrite>(dlsym(RTLD_NEXT, "fwrite"));
    static const char* const given = std::getenv("STOP_IN_WRITING_AFTER");
    static const unsigned long long stopAfter = given ? std::strtoull(given, nullptr, 10) : 0;
    static std::atomic<unsigned long long> written{0};
    static std::atomic<bool> stopped{false};
    const size_t items = next(data, size, count, stream);
    const unsigned long long bytes = items * size;
    if (stopAfter > 0 && written.fetch_add(bytes) + bytes >= stopAfter && !stopped.exchange(true)) raise(SIGSTOP);
    return items;
}
