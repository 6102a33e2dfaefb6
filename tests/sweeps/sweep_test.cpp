// What a parameter-sweep tool does with each model library: for every run it unpacks the FMU into a new folder,
// loads the library from there, runs 0.1 s, frees the instance, closes the library and removes the folder;
// a thousand times in one process, and three hundred times in each of two threads at once. Every run gives
// bit for bit the first run's outputs, no closed copy stays mapped (beyond one per thread), and the process's
// resident memory does not grow with the number of runs.
#include <atomic>
#include <barrier>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fmu_copies.h"
#include "scratch_folder.h"

namespace {

using fmu_copies::FmuCopy;
using fmu_copies::PackedFmu;
using fmu_copies::RunResult;

constexpr int kSteps = 10;
constexpr double kStep = 0.01;
constexpr int kRunsBeforeBaseline = 50;       // resident memory is compared with what it was after these
constexpr long kAllowedGrowthKilobytes = 4096; // allocator and loader caches settle; a copy per run would not
constexpr int kThreads = 2;

// Under AddressSanitizer freed memory waits in a quarantine and the allocator keeps what it took, so resident
// memory tells nothing there (nor under ThreadSanitizer); their leak check at exit finds what a run leaves behind.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

class Sweep : public testing::TestWithParam<PackedFmu> {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path.empty());
        ASSERT_NO_THROW(fmu_copies::KeepDependenciesLoaded(GetParam(), scratch.path));
        FmuCopy first(GetParam(), folderOf(-1, 0));
        ASSERT_NO_THROW(model = readModelDescription(first.folder / "modelDescription.xml"));
    }

    std::filesystem::path folderOf(int thread, int run) const {
        return std::filesystem::path(scratch.path) / ("run-" + std::to_string(thread) + "-" + std::to_string(run));
    }

    // One run in a fresh copy; an empty problem text when it ran as the reference did (the first run itself
    // becomes the reference when there is none yet).
    std::string SweepRun(int thread, int run, RunResult& reference) const {
        try {
            FmuCopy copy(GetParam(), folderOf(thread, run));
            const RunResult result = fmu_copies::Run(copy.fmi, model, copy.ResourceUri(), kSteps, kStep);
            if (!result.completed) return result.problems;
            if (reference.bits.empty()) reference = result;
            if (result.bits != reference.bits) return "the outputs differ from the first run's";
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // After the runs: at most `copies` closed copies still mapped, and the resident memory within a few MB of
    // what it was after the first runs.
    void ExpectNothingLeftBehind(long baseline, size_t copies) {
        const long resident = fmu_copies::ResidentKilobytes();
        const size_t mapped = fmu_copies::MappedCopiesBelow(scratch.path);
        RecordProperty("resident_kB_after_first_runs", std::to_string(baseline));
        RecordProperty("resident_kB_at_end", std::to_string(resident));
        RecordProperty("closed_copies_mapped", std::to_string(mapped));
        EXPECT_LE(mapped, copies);
        if (kResidentMemoryTells) {
            EXPECT_LE(resident - baseline, kAllowedGrowthKilobytes)
                << "after the first " << kRunsBeforeBaseline << " runs: " << baseline << " kB, at the end: " << resident
                << " kB";
        }
    }

    ScratchFolder scratch{"sweep"};
    ModelDescription model;
};

TEST_P(Sweep, FreshCopiesOneAfterAnotherRunAlikeAndLeaveNothingBehind) {
    RunResult reference;
    long baseline = 0;
    for (int run = 0; run < SWEEP_RUNS; ++run) {
        const std::string problem = SweepRun(0, run, reference);
        ASSERT_EQ(problem, "") << "run " << run;
        if (run + 1 == kRunsBeforeBaseline) baseline = fmu_copies::ResidentKilobytes();
    }
    ExpectNothingLeftBehind(baseline, 1);
}

TEST_P(Sweep, TwoThreadsMakingFreshCopiesAtOnce) {
    RunResult reference;
    ASSERT_EQ(SweepRun(-1, 1, reference), "");
    std::atomic<long> baseline{0};
    std::barrier afterBaselineRuns(kThreads, [&]() noexcept { baseline = fmu_copies::ResidentKilobytes(); });
    std::mutex problemsLock;
    std::string problems;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            RunResult own = reference;
            bool failed = false;
            for (int run = 0; run < SWEEP_RUNS_PER_THREAD; ++run) {
                if (!failed) {
                    const std::string problem = SweepRun(t, run, own);
                    if (!problem.empty()) {
                        failed = true;
                        std::lock_guard lock(problemsLock);
                        problems += "thread " + std::to_string(t) + ", run " + std::to_string(run) + ": " + problem + "\n";
                    }
                }
                if (run + 1 == kRunsBeforeBaseline) afterBaselineRuns.arrive_and_wait();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(problems, "");
    ExpectNothingLeftBehind(baseline, kThreads);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, Sweep, testing::ValuesIn(fmu_copies::ModelFmus()),
                         [](const testing::TestParamInfo<PackedFmu>& info) { return info.param.name; });

} // namespace
