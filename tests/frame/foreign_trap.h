// A trap outside every guard of the libraries: a division by zero with traps on, caught by a handler of the
// test's own that the libraries' handlers must pass it on to.
#pragma once

#include <fenv.h>
#include <setjmp.h>
#include <signal.h>

namespace foreign_trap {

inline sigjmp_buf recovery;
inline volatile sig_atomic_t caught = 0;

inline void Handler(int) {
    caught = 1;
    siglongjmp(recovery, 1);
}

// Installs the test's handler for SIGFPE; true on success.
inline bool InstallHandler() {
    struct sigaction own {};
    own.sa_handler = Handler;
    sigemptyset(&own.sa_mask);
    return sigaction(SIGFPE, &own, nullptr) == 0;
}

// Divides by zero with traps on (the caller's environment restored after); true when the test's handler saw it.
inline bool DivisionByZeroReachesTheHandler() {
    caught = 0;
    fenv_t saved;
    fegetenv(&saved);
    if (sigsetjmp(recovery, 1) == 0) {
        feenableexcept(FE_DIVBYZERO);
        volatile double zero = 0.0;
        volatile double result = 1.0 / zero;
        (void)result;
    }
    fesetenv(&saved);
    return caught == 1;
}

} // namespace foreign_trap
