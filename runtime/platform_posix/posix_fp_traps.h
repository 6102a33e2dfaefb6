// Floating-point trap guards on POSIX: while a trapping guard is active, invalid operation, division by zero
// and overflow raise SIGFPE; the library's handler turns the signal into a C++ exception (FloatingPointTrap)
// that unwinds to the innermost guard's caller. Guards nest per thread; each restores the floating-point
// environment it found, exactly. Outside any guard the handler passes the signal on to the one it replaced.
// The handler is the process's one of libqorva_fptrap.so.1 (qorva_fptrap.h), in place while an instance of any
// library that links it lives; a guard registers itself with it on its thread.
#pragma once

#include <fenv.h>

#include "master_fp_environment.h"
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

    // The environment the guard found, as it puts it back when it ends.
    void PutBackCallersEnvironment() const;

    QorvaTrapFrame frame; // this guard on its thread, for the handler
    unsigned int savedMxcsr;
    unsigned short savedX87Control;
    bool savedWhole; // saved holds the caller's whole environment
    fenv_t saved;
};

// Number of guards active on this thread.
int ActiveFloatingPointGuards();

// A call of the master's into the library (an FMI function) on this thread, for the call's duration: construct it
// first thing in the call. The call computes in the models' floating-point environment, whatever the master
// calls with, and the master finds its own back when the call returns (qorva::fp::MasterCall). A value access that
// only copies and stores (vek::EnterQuietly) touches no floating-point register and goes without it. A master may block
// SIGFPE on its worker threads and take signals on a thread of its own, but a trap the kernel cannot deliver ends
// the process: the first trapping guard inside the call lets SIGFPE through on the thread (once per call, as the
// mask can only be read by a system call), and the call blocks it again when it ends, so that the master finds its
// mask as it was.
class CallFromMaster {
public:
    CallFromMaster();
    ~CallFromMaster();
    CallFromMaster(const CallFromMaster&) = delete;
    CallFromMaster& operator=(const CallFromMaster&) = delete;

    qorva::fp::MasterCall environment;
    CallFromMaster* outer;  // the call this one runs inside (through code of the master's), or null
    bool sigfpeLooked = false;   // the mask was looked at by a trapping guard of this call
    bool sigfpeUnblocked = false; // the master had SIGFPE blocked: the call let it through
    bool mastersException = false; // an exception of the master's code left a callback of this call
};

// Inside a catch-all handler: whether what unwinds the thread is not the library's own and goes on to the master,
// as through any other code, after the library's cleanup: the thread's cancellation or end (which carries no C++
// exception, nor does an exception of another language or C++ runtime), or an exception that left code of the
// master's inside the running call (its logger threw). A handler never names the cancellation's type: catching
// it by reference binds a reference to an object that does not exist.
bool UnwindOfTheMasters();

// Code of the master's that the library calls (a callback the master handed over, such as its logger), for the
// time it runs. It runs as the master's own code: with the floating-point environment the
// master had when it called the library, no guard of ours active on its thread (a trap or a SIGFPE of it reaches
// the master's handlers as if our libraries were not there) and the signal mask the master called with. When it
// returns, the guards go on exactly as before, in their environment.
class CallToMaster {
public:
    CallToMaster();
    ~CallToMaster();
    CallToMaster(const CallToMaster&) = delete;
    CallToMaster& operator=(const CallToMaster&) = delete;

    // The master's code returned. Left without it, the scope was unwound by the master (its exception, or its
    // cancelling or ending the thread), and the call lets that go on to the master.
    void Returned() { returned_ = true; }

private:
    CallFromMaster* call_;
    QorvaTrapFrame* guards_; // this thread's guards, taken off while the master's code runs
    fenv_t guardEnvironment_;
    qorva::fp::Environment library_{}; // the call's environment outside the guards
    bool returned_ = false;
};

// The handler is in place while an instance lives: acquired when it is made (false when the handler could not
// be installed, with nothing changed), released when it is freed.
bool AcquireTrapHandler();
void ReleaseTrapHandler();

// Whether an instance of this copy of the library lives (or is being made). What the copy holds for the whole
// process is given back when it is closed, but never at the process's exit while an instance lives: other threads
// of the master may then still be inside calls that use it, and the process ends without it anyway.
bool CopyInUse();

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
