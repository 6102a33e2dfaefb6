// How much of a master's alternate signal stack a SIGFPE takes when the trap handler's library passes it on, beside
// what the master's own handler takes without it. The master's SIGFPE handler asks for its alternate stack
// (SA_ONSTACK), which ours then asks for too, and leaves by a long jump; its timer handler asks for it as well.
//   alone / passed_on:             an integer division by zero of the master's code, without and with ours on top
//   timer_alone / timer_in_guard:  the same division in the master's timer handler, which interrupted the
//                                  master's code, without ours, and with ours on top and a guard on the thread
//                                  (ours follows the frames from the trap towards the guard before it passes on)
// Counter: alternate_stack_bytes, the deepest byte of the alternate stack written, from its top. Each measurement
// runs in a child process of its own (the trap handler's library is one per process), with the build's library
// as users take it (the unpacked Calvorin FMU); QORVA_BASELINE_BUILD=<another build folder> measures that build's
// beside.
#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "baseline_main.h"
#include "qorva_fptrap.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kAlternateStackSize = 64 * 1024;
constexpr unsigned char kPaint = 0xa5;

enum class Scenario { Alone, PassedOn, TimerAlone, TimerInGuard };

bool UsesOurs(Scenario scenario) { return scenario == Scenario::PassedOn || scenario == Scenario::TimerInGuard; }
bool InTimer(Scenario scenario) { return scenario == Scenario::TimerAlone || scenario == Scenario::TimerInGuard; }

sigjmp_buf afterDivision;

void DivideIntegersByZero() {
    int quotient = 7;
    const int zero = 0;
    __asm__ volatile("cltd\n\tidivl %[divisor]" : "+a"(quotient) : [divisor] "r"(zero) : "edx", "cc");
}

void MastersSigfpeHandler(int, siginfo_t*, void*) { siglongjmp(afterDivision, 1); }

void MastersTimerHandler(int) {
    if (sigsetjmp(afterDivision, 1) == 0) DivideIntegersByZero();
}

bool OnAlternateStack(int signal, void (*handler)(int), void (*action)(int, siginfo_t*, void*)) {
    struct sigaction on {};
    sigemptyset(&on.sa_mask);
    on.sa_flags = SA_ONSTACK | (action ? SA_SIGINFO : 0);
    if (action)
        on.sa_sigaction = action;
    else
        on.sa_handler = handler;
    return sigaction(signal, &on, nullptr) == 0;
}

// In the child: the bytes of the alternate stack written, or a negative number where the scenario could not run.
long Measure(Scenario scenario, const fs::path& trapLibrary) {
    auto* stack = static_cast<unsigned char*>(
        mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (stack == MAP_FAILED) return -1;
    memset(stack, kPaint, kAlternateStackSize);
    stack_t alternate {};
    alternate.ss_sp = stack;
    alternate.ss_size = kAlternateStackSize;
    if (sigaltstack(&alternate, nullptr) != 0) return -1;
    if (!OnAlternateStack(SIGFPE, nullptr, MastersSigfpeHandler) || !OnAlternateStack(SIGALRM, MastersTimerHandler, nullptr))
        return -1;
    QorvaTrapFrame guard{nullptr, nullptr};
    if (UsesOurs(scenario)) {
        void* library = dlopen(trapLibrary.c_str(), RTLD_NOW);
        const auto acquire = reinterpret_cast<int (*)()>(library ? dlsym(library, "qorva_fptrap_acquire") : nullptr);
        const auto push = reinterpret_cast<int (*)(QorvaTrapFrame*)>(library ? dlsym(library, "qorva_fptrap_push") : nullptr);
        if (!acquire || !push || acquire() != 0) return -2;
        if (InTimer(scenario) && push(&guard) != 0) return -2;
    }
    if (InTimer(scenario))
        raise(SIGALRM);
    else if (sigsetjmp(afterDivision, 1) == 0)
        DivideIntegersByZero();
    size_t untouched = 0;
    while (untouched < kAlternateStackSize && stack[untouched] == kPaint) ++untouched;
    return static_cast<long>(kAlternateStackSize - untouched);
}

void AlternateStackUse(benchmark::State& state, Scenario scenario, const fs::path& trapLibrary) {
    long bytes = -1;
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) break;
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            const long measured = Measure(scenario, trapLibrary);
            _exit(write(ends[1], &measured, sizeof measured) == sizeof measured ? 0 : 1);
        }
        close(ends[1]);
        if (read(ends[0], &bytes, sizeof bytes) != sizeof bytes) bytes = -1;
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bytes = -1;
    }
    if (bytes < 0) state.SkipWithError("the scenario did not run to its end");
    state.counters["alternate_stack_bytes"] = static_cast<double>(bytes);
}

void RegisterBuild(const std::string& label, const fs::path& fmuFolder) {
    const fs::path trapLibrary = fmuFolder / "Calvorin/binaries/linux64/libqorva_fptrap.so.1";
    const struct {
        const char* name;
        Scenario scenario;
    } scenarios[] = {{"alone", Scenario::Alone},
                     {"passed_on", Scenario::PassedOn},
                     {"timer_alone", Scenario::TimerAlone},
                     {"timer_in_guard", Scenario::TimerInGuard}};
    for (const auto& each : scenarios)
        benchmark::RegisterBenchmark(("AlternateStackUse/" + label + "/" + each.name).c_str(),
                                     [scenario = each.scenario, trapLibrary](benchmark::State& s) {
                                         AlternateStackUse(s, scenario, trapLibrary);
                                     })
            ->Iterations(1);
}

} // namespace

int main(int argc, char** argv) { return RunBesideBaseline(argc, argv, RegisterBuild); }
