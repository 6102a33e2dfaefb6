// The runtime record's message ring, its flush and the asserts.
#include <string>

#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace {

// The sixth text pushes out "w1", and the ring reads from oldest to newest. A single text is
// limited as well: of 12000 characters the first 10000 are kept.
TEST(MessageRing, KeepsTheFiveLatest) {
    TestRuntime runtime;
    for (int i = 1; i <= 6; ++i) MessageRingAddWarning(("w" + std::to_string(i)).c_str(), runtime.record.get());
    EXPECT_EQ(runtime.Ring(), (std::vector<std::string>{"w2", "w3", "w4", "w5", "w6"}));
    const std::string longText(12000, 'x');
    MessageRingAddError(longText.c_str(), runtime.record.get());
    EXPECT_EQ(runtime.Ring().back(), longText.substr(0, 10000));
}

// Only neighbours are merged: a, a, a, b, a comes out as a, b, a, so the last "a" is reported
// again after "b". Five texts just fill the ring, so none is lost before the flush.
TEST(MessageRing, FlushPassesRepeatedTextsOnceEach) {
    TestRuntime runtime;
    for (const char* text : {"a", "a", "a", "b", "a"}) MessageRingAddWarning(text, runtime.record.get());
    FlushMessageRing(runtime.record.get());
    ASSERT_EQ(RuntimeMessages().size(), 3u);
    EXPECT_EQ(RuntimeMessages()[0].text, "a");
    EXPECT_EQ(RuntimeMessages()[1].text, "b");
    EXPECT_EQ(RuntimeMessages()[2].text, "a");
    for (const RuntimeMessage& m : RuntimeMessages()) {
        EXPECT_EQ(m.type, VEK_MESSAGE_WARNING);
        EXPECT_EQ(m.label, "Warning");
    }
    // The flush also empties the ring, so a second one would not repeat these messages.
    EXPECT_TRUE(runtime.Ring().empty());
}

// The newest entry decides the form. When it is an error, the flush sends one error message
// instead of one per entry: a fixed introduction, then every text with "Error: " in front. The
// earlier warning "first" gets that prefix too.
TEST(MessageRing, AnErrorAtTheEndTurnsTheRingIntoOneSummary) {
    TestRuntime runtime;
    MessageRingAddWarning("first", runtime.record.get());
    MessageRingAddError("second", runtime.record.get());
    FlushMessageRing(runtime.record.get());
    ASSERT_EQ(RuntimeMessages().size(), 1u);
    EXPECT_EQ(RuntimeMessages()[0].type, VEK_MESSAGE_ERROR);
    EXPECT_EQ(RuntimeMessages()[0].label, "Error");
    EXPECT_EQ(RuntimeMessages()[0].text,
              "Error: The solution failed! Please have a look at the warning or assertion messages which have "
              "possibly been printed above! These warnings might be the reason for the error!\n \n"
              "Error: first\n \nError: second\n \n");
}

TEST(RuntimeReports, MessagesNeedTheSwitchAndConsoleOutputHasItsLayout) {
    TestRuntime runtime;
    runtime.record->messagesEnabled = 0;
    ReportMessage("quiet", runtime.record.get());
    EXPECT_TRUE(RuntimeMessages().empty());
    testing::internal::CaptureStdout();
    ConsoleLogger(nullptr, VEK_MESSAGE_WARNING, "label", "text", nullptr);
    // A type without a heading of its own falls back to "Message:".
    ConsoleLogger(nullptr, 9, "l", "t", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWarning: label\ntext\n\nMessage: l\nt\n");
    // The switch is still 0 here, yet the failure is reported: messagesEnabled holds back
    // ReportMessage but not this call.
    EXPECT_EQ(ReportAllocationFailure(runtime.record.get()), -6);
    ASSERT_EQ(RuntimeMessages().size(), 1u);
    EXPECT_EQ(RuntimeMessages()[0].label, "Error: Memory allocation");
}

// Without a logger, texts collect in the record's textBuffer and reach stdout only through
// FlushTextBuffer, in the order they were added.
TEST(RuntimeReports, WithoutALoggerTextsGoThroughTheBoundedTextBuffer) {
    TestRuntime runtime;
    RuntimeRecord* record = runtime.record.get();
    record->logger = nullptr;
    testing::internal::CaptureStdout();
    ReportWarning("label", "text", record);
    ReportError("failed", record);
    MessageRingAddWarning("kept", record);
    FlushMessageRing(record); // collected in the buffer
    const std::string huge(12000, 'h');
    // Unlike the ring, which shortens a long text, the buffer leaves out whole a text that does
    // not fit. The texts collected earlier stay intact.
    ReportMessage(huge.c_str(), record); // does not fit: dropped
    FlushTextBuffer(record);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nlabel :\ntext\nfailed\nkept\n");
    // A terminator in the first byte marks the buffer as empty again.
    EXPECT_EQ(record->textBuffer[0], '\0');
}

// With only tracing on, the failed assert returns 0 instead of unwinding, so the lambda goes on
// and yields 0 + 10 = 10.
TEST(Asserts, TraceOnlyReportsAFailedErrorAssertAsAWarningAndGoesOn) {
    TestRuntime runtime;
    runtime.record->assertOn = 0;
    runtime.record->assertTraceOn = 1;
    runtime.record->assertsActive = 0;
    EXPECT_EQ(runtime.Guarded([&] {
        return ModelAssert(0, "p > 0", "p must be positive", runtime.record.get(), 0, 0, 1.5, "M") + 10;
    }),
              10);
    ASSERT_EQ(runtime.Ring().size(), 1u);
    EXPECT_EQ(runtime.Ring()[0], "Time: 1.5 s: In M assert failed: p must be positive assert(p > 0)");
    EXPECT_EQ(runtime.record->messages[runtime.record->newestMessage].type, VEK_MESSAGE_WARNING);
}

// The assert leaves through the unwinding that Guarded turns into 1, so "return 0" is not reached.
// The text "%s%n" must come out as it is: used as a format, it would read arguments that were not
// passed.
TEST(Asserts, ActiveErrorAssertUnwindsWithAnErrorAndTheAssertMark) {
    TestRuntime runtime;
    EXPECT_EQ(runtime.Guarded([&] {
        ModelAssert(0, "p > 0", "%s%n", runtime.record.get(), 0, 0, 2.0, "M");
        return 0;
    }),
              1);
    EXPECT_EQ(runtime.Ring(), (std::vector<std::string>{"Time: 2 s: In M assert failed: %s%n assert(p > 0)",
                                                        "\n***Assert***"}));
}

// What counts is a change of state, not each failure. At 0.5 the assert starts to fail and gives
// 1, at 0.6 it still fails and gives 0, and at 0.7 it holds again and gives 1.
// ReportWarningAssertChanges follows the same pattern, so two messages result, labelled with the
// times 0.5 and 0.7.
TEST(Asserts, WarningAssertReportsFailedAndNoLongerFailsOnce) {
    TestRuntime runtime;
    // Two entries allow the indexes 0 and 1; the asserts below use the last one.
    ASSERT_EQ(AssertStateTableCreate(&runtime.record->assertStates, 2), 0);
    RuntimeRecord* record = runtime.record.get();
    EXPECT_EQ(ModelAssert(0, "v < 3", "v %d high", record, 1, 1, 0.5, "M"), 1);
    EXPECT_EQ(ReportWarningAssertChanges(record), 1);
    EXPECT_EQ(ModelAssert(0, "v < 3", "v %d high", record, 1, 1, 0.6, "M"), 0);
    EXPECT_EQ(ReportWarningAssertChanges(record), 0);
    EXPECT_EQ(ModelAssert(1, "v < 3", "v %d high", record, 1, 1, 0.7, "M"), 1);
    EXPECT_EQ(ReportWarningAssertChanges(record), 1);
    EXPECT_EQ(ModelAssert(0, "v < 3", "v %d high", record, 1, 5, 0.8, "M"), 0); // index beyond the table
    ASSERT_EQ(RuntimeMessages().size(), 2u);
    EXPECT_EQ(RuntimeMessages()[0].label, "Time: 0.5 s: In M assert warning failed: v %d high");
    EXPECT_EQ(RuntimeMessages()[0].text, "assert(v < 3, Warning)");
    EXPECT_EQ(RuntimeMessages()[1].label, "Time: 0.7 s: In M assert warning no longer fails: v %d high");
}

TEST(RuntimeReports, ModelErrorRequestsAStopAndUnwinds) {
    TestRuntime runtime;
    // A condition that holds returns 1 and leaves no trace: "ignored" is absent from the ring
    // checked below.
    EXPECT_EQ(ModelError(1, "ignored", runtime.record.get()), 1);
    EXPECT_EQ(runtime.Guarded([&] { return ModelError(0, "broken", runtime.record.get()); }), 1);
    EXPECT_EQ(runtime.Ring(), std::vector<std::string>{"Error: broken"});
    EXPECT_EQ(runtime.record->stopRequested, 1);
    // Cleared so that the next check sees the effect of TerminateSimulation and not the request
    // left by ModelError.
    runtime.record->stopRequested = 0;
    // Called outside Guarded because it returns normally. Its message goes straight to the logger,
    // while "Error: broken" is still waiting in the ring.
    EXPECT_EQ(TerminateSimulation("done", runtime.record.get()), 0);
    EXPECT_EQ(runtime.record->stopRequested, 1);
    ASSERT_EQ(RuntimeMessages().size(), 1u);
    EXPECT_EQ(RuntimeMessages()[0].label, "Terminating:");
}

} // namespace
