// fork() in a master while other threads of it are inside a library's FMI calls, as a master that runs FMUs in
// threads and starts worker processes does: the child, whose only thread is the one that forked, instantiates,
// initializes and steps a new instance and exits 0 within the time limit, whatever the parent's threads were
// doing, also while its logger waits for the forking thread during a table read. And fork() after a copy of a
// library was closed: nothing of the closed copy runs at the fork.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "master_process.h"

namespace master_process::forking {
namespace {

constexpr unsigned kAlarmSeconds = 120;     // a whole row
constexpr unsigned kChildLimitSeconds = 60; // one forked child's run, generous for a loaded machine
constexpr int kThreads = 6;
constexpr int kTrials = 40;
constexpr int kSteps = 3;
constexpr int kFirstDelayMicroseconds = 500;
constexpr int kLastDelayMicroseconds = 20000;

int DelayOfTrial(int trial) {
    return SpreadOverTrials(trial, kTrials, kFirstDelayMicroseconds, kLastDelayMicroseconds);
}

// Forks; the child makes a complete run of a new instance and ends with _exit (0 when every call answered
// fmi2OK, its failure on stderr), or by its alarm. "" when the child exited 0.
std::string ForkedRun(const MasterLibrary& library) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(kChildLimitSeconds);
        MasterLogger logger;
        const std::string failed = CompleteRun(library, logger, "forked", false, kSteps);
        if (!failed.empty()) fprintf(stderr, "the forked child's run: %s", failed.c_str());
        _exit(failed.empty() ? 0 : 1);
    }
    if (child < 0) return "fork failed\n";
    ChildEnd end;
    if (waitpid(child, &end.status, 0) != child) return "waitpid failed\n";
    return EndedCleanly(end) ? "" : Describe(end) + "\n";
}

class ForkWhileThreadsRun : public testing::TestWithParam<std::string> {};

TEST_P(ForkWhileThreadsRun, TheChildRunsANewInstance) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator takes no lock across a fork: a child forked while another thread "
                    "allocates waits for that thread's lock for ever";
#endif
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild(kAlarmSeconds, [&] {
        for (int t = 0; t < kThreads; ++t) std::thread(RunForever<kSteps>, std::cref(library)).detach();
        std::string problems;
        for (int trial = 0; trial < kTrials && problems.empty(); ++trial) {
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
    const ChildEnd end = InChild(kAlarmSeconds, [&] {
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
// comes while the table is read, and the fork must not wait for it.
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
    const ChildEnd end = InChild(kAlarmSeconds, [&] {
        std::mutex mastersLock;
        WaitingLogger logger;
        logger.mastersLock = &mastersLock;
        logger.kept.callbacks = {WaitingLoggerCallback, AllocateZeroed, free, nullptr, &logger};
        const Fmi2Library& fmi = library.fmi();
        fmi2Component c = fmi.fmi2Instantiate("waiting", fmi2CoSimulation, library.model.guid.c_str(),
                                              library.resourceUri.c_str(), &logger.kept.callbacks, fmi2False, fmi2True);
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

} // namespace
} // namespace master_process::forking

