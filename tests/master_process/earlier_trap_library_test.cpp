// Calvorin and Pellidar of this build in a process whose trap handler library is an earlier build's
// libqorva_fptrap.so.1, which has no register of fork locks: brought by a model library of that build loaded
// first, or found through LD_LIBRARY_PATH naming that library's folder. And the other order: the earlier model
// library loaded after ours binds to ours. Either way our copies load, run and close while two threads fork again
// and again (in one row also a few hundred loads and closes of one copy), and a child forked afterwards runs a
// new instance. A copy that finds no register stays mapped once closed (it pins itself, so that its own fork
// handlers are never unmapped); one that registers is unmapped.
//
// The process's trap handler library is whichever comes first, so each row runs in a process of its own: a child
// of this program, which loads none; the LD_LIBRARY_PATH rows in this program started again with that variable.
#include <dlfcn.h>
#include <spawn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "fmu_archive.h"
#include "master_process.h"
#include "spawn_arguments.h"

namespace master_process::earlier_trap_library {
namespace {

constexpr int kForkingThreads = 2;          // forks at once, each noting for itself whether it took a lock
constexpr int kSteps = 3;
// Fresh copies loaded, run and closed beside the forks. Under AddressSanitizer a load waits for every fork's copy
// of the sanitizer's mappings: fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFreshCopies = 2;
#else
constexpr int kFreshCopies = 4;
#endif
// Loads and closes of one unpacked copy beside the forks in the row that asks for them: each close unmaps a copy
// that registers, and the next load maps it anew. Fewer under AddressSanitizer, where a load waits for the forks.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLoadAndCloseCycles = 200;
#else
constexpr int kLoadAndCloseCycles = 300;
#endif

constexpr const char* kForkRegister = "qorva_fptrap_fork_register";
constexpr const char* kForkRegisterVersion = "QORVA_FPTRAP_1.1";
// Set in this program started again with LD_LIBRARY_PATH naming the earlier library's folder.
constexpr const char* kOnLibraryPathMark = "QORVA_TEST_EARLIER_ON_LIBRARY_PATH";

enum class Earlier {
    LoadedFirst,   // its model library is loaded before ours
    OnLibraryPath, // LD_LIBRARY_PATH names its folder
    LoadedAfter,   // its model library is loaded after ours
};

struct Row {
    Earlier earlier;
    const char* library;
    int loadsAndCloses = 0; // of an unpacked copy, beside the forks, after the fresh copies
};

constexpr const char* kEarlierNames[] = {"LoadedFirst", "OnLibraryPath", "LoadedAfter"};

std::string NameOf(const Row& row) {
    return std::string(kEarlierNames[static_cast<int>(row.earlier)]) + "_" + row.library +
           (row.loadsAndCloses ? "_LoadedAndClosed" : "");
}

void PrintTo(const Row& row, std::ostream* out) { *out << NameOf(row); }

std::string RowName(const testing::TestParamInfo<Row>& info) { return NameOf(info.param); }

std::string LoaderError() {
    const char* error = dlerror();
    return error ? error : "no reason given";
}

// Whether the trap handler library that serves the process has the register of fork locks.
bool ProcessHasForkRegister() {
    void* trapLibrary = dlopen(fmu_copies::kTrapHandlerLibrary, RTLD_NOLOAD | RTLD_LAZY);
    if (!trapLibrary) return false;
    const bool found = dlvsym(trapLibrary, kForkRegister, kForkRegisterVersion) != nullptr;
    dlclose(trapLibrary);
    return found;
}

// The step of the library's demo run.
double DemoStep(const std::string& library) {
    for (const Demo& demo : Demos())
        if (demo.library == library) return demo.step;
    throw std::runtime_error("no demo of " + library);
}

std::string LoadEarlierModel() {
    return dlopen(EARLIER_MODEL, RTLD_NOW | RTLD_LOCAL) ? "" : "the earlier model library: " + LoaderError() + "\n";
}

// Fresh copies loaded, run and closed one after another, then the row's loads and closes of one unpacked copy,
// beside threads that fork all the while. The heartbeat comes from this thread: a fork that waits for ever stops
// it at the join.
std::string RunFreshCopiesBesideForks(const fmu_copies::PackedFmu& fmu, const ModelDescription& model, double step,
                                      const std::filesystem::path& folder, int loadsAndCloses) {
    std::atomic<bool> going{true};
    std::vector<std::string> forkProblems(kForkingThreads);
    std::vector<int> forks(kForkingThreads, 0);
    std::vector<std::thread> forking;
    for (int t = 0; t < kForkingThreads; ++t)
        forking.emplace_back([&, t] { forkProblems[t] = ForkWhile(going, forks[t]); });
    std::string problems;
    for (int k = 0; k < kFreshCopies && problems.empty(); ++k) {
        block_guard::Beat();
        try {
            fmu_copies::FmuCopy copy(fmu, folder / std::to_string(k));
            const fmu_copies::RunResult run = fmu_copies::Run(copy.fmi, model, copy.ResourceUri(), kSteps, step);
            if (!run.completed) problems += "fresh copy " + std::to_string(k) + ": " + run.problems;
        } catch (const std::exception& error) {
            problems += "fresh copy " + std::to_string(k) + " did not load: " + error.what() + "\n";
        }
    }
    int cycles = 0;
    if (problems.empty() && loadsAndCloses > 0) {
        const std::filesystem::path unpacked = folder / "cycled";
        extractZipArchive(fmu.archive, unpacked);
        problems += LoadAndClose((unpacked / "binaries/linux64" / (fmu.name + ".so")).string(), loadsAndCloses, cycles);
    }
    going = false;
    for (std::thread& thread : forking) thread.join();
    if (loadsAndCloses > 0) fprintf(stderr, "%s: %d loads and closes of one copy\n", fmu.name.c_str(), cycles);
    for (int t = 0; t < kForkingThreads; ++t) {
        fprintf(stderr, "%s: forking thread %d forked %d times\n", fmu.name.c_str(), t, forks[t]);
        problems += forkProblems[t];
    }
    return problems;
}

std::string BesideTheEarlierLibrary(const Row& row) {
    ScratchFolder scratch("earlier_trap_library");
    const std::filesystem::path folder(scratch.path);
    if (row.earlier == Earlier::LoadedFirst)
        if (std::string failed = LoadEarlierModel(); !failed.empty()) return failed;
    const fmu_copies::PackedFmu fmu = fmu_copies::ModelFmu(row.library);
    std::unique_ptr<fmu_copies::FmuCopy> kept;
    try {
        kept = std::make_unique<fmu_copies::FmuCopy>(fmu, folder / "kept");
    } catch (const std::exception& error) {
        return std::string(row.library) + " did not load: " + error.what() + "\n";
    }
    if (row.earlier == Earlier::LoadedAfter)
        if (std::string failed = LoadEarlierModel(); !failed.empty()) return failed;
    const bool registers = row.earlier == Earlier::LoadedAfter;
    if (ProcessHasForkRegister() != registers)
        return std::string("the process's trap handler library ") + (registers ? "has no" : "has a") +
               " register of fork locks: the row does not set up what it means to\n";

    const ModelDescription model = readModelDescription(kept->folder / "modelDescription.xml");
    const double step = DemoStep(row.library);
    std::string problems = RunFreshCopiesBesideForks(fmu, model, step, folder / "fresh", row.loadsAndCloses);
    const size_t stayed = fmu_copies::MappedCopiesBelow(folder / "fresh");
    const size_t pinned = registers ? 0 : kFreshCopies + (row.loadsAndCloses ? 1 : 0);
    if (problems.empty() && stayed != pinned)
        problems += std::to_string(stayed) + " closed copies stayed mapped, not " + std::to_string(pinned) + "\n";
    return problems + ForkedChildRun([&] {
               const fmu_copies::RunResult run =
                   fmu_copies::Run(kept->fmi, model, kept->ResourceUri(), kSteps, step);
               return run.completed ? std::string() : run.problems;
           });
}

// This program again, running only the current row, with LD_LIBRARY_PATH naming the earlier library's folder
// (the loader reads it when a process starts). "" when it exited 0.
std::string OnTheEarlierLibraryPath() {
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> arguments = {"/proc/self/exe", std::string("--gtest_filter=") + test.test_suite_name() +
                                                                "." + test.name()};
    const char* libraryPath = getenv("LD_LIBRARY_PATH");
    std::vector<std::string> environment = EnvironmentWith(
        "LD_LIBRARY_PATH", std::string(EARLIER_FOLDER) + (libraryPath ? std::string(":") + libraryPath : ""));
    environment.push_back(std::string(kOnLibraryPathMark) + "=1");
    std::vector<char*> argv = NullEnded(arguments);
    std::vector<char*> envp = NullEnded(environment);
    fflush(nullptr);
    pid_t started = 0;
    if (posix_spawn(&started, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return "this program could not be started again\n";
    const block_guard::Ending ending = block_guard::WaitGuarded(started, nullptr);
    const ChildEnd end{ending.status, "", ending.blocked};
    if (end.status == -1) return "waitpid failed\n";
    return EndedCleanly(end) ? "" : "started again with LD_LIBRARY_PATH: " + Describe(end) + "\n";
}

class BesideAnEarlierTrapLibrary : public testing::TestWithParam<Row> {};

TEST_P(BesideAnEarlierTrapLibrary, CopiesLoadRunCloseAndForkSafely) {
    const Row& row = GetParam();
    if (row.earlier == Earlier::OnLibraryPath && !getenv(kOnLibraryPathMark)) {
        EXPECT_EQ(OnTheEarlierLibraryPath(), "");
        return;
    }
    const ChildEnd end = InChild([&] { return BesideTheEarlierLibrary(row); });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, BesideAnEarlierTrapLibrary,
                         testing::Values(Row{Earlier::LoadedFirst, "Calvorin"},
                                         Row{Earlier::LoadedFirst, "Pellidar"},
                                         Row{Earlier::OnLibraryPath, "Calvorin"},
                                         Row{Earlier::OnLibraryPath, "Pellidar"},
                                         Row{Earlier::LoadedAfter, "Calvorin"},
                                         Row{Earlier::LoadedAfter, "Pellidar"},
                                         Row{Earlier::LoadedAfter, "Calvorin", kLoadAndCloseCycles}),
                         RowName);

} // namespace
} // namespace master_process::earlier_trap_library
