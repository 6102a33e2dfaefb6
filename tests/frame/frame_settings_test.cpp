// Simulation settings: defaults, the settings-text reader and the small helpers.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "vek_simulation_settings.h"

namespace {

// Pins down the settings functions by their results on small literal inputs. Texts reach the two
// readers as in-memory streams, so no file on disk is needed. The key reader runs on settings
// already filled with the defaults: what it skips must still show the default, so a changed
// default has to be followed in both tests.
TEST(SimulationSettings, Defaults) {
    SimulationSettings s{};
    SimulationSettingsDefaults(&s);
    EXPECT_EQ(s.tStart, 0.0);
    EXPECT_EQ(s.tStop, 1.0);
    EXPECT_EQ(s.stopTimeDefined, 1);
    EXPECT_EQ(s.dtMin, 1e-8);
    EXPECT_EQ(s.dtMax, 0.01);
    EXPECT_EQ(s.absTol, 1e-5);
    EXPECT_EQ(s.relTol, 1e-5);
    EXPECT_EQ(s.dtProtMin, 0.001);
    EXPECT_EQ(s.effJac, 2);
    EXPECT_EQ(s.maxOrder, 5);
    EXPECT_EQ(s.epsilon, 1e-10);
    EXPECT_EQ(s.threadLimit, -1);
    EXPECT_EQ(s.assertOn, 1);
    EXPECT_EQ(s.assertTraceOn, 0);
    // The values are copied out of s when the table is built, so it has to stand after the
    // defaults call.
    const struct {
        const char* name;
        int32_t value;
        int32_t expected;
    } integers[] = {{"mode", s.mode, 1},
                    {"zeros", s.zeros, 1},
                    {"EventHandlingMode", s.EventHandlingMode, 0},
                    {"saveMode", s.saveMode, 1},
                    {"saveMask", s.saveMask, 0},
                    {"limitdtMin", s.limitdtMin, 0},
                    {"parJac", s.parJac, 0},
                    {"blockLinSolv", s.blockLinSolv, 0},
                    {"ignoreMinMax", s.ignoreMinMax, 0},
                    {"minmax", s.minmax, 0},
                    {"hysteresis", s.hysteresis, 1},
                    {"scaleEpsilon", s.scaleEpsilon, 1},
                    {"adaptEpsilon", s.adaptEpsilon, 1},
                    {"adaptThreshold", s.adaptThreshold, 5},
                    {"adaptFactor", s.adaptFactor, 10},
                    {"stopOnError", s.stopOnError, 0}};
    for (const auto& field : integers) EXPECT_EQ(field.value, field.expected) << field.name;
    EXPECT_EQ(s.traceOn, 1.0);
    EXPECT_EQ(s.blockTol, 1e-7);
    EXPECT_EQ(s.maxEpsilon, 1e-4);
}

int32_t Read(const std::string& text, SimulationSettings& s) {
    // With mode "r" the stream only reads the buffer it is given, so the const text stays
    // unchanged.
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    const int32_t count = ReadSimulationSettings(file, &s);
    fclose(file);
    return count;
}

TEST(SimulationSettings, ReaderMatchesKeysWithoutCaseAndSkipsWhatItCannotUse) {
    SimulationSettings s{};
    SimulationSettingsDefaults(&s);
    // Four keys count: RELTOL, mode, assertOn, separated by a tab alone, and tStop without a final
    // newline. The empty key, the unknown one, nan and 1e12, too large for an int32_t, are
    // skipped. mode=0.9 becomes 0, cut off and not rounded.
    EXPECT_EQ(Read("RELTOL   = 1e-6\nmode=0.9\n=5\nunknown=3\nmaxOrder=nan\neffJac=1e12\nassertOn\t0\ntStop=2.5", s),
              4);
    EXPECT_EQ(s.relTol, 1e-6);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.maxOrder, 5);
    EXPECT_EQ(s.effJac, 2);
    EXPECT_EQ(s.assertOn, 0);
    EXPECT_EQ(s.tStop, 2.5);
    EXPECT_EQ(ReadSimulationSettings(nullptr, &s), 0);
}

TEST(SimulationSettings, NumberLines) {
    const std::string text = "no numbers here\n1 2.5 x 3e1\r\n// comment\n4\n";
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    // Counts the two lines with numbers and the wordy first one, but not the comment, and leaves
    // the stream where the next read yields 1, 2.5 and 30.
    EXPECT_EQ(CountNumberLines(file), 3);
    char* line = nullptr;
    size_t capacity = 0;
    double* values = nullptr;
    int32_t comment = 0;
    ASSERT_EQ(ReadNumberLine(&line, &capacity, file, &values, &comment), 3);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 2.5);
    EXPECT_EQ(values[2], 30.0);
    free(values);
    // A comment and the end of the file both give 0; only the flag tells them apart, and no array
    // is freed after either.
    EXPECT_EQ(ReadNumberLine(&line, &capacity, file, &values, &comment), 0);
    EXPECT_EQ(comment, 1);
    EXPECT_EQ(ReadNumberLine(&line, &capacity, file, &values, &comment), 1);
    free(values);
    EXPECT_EQ(ReadNumberLine(&line, &capacity, file, &values, &comment), 0);
    EXPECT_EQ(comment, 0);
    free(line);
    fclose(file);
}

TEST(SimulationSettings, Helpers) {
    EXPECT_EQ(DecimalPlaces(0.001), 3);
    EXPECT_EQ(DecimalPlaces(0.5), 1);
    EXPECT_EQ(DecimalPlaces(2.0), 0);
    EXPECT_EQ(CompareNoCase("dtMin", "DTMIN"), 0);
    EXPECT_LT(CompareNoCase("a", "b"), 0);
    const int32_t values[] = {0, 3, 7, 7};
    // Of equal largest values the first wins; with nothing above zero the result is -1.
    EXPECT_EQ(IndexOfLargest(values, 4), 2);
    const int32_t none[] = {0, -1};
    EXPECT_EQ(IndexOfLargest(none, 2), -1);
    SolverStatistics statistics{};
    statistics.acceptedSteps = 9;
    statistics.smallestStep = 0.25;
    // The smallest step so far outlives a reset, while acceptedSteps returns to 0.
    ResetSolverStatistics(&statistics, 4);
    EXPECT_EQ(statistics.lastOrder, 1);
    EXPECT_EQ(statistics.acceptedSteps, 0);
    EXPECT_EQ(statistics.stateCount, 4);
    EXPECT_EQ(statistics.stepScale, 1.0);
    EXPECT_EQ(statistics.smallestStep, 0.25);
}

} // namespace
