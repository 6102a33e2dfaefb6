// The tools where memory runs out: under a limit on the address space anywhere from where the loader refuses the
// tool up to where its run succeeds, with memory that runs out after the unit or the model library is loaded or
// after the result file is opened, and at each allocation of a run in turn. Each tool ends with one of its exit
// statuses and messages in its own form, never by a signal; a result file is replaced only by a run that succeeded,
// nothing is left beside it but the rows a tool keeps, and the temporary folder goes.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "limited_run.h"
#include "scratch_folder.h"
#include "spawn_arguments.h"

namespace {

namespace fs = std::filesystem;

constexpr rlim_t kKiB = 1024;
constexpr rlim_t kPage = 4 * kKiB;  // the limit counts whole pages: the finest step that changes anything
// Far below what either tool needs to start, and far above what it needs to run.
constexpr rlim_t kNothing = 1024 * kKiB;
constexpr rlim_t kPlenty = 4096 * 1024 * kKiB;
// Down from where the run succeeds by this much at a time, to where the loader refuses the tool.
constexpr rlim_t kCoarseStep = 64 * kKiB;
// The samples of memory left after the point where it runs out, from none to what the run needs, and more than
// any run here needs.
constexpr int kLeftSamples = 96;
constexpr std::size_t kFirstLeft = 1024;
constexpr std::size_t kMostLeft = 64 * 1024 * 1024;
const std::string kAfterUnit = "RUN_OUT_AFTER_DLOPEN_OF=QORVA_DCT_AT_msf";
const std::string kAfterResultOpened = "RUN_OUT_AFTER_RESULT_OPENED=1";

const std::string kEarlierResults = "earlier results\n";

// A run of a tool as a test sets it up: its words, where {output} and {tmp} stand for the result file and the
// temporary folder the test gives it.
struct ToolCase {
    const char* what;
    std::string name;          // as its messages begin: "tcu_host: "
    std::set<int> statuses;    // its own exit statuses
    bool modelMessages;        // lines "[status] category: text" of the model library are its own too
    bool keepsRows;            // a failed run may keep the rows it wrote in "<result>.partial"
    std::vector<std::string> words;
    // Where memory may run out (run_out_of_memory.cpp) with the run still able to succeed given enough: after the
    // load of a library whose name holds RUN_OUT_AFTER_DLOPEN_OF, or RUN_OUT_AFTER_RESULT_OPENED (fmu_master loads
    // its model library after it has opened the result file, which a limit that holds the mapped address space
    // would then refuse).
    std::vector<std::string> runOutPoints;
};

std::string inputsFile(const fs::path& folder) {
    const fs::path path = folder / "inputs.csv";
    std::ofstream(path) << "time,tau_ext\n0,1\n0.05,0.5\n";
    return path.string();
}

std::string plainTableFile(const fs::path& folder) {
    const fs::path path = folder / "table.txt";
    std::ofstream(path) << "#1\ndouble tab(3,2)\n0 0\n1 0.5\n2 1\n";
    return path.string();
}

std::vector<ToolCase> toolCases(const fs::path& data) {
    const std::string calibration = (data / "calibration.txt").string();
    std::ofstream(calibration) << "capacityFactor = 1 1.5 2 2.5 3 3.5 4 4.5 5 5.5 6\n"
                                  "                 6.5 7 7.5 8 8.5 9 9.5 10 10.5 11\n";
    return {
        {"tcu_host, constant inputs to standard output", "tcu_host", {0, 1, 2}, false, true,
         {TCU_HOST_PATH, "--steps", "5", TCU_UNIT_PATH}, {kAfterUnit}},
        {"tcu_host, a drive profile and a calibration into a result file", "tcu_host", {0, 1, 2}, false, true,
         {TCU_HOST_PATH, "--drive", TCU_DRIVE_PATH, "--steps", "5", "--calibration", calibration, "--output", "{output}",
          TCU_UNIT_PATH},
         {kAfterUnit, kAfterResultOpened}},
        {"fmu_master, Strevon with an inputs file into a result file", "fmu_master", {0, 1}, true, true,
         {FMU_MASTER_PATH, STREVON_FMU, "--inputs", inputsFile(data), "--stop", "0.05", "--output", "{output}"},
         {"RUN_OUT_AFTER_DLOPEN_OF=Strevon"}},
        // Its status 2 is only for a command line without exactly the two file names.
        {"table_encrypt, a plain table into an encrypted file", "table_encrypt", {0, 1}, false, false,
         {TABLE_ENCRYPT_PATH, plainTableFile(data), "{output}"}, {kAfterResultOpened}},
    };
}

std::vector<std::string> withPaths(const std::vector<std::string>& words, const fs::path& output) {
    std::vector<std::string> given;
    for (const std::string& word : words) given.push_back(word == "{output}" ? output.string() : word);
    return given;
}

// A line of the tool's own: "<tool>: ...", or a model library's message as the master prints it.
bool inItsOwnForm(const ToolCase& tool, const std::string& line) {
    if (line.rfind(tool.name + ": ", 0) == 0) return true;
    static const char* const kStatuses[] = {"[OK] ", "[Warning] ", "[Discard] ", "[Error] ", "[Fatal] ", "[Pending] "};
    return tool.modelMessages &&
           std::any_of(std::begin(kStatuses), std::end(kStatuses), [&](const char* status) { return line.rfind(status, 0) == 0; });
}

// Where a tool runs: its result file (holding earlier results until a run replaces them) and its temporary folder.
struct Workplace {
    ScratchFolder results{"out_of_memory_results"};
    ScratchFolder temporary{"out_of_memory_tmp"};
    std::vector<std::string> environment = EnvironmentWithTmpdir(temporary.path);
    bool ready() const { return !results.path.empty() && !temporary.path.empty(); }
    fs::path output() const { return fs::path(results.path) / "result.csv"; }

    void prepare() const {
        for (const fs::path& folder : {fs::path(results.path), fs::path(temporary.path)})
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        std::ofstream(output()) << kEarlierResults;
    }
};

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// What every run must come to, where it succeeded with the results of a run with all the memory it wants.
void expectItsOwnEnd(const ToolCase& tool, const LimitedRun& run, const Workplace& place, const std::string& fullResults,
                     const std::string& fullOutput) {
    ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << ": " << run.err;
    if (EndedByTheLoader(run)) return;
    EXPECT_TRUE(namesIn(place.temporary.path).empty()) << "the temporary folder is left";
    EXPECT_EQ(tool.statuses.count(run.status), 1u) << "exit status " << run.status << ": " << run.err;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(inItsOwnForm(tool, line)) << line;
    const std::string held = readFile(place.output());
    if (run.status == 0) {
        EXPECT_EQ(run.out, fullOutput);
        EXPECT_EQ(held, fullResults);
        return;
    }
    EXPECT_FALSE(run.err.empty()) << "a failure that says nothing";
    EXPECT_EQ(held, kEarlierResults) << "the result file changed";
    std::set<std::string> kept = namesIn(place.results.path);
    kept.erase("result.csv");
    if (tool.keepsRows) kept.erase("result.csv.partial");
    kept.erase("stdout.txt");
    kept.erase("stderr.txt");
    EXPECT_TRUE(kept.empty()) << "a file left beside the result: " << *kept.begin();
}

struct FullRun {
    std::string results;
    std::string output;
};

FullRun runWithAllMemory(const ToolCase& tool, const Workplace& place) {
    place.prepare();
    const LimitedRun run = RunLimited(withPaths(tool.words, place.output()), place.environment, kLimitAsItIs, STDIN_FILENO, place.results.path);
    EXPECT_EQ(run.status, 0) << run.err;
    return {readFile(place.output()), run.out};
}

// The tool run afresh with shim preloaded, given its settings.
LimitedRun runPreloaded(const ToolCase& tool, const Workplace& place, const char* shim, const std::vector<std::string>& settings) {
    place.prepare();
    std::vector<std::string> words = PreloadedWith(shim, settings);
    const std::vector<std::string> toolWords = withPaths(tool.words, place.output());
    words.insert(words.end(), toolWords.begin(), toolWords.end());
    return RunLimited(words, place.environment, kLimitAsItIs, STDIN_FILENO, place.results.path);
}

// The lowest limit at which the run succeeds, to a page, between one where it does not and one where it does.
rlim_t lowestSucceeding(const std::function<LimitedRun(rlim_t)>& runAt, rlim_t failing, rlim_t succeeding) {
    while (succeeding - failing > kPage) {
        const rlim_t middle = (failing + (succeeding - failing) / 2) / kPage * kPage;
        (runAt(middle).status == 0 ? succeeding : failing) = middle;
    }
    return succeeding;
}

// The band from where the loader refuses the tool up to where its run succeeds, found for this machine: where the
// run succeeds by halving, then down in coarse steps to the loader's refusal, then every page up from there. Every
// run on the way counts.
TEST(OutOfMemory, UnderALimitOnTheAddressSpaceEachToolEndsInItsOwnWay) {
    if (!LimitsTheAddressSpace()) GTEST_SKIP() << "the sanitizers' runtime cannot run under a limit on the address space";
    const ScratchFolder data("out_of_memory_data");
    ASSERT_FALSE(data.path.empty());
    for (const ToolCase& tool : toolCases(data.path)) {
        SCOPED_TRACE(tool.what);
        const Workplace place;
        ASSERT_TRUE(place.ready());
        const FullRun full = runWithAllMemory(tool, place);
        const auto runAt = [&](rlim_t limit) {
            SCOPED_TRACE("ulimit -Sv " + std::to_string(limit / kKiB));
            place.prepare();
            const LimitedRun run = RunLimited(withPaths(tool.words, place.output()), place.environment, limit, STDIN_FILENO, place.results.path);
            expectItsOwnEnd(tool, run, place, full.results, full.output);
            return run;
        };
        ASSERT_EQ(runAt(kPlenty).status, 0);
        const rlim_t succeeds = lowestSucceeding(runAt, kNothing, kPlenty);
        rlim_t refused = succeeds;
        while (refused > kNothing && !EndedByTheLoader(runAt(refused))) refused -= kCoarseStep;
        ASSERT_GT(refused, kNothing) << "the loader never refused the tool";
        int ownEnds = 0;
        for (rlim_t limit = refused; limit <= succeeds; limit += kPage) {
            const LimitedRun run = runAt(limit);
            ownEnds += run.status != 0 && !EndedByTheLoader(run) ? 1 : 0;
        }
        EXPECT_GT(ownEnds, 0) << "no run in the band ended in the tool's own way";
        if (HasFatalFailure() || HasFailure()) return;
    }
}

// Memory runs out after the tool has loaded the unit or the model library, or after it has opened its result
// file (run_out_of_memory.cpp): from none left up to as much as the run needs, so that it runs out at every kind
// of point after those, the unit's and the model's calls into the tool among them.
TEST(OutOfMemory, MemoryThatRunsOutAfterTheLoadOrTheResultIsSaid) {
    if (!LimitsTheAddressSpace()) GTEST_SKIP() << "the sanitizers' runtime cannot run under a limit on the address space";
    const ScratchFolder data("out_of_memory_data");
    ASSERT_FALSE(data.path.empty());
    for (const ToolCase& tool : toolCases(data.path)) {
        for (const std::string& point : tool.runOutPoints) {
            SCOPED_TRACE(std::string(tool.what) + ", " + point);
            const Workplace place;
            ASSERT_TRUE(place.ready());
            const FullRun full = runWithAllMemory(tool, place);
            const auto runLeaving = [&](std::size_t left) {
                SCOPED_TRACE("RUN_OUT_LEAVING=" + std::to_string(left));
                const LimitedRun run = runPreloaded(tool, place, RUN_OUT_OF_MEMORY, {point, "RUN_OUT_LEAVING=" + std::to_string(left)});
                expectItsOwnEnd(tool, run, place, full.results, full.output);
                return run;
            };
            std::size_t enough = kFirstLeft;
            while (enough < kMostLeft && runLeaving(enough).status != 0 && !HasFailure()) enough *= 2;
            ASSERT_LT(enough, kMostLeft) << "the run never succeeded";
            if (HasFailure()) return;
            for (int sample = 0; sample < kLeftSamples; ++sample) runLeaving(enough * sample / kLeftSamples);
            if (HasFailure()) return;
        }
    }
}

// Every allocation of a run fails in turn, with all after it (fail_allocations.cpp): memory runs out wherever the
// tool, the unit or the model asks for it, from the first allocation of the process to the last, the creation of
// the temporary folder, the checks of the libraries, the placement of the result and the clean-up among them.
TEST(OutOfMemory, AnAllocationThatFailsWhereverItIs) {
    if (!LimitsTheAddressSpace()) GTEST_SKIP() << "the sanitizers' runtime makes the tools' allocations itself";
    const ScratchFolder data("out_of_memory_data");
    ASSERT_FALSE(data.path.empty());
    const std::string counted = (fs::path(data.path) / "allocations").string();
    for (const ToolCase& tool : toolCases(data.path)) {
        SCOPED_TRACE(tool.what);
        const Workplace place;
        ASSERT_TRUE(place.ready());
        const FullRun full = runWithAllMemory(tool, place);
        const auto runFailingFrom = [&](unsigned long first) {
            return runPreloaded(tool, place, FAIL_ALLOCATIONS,
                                {"FAIL_ALLOCATIONS_FROM=" + std::to_string(first), "ALLOCATIONS_COUNTED_IN=" + counted});
        };
        const LimitedRun counting = runFailingFrom(0);
        ASSERT_EQ(counting.status, 0) << counting.err;
        const unsigned long allocations = std::stoul(readFile(counted));
        int ownEnds = 0;
        for (unsigned long first = 1; first <= allocations && !HasFailure(); ++first) {
            SCOPED_TRACE("FAIL_ALLOCATIONS_FROM=" + std::to_string(first));
            const LimitedRun run = runFailingFrom(first);
            expectItsOwnEnd(tool, run, place, full.results, full.output);
            ownEnds += run.status != 0 && !EndedByTheLoader(run) ? 1 : 0;
        }
        EXPECT_GT(ownEnds, 0) << "no run ended in the tool's own way";
        if (HasFailure()) return;
    }
}

}  // namespace
