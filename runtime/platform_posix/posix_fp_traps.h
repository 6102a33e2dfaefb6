// Floating-point trap guards on POSIX: while a trapping guard is active, invalid operation, division by zero
// and overflow raise SIGFPE; the library's handler turns the signal into a C++ exception (FloatingPointTrap)
// that unwinds to the innermost guard's caller. Guards nest per thread; each restores the floating-point
// environment it found, exactly. Outside any guard the handler passes the signal on to the one it replaced.
// The handler is the process's one of libqorva_fptrap.so.1 (qorva_fptrap.h), in place while an instance of any
// library that links it lives; a guard registers itself with it on its thread.
#pragma once

#include <fenv.h>

#include "qorva_fptrap.h"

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
// Throws std::bad_alloc, before it changes anything, when this thread's guards cannot be kept.
struct FloatingPointGuard {
    explicit FloatingPointGuard(FloatingPointMode mode);
    ~FloatingPointGuard();
    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

    QorvaTrapFrame frame; // this guard on its thread, for the handler
    unsigned int savedMxcsr;
    unsigned short savedX87Control;
    bool savedWhole; // saved holds the caller's whole environment
    fenv_t saved;
};

// Number of guards active on this thread.
int ActiveFloatingPointGuards();

// The handler is in place while an instance lives: acquired when it is made (false when the handler could not
// be installed, with nothing changed), released when it is freed.
bool AcquireTrapHandler();
void ReleaseTrapHandler();

// The handler acquired for an instance being made: released again on every way out unless kept.
class TrapHandlerClaim {
public:
    TrapHandlerClaim() : held_(AcquireTrapHandler()) {}
    ~TrapHandlerClaim() {
        if (held_) ReleaseTrapHandler();
    }
    TrapHandlerClaim(const TrapHandlerClaim&) = delete;
    TrapHandlerClaim& operator=(const TrapHandlerClaim&) = delete;

    bool held() const { return held_; }
    // The instance stands: it releases the handler when it is freed.
    void Keep() { held_ = false; }

private:
    bool held_;
};

} // namespace qorva::posix
