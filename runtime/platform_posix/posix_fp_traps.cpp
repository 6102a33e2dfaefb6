#include "posix_fp_traps.h"

#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <new>

#include "posix_signal_chain.h"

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

// The number of guards active on each thread, in a key of the thread library: its value is read by the signal
// handler without allocating or locking (unlike thread storage of a library loaded at run time), and it takes
// no static thread storage, of which a process has a fixed amount for all its libraries.
pthread_key_t guardCountKey;
bool guardCountKeyMade = false;

int GuardCount() {
    return guardCountKeyMade ? static_cast<int>(reinterpret_cast<intptr_t>(pthread_getspecific(guardCountKey))) : 0;
}

bool SetGuardCount(int count) {
    return guardCountKeyMade &&
           pthread_setspecific(guardCountKey, reinterpret_cast<void*>(static_cast<intptr_t>(count))) == 0;
}

void HandleFloatingPointSignal(int signal, siginfo_t* info, void* context) {
    if (AnswerChainRequest(info, context)) return;
    // Only a trap of the running instruction can be thrown: a signal sent by another process may arrive
    // at an instruction that has no exception table.
    if (info != nullptr && info->si_code > 0 && GuardCount() > 0) throw FloatingPointTrap{info->si_code};
    PassOnToPrevious(signal, info, context);
}

// The handler is installed when the library is loaded and removed when it is closed: the loader runs
// constructors and destructors one at a time, so copies of our libraries never change the chain at once.
// Constructed ahead of the default priority, so before any other code of the library can run a guard.
struct TrapHandling {
    TrapHandling() {
        guardCountKeyMade = pthread_key_create(&guardCountKey, nullptr) == 0;
        // SA_NODEFER: the handler is left by an exception, never by sigreturn, so the signal must not stay
        // blocked.
        if (guardCountKeyMade) JoinSignalChain(HandleFloatingPointSignal, SA_NODEFER);
    }
    ~TrapHandling() {
        LeaveSignalChain();
        if (guardCountKeyMade) pthread_key_delete(guardCountKey);
        guardCountKeyMade = false;
    }
    TrapHandling(const TrapHandling&) = delete;
    TrapHandling& operator=(const TrapHandling&) = delete;
};
__attribute__((init_priority(101))) TrapHandling trapHandling;

} // namespace

int ActiveFloatingPointGuards() { return GuardCount(); }

FloatingPointGuard::FloatingPointGuard(FloatingPointMode mode) : outerGuards(GuardCount()) {
    // Counted before traps are on, so that the handler takes every trap inside.
    if (!SetGuardCount(outerGuards + 1)) throw std::bad_alloc();
    savedWhole = !fpu::CanSaveControlsOnly();
    if (savedWhole) {
        fegetenv(&saved);
        if (mode == FloatingPointMode::Trapping) {
            feclearexcept(FE_ALL_EXCEPT);
            fedisableexcept(FE_ALL_EXCEPT & ~kTrappedExceptions);
            feenableexcept(kTrappedExceptions);
        } else {
            fesetenv(FE_DFL_ENV);
        }
        return;
    }
    savedMxcsr = fpu::Mxcsr();
    savedX87Control = fpu::X87Control();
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
    SetGuardCount(outerGuards); // cannot fail: this thread's value exists
}

} // namespace qorva::posix
