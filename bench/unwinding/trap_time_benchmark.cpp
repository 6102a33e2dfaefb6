// How long a SIGFPE takes from the trapping instruction until the code goes on, with and without the trap handler's
// library:
//   alone:      an integer division by zero of the master's code, taken by the master's SIGFPE handler, which steps
//               over the division and returns (no library loaded)
//   passed_on:  the same with ours on top, which passes the trap on to the master's handler
//   guard_trap: a division inside a guard of the library's interface, whose trap ours throws to the guard's caller
//               as a C++ exception (as a model library's guard catches it)
//   guard_trap_chained / guard_trap_chained_without_context: the same under a handler of the master's installed on
//               top of ours, which passes the trap on to ours with the context it got, or without it (ours then finds
//               the context on the stack first: a second walk)
// Counter: ns_per_trap, the fastest of kBatches batches of kTrapsPerBatch traps (the least disturbed by the rest of
// the machine). Each measurement runs in a child process of its own (the library is one per process), with the
// build's library as users take it (the unpacked Calvorin FMU); QORVA_BASELINE_BUILD=<another build folder>
// measures that build's beside.
#include <signal.h>
#include <time.h>
#include <ucontext.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "baseline_main.h"
#include "trap_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBatches = 20;
constexpr int kTrapsPerBatch = 5000;
constexpr double kNanosecondsPerSecond = 1e9;

enum class Scenario { Alone, PassedOn, GuardTrap, GuardTrapChained, GuardTrapChainedWithoutContext };

bool GuardTraps(Scenario scenario) { return scenario != Scenario::Alone && scenario != Scenario::PassedOn; }

// idivl %ecx, two bytes: the master's handler steps over it.
constexpr long long kDivisionBytes = 2;

__attribute__((noinline)) void DivideIntegersByZero() {
    int quotient = 7;
    const int zero = 0;
    __asm__ volatile("cltd\n\tidivl %%ecx" : "+a"(quotient) : "c"(zero) : "edx", "cc");
}

// Called where the compiler cannot know that it does not throw: the guard's trap leaves it by an exception.
void (*volatile const divisionThatMayThrow)() = DivideIntegersByZero;

void StepOverTheDivision(int, siginfo_t*, void* context) {
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP] += kDivisionBytes;
}

struct GuardTrap {
    int code;
};
[[noreturn]] void ThrowGuardTrap(int code) { throw GuardTrap{code}; }

// The master's handler on top of ours, which passes every SIGFPE on to ours, with the context or without it.
struct sigaction replacedByChain {};
bool chainPassesContext = true;

void PassOnToOurs(int signal, siginfo_t* info, void* context) {
    replacedByChain.sa_sigaction(signal, info, chainPassesContext ? context : nullptr);
}

bool ChainAboveOurs(bool passesContext) {
    chainPassesContext = passesContext;
    struct sigaction chain {};
    chain.sa_sigaction = PassOnToOurs;
    chain.sa_flags = SA_SIGINFO;
    sigemptyset(&chain.sa_mask);
    return sigaction(SIGFPE, &chain, &replacedByChain) == 0 && (replacedByChain.sa_flags & SA_SIGINFO);
}

double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / kNanosecondsPerSecond;
}

// One batch of traps; the traps that did not reach where they should are counted in `missed`.
void Batch(Scenario scenario, const trap_child::TrapLibraryCalls& calls, int& missed) {
    if (!GuardTraps(scenario)) {
        for (int k = 0; k < kTrapsPerBatch; ++k) DivideIntegersByZero();
        return;
    }
    for (int k = 0; k < kTrapsPerBatch; ++k) {
        QorvaTrapFrame guard{nullptr, ThrowGuardTrap};
        calls.push(&guard);
        try {
            divisionThatMayThrow();
            ++missed;
        } catch (const GuardTrap&) {
        }
        calls.pop(&guard);
    }
}

// In the child: nanoseconds per trap, or a negative number where the scenario could not run.
double Measure(Scenario scenario, const fs::path& trapLibrary) {
    struct sigaction masters {};
    masters.sa_sigaction = StepOverTheDivision;
    masters.sa_flags = SA_SIGINFO;
    sigemptyset(&masters.sa_mask);
    if (sigaction(SIGFPE, &masters, nullptr) != 0) return -1;
    trap_child::TrapLibraryCalls calls{};
    if (scenario != Scenario::Alone && !trap_child::LoadAndAcquire(trapLibrary, calls)) return -2;
    if ((scenario == Scenario::GuardTrapChained || scenario == Scenario::GuardTrapChainedWithoutContext) &&
        !ChainAboveOurs(scenario == Scenario::GuardTrapChained))
        return -2;
    double fastest = 0;
    int missed = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        const double start = Seconds();
        Batch(scenario, calls, missed);
        const double seconds = Seconds() - start;
        fastest = batch == 0 ? seconds : std::min(fastest, seconds);
    }
    if (missed > 0) return -3;
    return fastest / kTrapsPerBatch * kNanosecondsPerSecond;
}

void TrapTime(benchmark::State& state, Scenario scenario, const fs::path& trapLibrary) {
    double nanoseconds = -1;
    for (auto _ : state) nanoseconds = trap_child::InChild([&] { return Measure(scenario, trapLibrary); });
    if (nanoseconds < 0) state.SkipWithError("the scenario did not run to its end");
    state.counters["ns_per_trap"] = nanoseconds;
}

void RegisterBuild(const std::string& label, const fs::path& fmuFolder) {
    const fs::path trapLibrary = trap_child::TrapLibrary(fmuFolder);
    trap_child::RegisterScenarios<Scenario>(
        "TrapTime", label,
        {{"alone", Scenario::Alone},
         {"passed_on", Scenario::PassedOn},
         {"guard_trap", Scenario::GuardTrap},
         {"guard_trap_chained", Scenario::GuardTrapChained},
         {"guard_trap_chained_without_context", Scenario::GuardTrapChainedWithoutContext}},
        [trapLibrary](benchmark::State& state, Scenario scenario) { TrapTime(state, scenario, trapLibrary); });
}

} // namespace

int main(int argc, char** argv) { return RunBesideBaseline(argc, argv, RegisterBuild); }
