// Preloaded into a tool (LD_PRELOAD) to replace a library between its check and its load: at the process's
// first dlopen, SWAP_AT_DLOPEN_REPLACEMENT is renamed over SWAP_AT_DLOPEN_TARGET, then the loader goes on as
// asked. A tool that loads by name again would load the replacement, unchecked.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* name, int mode) {
    using Dlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    static std::atomic<bool> swapped{false};
    const char* replacement = std::getenv("SWAP_AT_DLOPEN_REPLACEMENT");
    const char* target = std::getenv("SWAP_AT_DLOPEN_TARGET");
    if (replacement && target && !swapped.exchange(true) && std::rename(replacement, target) != 0)
        std::perror("swap_at_dlopen: rename");
    return next(name, mode);
}
