// fork() in a master while other threads of it are inside a library's FMI calls, as a master that runs FMUs in
// threads and starts worker processes does: the child, whose only thread is the one that forked, instantiates,
// initializes and steps a new instance and exits 0 within the time limit, whatever the parent's threads were
// doing, also while its logger waits for the forking thread during a table read, and when the logger itself forks
// there. fork() after a copy of a library was closed: nothing of the closed copy runs at the fork. And fork() in a
// loop beside a thread that only loads and closes a copy, again and again: neither crashes nor waits.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fmu_archive.h"
#include "master_process.h"

namespace master_process::forking {
namespace {

constexpr int kThreads = 6;
constexpr int kTrials = 40;
constexpr int kSteps = 3;
constexpr int kFirstDelayMicroseconds = 500;
constexpr int kLastDelayMicroseconds = 20000;

int DelayOfTrial(int trial) {
    return SpreadOverTrials(trial, kTrials, kFirstDelayMicroseconds, kLastDelayMicroseconds);
}

// Forks; the child makes a complete run of a new instance (every call answered fmi2OK) within its time limit.
// "" when the child exited 0.
std::string ForkedRun(const MasterLibrary& library) {
    return ForkedChildRun([&] {
        MasterLogger logger;
        return CompleteRun(library, logger, "forked", false, kSteps);
    });
}

class ForkWhileThreadsRun : public testing::TestWithParam<std::string> {};

TEST_P(ForkWhileThreadsRun, TheChildRunsANewInstance) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator takes no lock across a fork: a child forked while another thread "
                    "allocates waits for that thread's lock for ever";
#endif
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&] {
        for (int t = 0; t < kThreads; ++t) std::thread(RunForever<kSteps>, std::cref(library)).detach();
        std::string problems;
        for (int trial = 0; trial < kTrials && problems.empty(); ++trial) {
            block_guard::Beat();
            usleep(static_cast<useconds_t>(DelayOfTrial(trial)));
            if (std::string failed = ForkedRun(library); !failed.empty())
                problems += "trial " + std::to_string(trial) + ": " + failed;
        }
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, ForkWhileThreadsRun, testing::ValuesIn(LibraryNames()), ParameterName);

class ForkAfterACopyClosed : public testing::TestWithParam<std::string> {};

// A fresh copy is loaded, run and closed (unmapped), then the process forks, and the child runs the master's
// copy that stays loaded.
TEST_P(ForkAfterACopyClosed, RunsNothingOfTheClosedCopy) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&] {
        ScratchFolder scratch("closed_copy");
        const std::filesystem::path folder = std::filesystem::path(scratch.path) / "copy";
        {
            fmu_copies::FmuCopy copy(fmu_copies::ModelFmu(library.name), folder);
            const fmu_copies::RunResult run =
                fmu_copies::Run(copy.fmi, library.model, copy.ResourceUri(), kSteps, library.drive.sizes.front());
            if (!run.completed) return "the fresh copy's run: " + run.problems;
        }
        if (fmu_copies::MappedCopiesBelow(folder) != 0) return std::string("the closed copy stayed mapped\n");
        return ForkedRun(library);
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, ForkAfterACopyClosed, testing::ValuesIn(LibraryNames()), ParameterName);

// A master whose logger takes a lock of the master's (as a callback into an interpreter takes its global lock),
// while another of its threads holds that lock and forks: the logger's message that a table file is being read
// comes during the initialization that reads the tables, and the fork must not wait for it.
struct WaitingLogger {
    MasterLogger kept;
    std::mutex* mastersLock = nullptr;
    std::atomic<bool> waiting{false};
};

void WaitingLoggerCallback(fmi2ComponentEnvironment environment, fmi2String, fmi2Status, fmi2String,
                           fmi2String message, ...) {
    WaitingLogger& logger = *static_cast<WaitingLogger*>(environment);
    if (!message || !std::strstr(message, "loading")) return;
    logger.waiting = true;
    const std::lock_guard hold(*logger.mastersLock);
}

class ForkWhileTheLoggerWaits : public testing::TestWithParam<std::string> {};

TEST_P(ForkWhileTheLoggerWaits, DuringATableRead) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&] {
        std::mutex mastersLock;
        WaitingLogger logger;
        logger.mastersLock = &mastersLock;
        const Fmi2Library& fmi = library.fmi();
        fmi2Component c = InstantiateWithOwnLogger(library, "waiting", logger, WaitingLoggerCallback);
        if (!c) return std::string("fmi2Instantiate failed\n");
        std::unique_lock hold(mastersLock);
        std::atomic<bool> initialized{false};
        std::thread initializing([&] {
            Initialize(library, c, logger.kept);
            initialized = true;
        });
        while (!logger.waiting && !initialized) std::this_thread::yield();
        std::string problems = logger.waiting ? ForkedRun(library) : "no message of a table read reached the logger\n";
        hold.unlock();
        initializing.join();
        fmi.fmi2FreeInstance(c);
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, ForkWhileTheLoggerWaits, testing::Values("Calvorin", "Pellidar"),
                         ParameterName);

// A logger that forks on the message that a table file is being read: the child runs a new instance of the same
// library.
struct ForkingLogger {
    MasterLogger kept;
    const MasterLibrary* library = nullptr;
    int forks = 0;
    std::string problems;
};

void ForkingLoggerCallback(fmi2ComponentEnvironment environment, fmi2String, fmi2Status, fmi2String,
                           fmi2String message, ...) {
    ForkingLogger& logger = *static_cast<ForkingLogger*>(environment);
    if (!message || !std::strstr(message, "loading") || logger.forks > 0) return;
    ++logger.forks;
    logger.problems += ForkedRun(*logger.library);
}

class ForkFromTheLogger : public testing::TestWithParam<std::string> {};

TEST_P(ForkFromTheLogger, DuringATableRead) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&] {
        ForkingLogger logger;
        logger.library = &library;
        const Fmi2Library& fmi = library.fmi();
        fmi2Component c = InstantiateWithOwnLogger(library, "forking", logger, ForkingLoggerCallback);
        if (!c) return std::string("fmi2Instantiate failed\n");
        std::string problems = Initialize(library, c, logger.kept);
        fmi.fmi2FreeInstance(c);
        if (logger.forks == 0) problems += "no message of a table read reached the logger\n";
        return problems + logger.problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, ForkFromTheLogger, testing::Values("Calvorin", "Pellidar"), ParameterName);

// One thread forks in a loop (each child ends with _exit at once) while another loads a copy of a library and
// closes it again, 2,000 times (200 under AddressSanitizer), with no instance: every close unmaps the copy, and the next load maps it anew,
// often at the same address. No fork handler of a copy may run while the copy is closed, nor one of a closed copy
// against the next.
// Under AddressSanitizer a fork copies the sanitizer's mappings and a load or close waits for it: some 130 ms a
// load there against some 13 ms in the plain build, so it loads a tenth as often.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLoadsBesideForks = 200;
#else
constexpr int kLoadsBesideForks = 2000;
#endif

class ForkBesideLoadsAndCloses : public testing::TestWithParam<std::string> {};

TEST_P(ForkBesideLoadsAndCloses, NeitherCrashesNorWaits) {
    const fmu_copies::PackedFmu fmu = fmu_copies::ModelFmu(GetParam());
    const ChildEnd end = InChild([&] {
        ScratchFolder scratch("fork_loads");
        const std::filesystem::path folder = std::filesystem::path(scratch.path) / "copy";
        extractZipArchive(fmu.archive, folder);
        const std::string library = (folder / "binaries/linux64" / (fmu.name + ".so")).string();
        std::atomic<bool> loading{true};
        std::string forkProblems;
        int forks = 0;
        std::thread forking([&] { forkProblems = ForkWhile(loading, forks); });
        // The heartbeat comes from the loads: a fork that waits for ever stops them at the join.
        int loads = 0;
        std::string problems = LoadAndClose(library, kLoadsBesideForks, loads);
        loading = false;
        forking.join();
        fprintf(stderr, "%s: %d loads and closes beside %d forks\n", fmu.name.c_str(), loads, forks);
        if (fmu_copies::MappedCopiesBelow(folder) != 0) problems += "the closed copy stayed mapped\n";
        return problems + forkProblems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, ForkBesideLoadsAndCloses, testing::Values("Calvorin", "Pellidar"),
                         ParameterName);

} // namespace
} // namespace master_process::forking

