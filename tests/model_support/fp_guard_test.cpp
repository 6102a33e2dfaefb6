// Floating-point guards seen from the caller: what a guard sets up inside, and that the caller's environment
// is back exactly after the guard on every path (normal end, flags raised inside, a trap), whatever the
// caller's rounding, masks and pending flags are.
#include <fenv.h>
#include <pthread.h>
#include <signal.h>
#include <xmmintrin.h>

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "posix_fp_traps.h"

namespace {

using qorva::posix::CallFromMaster;
using qorva::posix::CallToMaster;
using qorva::posix::FloatingPointGuard;
using qorva::posix::FloatingPointMode;
using qorva::posix::FloatingPointTrap;

constexpr int kTrapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr unsigned kMxcsrFlushBits = 0x8040;    // flush to zero, denormals are zero
constexpr unsigned kDenormal = 0x02;            // denormal flag (mask at << 7 in MXCSR)
constexpr unsigned kMaskShift = 7;
constexpr unsigned short kX87ExtendedPrecisionBit = 0x0100; // cleared: double precision

// Everything of the environment a caller can observe.
struct State {
    unsigned mxcsr;
    unsigned short x87Control;
    unsigned short x87Flags;
    int flags, traps, rounding;

    static State Now() {
        State s{};
        s.mxcsr = _mm_getcsr();
        unsigned short status = 0;
        __asm__ volatile("fnstcw %0" : "=m"(s.x87Control));
        __asm__ volatile("fnstsw %0" : "=am"(status));
        s.x87Flags = status & 0xff;
        s.flags = fetestexcept(FE_ALL_EXCEPT);
        s.traps = fegetexcept();
        s.rounding = fegetround();
        return s;
    }
    bool operator==(const State&) const = default;
};

void RaiseX87Flags(unsigned short flags) {
    fenv_t env;
    __asm__ volatile("fnstenv %0" : "=m"(env));
    env.__status_word |= flags;
    __asm__ volatile("fldenv %0" : : "m"(env));
}

void ClearX87Control(unsigned short bits) {
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>(control & ~bits);
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// A caller's environment: rounding, MXCSR bits set on top, x87 flags pending, exceptions unmasked, and
// control bits cleared in both units (the bit positions of the x87 word, at << 7 in MXCSR).
struct Caller {
    const char* name;
    int rounding;
    unsigned mxcsrBits;
    unsigned short x87Flags;
    int traps;
    unsigned short unmasked = 0;

    void Enter() const {
        fesetround(rounding);
        _mm_setcsr((_mm_getcsr() | mxcsrBits) & ~(unsigned{unmasked} << kMaskShift));
        ClearX87Control(unmasked);
        if (x87Flags) RaiseX87Flags(x87Flags);
        if (traps) feenableexcept(traps);
    }
};

constexpr Caller kCallers[] = {
    {"default", FE_TONEAREST, 0, 0, 0},
    {"inexact flag", FE_TONEAREST, FE_INEXACT, 0, 0},
    {"upward, SSE flags", FE_UPWARD, FE_INEXACT | FE_UNDERFLOW | FE_DIVBYZERO, 0, 0},
    {"toward zero, flush and denormal bits", FE_TOWARDZERO, kMxcsrFlushBits | kDenormal | kDenormal << kMaskShift, 0, 0},
    {"downward, denormal operand unmasked", FE_DOWNWARD, 0, 0, 0, kDenormal},
    {"underflow unmasked", FE_TONEAREST, FE_INEXACT, 0, FE_UNDERFLOW},
    {"x87 at double precision", FE_UPWARD, FE_INEXACT, 0, 0, kX87ExtendedPrecisionBit},
    {"x87 flags pending", FE_TOWARDZERO, FE_INEXACT, FE_INEXACT | FE_UNDERFLOW, 0},
    {"x87 and SSE invalid pending", FE_UPWARD, FE_INVALID, FE_INVALID, 0},
};

// The environment inside a guard as the C library's own calls make it from the caller's.
State Expected(FloatingPointMode mode) {
    fenv_t caller;
    fegetenv(&caller);
    if (mode == FloatingPointMode::Trapping) {
        feclearexcept(FE_ALL_EXCEPT);
        fedisableexcept(FE_ALL_EXCEPT & ~kTrapped);
        feenableexcept(kTrapped);
    } else {
        fesetenv(FE_DFL_ENV);
    }
    const State inside = State::Now();
    fesetenv(&caller);
    return inside;
}

struct ModeCase {
    const char* name;
    FloatingPointMode mode;
};
constexpr ModeCase kModes[] = {{"trapping", FloatingPointMode::Trapping}, {"masked", FloatingPointMode::Masked}};

// Runs check for every caller environment and guard mode, the test's own environment restored after each.
template <typename Check>
void ForEveryCaller(Check check) {
    for (const Caller& caller : kCallers)
        for (const ModeCase& mode : kModes) {
            SCOPED_TRACE(std::string(caller.name) + ", " + mode.name);
            fenv_t own;
            fegetenv(&own);
            caller.Enter();
            check(mode.mode);
            fesetenv(&own);
        }
}

TEST(FloatingPointGuard, InsideIsWhatTheLibraryCallsMakeOfTheCallersEnvironment) {
    ForEveryCaller([](FloatingPointMode mode) {
        const State expected = Expected(mode);
        State inside{};
        {
            FloatingPointGuard guard(mode);
            inside = State::Now();
            EXPECT_EQ(qorva::posix::ActiveFloatingPointGuards(), 1);
        }
        EXPECT_EQ(inside, expected);
        EXPECT_EQ(qorva::posix::ActiveFloatingPointGuards(), 0);
    });
}

TEST(FloatingPointGuard, FlagsRaisedInsideDoNotReachTheCaller) {
    ForEveryCaller([](FloatingPointMode mode) {
        const State before = State::Now();
        {
            FloatingPointGuard guard(mode);
            volatile double third = 1.0, tiny = 1e-300;
            third = third / 3.0;            // inexact
            tiny = tiny * 1e-300;           // underflow
            volatile long double x87 = 1.0L;
            x87 = x87 / 3.0L;               // inexact on the x87 unit
            (void)third;
            (void)tiny;
            (void)x87;
        }
        EXPECT_EQ(State::Now(), before);
    });
}

TEST(FloatingPointGuard, NestedGuardsPutBackTheOuterGuardsEnvironment) {
    ForEveryCaller([](FloatingPointMode mode) {
        const State before = State::Now();
        {
            FloatingPointGuard outer(FloatingPointMode::Trapping);
            const State outside = State::Now();
            {
                FloatingPointGuard inner(mode);
                volatile double third = 1.0;
                third = third / 3.0;
                (void)third;
            }
            EXPECT_EQ(State::Now(), outside);
        }
        EXPECT_EQ(State::Now(), before);
    });
}

struct TrapCase {
    const char* name;
    double (*operation)();
    int signalCode;
};

volatile double zero = 0.0, huge = 1e308;
volatile long double zeroLong = 0.0L;
const TrapCase kTraps[] = {
    {"division by zero", [] { return 1.0 / zero; }, FPE_FLTDIV},
    {"invalid", [] { return zero / zero; }, FPE_FLTINV},
    {"overflow", [] { return huge * huge; }, FPE_FLTOVF},
    {"x87 division by zero", [] { return static_cast<double>(1.0L / zeroLong); }, FPE_FLTDIV},
};

TEST(FloatingPointGuard, TrappedOperationsUnwindAndTheCallersEnvironmentIsBack) {
    for (const TrapCase& trap : kTraps)
        ForEveryCaller([&trap](FloatingPointMode mode) {
            SCOPED_TRACE(trap.name);
            const State before = State::Now();
            int code = 0;
            volatile double result = 0.0;
            try {
                FloatingPointGuard guard(mode);
                result = trap.operation();
            } catch (const FloatingPointTrap& caught) {
                code = caught.signalCode;
            }
            (void)result;
            EXPECT_EQ(code, mode == FloatingPointMode::Trapping ? trap.signalCode : 0);
            EXPECT_EQ(State::Now(), before);
            EXPECT_EQ(qorva::posix::ActiveFloatingPointGuards(), 0);
        });
}

// Code of the master's called from inside guards (nested, the inner one of either mode, flags raised inside)
// finds the environment the master called with, exactly, and no guard on its thread; the guards then go on in
// theirs, flags and all.
TEST(CallToMaster, TheMastersCodeRunsInTheMastersEnvironmentOutsideTheGuards) {
    ForEveryCaller([](FloatingPointMode mode) {
        const State masters = State::Now();
        State inMastersCode{}, guardsBefore{}, guardsAfter{};
        int guardsInMastersCode = -1;
        {
            FloatingPointGuard outer(FloatingPointMode::Trapping);
            FloatingPointGuard inner(mode);
            volatile double third = 1.0;
            third = third / 3.0; // inexact, raised inside
            (void)third;
            guardsBefore = State::Now();
            {
                CallToMaster call;
                inMastersCode = State::Now();
                guardsInMastersCode = qorva::posix::ActiveFloatingPointGuards();
            }
            guardsAfter = State::Now();
            EXPECT_EQ(qorva::posix::ActiveFloatingPointGuards(), 2);
        }
        EXPECT_EQ(inMastersCode, masters);
        EXPECT_EQ(guardsInMastersCode, 0);
        EXPECT_EQ(guardsAfter, guardsBefore);
        EXPECT_EQ(State::Now(), masters);
    });
}

// The master's arithmetic inside a trapping guard gives inf and NaN as its masked environment says, and a trap
// of the model's code right after is the guard's again.
TEST(CallToMaster, TheMastersArithmeticGivesInfAndNanAndTheGuardTrapsAfter) {
    double overflowed = 0.0, invalid = 0.0;
    int code = 0;
    try {
        FloatingPointGuard guard(FloatingPointMode::Trapping);
        {
            CallToMaster call;
            overflowed = huge * 10.0;
            volatile double infinite = overflowed;
            invalid = infinite - infinite;
        }
        volatile double result = 1.0 / zero;
        (void)result;
    } catch (const FloatingPointTrap& trap) {
        code = trap.signalCode;
    }
    EXPECT_TRUE(std::isinf(overflowed));
    EXPECT_TRUE(std::isnan(invalid));
    EXPECT_EQ(code, FPE_FLTDIV);
}

bool SigfpeBlocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGFPE) == 1;
}

// A worker thread of the master's that blocks every signal: a trap inside a guard of a call is caught as on any
// other thread, the master's code inside the call runs with the master's mask, and the thread has it again when
// the call ends. Outside a call (code that is not the master's) nothing is changed.
TEST(CallFromMaster, TrapsAreCaughtOnAThreadThatBlocksSigfpe) {
    int code = 0;
    bool blockedInMastersCode = false, blockedAfterTheCall = false, sameMaskAfterTheCall = false;
    std::thread worker([&] {
        sigset_t all, after;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        sigset_t masters;
        pthread_sigmask(SIG_BLOCK, nullptr, &masters);
        {
            CallFromMaster call;
            try {
                FloatingPointGuard guard(FloatingPointMode::Trapping);
                {
                    CallToMaster back;
                    blockedInMastersCode = SigfpeBlocked();
                }
                volatile double result = 1.0 / zero;
                (void)result;
            } catch (const FloatingPointTrap& trap) {
                code = trap.signalCode;
            }
        }
        blockedAfterTheCall = SigfpeBlocked();
        pthread_sigmask(SIG_BLOCK, nullptr, &after);
        sameMaskAfterTheCall = true;
        for (int signal = 1; signal < NSIG; ++signal)
            if (sigismember(&after, signal) != sigismember(&masters, signal)) sameMaskAfterTheCall = false;
    });
    worker.join();
    EXPECT_EQ(code, FPE_FLTDIV);
    EXPECT_TRUE(blockedInMastersCode);
    EXPECT_TRUE(blockedAfterTheCall);
    EXPECT_TRUE(sameMaskAfterTheCall);
}

} // namespace
