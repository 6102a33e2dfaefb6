// Workspace pools and the Modelica utility functions that draw on them.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ModelicaUtilities.h"
#include "runtime_fixture.h"

namespace {

// Function pointers suffice for the two steps because the lambdas in the table capture nothing.
struct CapacityCase {
    const char* pool;
    void* (*fill)(WorkspacePools*);      // takes the whole pool
    void* (*oneMore)(WorkspacePools*);   // one element more
    const char* message;
};

// Each row runs in two guarded steps on a fresh runtime: filling the pool must succeed silently,
// and the request after it must unwind with the pool's own message and set errorFlag.
TEST(WorkspacePools, EachPoolHoldsExactlyOneMebibyteAndThenFailsTheCallback) {
    // The sizes add up to 1048576 bytes: 262144 ints of 4, 131072 reals of 8, or 1048575
    // characters plus a terminator. That terminator is why even a text of length 0 no longer fits.
    // In the "char*" row 9 bytes remain, too few for two pointers. The "negative" row fills
    // nothing and returns a dummy non-null pointer, which is only tested and not read.
    const CapacityCase cases[] = {
        {"int", [](WorkspacePools* s) -> void* { return WorkspaceAllocInts(s, 262144); },
         [](WorkspacePools* s) -> void* { return WorkspaceAllocInts(s, 1); }, "Out of memory (VEK_int)"},
        {"real", [](WorkspacePools* s) -> void* { return WorkspaceAllocReals(s, 131072); },
         [](WorkspacePools* s) -> void* { return WorkspaceAllocReals(s, 1); }, "Out of memory (VEK_real)"},
        {"char", [](WorkspacePools* s) -> void* { return WorkspaceAllocChars(s, 1048575); },
         [](WorkspacePools* s) -> void* { return WorkspaceAllocChars(s, 0); }, "Out of memory (VEK_char)"},
        {"char*", [](WorkspacePools* s) -> void* { return WorkspaceAllocChars(s, 1048575 - 9); },
         [](WorkspacePools* s) -> void* { return WorkspaceAllocCharPointers(s, 2); }, "Out of memory (VEK_char*)"},
        {"typed", [](WorkspacePools* s) -> void* { return WorkspaceAllocTyped(s, VEK_POOL_REAL, 0x100000); },
         [](WorkspacePools* s) -> void* { return WorkspaceAllocTyped(s, VEK_POOL_REAL, 8); }, "Out of memory (VEK_real)"},
        {"negative", [](WorkspacePools*) -> void* { return reinterpret_cast<void*>(1); },
         [](WorkspacePools* s) -> void* { return WorkspaceAllocInts(s, -1); }, "Out of memory (VEK_int)"},
    };
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.pool);
        TestRuntime runtime;
        // A null result becomes 5, which keeps a quiet failure apart from the 1 that stands for
        // unwinding.
        EXPECT_EQ(runtime.Guarded([&] { return c.fill(&runtime.pools) ? 0 : 5; }), 0);
        EXPECT_TRUE(runtime.Ring().empty());
        EXPECT_EQ(runtime.Guarded([&] {
            c.oneMore(&runtime.pools);
            return 0;
        }),
                  1);
        ASSERT_EQ(runtime.Ring().size(), 1u);
        EXPECT_EQ(runtime.Ring()[0], c.message);
        EXPECT_EQ(runtime.record->errorFlag, 1);
    }
}

// Running past the end of a pool stops at the first byte beyond it.
TEST(WorkspacePoolsDeathTest, WritingPastTheEndFaults) {
    TestRuntime runtime;
    char* end = runtime.pools.realCurrent->end;
    // volatile keeps the compiler from dropping a store whose result is not read.
    EXPECT_DEATH(*reinterpret_cast<volatile char*>(end) = 1, "");
}

TEST(WorkspacePools, ZeroElementsAndEmptying) {
    TestRuntime runtime;
    WorkspacePools* set = &runtime.pools;
    char* begin = set->intCurrent->begin;
    // Zero ints return the current position without moving it, whereas the zero-length text below
    // still uses one byte for its terminator.
    EXPECT_EQ(static_cast<void*>(WorkspaceAllocInts(set, 0)), begin);
    EXPECT_EQ(set->intCurrent->current, begin);
    char* text = WorkspaceAllocChars(set, 0);
    EXPECT_EQ(set->charCurrent->current, text + 1);
    double* reals = WorkspaceAllocReals(set, 4);
    reals[3] = 7.0;
    WorkspacePoolsReset(set);
    // The reset goes back to the same address and clears the contents: the 7.0 written before must
    // read as 0.0.
    double* again = WorkspaceAllocReals(set, 4);
    EXPECT_EQ(again, reals);
    EXPECT_EQ(again[3], 0.0);
    EXPECT_EQ(set->charCurrent->current, set->charCurrent->begin);
}

// Pointer arrays follow texts of any length in the character pool and still start on a pointer boundary.
TEST(WorkspacePools, PointerArraysAreAlignedAfterTexts) {
    TestRuntime runtime;
    WorkspacePools* set = &runtime.pools;
    // The pool is not reset between rounds, so each text starts where the last array ended. Length
    // 0 uses one byte, and the array after it has to skip to the next multiple of 8.
    for (int32_t length : {0, 2, 6, 13}) {
        ASSERT_NE(WorkspaceAllocChars(set, length), nullptr);
        char** pointers = WorkspaceAllocCharPointers(set, 3);
        ASSERT_NE(pointers, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers) % alignof(char*), 0u) << "after " << length;
        // Three pointers take 24 bytes, and one further byte is used behind the array.
        EXPECT_EQ(set->charCurrent->current, reinterpret_cast<char*>(pointers) + 8 * 3 + 1);
    }
}

// For ints and reals the end address itself counts as inside, and one byte further does not.
// Character pools answer 0 even for their first byte.
TEST(WorkspacePools, ContainsCountsTheEndOfIntAndRealPoolsOnly) {
    TestRuntime runtime;
    WorkspacePools* set = &runtime.pools;
    EXPECT_EQ(WorkspacePoolsContains(set->intCurrent->end, set, VEK_POOL_INT), 1);
    EXPECT_EQ(WorkspacePoolsContains(set->realCurrent->begin, set, VEK_POOL_REAL), 1);
    EXPECT_EQ(WorkspacePoolsContains(set->realCurrent->end + 1, set, VEK_POOL_REAL), 0);
    EXPECT_EQ(WorkspacePoolsContains(set->charCurrent->begin, set, VEK_POOL_CHAR), 0);
    EXPECT_EQ(WorkspaceElementSize(VEK_POOL_CHAR_POINTER), 8);
    EXPECT_EQ(WorkspaceElementSize(7), 0);
    // 10 goes up to the next multiple of 4, and 12 stays because it already is one.
    EXPECT_EQ(RoundUpToMultiple(10, 4), 12);
    EXPECT_EQ(RoundUpToMultiple(12, 4), 12);
}

// These calls answer null for one byte too many or an unknown pool kind, without unwinding, so
// they need no Guarded, and without a message. The full-size requests at the end show that the
// other pools have lost nothing.
TEST(WorkspacePools, QuietRequestsFailWithoutTouchingTheOtherPools) {
    TestRuntime runtime;
    WorkspacePools* set = &runtime.pools;
    EXPECT_EQ(WorkspaceAllocBytes(set, VEK_POOL_CHAR, 0x100001), nullptr);
    EXPECT_EQ(WorkspaceAllocTyped(set, 9, 8), nullptr);
    EXPECT_TRUE(runtime.Ring().empty());
    EXPECT_NE(WorkspaceAllocInts(set, 262144), nullptr);
    EXPECT_NE(WorkspaceAllocReals(set, 131072), nullptr);
}

// A release returns to the position of the mark, here behind the three ints taken first, so those
// stay allocated. Without a mark it changes nothing.
TEST(WorkspacePools, MarkAndRelease) {
    TestRuntime runtime;
    WorkspacePools* set = &runtime.pools;
    WorkspaceAllocInts(set, 3);
    char* before = set->intCurrent->current;
    WorkspacePoolRelease(set, VEK_POOL_INT); // no mark: nothing
    EXPECT_EQ(set->intCurrent->current, before);
    WorkspacePoolMark(set, VEK_POOL_INT);
    WorkspaceAllocInts(set, 10)[9] = 5;
    WorkspacePoolRelease(set, VEK_POOL_INT);
    EXPECT_EQ(set->intCurrent->current, before);
    EXPECT_EQ(WorkspaceAllocInts(set, 10)[9], 0); // handed out again zero-filled
}

// Shows the two ways of failing on a full pool: the variant with error return gives null and lets
// the caller go on, while ModelicaAllocateString reports an error and unwinds.
TEST(ModelicaUtilities, StringsComeFromTheCurrentInstancesEvaluationPool) {
    TestRuntime runtime;
    char* empty = nullptr;
    // Starts as non-null, so the null found later must come from the call.
    char* nothing = reinterpret_cast<char*>(1);
    EXPECT_EQ(runtime.Guarded([&] {
        empty = ModelicaAllocateString(0);
        // The empty string took 1 byte and this takes 1048573 + 1, leaving 1 of 1048576. A string
        // of one character needs 2, so both later requests fail.
        WorkspaceAllocChars(&runtime.pools, 1048575 - 2);
        nothing = ModelicaAllocateStringWithErrorReturn(1);
        return 0;
    }),
              0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty, runtime.pools.charCurrent->begin);
    EXPECT_EQ(empty[0], '\0');
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(runtime.Guarded([&] {
        ModelicaAllocateString(1);
        return 0;
    }),
              1);
    ASSERT_EQ(RuntimeMessages().size(), 1u);
    EXPECT_EQ(RuntimeMessages()[0].text, "Error: ModelicaAllocateString failed\n");
    EXPECT_EQ(RuntimeMessages()[0].type, VEK_MESSAGE_ERROR);
}

// Information arrives in the label, warnings and errors in the text. The functions without
// "Format" in their name pass "%d" and "%s" on untouched.
TEST(ModelicaUtilities, ReportsGoToTheCurrentInstanceWithTheirPrefixes) {
    TestRuntime runtime;
    const std::string longText(20000, 'e');
    EXPECT_EQ(runtime.Guarded([&] {
        ModelicaMessage("100%d");
        ModelicaFormatMessage("value %d", 3);
        ModelicaWarning("50%s");
        // Must be the last call in the lambda, because it unwinds.
        ModelicaFormatError("%s", longText.c_str());
        return 0;
    }),
              1);
    ASSERT_EQ(RuntimeMessages().size(), 4u);
    EXPECT_EQ(RuntimeMessages()[0].label, "Info: 100%d");
    EXPECT_EQ(RuntimeMessages()[1].label, "Info: value 3");
    EXPECT_EQ(RuntimeMessages()[2].text, "Warning: 50%s");
    EXPECT_EQ(RuntimeMessages()[2].type, VEK_MESSAGE_WARNING);
    // The prefix takes 7 characters and 9991 of the 20000 letters follow, so the text is cut to
    // 9998 characters in all.
    EXPECT_EQ(RuntimeMessages()[3].text, "Error: " + longText.substr(0, 9991));
    EXPECT_EQ(runtime.record->errorFlag, 1);
    runtime.record->messagesEnabled = 0;
    // Empties the four earlier messages so that the check below sees only whether "dropped" came
    // through.
    RuntimeMessages().clear();
    runtime.Guarded([] {
        ModelicaFormatMessage("dropped");
        return 0;
    });
    EXPECT_TRUE(RuntimeMessages().empty());
}

} // namespace
