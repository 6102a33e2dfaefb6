// While an instance lives, the library's SIGFPE handler is on top of the test's and hands it a trap outside the
// library's guards; once the instance is freed the test's handler is the disposition again.
#include <signal.h>

#include <gtest/gtest.h>

#include "foreign_trap.h"
#include "frame_instance.h"

namespace {

bool TheTestsHandlerIsTheDisposition() {
    struct sigaction current {};
    sigaction(SIGFPE, nullptr, &current);
    return current.sa_handler == &foreign_trap::Handler;
}

TEST(FrameSignalChain, TrapOutsideAnyGuardReachesTheEarlierHandler) {
    ASSERT_TRUE(foreign_trap::InstallHandler());
    {
        TestInstance instance("plain");
        ASSERT_TRUE(instance.Initialize());
        ASSERT_EQ(instance.Step(0.0), fmi2OK);
        EXPECT_FALSE(TheTestsHandlerIsTheDisposition()); // the library's handler is in place
        EXPECT_TRUE(foreign_trap::DivisionByZeroReachesTheHandler());
        // The library still works after the foreign trap.
        TestInstance dividing("validStep:divide");
        ASSERT_TRUE(dividing.Initialize());
        EXPECT_EQ(dividing.Step(0.0), fmi2Error);
        EXPECT_TRUE(dividing.log->Has("***Divide by zero***"));
    }
    EXPECT_TRUE(TheTestsHandlerIsTheDisposition());
    EXPECT_TRUE(foreign_trap::DivisionByZeroReachesTheHandler());
}

// Two libraries of the same runtime in one process, under the one handler of the process: each catches the
// traps of its own guards, and neither sees the other's errors.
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
    EXPECT_EQ(first.Step(0.0), fmi2Error); // caught by the first library's own guard
    EXPECT_EQ(quiet.Step(0.0), fmi2OK);
    EXPECT_TRUE(first.log->Has("***Divide by zero***"));
    EXPECT_FALSE(first.log->Has("gearRatio"));
    EXPECT_TRUE(second.log->Has("table gearRatio not found"));
    EXPECT_FALSE(second.log->Has("Divide by zero"));
    EXPECT_TRUE(quiet.log->messages.empty());
}

} // namespace
