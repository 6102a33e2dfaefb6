// The descriptors Calvorin and Pellidar open for their table files: a master's thread cancelled (deferred) at
// any moment of the tables' reading leaves none of them open, and each is close-on-exec while it is open, so that
// a process the master starts meanwhile inherits none.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <chrono>
#include <thread>

#include "master_process.h"

namespace master_process::descriptors {
namespace {

constexpr unsigned kAlarmSeconds = 120;
constexpr unsigned kFifoAlarmSeconds = 120;
constexpr std::chrono::seconds kDescriptorShowsWithin{60}; // a guard against a block, not a measure of speed
constexpr int kCancellations = 300;
constexpr int kDelaySteps = 60; // the cancellations' delays step through the measured initialization so often

const std::vector<std::string> kTableReaders = {"Calvorin", "Pellidar"};

// A file-name parameter of each that names one file, read once as the model initializes.
const char* SingleTableFileParameter(const std::string& library) {
    return library == "Calvorin" ? "fileName4" : "fileName1";
}

// The process's open descriptors with what each is open on (the listing's own directory stream included, the
// same every time).
std::map<int, std::string> OpenDescriptors() {
    std::map<int, std::string> open;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return open;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        const ssize_t length = readlinkat(dirfd(folder), entry->d_name, target, sizeof target - 1);
        open[atoi(entry->d_name)] = length > 0 ? std::string(target, size_t(length)) : "?";
    }
    closedir(folder);
    return open;
}

// The descriptors open in `after` that were not in `before`, with what they are open on.
std::string NewDescriptors(const std::map<int, std::string>& before, const std::map<int, std::string>& after) {
    std::string added;
    for (const auto& [descriptor, target] : after)
        if (!before.count(descriptor)) added += " " + std::to_string(descriptor) + " on " + target + "\n";
    return added;
}

// One run on a thread of the master's, which may be cancelled from instantiation to initialization's end.
struct CancelledRun {
    const MasterLibrary* library = nullptr;
    MasterLogger logger;
    std::atomic<bool> initializing{false}; // fmi2EnterInitializationMode entered
    std::atomic<bool> ended{false};        // the run ended without being cancelled
    std::atomic<fmi2Component> crossed{nullptr};
    std::string failed;
};

void* InitializeUntilCancelled(void* argument) {
    CancelledRun& run = *static_cast<CancelledRun*>(argument);
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    const MasterLibrary& library = *run.library;
    fmi2Component c = Instantiate(library, run.logger, "cancelled", false);
    if (!c) {
        run.failed = "fmi2Instantiate failed\n" + run.logger.problems;
        run.ended = true;
        return nullptr;
    }
    run.crossed = c;
    const Watch watch{[&run](std::string_view call) {
                          if (call == "fmi2EnterInitializationMode") run.initializing = true;
                      },
                      {}};
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    run.failed = Initialize(library, c, run.logger, watch);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    run.crossed = nullptr;
    FreeInstance(library, c);
    run.ended = true;
    return nullptr;
}

// How long initialization (fmi2EnterInitializationMode to the end of fmi2ExitInitializationMode) takes on this machine now: the span the cancellations are spread over.
std::chrono::nanoseconds InitializationTime(const MasterLibrary& library, std::string& problems) {
    MasterLogger logger;
    fmi2Component c = Instantiate(library, logger, "measured", false);
    if (!c) {
        problems += "fmi2Instantiate failed\n" + logger.problems;
        return {};
    }
    std::chrono::steady_clock::time_point start;
    const Watch watch{[&start](std::string_view call) {
                          if (call == "fmi2EnterInitializationMode") start = std::chrono::steady_clock::now();
                      },
                      {}};
    problems += Initialize(library, c, logger, watch);
    const auto taken = std::chrono::steady_clock::now() - start;
    FreeInstance(library, c);
    return taken;
}

// Waits without a system call: a sleep's least length is longer than some libraries' whole initialization.
void SpinFor(std::chrono::nanoseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
    }
}

class CancelledTableReads : public testing::TestWithParam<std::string> {};

TEST_P(CancelledTableReads, LeaveNoDescriptorOpen) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild(kAlarmSeconds, [&] {
        std::string problems;
        const std::chrono::nanoseconds span = InitializationTime(library, problems);
        if (!problems.empty()) return problems;
        const auto before = OpenDescriptors();
        int cancelled = 0;
        for (int trial = 0; trial < kCancellations && problems.empty(); ++trial) {
            CancelledRun run;
            run.library = &library;
            pthread_t thread;
            if (pthread_create(&thread, nullptr, InitializeUntilCancelled, &run) != 0) return problems + "pthread_create failed";
            while (!run.initializing && !run.ended) std::this_thread::yield();
            SpinFor(span * (trial % kDelaySteps) / kDelaySteps);
            pthread_cancel(thread);
            void* result = nullptr;
            pthread_join(thread, &result);
            if (result == PTHREAD_CANCELED) {
                ++cancelled;
                if (fmi2Component crossed = run.crossed.load()) FreeInstance(library, crossed);
            } else if (!run.failed.empty()) {
                problems += "a run that was not cancelled failed: " + run.failed;
            }
        }
        const auto after = OpenDescriptors();
        fprintf(stderr, "%s: %d of %d cancellations landed in initialization (%.1f ms); descriptors %zu -> %zu\n",
                library.name.c_str(), cancelled, kCancellations, std::chrono::duration<double, std::milli>(span).count(),
                before.size(), after.size());
        if (after != before)
            problems += "descriptors " + std::to_string(before.size()) + " -> " + std::to_string(after.size()) +
                        " after " + std::to_string(cancelled) + " cancellations; new:\n" + NewDescriptors(before, after);
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, CancelledTableReads, testing::ValuesIn(kTableReaders), ParameterName);

// The descriptors of the process open on path, with their flags as the kernel shows them.
std::vector<std::pair<int, unsigned long>> DescriptorsOn(const std::string& path) {
    std::vector<std::pair<int, unsigned long>> found;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return found;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, size_t(length)) != path) continue;
        FILE* info = fopen((std::string("/proc/self/fdinfo/") + entry->d_name).c_str(), "re");
        if (!info) continue;
        unsigned long flags = 0;
        for (char line[256]; fgets(line, sizeof line, info);)
            if (sscanf(line, "flags: %lo", &flags) == 1) break;
        fclose(info);
        found.emplace_back(atoi(entry->d_name), flags);
    }
    closedir(folder);
    return found;
}

std::string OctalText(unsigned long value) {
    char text[32];
    snprintf(text, sizeof text, "0%lo", value);
    return text;
}

class TableDescriptors : public testing::TestWithParam<std::string> {};

// The model's first table file is a FIFO: the library's open waits for the writer, which then finds the
// library's descriptor open on it and reads its flags. The writer closes without writing, and the model's
// initialization fails on the empty table.
TEST_P(TableDescriptors, AreCloseOnExec) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild(kFifoAlarmSeconds, [&] {
        ScratchFolder scratch("table_fifo");
        const std::string fifo = scratch.path + "/table.txt";
        if (scratch.path.empty() || mkfifo(fifo.c_str(), 0600) != 0) return std::string("no FIFO");
        MasterLogger logger;
        fmi2Component c = Instantiate(library, logger, "fifo", false);
        if (!c) return "fmi2Instantiate failed\n" + logger.problems;
        const fmi2ValueReference tableFile = VariableOf(library.model, SingleTableFileParameter(library.name)).valueReference;
        const fmi2String name = fifo.c_str();
        if (library.fmi().fmi2SetString(c, &tableFile, 1, &name) != fmi2OK) return "fmi2SetString failed\n" + logger.problems;
        std::thread initializing([&] { Initialize(library, c, logger); });
        const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC); // returns once the library has opened it
        std::string problems;
        // The writer's open returns as soon as the library's open has met it, which may be before the library's
        // thread has its descriptor in the table: looked for until it shows (the library then waits in its read
        // for the writer, which stays open until the flags are read).
        std::vector<std::pair<int, unsigned long>> libraryDescriptors;
        const auto lookUntil = std::chrono::steady_clock::now() + kDescriptorShowsWithin;
        while (libraryDescriptors.empty() && std::chrono::steady_clock::now() < lookUntil) {
            for (const auto& descriptor : DescriptorsOn(fifo))
                if (descriptor.first != writer) libraryDescriptors.push_back(descriptor);
            if (libraryDescriptors.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (libraryDescriptors.empty()) problems += "no descriptor of the library's found on the table file\n";
        for (const auto& [descriptor, flags] : libraryDescriptors)
            if (!(flags & O_CLOEXEC))
                problems += "the library's descriptor " + std::to_string(descriptor) + " on its table file is not "
                            "close-on-exec (flags " + OctalText(flags) + ")\n";
        close(writer);
        initializing.join();
        FreeInstance(library, c);
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, TableDescriptors, testing::ValuesIn(kTableReaders), ParameterName);

} // namespace
} // namespace master_process::descriptors
