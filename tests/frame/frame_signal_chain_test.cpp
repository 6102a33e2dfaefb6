// Outside its guards the library's SIGFPE handler hands the signal to the handler it replaced.
#include <signal.h>

#include <gtest/gtest.h>

#include "foreign_trap.h"
#include "frame_instance.h"

namespace {

TEST(FrameSignalChain, TrapOutsideAnyGuardReachesTheEarlierHandler) {
    ASSERT_TRUE(foreign_trap::InstallHandler());
    {
        TestInstance instance("plain"); // loads the library, whose handler goes on top of the test's
        ASSERT_TRUE(instance.Initialize());
        ASSERT_EQ(instance.Step(0.0), fmi2OK);
    }
    struct sigaction current {};
    sigaction(SIGFPE, nullptr, &current);
    EXPECT_NE(current.sa_handler, &foreign_trap::Handler); // the library's handler is in place
    EXPECT_TRUE(foreign_trap::DivisionByZeroReachesTheHandler());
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
