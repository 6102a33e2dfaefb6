#include "posix_fp_traps.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <signal.h>
#include <stddef.h>

#include <atomic>
#include <exception>
#include <new>
#include <type_traits>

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

[[noreturn]] void ThrowTrap(int signalCode) { throw FloatingPointTrap{signalCode}; }

// The innermost call of the master's into this library on this thread; null inside code of the master's.
thread_local CallFromMaster* currentCall = nullptr;

void ChangeSigfpe(int how) {
    sigset_t fpe;
    sigemptyset(&fpe);
    sigaddset(&fpe, SIGFPE);
    pthread_sigmask(how, &fpe, nullptr);
}

// A trapping guard begins: SIGFPE must reach the handler on this thread for the rest of the call.
void LetSigfpeThroughForTheCall() {
    CallFromMaster* const call = currentCall;
    if (!call || call->sigfpeLooked) return;
    call->sigfpeLooked = true;
    sigset_t fpe, before;
    sigemptyset(&fpe);
    sigaddset(&fpe, SIGFPE);
    if (pthread_sigmask(SIG_UNBLOCK, &fpe, &before) == 0) call->sigfpeUnblocked = sigismember(&before, SIGFPE) == 1;
}

// Makes `innermost` this thread's innermost guard, through a frame of our own whose outer one it is.
void MakeInnermostGuard(QorvaTrapFrame* innermost) {
    QorvaTrapFrame pointing{innermost, nullptr};
    qorva_fptrap_pop(&pointing);
}

// The guard whose caller is the master: the outermost of this library's guards around the innermost one, which
// is this library's (a guard of another library is never inside ours but through code of the master's, which
// runs without guards).
const FloatingPointGuard* OutermostGuard(QorvaTrapFrame* innermost) {
    static_assert(std::is_standard_layout_v<FloatingPointGuard>);
    const FloatingPointGuard* outermost = nullptr;
    for (QorvaTrapFrame* frame = innermost; frame && frame->raiseTrap == ThrowTrap; frame = frame->outer)
        outermost = reinterpret_cast<const FloatingPointGuard*>(reinterpret_cast<const char*>(frame) -
                                                                 offsetof(FloatingPointGuard, frame));
    return outermost;
}

// Instances of this copy of the library: each holds the handler from its making to its freeing.
std::atomic<int> instancesOfThisCopy{0};

// When the library is closed: a handler that had to stay because another was installed on top of it leaves, if
// that one has gone meanwhile and no instance of any library lives. The same function runs when the process
// exits, also while other threads of the master are still inside calls: then nothing is touched.
__attribute__((destructor)) void SettleAtClose() {
    if (!CopyInUse()) qorva_fptrap_settle();
}

} // namespace

bool CopyInUse() { return instancesOfThisCopy.load(std::memory_order_acquire) > 0; }

int ActiveFloatingPointGuards() {
    int guards = 0;
    for (const QorvaTrapFrame* frame = qorva_fptrap_innermost(); frame; frame = frame->outer) ++guards;
    return guards;
}

bool AcquireTrapHandler() {
    instancesOfThisCopy.fetch_add(1, std::memory_order_acq_rel);
    if (qorva_fptrap_acquire() == 0) return true;
    instancesOfThisCopy.fetch_sub(1, std::memory_order_acq_rel);
    return false;
}

void ReleaseTrapHandler() {
    qorva_fptrap_release();
    instancesOfThisCopy.fetch_sub(1, std::memory_order_acq_rel);
}

CallFromMaster::CallFromMaster() : outer(currentCall) { currentCall = this; }

CallFromMaster::~CallFromMaster() {
    if (sigfpeUnblocked) ChangeSigfpe(SIG_BLOCK);
    currentCall = outer;
}

CallToMaster::CallToMaster() : call_(currentCall), guards_(qorva_fptrap_innermost()) {
    const FloatingPointGuard* const outermost = guards_ ? OutermostGuard(guards_) : nullptr;
    if (outermost) {
        fegetenv(&guardEnvironment_);
        outermost->PutBackCallersEnvironment();
        MakeInnermostGuard(nullptr);
    } else {
        guards_ = nullptr;
    }
    if (call_) call_->environment.LendToMaster(library_);
    if (call_ && call_->sigfpeUnblocked) ChangeSigfpe(SIG_BLOCK);
    currentCall = nullptr;
}

CallToMaster::~CallToMaster() {
    currentCall = call_;
    if (call_ && call_->sigfpeUnblocked) ChangeSigfpe(SIG_UNBLOCK);
    if (call_) {
        call_->environment.TakeBackFromMaster(library_);
        // Counted by the master's C++ runtime, not ours, its exception is known here only by the missing return.
        if (!returned_) call_->mastersException = true;
    }
    if (guards_) {
        MakeInnermostGuard(guards_);
        fesetenv(&guardEnvironment_);
    }
}

bool UnwindOfTheMasters() {
    // Empty for anything but a C++ exception of a GCC runtime: what GCC's runtime cannot hold is no exception of
    // ours.
    if (!std::current_exception()) return true;
    return currentCall && currentCall->mastersException;
}

FloatingPointGuard::FloatingPointGuard(FloatingPointMode mode) : frame{nullptr, ThrowTrap} {
    if (mode == FloatingPointMode::Trapping) LetSigfpeThroughForTheCall();
    // Registered before traps are on, so that the handler takes every trap inside.
    if (qorva_fptrap_push(&frame) != 0) throw std::bad_alloc();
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

void FloatingPointGuard::PutBackCallersEnvironment() const {
    if (savedWhole) {
        fesetenv(&saved);
    } else {
        // x87 flags raised inside go (the caller had none) before its control word may unmask them again.
        fpu::ClearX87Flags();
        fpu::SetX87Control(savedX87Control);
        fpu::SetMxcsr(savedMxcsr);
    }
}

FloatingPointGuard::~FloatingPointGuard() {
    PutBackCallersEnvironment();
    qorva_fptrap_pop(&frame);
}

} // namespace qorva::posix

// Asked by the C++ runtime's glue (platform/static_runtime) before it gives its memory back at close.
extern "C" __attribute__((visibility("hidden"))) int QorvaCopyInUse(void) { return qorva::posix::CopyInUse(); }
