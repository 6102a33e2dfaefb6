// What the trap handler's benchmarks share: a measurement made in a child process of its own (the trap handler's
// library is one per process), with the library of a build's unpacked Calvorin FMU as users take it.
#pragma once

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "qorva_fptrap.h"

namespace trap_child {

// The trap handler's library of the build whose unpacked FMUs are in `fmuFolder`.
inline std::filesystem::path TrapLibrary(const std::filesystem::path& fmuFolder) {
    return fmuFolder / "Calvorin/binaries/linux64/libqorva_fptrap.so.1";
}

// The library's functions a master's guard uses, looked up in the loaded library.
struct TrapLibraryCalls {
    int (*acquire)();
    int (*push)(QorvaTrapFrame*);
    void (*pop)(QorvaTrapFrame*);
};

// Loads the library and puts its handler on top, as the first instance does; false where it cannot.
inline bool LoadAndAcquire(const std::filesystem::path& library, TrapLibraryCalls& calls) {
    void* loaded = dlopen(library.c_str(), RTLD_NOW);
    if (!loaded) return false;
    calls.acquire = reinterpret_cast<int (*)()>(dlsym(loaded, "qorva_fptrap_acquire"));
    calls.push = reinterpret_cast<int (*)(QorvaTrapFrame*)>(dlsym(loaded, "qorva_fptrap_push"));
    calls.pop = reinterpret_cast<void (*)(QorvaTrapFrame*)>(dlsym(loaded, "qorva_fptrap_pop"));
    return calls.acquire && calls.push && calls.pop && calls.acquire() == 0;
}

// What `measure` returns in a child process, or a negative number where the child failed or did not end normally.
template <typename Measure>
double InChild(Measure measure) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const double measured = measure();
        _exit(write(ends[1], &measured, sizeof measured) == sizeof measured ? 0 : 1);
    }
    close(ends[1]);
    double result = -1;
    if (child < 0 || read(ends[0], &result, sizeof result) != sizeof result) result = -1;
    close(ends[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = -1;
    return result;
}

// One benchmark a scenario, "<family>/<label>/<name>", each made once: `measure(state, scenario)`.
template <typename Scenario, typename Measure>
void RegisterScenarios(const std::string& family, const std::string& label,
                       std::initializer_list<std::pair<const char*, Scenario>> scenarios, Measure measure) {
    for (const auto& [name, scenario] : scenarios)
        benchmark::RegisterBenchmark((family + "/" + label + "/" + name).c_str(),
                                     [scenario = scenario, measure](benchmark::State& state) {
                                         measure(state, scenario);
                                     })
            ->Iterations(1);
}

} // namespace trap_child
