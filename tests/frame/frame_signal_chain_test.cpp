// Outside its guards the library's SIGFPE handler hands the signal to the handler it replaced.
#include <fenv.h>
#include <setjmp.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "frame_instance.h"

namespace {

sigjmp_buf recovery;
volatile sig_atomic_t caught = 0;

void OwnHandler(int) {
    caught = 1;
    siglongjmp(recovery, 1);
}

TEST(FrameSignalChain, TrapOutsideAnyGuardReachesTheEarlierHandler) {
    struct sigaction own {}, previous{};
    own.sa_handler = OwnHandler;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(sigaction(SIGFPE, &own, &previous), 0);
    {
        TestInstance instance("plain"); // runs guarded callbacks, which install the library's handler
        ASSERT_TRUE(instance.Initialize());
        ASSERT_EQ(instance.Step(0.0), fmi2OK);
    }
    struct sigaction current {};
    sigaction(SIGFPE, nullptr, &current);
    EXPECT_NE(current.sa_handler, own.sa_handler); // the library's handler is in place
    fenv_t saved;
    fegetenv(&saved);
    if (sigsetjmp(recovery, 1) == 0) {
        feenableexcept(FE_DIVBYZERO);
        volatile double zero = 0.0;
        volatile double result = 1.0 / zero;
        (void)result;
    }
    fesetenv(&saved);
    EXPECT_EQ(caught, 1);
    // The library still works after the foreign trap.
    TestInstance instance("validStep:divide");
    ASSERT_TRUE(instance.Initialize());
    EXPECT_EQ(instance.Step(0.0), fmi2Error);
    EXPECT_TRUE(instance.log->Has("***Divide by zero***"));
}

// Two libraries of the same runtime in one process: each catches the traps of its own guards (the later
// handler passes foreign traps on to the earlier one), and neither sees the other's errors.
TEST(FrameSignalChain, TwoLibrariesOfOneRuntimeStayApart) {
    static Fmi2Library twin;
    std::string error;
    ASSERT_TRUE(loadFmi2Library(FRAME_TEST_MODEL_TWIN_PATH, twin, error)) << error;
    TestInstance first("validStep:divide");
    TestInstance second("validStep:modelicaError", true, kTestResources, twin);
    TestInstance quiet("plain", true, kTestResources, twin);
    ASSERT_TRUE(first.Initialize());
    ASSERT_TRUE(second.Initialize());
    ASSERT_TRUE(quiet.Initialize());
    EXPECT_EQ(second.Step(0.0), fmi2Error);
    EXPECT_EQ(first.Step(0.0), fmi2Error); // trapped under the twin's handler, caught by the first library
    EXPECT_EQ(quiet.Step(0.0), fmi2OK);
    EXPECT_TRUE(first.log->Has("***Divide by zero***"));
    EXPECT_FALSE(first.log->Has("gearRatio"));
    EXPECT_TRUE(second.log->Has("table gearRatio not found"));
    EXPECT_FALSE(second.log->Has("Divide by zero"));
    EXPECT_TRUE(quiet.log->messages.empty());
}

} // namespace
