// Each model library where memory runs out: an allocation of a run fails, alone or with every one after it
// (fail_allocations.cpp, preloaded), anywhere from the library's loading to fmi2FreeInstance, in a master of C that
// makes the calls a master makes (allocation_master.c) and, after a call that failed, the calls FMI 2.0 still allows
// on the instance: it reads the outputs, gets and sets a state, resets and frees it. Every run must end as the
// master ends, never by a signal, an abort or a block; a call that answers fmi2OK or fmi2Warning answers with the
// values of the run that had all its memory; a call that fails says why; every later call answers with a status.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fmu_archive.h"
#include "fmu_copies.h"
#include "limited_run.h"
#include "model_description.h"
#include "resource_uri.h"
#include "scratch_folder.h"
#include "spawn_arguments.h"

namespace {

namespace fs = std::filesystem;

// A run of each library: inputs (name=value, or name=value:slope for a ramp over time) and the Reals it reads.
struct LibraryRun {
    const char* library;
    bool integrator;  // the common runtime's integrator, whose set-up says so where it fails
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

constexpr const char* kStopTime = "0.5";
constexpr const char* kStepSize = "0.01";

const std::vector<LibraryRun>& LibraryRuns() {
    static const std::vector<LibraryRun> runs = {
        {"Calvorin", true, {"wInSD=100:10", "nGear=1", "Shift=0"}, {"tauOutSD", "GearRatioOut"}},
        {"Pellidar", true, {"TinENtoCH=363.15", "TinENtoSD=353.15"}, {"ToutOil", "nuOil"}},
        {"Ruvesk", false,
         {"engineSideSpeed=138.53", "outputSideSpeed=20", "oilViscosity=3e-5", "clutch1.capacityCommand=0",
          "clutch2.capacityCommand=0:100", "inputSideTorque=10", "gear_Subsystem3.synchronizerInput=1",
          "gear_Subsystem6.synchronizerInput=0", "gear_Subsystem7.synchronizerInput=0",
          "gear_Subsystem8.synchronizerInput=0", "gear_Subsystem_Lower1.synchronizerInput=0",
          "gear_Subsystem_Lower2.synchronizerInput=0", "gear_Subsystem_Lower4.synchronizerInput=0",
          "gear_Subsystem_Lower5.synchronizerInput=0"},
         {"outputSideTorque", "engineSideTorque", "inputShaft2.w"}},
        {"Quorrel", false, {"w=300", "pressure=500", "viscosity=2e-5"}, {"dragTorque", "power"}},
        {"Strevon", false, {"w_in=10", "tau_ext=-50"}, {"tau_shaft"}},
    };
    return runs;
}

// Every allocation of fmi2ExitInitializationMode's last ones fails in turn: the integrator's set-up is there, and
// the test shows that the first of them comes before it. Elsewhere a run that makes many allocations is sampled,
// about this many for each library.
constexpr unsigned long kSetUpAllocations = 400;
constexpr unsigned long kSampledAllocations = 400;
// What the master does once the integrator's set-up failed, as its messages tell.
const char* const kSetUpWords[] = {"integrator memory", "CVodeMalloc", "CVDense", "CVSparse", "CVodeRootInit",
                                   "column groups"};

// The loader refuses a library it cannot map or load: the master's exit 3 with the loader's words.
constexpr int kLoadFailed = 3;

enum class Failing { Alone, FromThenOn };

struct Case {
    const LibraryRun* run;
    Failing failing;
};

std::string NameOf(const Case& param) {
    return std::string(param.run->library) + (param.failing == Failing::Alone ? "_Alone" : "_FromThenOn");
}

std::string CaseName(const testing::TestParamInfo<Case>& info) { return NameOf(info.param); }

void PrintTo(const Case& param, std::ostream* out) { *out << NameOf(param); }

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const LibraryRun& run : LibraryRuns())
        for (Failing failing : {Failing::Alone, Failing::FromThenOn}) cases.push_back({&run, failing});
    return cases;
}

// A line the master wrote: a call and its status (and values), a message of the logger, or a count of allocations.
struct Line {
    std::string text;
    std::string word;  // the call, "log" or "count"
    std::string rest;
};

std::vector<Line> LinesOf(const std::string& out) {
    std::vector<Line> lines;
    std::istringstream stream(out);
    for (std::string text; std::getline(stream, text);) {
        const size_t space = text.find(' ');
        lines.push_back({text, text.substr(0, space), space == std::string::npos ? "" : text.substr(space + 1)});
    }
    return lines;
}

// A call that answers with a status: not a message or a count, nor the master's word that it freed the instance or
// is done.
bool IsCall(const Line& line) {
    for (const char* other : {"log", "count", "fmi2FreeInstance", "done"})
        if (line.word == other) return false;
    return true;
}

// The status a call's line gives, or -1 where it gives none (fmi2Instantiate says "made" or "null").
int StatusOf(const Line& line) {
    if (line.word == "fmi2Instantiate") return line.rest == "made" ? 0 : line.rest == "null" ? 4 : -1;
    if (line.rest.empty() || line.rest[0] < '0' || line.rest[0] > '9') return -1;
    return std::stoi(line.rest);
}

bool Failed(int status) { return status >= 2; }

// Where the master's run of the library is set up: the FMU unpacked, its description read, the master's words.
class AllocationFailures : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the sanitizers' runtime makes the library's allocations itself";
#endif
        ASSERT_FALSE(unpacked_.path.empty());
        ASSERT_FALSE(work_.path.empty());
        const LibraryRun& run = *GetParam().run;
        extractZipArchive(fmu_copies::ModelFmu(run.library).archive, unpacked_.path);
        const ModelDescription model = readModelDescription(fs::path(unpacked_.path) / "modelDescription.xml");
        words_ = {ALLOCATION_MASTER,
                  (fs::path(unpacked_.path) / "binaries/linux64" / (std::string(run.library) + ".so")).string(),
                  fileUriOfFolder(fs::path(unpacked_.path) / "resources"),
                  model.guid,
                  kStopTime,
                  kStepSize};
        for (const std::string& input : run.inputs) {
            const size_t equals = input.find('=');
            const ScalarVariable* variable = findVariable(model, input.substr(0, equals));
            ASSERT_NE(variable, nullptr) << input;
            const bool real = variable->type == VariableType::Real;
            words_.push_back((real ? "u" : "i") + std::to_string(variable->valueReference) + input.substr(equals));
        }
        for (const std::string& output : run.outputs) {
            const ScalarVariable* variable = findVariable(model, output);
            ASSERT_NE(variable, nullptr) << output;
            words_.push_back("o" + std::to_string(variable->valueReference));
        }
    }

    // The master's run with the N-th allocation failing (alone, or with all after it); 0: none fails.
    LimitedRun RunFailing(unsigned long n) const {
        std::vector<std::string> settings;
        if (n > 0)
            settings.push_back((GetParam().failing == Failing::Alone ? "FAIL_ONE_ALLOCATION=" : "FAIL_ALLOCATIONS_FROM=") +
                               std::to_string(n));
        std::vector<std::string> words = PreloadedWith(FAIL_ALLOCATIONS, settings);
        words.insert(words.end(), words_.begin(), words_.end());
        return RunLimited(words, ThisEnvironment(), kLimitAsItIs, STDIN_FILENO, work_.path);
    }

    ScratchFolder unpacked_{"allocation_failures_fmu"};
    ScratchFolder work_{"allocation_failures_run"};
    std::vector<std::string> words_;
};

// The allocations counted after each call of the run with all its memory.
struct Counts {
    unsigned long total = 0;
    unsigned long beforeExit = 0;  // before fmi2ExitInitializationMode
    unsigned long afterExit = 0;   // after it

    // The first of fmi2ExitInitializationMode's allocations that fail one by one.
    unsigned long OneByOneFrom() const {
        return std::max(beforeExit + 1, afterExit > kSetUpAllocations ? afterExit - kSetUpAllocations + 1 : 1);
    }
};

Counts CountsOf(const std::vector<Line>& lines) {
    Counts counts;
    for (const Line& line : lines) {
        if (line.word != "count") continue;
        const size_t space = line.rest.find(' ');
        const std::string call = line.rest.substr(0, space);
        const unsigned long count = std::stoul(line.rest.substr(space + 1));
        if (call == "fmi2ExitInitializationMode") counts.afterExit = count;
        else if (counts.afterExit == 0) counts.beforeExit = count;
        counts.total = count;
    }
    return counts;
}

// The allocations whose failure the test tries: every one of the last kSetUpAllocations of
// fmi2ExitInitializationMode, and elsewhere every one, or a sample where there are many.
std::vector<unsigned long> Tried(const Counts& counts) {
    const unsigned long stride = std::max(1ul, counts.total / kSampledAllocations);
    std::set<unsigned long> tried;
    for (unsigned long n = 1; n <= counts.total; n += stride) tried.insert(n);
    for (unsigned long n = counts.OneByOneFrom(); n <= counts.afterExit; ++n) tried.insert(n);
    tried.insert(counts.total);
    return {tried.begin(), tried.end()};
}

template <size_t N>
bool SaysAny(const std::string& text, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [&](const char* word) { return text.find(word) != std::string::npos; });
}

// How a run with a failing allocation must end, against the run with all its memory; true where a call failed in
// the integrator's set-up, as its messages tell.
bool ExpectAnEndOfItsOwn(const LimitedRun& run, const std::vector<Line>& reference) {
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << ": " << run.err;
    if (run.signal != 0) return false;
    if (EndedByTheLoader(run)) return false;
    const std::vector<Line> lines = LinesOf(run.out);
    if (run.status == kLoadFailed) {
        EXPECT_TRUE(!lines.empty() && lines.back().word == "load") << run.out;
        return false;
    }
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<const Line*> expected;
    for (const Line& line : reference)
        if (IsCall(line)) expected.push_back(&line);
    size_t call = 0;
    bool failed = false, saidWhy = false, inSetUp = false;
    std::string messages;
    for (const Line& line : lines) {
        if (line.word == "log") {
            saidWhy = true;
            messages += line.rest + "\n";
            continue;
        }
        if (!IsCall(line)) continue;
        const int status = StatusOf(line);
        EXPECT_TRUE(status >= 0 && status <= 4) << "a call answered without a status: " << line.text;
        if (failed) continue;  // the calls after a failure: any status
        if (Failed(status)) {
            EXPECT_TRUE(saidWhy) << line.text << ": a call failed and said nothing";
            inSetUp = SaysAny(messages, kSetUpWords);
            failed = true;
            continue;
        }
        EXPECT_LT(call, expected.size()) << "a call the run with all its memory did not make: " << line.text;
        if (call < expected.size()) {
            EXPECT_EQ(line.text, expected[call]->text) << "a call answered as it succeeded, with other values";
        }
        ++call;
        saidWhy = false;
        messages.clear();
    }
    if (!failed) {
        EXPECT_EQ(call, expected.size()) << "the run ended early without a failure";
    }
    EXPECT_TRUE(!lines.empty() && lines.back().word == "done") << "the master did not finish: " << run.out;
    return inSetUp;
}

TEST_P(AllocationFailures, EveryCallAnswersAsTheRunWithAllItsMemoryOrFailsAndSaysWhy) {
    const LimitedRun full = RunFailing(0);
    ASSERT_EQ(full.status, 0) << full.out << full.err;
    const std::vector<Line> reference = LinesOf(full.out);
    const Counts counts = CountsOf(reference);
    ASSERT_GT(counts.total, 0u) << "the allocations were not counted";
    bool setUpFailed = false, firstInSetUp = true;
    for (const unsigned long n : Tried(counts)) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(counts.total));
        const LimitedRun run = RunFailing(n);
        const bool inSetUp = ExpectAnEndOfItsOwn(run, reference);
        if (n == counts.OneByOneFrom()) firstInSetUp = inSetUp;
        setUpFailed = setUpFailed || inSetUp;
        if (HasFailure()) return;
    }
    // The window of every allocation reaches back past the integrator's set-up, which some run made fail.
    if (counts.afterExit - counts.beforeExit > kSetUpAllocations) {
        EXPECT_FALSE(firstInSetUp) << "the integrator's set-up begins before the allocations tried one by one";
    }
    if (GetParam().run->integrator) {
        EXPECT_TRUE(setUpFailed) << "no run failed in the integrator's set-up";
    }
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, AllocationFailures, testing::ValuesIn(Cases()), CaseName);

}  // namespace
