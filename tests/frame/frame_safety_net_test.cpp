// What happens when model code fails: floating-point traps, asserts, errors, exhausted pools; the caller's
// floating-point environment, other instances and the current directory are left as they were.
#include <fenv.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <string>

#include <gtest/gtest.h>

#include "frame_instance.h"

namespace {

// Each test names its instance after the failure wanted, as "validStep:divide" for a callback and
// what it does there, drives it through initialization and steps, and judges by the FMI status and
// the collected log text. The log is cleared after start-up where a match must come from the step
// itself. FloatingPointState snapshots, taken around calls made in an UnusualCallerEnvironment,
// show whether the caller's environment was put back. Other tests use a second instance or the
// current directory as the witness that a failure stayed contained.
constexpr const char* kTrapHeader = "\n\n***Floating Point exception!***\n\n";

// The parts of the floating-point environment that a caller can observe.
struct FloatingPointState {
    // SSE keeps its flags, trap masks and rounding apart from the x87 unit, so a restore that
    // misses one of the two units shows up in the comparison.
    unsigned int mxcsr;
    // Includes the precision control, which the fenv queries below do not report.
    unsigned short x87Control;
    int flags;
    int traps;
    int rounding;

    static FloatingPointState Now() {
        FloatingPointState state{};
        state.mxcsr = _mm_getcsr();
        __asm__ volatile("fnstcw %0" : "=m"(state.x87Control));
        state.flags = fetestexcept(FE_ALL_EXCEPT);
        state.traps = fegetexcept();
        state.rounding = fegetround();
        return state;
    }
    // Compares member by member, so a field added above joins the check by itself.
    bool operator==(const FloatingPointState&) const = default;
};

// A caller environment that differs from the default in every observable part (rounding, pending flags).
struct UnusualCallerEnvironment {
    UnusualCallerEnvironment() {
        // Saved before the two changes, or the destructor would hand the altered environment on to
        // the next test.
        fegetenv(&saved);
        fesetround(FE_TOWARDZERO);
        feraiseexcept(FE_INEXACT | FE_UNDERFLOW);
    }
    // fesetenv installs the saved flags without raising anything; feupdateenv would raise the
    // pending ones again.
    ~UnusualCallerEnvironment() { fesetenv(&saved); }
    fenv_t saved;
};

struct TrapCase {
    const char* action;
    const char* suffix;
};

TEST(FrameSafetyNet, TrapInAComputingCallbackFailsItAndRestoresTheCallersEnvironment) {
    const TrapCase cases[] = {
        {"divide", "***Divide by zero***"},
        {"invalid", "***Invalid Operation***"},
        {"overflow", "***Overflow***"},
        {"logZero", "***Divide by zero***"},
        {"expOverflow", "***Overflow***"},
    };
    for (const TrapCase& c : cases) {
        SCOPED_TRACE(c.action);
        TestInstance instance(std::string("validStep:") + c.action);
        ASSERT_TRUE(instance.Initialize());
        instance.log->Clear();
        // Built after initialization and destroyed before the instance, so only the steps run in
        // it.
        UnusualCallerEnvironment caller;
        const FloatingPointState before = FloatingPointState::Now();
        EXPECT_EQ(instance.Step(0.0), fmi2Error);
        // Truncation and both pending flags must survive, and the trapped operation must not leave
        // a flag of its own beside them.
        EXPECT_EQ(FloatingPointState::Now(), before);
        EXPECT_TRUE(instance.log->Has(std::string("Warning: ") + kTrapHeader + c.suffix));
        EXPECT_EQ(instance.Step(0.1), fmi2Error); // state 5: the instance refuses, the process goes on
    }
}

TEST(FrameSafetyNet, TrapInAStartValueCallbackPassesSilently) {
    TestInstance instance("startValues:divide");
    // Built before Setup, so that Setup and Enter both have to give it back.
    UnusualCallerEnvironment caller;
    const FloatingPointState before = FloatingPointState::Now();
    ASSERT_EQ(instance.Setup(), fmi2OK);
    EXPECT_EQ(instance.Enter(), fmi2OK);
    EXPECT_EQ(FloatingPointState::Now(), before);
    EXPECT_FALSE(instance.log->Has("Floating Point exception"));
    EXPECT_EQ(instance.Exit(), fmi2OK);
}

TEST(FrameSafetyNet, TrapInTheInitializationSectionFailsInitialization) {
    TestInstance instance("initializationSection:divide");
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    // Enter succeeded with the same instance, so the trap takes effect only on leaving
    // initialization.
    EXPECT_EQ(instance.Exit(), fmi2Error);
    EXPECT_TRUE(instance.log->Has(std::string(kTrapHeader) + "***Divide by zero***"));
}

TEST(FrameSafetyNet, NestedGuardFailsOnlyTheInnerCallback) {
    TestInstance instance("validStep:nested");
    ASSERT_TRUE(instance.Initialize());
    instance.log->Clear();
    EXPECT_EQ(instance.Step(0.0), fmi2OK);
    EXPECT_TRUE(instance.log->Has(std::string(kTrapHeader) + "***Divide by zero***"));
    // On x86 the three are 1, 4 and 8, so the text sought is "Warning: inner=1 traps=13".
    const int traps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    EXPECT_TRUE(instance.log->Has("Warning: inner=1 traps=" + std::to_string(traps)));
}

TEST(FrameSafetyNet, AnErrorOfAnEarlierCallDoesNotSkipTheWorkOfTermination) {
    TestInstance instance("validStep:nestedErrorOnce;freeExternalObjects:announce");
    ASSERT_TRUE(instance.Initialize());
    EXPECT_EQ(instance.Step(0.0), fmi2OK); // the model's error was caught inside the step
    EXPECT_TRUE(instance.log->Has("Error: inner failure"));
    EXPECT_EQ(instance.Step(0.1), fmi2OK);
    // Without this, an announcement made before Terminate would satisfy the check below.
    instance.log->Clear();
    EXPECT_EQ(instance.Terminate(), fmi2OK);
    EXPECT_TRUE(instance.log->Has(": Warning: announced")); // the external objects were freed
}

TEST(FrameSafetyNet, FailedErrorAssertUnwindsWithItsText) {
    TestInstance instance("residuals:assertErrorLater");
    ASSERT_TRUE(instance.Initialize());
    instance.log->Clear();
    EXPECT_EQ(instance.Step(0.0), fmi2Error);
    EXPECT_TRUE(instance.log->Has(" s: In FrameTestModel assert failed: x must be positive assert(x > 0)"));
    EXPECT_TRUE(instance.log->Has("\n***Assert***")); // in the summary of the integrator's failure
}

TEST(FrameSafetyNet, WarningAssertIsReportedOnceWhenItStartsFailing) {
    TestInstance instance("rhs:assertWarning"); // asserts are checked in the integrator's evaluations
    ASSERT_TRUE(instance.Initialize());
    instance.log->Clear();
    EXPECT_EQ(instance.Step(0.0), fmi2OK);
    EXPECT_EQ(instance.Step(0.1), fmi2OK);
    EXPECT_EQ(instance.log->Count(" s: In FrameTestModel assert warning failed: y is too large: assert(y < 1, Warning)"),
              1u);
    // The shorter text also counts warnings worded otherwise, so a second report in another form
    // fails the test.
    EXPECT_EQ(instance.log->Count("assert warning"), 1u);
}

struct ErrorCase {
    const char* action;
    const char* message;
};

TEST(FrameSafetyNet, ModelicaErrorsAndExhaustedPoolsFailTheCallback) {
    // The percent signs must arrive literally, which holds only if the model's text is not used as
    // a format. A null message leaves the status as the one thing checked for that action.
    const ErrorCase cases[] = {
        {"modelicaError", "ERROR: Error: table gearRatio not found"},
        {"percentError", "ERROR: Error: bad %s%n format"},
        {"poolExhaustion", "Error: Out of memory (VEK_real)"},
        {"lockedError", "ERROR: Error: table gearRatio not found"},
        {"lockedDivide", "***Divide by zero***"},
        {"fail", nullptr},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.action);
        TestInstance instance(std::string("validStep:") + c.action);
        ASSERT_TRUE(instance.Initialize());
        instance.log->Clear();
        EXPECT_EQ(instance.Step(0.0), fmi2Error);
        if (c.message) {
            EXPECT_TRUE(instance.log->Has(c.message));
        }
        // Nothing of the failed callback stays held: the model's lock is free for the next instance.
        TestInstance next("validStep:lockFree");
        // The failed instance is still alive here, so the lock must have been released by the
        // failure and not by freeing the instance.
        ASSERT_TRUE(next.Initialize());
        EXPECT_EQ(next.Step(0.0), fmi2OK);
        EXPECT_TRUE(next.log->Has("lockFree=1"));
    }
}

TEST(FrameSafetyNet, TwoInstancesKeepTheirErrorsMessagesAndPools) {
    // On the heap so that it can be freed in the middle of the test, while the second instance
    // goes on.
    auto first = std::make_unique<TestInstance>("validStep:modelicaError");
    TestInstance second("validStep:ownPools");
    ASSERT_TRUE(first->Initialize());
    ASSERT_TRUE(second.Initialize());
    first->log->Clear();
    second.log->Clear();
    EXPECT_EQ(first->Step(0.0), fmi2Error);
    EXPECT_EQ(second.Step(0.0), fmi2OK);
    EXPECT_TRUE(first->log->Has("table gearRatio not found"));
    EXPECT_FALSE(second.log->Has("table gearRatio not found"));
    EXPECT_TRUE(second.log->Has("ownPool=1 empty=1"));
    for (const LoggedMessage& m : first->log->messages) EXPECT_EQ(m.instanceName, "validStep:modelicaError");
    first.reset();
    second.log->Clear();
    EXPECT_EQ(second.Step(0.1), fmi2OK);
    EXPECT_TRUE(second.log->Has("ownPool=1 empty=1"));
    EXPECT_EQ(second.Terminate(), fmi2OK);
}

// The current directory belongs to the master and to every thread of the process: model code runs in it
// unchanged (table files named relative to the library folder are found there without a switch).
TEST(FrameSafetyNet, InitializationLeavesTheCurrentDirectoryAlone) {
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    for (const char* name : {"startValues:cwd", "initialStates:fail"}) {
        TestInstance instance(name);
        ASSERT_EQ(instance.Setup(), fmi2OK);
        // The result is ignored because the second name makes Enter fail; the directory has to
        // match either way.
        instance.Enter();
        char after[PATH_MAX];
        ASSERT_NE(getcwd(after, sizeof after), nullptr);
        EXPECT_STREQ(after, before) << name;
    }
    TestInstance instance("startValues:cwd");
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    // The comparison above would miss a switch undone before Enter returns; the directory reported
    // from inside the callback shows it.
    EXPECT_TRUE(instance.log->Has(std::string("Info: cwd=") + before)) << instance.log->Text();
}

TEST(FrameSafetyNet, FailingInitialStatesFailEnterInitialization) {
    TestInstance instance("initialStates:fail");
    ASSERT_EQ(instance.Setup(), fmi2OK);
    EXPECT_EQ(instance.Enter(), fmi2Error);
    EXPECT_TRUE(instance.log->Has("CVODE Error: Initialization of model failed."));
    EXPECT_TRUE(instance.log->Has("Error during initialization of FMU."));
}

} // namespace
