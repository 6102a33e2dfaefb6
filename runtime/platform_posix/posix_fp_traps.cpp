#include "posix_fp_traps.h"

#include <dlfcn.h>
#include <signal.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <mutex>

namespace qorva::posix {
namespace {

constexpr int kTrappedExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The registers behind the environment on x86-64: the x87 control and status words and the SSE MXCSR. The
// exception bits sit at the same positions in the x87 words and in MXCSR's flags, the masks at << 7 in MXCSR.
namespace fpu {
#if defined(__x86_64__)
constexpr unsigned kMaskShift = 7;
constexpr unsigned kX87PendingBits = 0xff;          // exception, stack-fault and summary flags
constexpr unsigned short kX87AllMasks = 0x3f;      // the exceptions and the denormal operand
constexpr unsigned short kX87RoundingBits = 0x0c00;
constexpr unsigned short kX87ExtendedPrecision = 0x0300;
constexpr unsigned kDefaultMxcsr = 0x1f80;           // all masked, round to nearest, no flags

unsigned short X87Status() {
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=am"(status));
    return status;
}
unsigned short X87Control() {
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}
void SetX87Control(unsigned short control) { __asm__ volatile("fldcw %0" : : "m"(control)); }
void ClearX87Flags() {
    if (X87Status() & kX87PendingBits) __asm__ volatile("fnclex");
}
unsigned Mxcsr() { return _mm_getcsr(); }
void SetMxcsr(unsigned value) { _mm_setcsr(value); }
bool CanSaveControlsOnly() { return (X87Status() & kX87PendingBits) == 0; }

// What clearing every flag, masking the untrapped exceptions and unmasking the trapped ones leaves.
unsigned short TrappingX87Control(unsigned short control) {
    return static_cast<unsigned short>((control | (FE_ALL_EXCEPT & ~kTrappedExceptions)) & ~kTrappedExceptions);
}
unsigned TrappingMxcsr(unsigned mxcsr) {
    return ((mxcsr & ~unsigned{FE_ALL_EXCEPT}) | unsigned{FE_ALL_EXCEPT & ~kTrappedExceptions} << kMaskShift) &
           ~(unsigned{kTrappedExceptions} << kMaskShift);
}
// What the default environment leaves: every exception masked, round to nearest, extended x87 precision; the
// SSE register wholly at its default.
unsigned short DefaultX87Control(unsigned short control) {
    return static_cast<unsigned short>(((control | kX87AllMasks) & ~kX87RoundingBits) | kX87ExtendedPrecision);
}
unsigned DefaultMxcsr(unsigned) { return kDefaultMxcsr; }
#else
// Elsewhere the whole environment is always saved.
bool CanSaveControlsOnly() { return false; }
unsigned short X87Control() { return 0; }
void SetX87Control(unsigned short) {}
void ClearX87Flags() {}
unsigned Mxcsr() { return 0; }
void SetMxcsr(unsigned) {}
unsigned short TrappingX87Control(unsigned short control) { return control; }
unsigned TrappingMxcsr(unsigned mxcsr) { return mxcsr; }
unsigned short DefaultX87Control(unsigned short control) { return control; }
unsigned DefaultMxcsr(unsigned mxcsr) { return mxcsr; }
#endif
} // namespace fpu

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
    savedWhole = !fpu::CanSaveControlsOnly();
    if (savedWhole) {
        fegetenv(&saved);
    } else {
        savedMxcsr = fpu::Mxcsr();
        savedX87Control = fpu::X87Control();
    }
    ++activeGuards;
    if (savedWhole) {
        if (mode == FloatingPointMode::Trapping) {
            feclearexcept(FE_ALL_EXCEPT);
            fedisableexcept(FE_ALL_EXCEPT & ~kTrappedExceptions);
            feenableexcept(kTrappedExceptions);
        } else {
            fesetenv(FE_DFL_ENV);
        }
        return;
    }
    // No x87 flag is pending, so unmasking x87 traps cannot fire at once; the SSE flags are cleared here.
    if (mode == FloatingPointMode::Trapping) {
        fpu::SetX87Control(fpu::TrappingX87Control(savedX87Control));
        fpu::SetMxcsr(fpu::TrappingMxcsr(savedMxcsr));
    } else {
        fpu::SetX87Control(fpu::DefaultX87Control(savedX87Control));
        fpu::SetMxcsr(fpu::DefaultMxcsr(savedMxcsr));
    }
}

FloatingPointGuard::~FloatingPointGuard() {
    if (savedWhole) {
        fesetenv(&saved);
    } else {
        // x87 flags raised inside go (the caller had none) before its control word may unmask them again.
        fpu::ClearX87Flags();
        fpu::SetX87Control(savedX87Control);
        fpu::SetMxcsr(savedMxcsr);
    }
    --activeGuards;
}

} // namespace qorva::posix
