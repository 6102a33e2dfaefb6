#include "posix_fp_traps.h"

#include <signal.h>

#include <mutex>

namespace qorva::posix {
namespace {

constexpr int kTrappedExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Read by the signal handler: initial-exec so that the access never allocates.
__attribute__((tls_model("initial-exec"))) thread_local int activeGuards = 0;

struct sigaction previousAction;
bool handlerInstalled = false;
std::once_flag installOnce;

void PassOn(int signal, siginfo_t* info, void* context) {
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction != nullptr) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // Default disposition (a trap cannot be ignored either): take the default action as if we were not here.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (info == nullptr || info->si_code <= 0) raise(signal); // sent, not trapped: nothing re-executes
}

void HandleFloatingPointSignal(int signal, siginfo_t* info, void* context) {
    // Only a trap of the running instruction can be thrown: a signal sent by another process may arrive
    // at an instruction that has no exception table.
    if (activeGuards > 0 && info != nullptr && info->si_code > 0) throw FloatingPointTrap{info->si_code};
    PassOn(signal, info, context);
}

void Install() {
    struct sigaction action {};
    action.sa_sigaction = HandleFloatingPointSignal;
    // SA_NODEFER: the handler is left by an exception, never by sigreturn, so the signal must not stay blocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGFPE, &action, &previousAction) == 0) handlerInstalled = true;
}

// Gives the signal back to the handler we replaced when the library is unloaded, unless someone has
// installed another one after us (that one may be chained to ours; we cannot undo it).
struct HandlerUninstaller {
    ~HandlerUninstaller() {
        if (!handlerInstalled) return;
        struct sigaction current {};
        if (sigaction(SIGFPE, nullptr, &current) != 0) return;
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == HandleFloatingPointSignal)
            sigaction(SIGFPE, &previousAction, nullptr);
    }
} uninstaller;

} // namespace

void InstallFloatingPointTrapHandler() { std::call_once(installOnce, Install); }

int ActiveFloatingPointGuards() { return activeGuards; }

FloatingPointGuard::FloatingPointGuard(FloatingPointMode mode) {
    InstallFloatingPointTrapHandler();
    fegetenv(&saved);
    ++activeGuards;
    if (mode == FloatingPointMode::Trapping) {
        feclearexcept(FE_ALL_EXCEPT);
        fedisableexcept(FE_ALL_EXCEPT & ~kTrappedExceptions);
        feenableexcept(kTrappedExceptions);
    } else {
        fesetenv(FE_DFL_ENV);
    }
}

FloatingPointGuard::~FloatingPointGuard() {
    fesetenv(&saved);
    --activeGuards;
}

} // namespace qorva::posix
