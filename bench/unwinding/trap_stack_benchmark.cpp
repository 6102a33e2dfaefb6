// How much of a master's alternate signal stack a SIGFPE takes when the trap handler's library passes it on, beside
// what the master's own handler takes without it. The master's SIGFPE handler asks for its alternate stack
// (SA_ONSTACK), which ours then asks for too, and leaves by a long jump; its timer handler asks for it as well.
//   alone / passed_on:             an integer division by zero of the master's code, without and with ours on top
//   timer_alone / timer_in_guard:  the same division in the master's timer handler, which interrupted the
//                                  master's code, without ours, and with ours on top and a guard on the thread
//                                  (ours follows the frames from the trap towards the guard before it passes on)
//   timer_alone_chained / timer_in_guard_chained: the same under a handler of the master's on top, which passes the
//                                  trap on without the context: to the master's SIGFPE handler, or to ours (which
//                                  then finds the context on the stack first: a second walk)
// Counter: alternate_stack_bytes, the deepest byte of the alternate stack written, from its top. Each measurement
// runs in a child process of its own (the trap handler's library is one per process), with the build's library
// as users take it (the unpacked Calvorin FMU); QORVA_BASELINE_BUILD=<another build folder> measures that build's
// beside.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "baseline_main.h"
#include "trap_child.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kAlternateStackSize = 64 * 1024;
constexpr unsigned char kPaint = 0xa5;

enum class Scenario { Alone, PassedOn, TimerAlone, TimerInGuard, TimerAloneChained, TimerInGuardChained };

bool UsesOurs(Scenario scenario) {
    return scenario == Scenario::PassedOn || scenario == Scenario::TimerInGuard ||
           scenario == Scenario::TimerInGuardChained;
}
bool InTimer(Scenario scenario) { return scenario != Scenario::Alone && scenario != Scenario::PassedOn; }
bool Chained(Scenario scenario) {
    return scenario == Scenario::TimerAloneChained || scenario == Scenario::TimerInGuardChained;
}

sigjmp_buf afterDivision;

void DivideIntegersByZero() {
    int quotient = 7;
    const int zero = 0;
    __asm__ volatile("cltd\n\tidivl %[divisor]" : "+a"(quotient) : [divisor] "r"(zero) : "edx", "cc");
}

void MastersSigfpeHandler(int, siginfo_t*, void*) { siglongjmp(afterDivision, 1); }

// The master's handler on top, which passes every SIGFPE on without the context.
struct sigaction replacedByChain {};

void PassOnWithoutTheContext(int signal, siginfo_t* info, void*) {
    replacedByChain.sa_sigaction(signal, info, nullptr);
}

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
        trap_child::TrapLibraryCalls calls{};
        if (!trap_child::LoadAndAcquire(trapLibrary, calls)) return -2;
        if (InTimer(scenario) && calls.push(&guard) != 0) return -2;
    }
    if (Chained(scenario)) {
        struct sigaction chain {};
        sigemptyset(&chain.sa_mask);
        chain.sa_sigaction = PassOnWithoutTheContext;
        chain.sa_flags = SA_ONSTACK | SA_SIGINFO;
        if (sigaction(SIGFPE, &chain, &replacedByChain) != 0 || !(replacedByChain.sa_flags & SA_SIGINFO)) return -1;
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
    double bytes = -1;
    for (auto _ : state)
        bytes = trap_child::InChild([&] { return static_cast<double>(Measure(scenario, trapLibrary)); });
    if (bytes < 0) state.SkipWithError("the scenario did not run to its end");
    state.counters["alternate_stack_bytes"] = bytes;
}

void RegisterBuild(const std::string& label, const fs::path& fmuFolder) {
    const fs::path trapLibrary = trap_child::TrapLibrary(fmuFolder);
    trap_child::RegisterScenarios<Scenario>("AlternateStackUse", label,
                                            {{"alone", Scenario::Alone},
                                             {"passed_on", Scenario::PassedOn},
                                             {"timer_alone", Scenario::TimerAlone},
                                             {"timer_in_guard", Scenario::TimerInGuard},
                                             {"timer_alone_chained", Scenario::TimerAloneChained},
                                             {"timer_in_guard_chained", Scenario::TimerInGuardChained}},
                                            [trapLibrary](benchmark::State& state, Scenario scenario) {
                                                AlternateStackUse(state, scenario, trapLibrary);
                                            });
}

} // namespace

int main(int argc, char** argv) { return RunBesideBaseline(argc, argv, RegisterBuild); }
