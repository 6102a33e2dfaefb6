// Statistics texts, profiling timers, block statistics and the traces of a solver instance, on a model that the
// test defines; the result-file writers and the crossing-count file on memory streams and temporary files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vek_block_record.h"
#include "vek_statistics.h"

namespace {

int32_t gStates = 3; // the state count of the next instance

// Sizes of the arrays the tests write to: an index used below must stay under these counts.
// clockedPartitions is not set here, which is why the clock hook is expected to stay uncalled.
void Sizes(ModelAllocator, ModelSizes* sizes) {
    sizes->states = gStates;
    sizes->partitions = 1;
    sizes->homotopyIndex = -1;
    sizes->zeroFunctions = 3;
    sizes->discreteInts = 2;
    sizes->discreteReals = 1;
    sizes->discreteStrings = 1;
    sizes->realOutputs = 1;
    sizes->intOutputs = 1;
}

// Installs no model functions: the tests set states, counters and discrete values by hand and call
// the traces and writers directly.
void Functions(ModelFunctionTable*) {}

int32_t gClockHookCalls = 0;
void ClockPartitions(ModelContext*) { ++gClockHookCalls; } // never: the model has no clocked partition

} // namespace

// Stands outside the unnamed namespace, and extern "C" gives the const object external linkage, so
// that the runtime can be linked against it by name.
extern "C" const ModelBinding vekModelBinding = {
    "{00000000-0000-0000-0000-000000000000}", "StatisticsTestModel", Sizes, Functions, nullptr, ClockPartitions, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {

// Owned copies of what one logger call received, so a test can compare them after the call has
// returned.
struct Logged {
    int32_t type;
    std::string label;
    std::string text;
};

// One list for the whole program. Creating any Instance empties it, even while another Instance is
// alive, so read the texts before creating the next one.
std::vector<Logged>& LoggedTexts() {
    static std::vector<Logged> texts;
    return texts;
}

// A null label or text is kept as an empty string, since a std::string must not be built from a
// null pointer.
void KeepingLogger(void*, int32_t type, const char* label, const char* text, RuntimeRecord*) {
    LoggedTexts().push_back({type, label ? label : "", text ? text : ""});
}

// A solver instance of the test model with states states, freed with the object.
struct Instance {
    explicit Instance(int32_t states = 3) {
        // Has to be set before the create call, because Sizes takes the state count from this
        // global.
        gStates = states;
        EXPECT_EQ(SolverInstanceCreate(&instance, 0, nullptr, KeepingLogger), 1);
        // Drops whatever was logged during creation, so that the tests count only their own
        // messages.
        LoggedTexts().clear();
    }
    ~Instance() {
        // A test may have pointed these entries at string literals. They are cleared first so that
        // SolverInstanceFree never gets memory that was not allocated.
        instance->sd.discreteStrings[0] = instance->sd.discreteStringsPre[0] = nullptr;
        SolverInstanceFree(instance);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    ModelContext& sd() { return instance->sd; }
    SolverInstance* instance = nullptr;
};

// A stream in memory for the writers that take one.
struct MemoryStream {
    // open_memstream keeps the addresses of data and size and updates both later, so the object
    // must not be copied or moved. Both members are declared before file; otherwise their null and
    // zero initialisers would run after the stream was opened.
    MemoryStream() : file(open_memstream(&data, &size)) {}
    ~MemoryStream() {
        // Closing comes first, because it may still write to the buffer; the buffer then belongs
        // to the caller and is released with free.
        fclose(file);
        free(data);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    std::string Text() {
        // data and size are only brought up to date by a flush or a close. The stream stays open,
        // so a test can write more and ask for the text again.
        fflush(file);
        return std::string(data, size);
    }
    char* data = nullptr;
    size_t size = 0;
    FILE* file;
};

// Mostly different values, so that a counter printed on the wrong line shows up. Totals follow
// from them: 10 accepted and 2 failed steps make 12, and 1 + 2 + 3 + 4 events make 10.
void FillStatistics(SolverStatistics& s) {
    s.acceptedSteps = 10;
    s.errorTestFailuresTotal = 2;
    s.modelEvaluations = 40;
    s.jacobianEvaluations = 3;
    s.stateEvents = 1;
    s.sampleEvents = 2;
    s.modelRaisedEvents = 3;
    s.requestedEvents = 4;
    s.timeEventReinits = 5;
    s.columnGroupCount = 2;
    s.rootEvaluations = 7;
}

TEST(FrameStatistics, SolverStatisticsTextShowsItsOptionalLinesBySetting) {
    Instance run;
    FillStatistics(run.instance->statistics);
    const std::string head = "  Steps:\t12\n    Valid:\t10\n    Discarded:\t2\n  Calculations:\n    Residuals:\t40\n"
                             "    Jacobian:\t3\n  Events:\t10\n    State:\t1\n";
    // Each case switches on other optional parts: event handling mode 1 adds the reinitialisations
    // "(R: 5)", a nonzero effJac adds the Groups line, and effJac 2 also adds Code Gen. With mode
    // 0 a blank still follows the time event count.
    const struct {
        int32_t effJac, eventHandlingMode;
        std::string expected;
    } cases[] = {
        {0, 0,
         head + "    Time:\t2 \n    State Sel.:\t3\n    Other:\t4\n  Matrix:\n    Decomp:\t0\n    Solve:\t0\n"
                "  States:\t3\n\n"},
        {1, 1,
         head + "    Time:\t2  (R: 5)\n    State Sel.:\t3\n    Other:\t4\n  Matrix:\n    Decomp:\t0\n    Solve:\t0\n"
                "  States:\t3\n    Groups:\t2\n\n"},
        {2, 0,
         head + "    Time:\t2 \n    State Sel.:\t3\n    Other:\t4\n  Matrix:\n    Code Gen.:\t0\n    Decomp:\t0\n"
                "    Solve:\t0\n  States:\t3\n    Groups:\t2\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effJac);
        // The cases share one instance: only the settings change, while the counters stay as
        // filled.
        run.instance->settings.effJac = c.effJac;
        run.instance->settings.EventHandlingMode = c.eventHandlingMode;
        char text[VEK_STATISTICS_TEXT_CAPACITY];
        SolverStatisticsText(run.instance, text, sizeof text);
        EXPECT_EQ(text, c.expected);
    }
    testing::internal::CaptureStdout();
    // The loop left the settings of the last case in place, so the printed text has to equal that
    // case's text.
    PrintSolverStatistics(run.instance);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), cases[2].expected);
}

TEST(FrameStatistics, RootStatisticsTextNeedsZeroFunctionsSwitchedOn) {
    Instance run;
    FillStatistics(run.instance->statistics);
    char text[VEK_STATISTICS_TEXT_CAPACITY];
    // With zeros at 1 the root details come before the Jacobian line. Root detection is 7 root
    // evaluations x 100 / 40 model evaluations = 17.5 %.
    run.instance->settings.zeros = 1;
    RootStatisticsText(run.instance, text, sizeof text);
    EXPECT_STREQ(text, "  Details:\n    Root calls:\t\t7\n    Root location:\t0\n    Root detection:\t7\n"
                       "    Avg. root location:\t0.0\n    Root location:\t0.0 %\n    Root detection:\t17.5 %\n"
                       "    RHS calls for Jac:\t22.5 %\n"); // 3 states x 3 Jacobians x 100 / 40 evaluations
    run.instance->settings.zeros = 0;
    run.instance->settings.effJac = 1; // column groups instead of states: 2 x 3 x 100 / 40
    RootStatisticsText(run.instance, text, sizeof text);
    EXPECT_STREQ(text, "    RHS calls for Jac:\t15.0 %\n");
    // Zero evaluations would make the share a division by zero; the expected answer is 0.0 %.
    run.instance->statistics.modelEvaluations = 0;
    RootStatisticsText(run.instance, text, sizeof text);
    EXPECT_STREQ(text, "    RHS calls for Jac:\t0.0 %\n");
}

TEST(FrameStatistics, InstanceCarriesTimersAndBlockStatistics) {
    Instance run;
    EXPECT_EQ(run.sd().clockGraphs, nullptr);
    // The counter is never reset, so this covers every instance created so far in the process, not
    // just this one.
    EXPECT_EQ(gClockHookCalls, 0);
    const ProfilingTimer* timer = run.instance->profilingTimers;
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->disabled, 0);
    EXPECT_EQ(timer->slotCount, 0u);
    EXPECT_EQ(timer->slots, nullptr);
    // Ticks per second: the timer counts in nanoseconds.
    EXPECT_EQ(timer->frequency, 1000000000);
    EXPECT_EQ(run.instance->statistics.blocks.count, 0);
}

// Covers a timer created disabled, one that measures, the conversion from ticks to seconds, and
// the hand-over of times and counters to the block statistics.
TEST(FrameStatistics, TimersAccumulateAndReadInSeconds) {
    ProfilingTimer* disabled = nullptr;
    ASSERT_EQ(ProfilingTimerCreate(&disabled, 1, 1), 0);
    // Index -1 addresses the total and indices from 0 the slots. On a disabled timer neither start
    // nor stop may leave a trace in any of them.
    ProfilingTimerStart(disabled, -1);
    ProfilingTimerStart(disabled, 0);
    ProfilingTimerStop(disabled, 0);
    ProfilingTimerStop(disabled, -1);
    EXPECT_EQ(disabled->total, 0);
    EXPECT_EQ(disabled->totalStart, 0);
    EXPECT_EQ(disabled->slots[0], 0);
    ProfilingTimerFree(disabled);

    ProfilingTimer* timer = nullptr;
    ASSERT_EQ(ProfilingTimerCreate(&timer, 2, 0), 0);
    ProfilingTimerStart(timer, 1);
    ProfilingTimerStop(timer, 1);
    ProfilingTimerStop(timer, 7); // no such slot: nothing is written
    // Only a lower bound can be tested, since the time between start and stop may be too short for
    // the clock to advance.
    EXPECT_GE(timer->slots[1], 0);
    // The measured ticks are replaced by known ones: 3, 1/4 and 1/2 seconds. These have exact
    // binary values, so the seconds can be compared with EXPECT_EQ.
    timer->total = 3 * timer->frequency;
    timer->slots[0] = timer->frequency / 4;
    timer->slots[1] = timer->frequency / 2;
    double total = 0.0, seconds[2] = {};
    ProfilingTimerRead(timer, &total, seconds);
    EXPECT_EQ(total, 3.0);
    EXPECT_EQ(seconds[0], 0.25);
    EXPECT_EQ(seconds[1], 0.5);

    // Different counters per block and position, so that swapped blocks or swapped counters would
    // be noticed.
    BlockRecord blocks[2] = {};
    blocks[0].relationCounters[0] = 4;
    blocks[0].relationCounters[1] = 5;
    blocks[1].relationCounters[0] = 6;
    blocks[1].relationCounters[1] = 7;
    BlockStatistics statistics{};
    ASSERT_EQ(BlockStatisticsCreate(&statistics, 2), 0);
    EXPECT_EQ(statistics.firstCounters[1], 0);
    // Entry i takes its seconds from timer slot i and its two counters from block i, so the timer,
    // the blocks and the statistics must all cover the same two blocks.
    BlockStatisticsFromTimer(&statistics, blocks, timer);
    EXPECT_EQ(statistics.totalSeconds, 3.0);
    EXPECT_EQ(statistics.seconds[0], 0.25);
    EXPECT_EQ(statistics.seconds[1], 0.5);
    EXPECT_EQ(statistics.firstCounters[0], 4);
    EXPECT_EQ(statistics.secondCounters[0], 5);
    EXPECT_EQ(statistics.firstCounters[1], 6);
    EXPECT_EQ(statistics.secondCounters[1], 7);
    BlockStatisticsFree(&statistics);
    ProfilingTimerFree(timer);
}

TEST(FrameTraces, StatesAndDerivativesWithAlignedIndices) {
    Instance run;
    run.sd().time = 0.25;
    const double states[] = {1.5, -2.0, 0.1};
    std::copy(states, states + 3, run.sd().x.raw);
    // Only the middle derivative is set; the other two are expected to be 0 from the creation of
    // the instance.
    run.sd().xdot.raw[1] = 3.0;
    LogStates(&run.sd(), "final ");
    LogDerivatives(&run.sd(), "");
    ASSERT_EQ(LoggedTexts().size(), 2u);
    EXPECT_EQ(LoggedTexts()[0].type, 5);
    EXPECT_EQ(LoggedTexts()[0].label, "final states at time t=0.25 s:\n");
    // Numbers carry up to 17 significant digits without trailing zeros: 1.5 stays short, while 0.1
    // shows its nearest double.
    EXPECT_EQ(LoggedTexts()[0].text, "[0]\t1.5\n[1]\t-2\n[2]\t0.10000000000000001\n");
    EXPECT_EQ(LoggedTexts()[1].label, "derivatives at time t=0.25 s:\n");
    EXPECT_EQ(LoggedTexts()[1].text, "[0]\t0\n[1]\t3\n[2]\t0\n");

    // The index column is as wide as the largest index, not the count: 10 states end at [9] and
    // need one digit, 11 end at [10] and pad the first to "[ 0]".
    const struct {
        int32_t states;
        const char* last;
    } widths[] = {{1, "[0]\t0\n"}, {10, "[9]\t0\n"}, {11, "[10]\t0\n"}};
    for (const auto& w : widths) {
        // Its constructor empties the shared list, so each width starts from no messages although
        // run is still alive.
        Instance sized(w.states);
        LogStates(&sized.sd(), "");
        ASSERT_EQ(LoggedTexts().size(), 1u);
        const std::string& text = LoggedTexts()[0].text;
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), w.states == 11 ? "[ 0]\t0\n" : "[0]\t0\n");
        EXPECT_EQ(text.substr(text.size() - strlen(w.last)), w.last);
    }
}

TEST(FrameTraces, LongTracesAreSentInPartsUnderOneHeading) {
    Instance run(3000);
    LogStates(&run.sd(), "");
    // 3000 lines of 9 characters ("[   0]\t0\n"): 1111 fit into a text of 9999 characters.
    ASSERT_EQ(LoggedTexts().size(), 3u);
    // The joined parts show that no line is lost, repeated or split where one message ends and the
    // next begins.
    std::string all;
    for (const Logged& part : LoggedTexts()) {
        EXPECT_EQ(part.label, "states at time t=0 s:\n");
        all += part.text;
    }
    EXPECT_EQ(LoggedTexts()[0].text.size(), 9999u);
    // Two full parts hold 2 x 1111 = 2222 lines, which leaves 3000 - 2222 = 778 for the last.
    EXPECT_EQ(LoggedTexts()[2].text.size(), 778u * 9u);
    EXPECT_EQ(all.substr(0, 18), "[   0]\t0\n[   1]\t0\n");
    EXPECT_EQ(all.substr(all.size() - 9), "[2999]\t0\n");
}

TEST(FrameTraces, DiscreteChangesDummyPivotingAndZeroFunctionSigns) {
    Instance run;
    ModelContext& sd = run.sd();
    sd.time = 0.5;
    // The iteration is passed counting from 0 and printed counting from 1: 2 appears as step 3.
    LogDiscreteChanges(&sd, 2);
    EXPECT_TRUE(LoggedTexts().empty()); // nothing changed: nothing sent
    sd.discreteRealsPre[0] = 0.5;
    sd.discreteReals[0] = 1.25;
    sd.discreteIntsPre.raw[1] = 3;
    sd.discreteInts.raw[1] = 4;
    // The fields are plain char pointers, hence the cast. The literals are there only to be read,
    // and the Instance destructor takes them out again.
    sd.discreteStringsPre[0] = const_cast<char*>("low");
    sd.discreteStrings[0] = const_cast<char*>("high");
    LogDiscreteChanges(&sd, 2);
    LogDummyPivoting(&sd);
    const double values[] = {0.5, -1.0, 0.0}, saved[] = {-0.5, -2.0, 1.0};
    std::copy(values, values + 3, sd.zeroValues.raw);
    std::copy(saved, saved + 3, sd.zeroValuesSaved);
    // Flags choose the functions to list. Function 1 is left out; it went from -2 to -1 and kept
    // its sign. Function 2 went from 1 to 0, which counts as a change because zero has a sign of
    // its own.
    const int32_t flags[] = {1, 0, 1};
    LogZeroFunctionSigns(&sd, flags);
    // One message per call: the pivoting trace sends its heading even though it has no text.
    ASSERT_EQ(LoggedTexts().size(), 3u);
    EXPECT_EQ(LoggedTexts()[0].label,
              "Time: 0.5 s: Event Iteration step 3: A discrete variable has changed its value.");
    EXPECT_EQ(LoggedTexts()[0].text,
              "realData[0]\t from 0.5 to 1.25.\nintData[1]\t from 3 to 4.\nstrData[0]\t from \"low\" to \"high\".\n");
    EXPECT_EQ(LoggedTexts()[1].label, "Time: 0.5 s: Dummy derivative pivoting.\n");
    EXPECT_EQ(LoggedTexts()[1].text, "");
    EXPECT_EQ(LoggedTexts()[2].label, "Time: 0.5 s: Sign change of zerofunctions.");
    EXPECT_EQ(LoggedTexts()[2].text, "zero(0) = 0.5\tpre_zero = -0.5, sign: -1 -> 1\n"
                                     "zero(2) = 0\tpre_zero = 1, sign: 1 -> 0\n");
}

TEST(FrameTraces, StreamTracesOfSignsAndDiscreteValues) {
    MemoryStream out;
    const double values[] = {1.0, -2.0, 0.0};
    // Holds the signs of the previous call and is updated in place. Entry 0 already matches its
    // value, so only entries 1 and 2 are reported.
    double signs[] = {1.0, 1.0, -1.0};
    EXPECT_EQ(TraceSignChanges(values, signs, 3, out.file, 4), 1);
    EXPECT_EQ(out.Text(), "Event Iteration step 4: sign_zero(1) = -1\told_sign_zf = 1\n"
                          "Event Iteration step 4: sign_zero(2) = 0\told_sign_zf = -1\n");
    EXPECT_EQ(signs[1], -1.0);
    EXPECT_EQ(signs[2], 0.0);
    // The same values again: the signs were stored by the first call, so no change is left to
    // report.
    EXPECT_EQ(TraceSignChanges(values, signs, 3, out.file, 5), 0);

    Instance run;
    MemoryStream discrete;
    // Current and previous values are still equal after creation, so the result is 0 and nothing
    // gets into the text checked below.
    EXPECT_EQ(TraceDiscreteChanges(&run.sd(), 2, 1, discrete.file, 2), 0);
    run.sd().discreteIntsPre.raw[1] = 3;
    run.sd().discreteInts.raw[1] = 4;
    run.sd().discreteRealsPre[0] = 0.5;
    run.sd().discreteReals[0] = 1.25;
    EXPECT_EQ(TraceDiscreteChanges(&run.sd(), 2, 1, discrete.file, 2), 1);
    // Integers come before reals, although the test sets them in this order too, and reals are
    // written with 12 decimals.
    EXPECT_EQ(discrete.Text(), "Event Iteration step 2: z_int[1] = 4\tpre_z_int = 3\n"
                               "Event Iteration step 2: z_real[0] = 1.250000000000\tpre_z_real = 0.500000000000\n");
    // A null context is answered with 0, meaning no change.
    EXPECT_EQ(TraceDiscreteChanges(nullptr, 2, 1, discrete.file, 2), 0);

    int64_t last = 0;
    testing::internal::CaptureStdout();
    TraceProgress(&last, 1.5, 10.0, 1);
    TraceProgress(&last, 1.6, 10.0, 0); // within a second of the last line
    // The line ends in a carriage return instead of a line break, so that on a terminal the next
    // progress line overwrites it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.500 / 10.000\r");
}

TEST(FrameResultFile, NamesNumberedBeforeTheExtension) {
    // Both names are 259 characters long, the most a result here has, so a number only fits if the
    // stem is shortened: 253 + "12" + ".txt" is 259 again.
    const std::string x259(259, 'x'), x255txt = std::string(255, 'x') + ".txt";
    // Index -1 leaves the name unnumbered, any other is written plus one. A dot counts as the
    // start of an extension only after the last slash or backslash, so "dir.b/res" gets its number
    // at the end.
    const struct {
        const char* base;
        int32_t index;
        std::string expected;
    } cases[] = {
        {"res.csv", 0, "res1.csv"},
        {"dir.b/res", 4, "dir.b/res5"},
        {"dir\\b.c\\res", 0, "dir\\b.c\\res1"},
        {"res.csv", -1, "res.csv"},
        {nullptr, -1, "outputs.txt"},
        {nullptr, 9, "outputs10.txt"},
        {x259.c_str(), 0, std::string(258, 'x') + "1"},
        {x255txt.c_str(), 11, std::string(253, 'x') + "12.txt"},
    };
    for (const auto& c : cases) {
        char name[VEK_RESULT_FILE_NAME_CAPACITY];
        ResultFileName(name, c.base, c.index);
        EXPECT_EQ(name, c.expected) << (c.base ? c.base : "null") << " " << c.index;
    }
}

TEST(FrameResultFile, HeaderAndRowsAreTabSeparated) {
    Instance run;
    const OutputInfo outputs[] = {{"speed", "", "rad/s", "", 1, 0}, {"gear", "", "", "", 0, 0}};
    run.sd().time = 0.5;
    // Rounded in the row to 1.235, as the time 0.5 is written out to 0.50.
    run.sd().realOutputs.raw[0] = 1.23456;
    run.sd().intOutputs[0] = 3;
    MemoryStream out;
    WriteResultHeader(out.file, outputs, 2);
    WriteResultRow(out.file, outputs, &run.sd(), 2, 2, 3);
    // Without output descriptions no row is written: the expected text goes straight on to the row
    // of real values.
    WriteResultRow(out.file, nullptr, &run.sd(), 2, 2, 3);
    const double first[] = {1.5, 2.3}, third[] = {3.0};
    // Three groups of 2, 0 and 1 values. The empty one may be null and leaves no extra tab behind.
    WriteRealRow(out.file, first, 2, 1, nullptr, 0, 4, third, 1, 0);
    // A group of several names is numbered from 0, a single name stays bare, and a count of 0
    // leaves the name out.
    WriteNameHeader(out.file, "x", 3, "u", 1, "y", 0);
    WriteNameHeader(out.file, "t", 1, "u", 0, "y", 2);
    EXPECT_EQ(out.Text(), "t [s]\tspeed [rad/s]\tgear []\n0.50\t1.235\t3\n1.5\t2.3\t3\nx0\tx1\tx2\tu\nt\ty0\ty1\n");
}

// A file that cannot be opened gives an empty string, which fails the comparisons below, since
// they all expect text.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FrameResultFile, CrossingCountsLargestFirst) {
    const std::string path = testing::TempDir() + "frame_clocks_rootCounter.txt";
    // The zero count is left out of the list but still counted among the 4 roots. Equal counts
    // keep the order of their indices, and the sum is 5 + 5 + 2 = 12.
    int32_t counters[] = {0, 5, 5, 2};
    ASSERT_EQ(WriteRootCounters(path.c_str(), counters, 4), 0);
    EXPECT_EQ(FileText(path), "zero(1)\t5\nzero(2)\t5\nzero(3)\t2\nSum = 12\n3 from 4 roots switched\n");
    int32_t none[] = {0, 0};
    // Written to the same path on purpose: the second text has to replace the first, not follow
    // it.
    ASSERT_EQ(WriteRootCounters(path.c_str(), none, 2), 0);
    EXPECT_EQ(FileText(path), "Sum = 0\n0 from 2 roots switched\n");
    remove(path.c_str());
    // The directory does not exist, so the file cannot be opened and -1 comes back.
    EXPECT_EQ(WriteRootCounters("/nonexistent-frame-clocks/rootCounter.txt", counters, 4), -1);
}

} // namespace
