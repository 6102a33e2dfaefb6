#include "posix_fp_traps.h"

#include <dlfcn.h>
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

// A handler installed after ours keeps a pointer to ours and calls it for every signal it does not take. That
// pointer must stay valid whatever the order in which the master unloads the libraries, so a library whose
// handler is in place stays mapped when it is closed (its handler then only passes signals on).
void StayMapped() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void*>(&HandleFloatingPointSignal), &self) == 0 || !self.dli_fname) return;
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void Install() {
    struct sigaction action {};
    action.sa_sigaction = HandleFloatingPointSignal;
    // SA_NODEFER: the handler is left by an exception, never by sigreturn, so the signal must not stay blocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGFPE, &action, &previousAction) != 0) return;
    handlerInstalled = true;
    StayMapped();
}

// Gives the signal back to the handler we replaced when the library goes (at the end of the process, as it
// stays mapped once installed), unless someone has installed another one after us (chained to ours).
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
