// Floating-point trap guards on POSIX: while a trapping guard is active, invalid operation, division by zero
// and overflow raise SIGFPE; the library's handler turns the signal into a C++ exception (FloatingPointTrap)
// that unwinds to the innermost guard's caller. Guards nest per thread; each restores the floating-point
// environment it found, exactly. Outside any guard the handler passes the signal on to the one it replaced.
// The handler joins the process's chain of SIGFPE handlers when the library is loaded and leaves it when the
// library is closed (posix_signal_chain.h); what it keeps per thread is no static thread storage, so the
// library can be loaded and closed any number of times.
#pragma once

#include <fenv.h>

namespace qorva::posix {

// Thrown out of the SIGFPE handler. signalCode is the si_code of the signal (FPE_FLTDIV, FPE_FLTINV, ...).
struct FloatingPointTrap {
    int signalCode;
};

enum class FloatingPointMode {
    Trapping, // invalid operation, division by zero and overflow trap; status flags cleared
    Masked    // default environment: every exception masked, flags cleared, round to nearest
};

// Scope of one guarded computation. Construct it where the computation starts and catch FloatingPointTrap
// around it: the destructor (which also runs during the unwind) puts back the caller's environment.
// A guard is entered several times per model evaluation, so it keeps only what it changes: the SSE control
// and status register and the x87 control word. Only a caller with x87 exception flags pending (which
// nothing cheaper than the whole environment can put back) has its whole environment saved and restored.
// Throws std::bad_alloc, before it changes anything, when this thread's guard count cannot be kept.
struct FloatingPointGuard {
    explicit FloatingPointGuard(FloatingPointMode mode);
    ~FloatingPointGuard();
    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

    int outerGuards; // guards active on this thread around this one
    unsigned int savedMxcsr;
    unsigned short savedX87Control;
    bool savedWhole; // saved holds the caller's whole environment
    fenv_t saved;
};

// Number of guards of this library active on this thread.
int ActiveFloatingPointGuards();

} // namespace qorva::posix
