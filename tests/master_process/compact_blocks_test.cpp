// The master's blocks in the compact libraries (Ruvesk, Quorrel, Strevon) when a callback of the master's ends a
// call: an allocateMemory that throws or ends the thread while fmi2Instantiate takes its blocks, a logger that
// throws, ends the thread or is cancelled on the call's last line, and a freeMemory that ends fmi2FreeInstance at
// each of its calls. The master's allocator counts the blocks it hands out: every one comes back, once.
#include <dlfcn.h>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "master_process.h"

namespace master_process::compact_blocks {
namespace {

constexpr int kLoadCycles = 200;
constexpr int kWarmUpCycles = 20;
// A copy that stays counted in use keeps tens of kB per cycle (6 to 9 MB over the cycles measured); a sound one
// grows by about 130 kB over them.
constexpr long kResidentGrowthBound = 2L << 20;
// Under AddressSanitizer freed memory waits in a quarantine and the allocator keeps what it took, so resident
// memory tells nothing there (nor under ThreadSanitizer); the blocks' balance and the leak check at exit still do.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif
constexpr const char* kDisabledRecording = "'DISABLED'";

// How a callback of the master's ends the call it runs in.
enum class Ending { Throw, EndThread };

inline void PrintTo(Ending ending, std::ostream* out) { *out << (ending == Ending::Throw ? "Throw" : "EndThread"); }

int kEndedMark = 0;
void* const kEnded = &kEndedMark;

// The master's allocator: counts the blocks it hands out and those it gets back, and at its armed allocation
// ends the call instead, at its armed free ends the call after freeing.
struct CountingAllocator {
    std::mutex lock;
    std::set<void*> outstanding;
    std::string problems;
    int allocations = 0;
    int frees = 0;
    int endAllocationAt = 0; // 0: never
    int endFreeAt = 0;
    void* endedOn = nullptr; // the block of the free that ended its call
    Ending ending = Ending::Throw;

    void Reset() {
        const std::lock_guard hold(lock);
        allocations = frees = endAllocationAt = endFreeAt = 0;
        endedOn = nullptr;
    }
    size_t Outstanding() {
        const std::lock_guard hold(lock);
        return outstanding.size();
    }
};

CountingAllocator gAllocator;

[[noreturn]] void EndTheCall(Ending ending) {
    if (ending == Ending::EndThread) pthread_exit(kEnded);
    throw MasterStop{kStopText};
}

void* CountingAllocate(size_t count, size_t size) {
    Ending ending;
    {
        const std::lock_guard hold(gAllocator.lock);
        ending = gAllocator.ending;
        if (++gAllocator.allocations != gAllocator.endAllocationAt) {
            void* block = AllocateZeroed(count, size);
            gAllocator.outstanding.insert(block);
            return block;
        }
    }
    EndTheCall(ending);
}

// Frees the block, then, at the armed call, ends the call.
void CountingFree(void* block) {
    Ending ending;
    {
        const std::lock_guard hold(gAllocator.lock);
        ending = gAllocator.ending;
        if (block && gAllocator.outstanding.erase(block) == 0)
            gAllocator.problems += "a block freed that was not outstanding (twice, or never handed out)\n";
        else
            free(block);
        if (++gAllocator.frees != gAllocator.endFreeAt) return;
        gAllocator.endedOn = block;
    }
    EndTheCall(ending);
}

fmi2CallbackFunctions CountingCallbacks(MasterLogger& logger) {
    return {MasterLoggerCallback, CountingAllocate, CountingFree, nullptr, &logger};
}

// Runs body on a thread of its own; the thread's end: nullptr when body returned, else its exit value.
void* OnThread(std::function<void()> body) {
    pthread_t thread;
    auto main = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    if (pthread_create(&thread, nullptr, main, &body) != 0) return nullptr;
    void* end = nullptr;
    pthread_join(thread, &end);
    return end;
}

// fmi2Instantiate with debug logging on, through the given callbacks; a MasterStop thrown through it is caught.
struct InstantiateResult {
    fmi2Component instance = nullptr;
    bool masterStopCaught = false;
};

InstantiateResult InstantiateCatching(const Fmi2Library& fmi, const MasterLibrary& library,
                                      const fmi2CallbackFunctions& callbacks) {
    InstantiateResult result;
    try {
        result.instance = fmi.fmi2Instantiate("blocks", fmi2CoSimulation, library.model.guid.c_str(),
                                              library.resourceUri.c_str(), &callbacks, fmi2False, fmi2True);
    } catch (const MasterStop&) {
        result.masterStopCaught = true;
    }
    return result;
}

// "" when the allocator holds no block and saw none freed wrongly.
std::string Balance(const std::string& when) {
    std::string problems;
    if (const size_t left = gAllocator.Outstanding(); left != 0)
        problems += when + ": " + std::to_string(left) + " blocks of the master's left outstanding\n";
    if (!gAllocator.problems.empty()) problems += when + ": " + gAllocator.problems;
    gAllocator.problems.clear();
    return problems;
}

// The number of allocateMemory and freeMemory calls of a plain instantiation and release.
struct CallCounts {
    int allocations = 0;
    int frees = 0;
};

// An instance that holds every kind of block: its own, a recording file name and an FMU state.
fmi2Component InstanceHoldingEveryBlock(const MasterLibrary& library, const fmi2CallbackFunctions& callbacks) {
    const Fmi2Library& fmi = library.fmi();
    fmi2Component c = InstantiateCatching(fmi, library, callbacks).instance;
    if (!c) return nullptr;
    fmi2ValueReference stringReference = 0;
    for (const ScalarVariable& v : library.model.variables)
        if (v.type == VariableType::String) stringReference = v.valueReference;
    const fmi2String name = kDisabledRecording;
    fmi2FMUstate state = nullptr;
    if (fmi.fmi2SetString(c, &stringReference, 1, &name) != fmi2OK || fmi.fmi2GetFMUstate(c, &state) != fmi2OK) {
        fmi.fmi2FreeInstance(c);
        return nullptr;
    }
    return c;
}

CallCounts PlainCounts(const MasterLibrary& library) {
    MasterLogger logger;
    const fmi2CallbackFunctions callbacks = CountingCallbacks(logger);
    gAllocator.Reset();
    fmi2Component c = InstantiateCatching(library.fmi(), library, callbacks).instance;
    CallCounts counts;
    counts.allocations = gAllocator.allocations;
    if (c) library.fmi().fmi2FreeInstance(c);
    c = InstanceHoldingEveryBlock(library, callbacks);
    gAllocator.Reset();
    if (c) library.fmi().fmi2FreeInstance(c);
    counts.frees = gAllocator.frees;
    gAllocator.Reset();
    return counts;
}

// A plain instance runs to its end and gives every block back, after whatever went before.
std::string PlainRunAfter(const MasterLibrary& library, const std::string& when) {
    MasterLogger logger;
    std::string failed = CompleteRun(library, logger, "after", false, 3);
    if (!failed.empty()) return when + ", a new run: " + failed;
    return "";
}

class CompactBlocks : public testing::TestWithParam<std::tuple<std::string, Ending>> {};

std::string CompactParameterName(const testing::TestParamInfo<std::tuple<std::string, Ending>>& info) {
    return std::get<0>(info.param) + (std::get<1>(info.param) == Ending::Throw ? "_Throw" : "_EndThread");
}

TEST_P(CompactBlocks, AllocateMemoryEndingInstantiateLeavesNoBlock) {
    const auto& [name, ending] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild([&] {
        const CallCounts counts = PlainCounts(library);
        std::string problems;
        if (counts.allocations < 4) return std::string("fmi2Instantiate took fewer blocks than it has parts\n");
        for (int k = 1; k <= counts.allocations; ++k) {
            MasterLogger logger;
            const fmi2CallbackFunctions callbacks = CountingCallbacks(logger);
            InstantiateResult result;
            gAllocator.Reset();
            gAllocator.ending = ending;
            gAllocator.endAllocationAt = k;
            void* threadEnd = OnThread([&] { result = InstantiateCatching(library.fmi(), library, callbacks); });
            gAllocator.Reset();
            const std::string when = "allocateMemory ended at its call " + std::to_string(k);
            if (result.instance) problems += when + ": an instance came back\n";
            if (ending == Ending::Throw && !result.masterStopCaught) problems += when + ": no MasterStop caught\n";
            if (ending == Ending::EndThread && threadEnd != kEnded) problems += when + ": the thread did not end\n";
            problems += Balance(when);
        }
        problems += PlainRunAfter(library, "after the ended instantiations");
        return problems + Balance("after a new run");
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

// The logger on fmi2Instantiate's last line (its debug line, the only one it writes with logging on).
enum class LoggerEnding { Throw, EndThread, Cancelled };

struct LoggerCase {
    std::string library;
    LoggerEnding ending;
};

void PrintTo(const LoggerCase& c, std::ostream* out) { *out << c.library << "/" << int(c.ending); }

class LoggerEndingInstantiate : public testing::TestWithParam<LoggerCase> {};

// Instantiates on a thread of its own with the logger armed to end the call; "" when it ended as meant.
std::string InstantiateEndedByLogger(const Fmi2Library& fmi, const MasterLibrary& library, LoggerEnding ending,
                                     const std::string& when) {
    MasterLogger logger;
    logger.armed = true;
    logger.action = ending == LoggerEnding::Throw       ? LoggerAction::ThrowOwnType
                    : ending == LoggerEnding::EndThread ? LoggerAction::EndThread
                                                        : LoggerAction::CancellationPoint;
    logger.devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const fmi2CallbackFunctions callbacks = CountingCallbacks(logger);
    InstantiateResult result;
    void* threadEnd = OnThread([&] {
        if (ending == LoggerEnding::Cancelled) pthread_cancel(pthread_self());
        result = InstantiateCatching(fmi, library, callbacks);
    });
    close(logger.devNull);
    std::string problems;
    if (result.instance) problems += when + ": an instance came back\n";
    if (ending == LoggerEnding::Throw && !result.masterStopCaught) problems += when + ": no MasterStop caught\n";
    if (ending == LoggerEnding::EndThread && threadEnd != kThreadEndedByLogger)
        problems += when + ": the thread did not end\n";
    if (ending == LoggerEnding::Cancelled && threadEnd != PTHREAD_CANCELED)
        problems += when + ": the thread was not cancelled\n";
    return problems + Balance(when);
}

TEST_P(LoggerEndingInstantiate, LeavesNoBlock) {
    const LoggerCase& c = GetParam();
    const MasterLibrary& library = Library(c.library);
    const ChildEnd end = InChild([&] {
        gAllocator.Reset();
        std::string problems = InstantiateEndedByLogger(library.fmi(), library, c.ending, "the logger ended the call");
        return problems + PlainRunAfter(library, "after it") + Balance("after a new run");
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Loads and closes of a copy of the library of its own (a file of its own, so that each close unloads it), each
// load instantiating once with the logger throwing on the last line: the process's resident size stays flat.
class LoadCycles : public testing::TestWithParam<std::string> {};

TEST_P(LoadCycles, LoggerThrowingOnInstantiateKeepsTheResidentSizeFlat) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&] {
        const std::filesystem::path copy = library.copy->folder / "cycles" / (library.name + ".so");
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(library.copy->library, copy, std::filesystem::copy_options::overwrite_existing);
        std::string problems;
        long before = 0;
        for (int cycle = 0; cycle < kLoadCycles; ++cycle) {
            if (cycle == kWarmUpCycles) before = ResidentBytes();
            Fmi2Library fmi;
            std::string error;
            if (!loadFmi2Library(copy.string(), fmi, error)) return "load failed: " + error + "\n";
            // Every cycle runs, whatever went wrong before; the first failure is reported.
            const std::string failed =
                InstantiateEndedByLogger(fmi, library, LoggerEnding::Throw, "cycle " + std::to_string(cycle));
            if (problems.empty()) problems = failed;
            unloadFmi2Library(fmi);
        }
        const long growth = ResidentBytes() - before;
        if (kResidentMemoryTells && growth > kResidentGrowthBound)
            problems += "the resident size grew by " + std::to_string(growth) + " bytes over " +
                        std::to_string(kLoadCycles - kWarmUpCycles) + " cycles\n";
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

// freeMemory ends fmi2FreeInstance at its k-th call, after it freed that block; a second fmi2FreeInstance of the
// instance from another thread completes the release, unless the block was the instance's own.
TEST_P(CompactBlocks, FreeMemoryEndingFreeInstanceThenFreedAgain) {
    const auto& [name, ending] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild([&] {
        const CallCounts counts = PlainCounts(library);
        std::string problems;
        if (counts.frees < 6) return std::string("fmi2FreeInstance gave back fewer blocks than the instance holds\n");
        for (int k = 1; k <= counts.frees; ++k) {
            MasterLogger logger;
            const fmi2CallbackFunctions callbacks = CountingCallbacks(logger);
            gAllocator.Reset();
            fmi2Component c = InstanceHoldingEveryBlock(library, callbacks);
            const std::string when = "freeMemory ended at its call " + std::to_string(k);
            if (!c) return when + ": the instance was not made\n" + logger.problems;
            gAllocator.Reset();
            gAllocator.ending = ending;
            gAllocator.endFreeAt = k;
            bool caught = false;
            void* threadEnd = OnThread([&] {
                try {
                    library.fmi().fmi2FreeInstance(c);
                } catch (const MasterStop&) {
                    caught = true;
                }
            });
            const bool instanceGone = gAllocator.endedOn == c;
            gAllocator.Reset();
            if (ending == Ending::Throw && !caught) problems += when + ": no MasterStop caught\n";
            if (ending == Ending::EndThread && threadEnd != kEnded) problems += when + ": the thread did not end\n";
            // Ended on the instance's own block, the last: the instance is gone with it.
            if (!instanceGone) OnThread([&] { library.fmi().fmi2FreeInstance(c); });
            problems += Balance(when + ", then freed again");
        }
        return problems + PlainRunAfter(library, "after the releases") + Balance("after a new run");
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

const std::vector<std::string> kCompactLibraries = {"Ruvesk", "Quorrel", "Strevon"};

INSTANTIATE_TEST_SUITE_P(CompactLibraries, LoadCycles, testing::ValuesIn(kCompactLibraries), ParameterName);

INSTANTIATE_TEST_SUITE_P(CompactLibraries, CompactBlocks,
                         testing::Combine(testing::ValuesIn(kCompactLibraries),
                                          testing::Values(Ending::Throw, Ending::EndThread)),
                         CompactParameterName);

std::vector<LoggerCase> LoggerCases() {
    std::vector<LoggerCase> cases;
    for (const std::string& library : kCompactLibraries)
        for (LoggerEnding ending : {LoggerEnding::Throw, LoggerEnding::EndThread, LoggerEnding::Cancelled})
            cases.push_back({library, ending});
    return cases;
}

std::string LoggerCaseName(const testing::TestParamInfo<LoggerCase>& info) {
    constexpr const char* kNames[] = {"Throw", "EndThread", "Cancelled"};
    return info.param.library + "_" + kNames[int(info.param.ending)];
}

INSTANTIATE_TEST_SUITE_P(CompactLibraries, LoggerEndingInstantiate, testing::ValuesIn(LoggerCases()), LoggerCaseName);

} // namespace
} // namespace master_process::compact_blocks
