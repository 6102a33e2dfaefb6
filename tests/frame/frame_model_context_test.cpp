// Upkeep of the model context's delay buffers, step records and pair permutations, and resource paths.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "vek_solver_instance.h"

namespace {

// A buffer before the commit and what is expected afterwards. The sample waiting to be committed
// lies in the slot at head, and the last one kept lies in the slot before it.
struct CommitCase {
    const char* name;
    // 0 selects the integer values; the rows with reals use 1.
    int32_t valueType;
    int32_t head;
    int32_t pending;
    std::vector<double> times;
    std::vector<double> values;
    int32_t expectedHead;
    int32_t expectedCommitted;
    double expectedTimeBeforeHead; // times[head - 1] afterwards (when head > 0)
};

// A pending integer advances the head only if it differs from the slot before. A real advances on
// a new value at the same time, which sets committed, or on a new time. The exception is a third
// equal value in a row: with 5, 5, 5 at times 0, 1, 2 the head stays at 2 and slot 1 moves from
// time 1 to 2, so a constant stretch needs only its two ends. With 5, 6, 5 the head moves to 3.
TEST(ModelContext, CommitHistoryBuffersAdvancesOnlyOnNewInformation) {
    const CommitCase cases[] = {
        {"first sample", 1, 0, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, 0, 0},
        {"integer change", 0, 1, 1, {0, 1, 0, 0}, {1, 2, 0, 0}, 2, 1, 1},
        {"integer without pending", 0, 1, 0, {0, 1, 0, 0}, {1, 2, 0, 0}, 1, 0, 0},
        {"integer unchanged", 0, 1, 1, {0, 1, 0, 0}, {1, 1, 0, 0}, 1, 0, 0},
        {"real same time same value", 1, 1, 1, {1, 1, 0, 0}, {3, 3, 0, 0}, 1, 0, 1},
        {"real same time new value", 1, 1, 1, {1, 1, 0, 0}, {3, 4, 0, 0}, 2, 1, 1},
        {"real run of equal values", 1, 2, 1, {0, 1, 2, 0}, {5, 5, 5, 0}, 2, 0, 2},
        {"real new time", 1, 2, 1, {0, 1, 2, 0}, {5, 6, 5, 0}, 3, 0, 2},
        {"wraps at the end", 1, 3, 1, {0, 1, 2, 3}, {1, 2, 3, 4}, 0, 0, 0},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, because the commit may rewrite a time in place.
        std::vector<double> times = c.times, reals = c.values;
        std::vector<int32_t> ints(c.values.begin(), c.values.end());
        HistoryBuffer buffer{};
        buffer.capacity = 4;
        buffer.head = c.head;
        buffer.pending = c.pending;
        buffer.times = times.data();
        buffer.valueType = c.valueType;
        if (c.valueType == 0)
            buffer.intValues = ints.data();
        else
            buffer.realValues = reals.data();
        // In "integer change" the marker is 2 and the head moves from 1 to 2, so the marker
        // becomes -1. In "integer unchanged" both stay at 1 and the marker survives.
        buffer.markerA = c.expectedHead; // a marker at the new head is dropped
        const int32_t markerBefore = buffer.markerA;
        CommitHistoryBuffers(&buffer, 1);
        EXPECT_EQ(buffer.head, c.expectedHead);
        EXPECT_EQ(buffer.committed, c.expectedCommitted);
        EXPECT_EQ(buffer.pending, 0);
        EXPECT_EQ(buffer.markerA, buffer.head != c.head ? -1 : markerBefore);
        // After the wrap from 3 to 0 no slot lies before the head, so there is no time to compare.
        if (buffer.head > 0) {
            EXPECT_EQ(times[buffer.head - 1], c.expectedTimeBeforeHead);
        }
    }
}

TEST(ModelContext, StepRecordsAndPairPermutations) {
    StepRecord records[2] = {};
    records[0].current = 5;
    records[1].current = -3;
    AdvanceStepRecords(records, 2);
    EXPECT_EQ(records[0].previous, 5);
    EXPECT_EQ(records[1].previous, -3);

    const int32_t pairTable[] = {2, 3, 0, 1};
    int32_t store[6] = {};
    // The pair (2, 3) takes 2 + 3 = 5 entries, so the second block starts at store + 5.
    PairPermutation permutations[2] = {{store, nullptr, 0}, {store + 5, nullptr, 0}};
    ResetBlockPermutations(permutations, pairTable, 2);
    // In the first block the two highest numbers, 3 and 4, come first, then 2, and 0 and 1 go to
    // the end.
    const int32_t expected[] = {3, 4, 2, 0, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(store[i], expected[i]) << i;
    EXPECT_EQ(permutations[0].flags, 0x10000);
}

TEST(ModelContext, ResourcePathsResolveIntoTheResourceFolder) {
    auto sd = std::make_unique<ModelContext>();
    *sd = ModelContext{};
    WorkspacePoolsCreate(&sd->stringPools, nullptr, nullptr);
    // The folder must end in a slash, because the rest of the path is appended without adding one.
    std::strcpy(sd->resourceDirectory, "/opt/fmu/resources/");
    const char* plain = "/data/lossTorque1.txt";
    EXPECT_EQ(ResolveResourcePath(sd.get(), plain), plain);
    const char* resolved = ResolveResourcePath(sd.get(), "fmu://resources/lossTorque1.txt");
    EXPECT_STREQ(resolved, "/opt/fmu/resources/lossTorque1.txt");
    EXPECT_STREQ(ResolveResourcePath(sd.get(), "fmu://resources/"), "/opt/fmu/resources/");
    // One missing letter in the prefix is enough to leave the path as it is.
    const char* almost = "fmu://resource/x.txt";
    EXPECT_EQ(ResolveResourcePath(sd.get(), almost), almost);
    // Comes last, after the resolved texts have been compared.
    WorkspacePoolsDestroy(&sd->stringPools);
}

} // namespace
