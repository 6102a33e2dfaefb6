// The descriptors Calvorin and Pellidar open for their table files: a master's thread cancelled (deferred) at
// any moment of the tables' reading leaves none of them open, and each is close-on-exec while it is open, so that
// a process the master starts meanwhile inherits none. And a named pipe named as a library's file (a table file,
// a recording file) is refused without waiting for its other end, also on a thread that is cancelled meanwhile.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "master_process.h"

namespace master_process::descriptors {
namespace {

constexpr int kMostSlowReads = 100; // runs until a descriptor shows: a few at most
constexpr int kCancellations = 300;
constexpr int kDelaySteps = 60; // the cancellations' delays step through the measured initialization so often
// The longest delay of a cancellation: the initialization measured on a loaded machine takes many times its
// length on a quiet one (some 5 ms for Calvorin, tens under the sanitizers), and the trials' work must not grow
// with it.
constexpr std::chrono::milliseconds kLongestDelay{100};
constexpr int kSlowCommentLines = 200000; // before the table's matrices: a few MB to read
constexpr size_t kSlowCommentLength = 60;
constexpr int kPipeCancellations = 10;

const std::vector<std::string> kTableReaders = {"Calvorin", "Pellidar"};

// A file-name parameter of each that names one file, read once as the model initializes.
const char* SingleTableFileParameter(const std::string& library) {
    return library == "Calvorin" ? "fileName4" : "fileName1";
}

// What a descriptor is open on: the file itself (device and inode), and its name at the look, for the message.
// The file, not its name, tells whether it is still the same descriptor: one the test inherited (the log a test
// runner writes) may be renamed or removed meanwhile by another process.
struct OpenFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    bool operator==(const OpenFile& other) const { return device == other.device && inode == other.inode; }
};

// The process's open descriptors with what each is open on (the listing's own directory stream included, the
// same every time).
std::map<int, OpenFile> OpenDescriptors() {
    std::map<int, OpenFile> open;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return open;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        OpenFile file;
        struct stat status {};
        if (fstatat(dirfd(folder), entry->d_name, &status, 0) == 0) {
            file.device = status.st_dev;
            file.inode = status.st_ino;
        }
        char target[4096];
        const ssize_t length = readlinkat(dirfd(folder), entry->d_name, target, sizeof target - 1);
        file.name = length > 0 ? std::string(target, size_t(length)) : "?";
        open[atoi(entry->d_name)] = file;
    }
    closedir(folder);
    return open;
}

// The descriptors open in `after` that were not in `before`, or on another file, with what they are open on.
std::string NewDescriptors(const std::map<int, OpenFile>& before, const std::map<int, OpenFile>& after) {
    std::string added;
    for (const auto& [descriptor, file] : after) {
        const auto was = before.find(descriptor);
        if (was == before.end()) added += " " + std::to_string(descriptor) + " on " + file.name + "\n";
        else if (!(was->second == file))
            added += " " + std::to_string(descriptor) + " on " + file.name + ", before on " + was->second.name + "\n";
    }
    return added;
}

// A run on a thread of the master's: instantiation and the free with cancellation disabled, as a master's own
// set-up and clean-up would be, and between them the run's calls with it enabled, where a cancellation may end
// the thread (the instance it crossed is then freed by the test).
struct CancellableRun {
    const MasterLibrary* library = nullptr;
    MasterLogger logger;
    std::atomic<bool> ended{false}; // the run ended without being cancelled
    std::atomic<fmi2Component> crossed{nullptr};
    std::string failed;
};

// `prepare(c)` runs with cancellation disabled and gives what failed, if anything; then `calls(c)` with it enabled.
template <typename Prepare, typename Calls>
void RunCancellable(CancellableRun& run, const char* instanceName, Prepare prepare, Calls calls) {
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    const MasterLibrary& library = *run.library;
    fmi2Component c = Instantiate(library, run.logger, instanceName, false);
    if (!c) {
        run.failed = "fmi2Instantiate failed\n" + run.logger.problems;
        run.ended = true;
        return;
    }
    run.crossed = c;
    run.failed = prepare(c);
    if (run.failed.empty()) {
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
        run.failed = calls(c);
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    }
    run.crossed = nullptr;
    FreeInstance(library, c);
    run.ended = true;
}

// One run which may be cancelled from instantiation to initialization's end.
struct CancelledRun : CancellableRun {
    std::atomic<bool> initializing{false}; // fmi2EnterInitializationMode entered
};

void* InitializeUntilCancelled(void* argument) {
    CancelledRun& run = *static_cast<CancelledRun*>(argument);
    const auto nothing = [](fmi2Component) { return std::string(); };
    RunCancellable(run, "cancelled", nothing, [&run](fmi2Component c) {
        const Watch watch{[&run](std::string_view call) {
                              if (call == "fmi2EnterInitializationMode") run.initializing = true;
                          },
                          {}};
        return Initialize(*run.library, c, run.logger, watch);
    });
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
    const ChildEnd end = InChild([&] {
        std::string problems;
        const std::chrono::nanoseconds span =
            std::min<std::chrono::nanoseconds>(InitializationTime(library, problems), kLongestDelay);
        if (!problems.empty()) return problems;
        const auto before = OpenDescriptors();
        int cancelled = 0;
        for (int trial = 0; trial < kCancellations && problems.empty(); ++trial) {
            block_guard::Beat();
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

// The descriptors of the process open on path, with their flags as the kernel shows them. A descriptor closed
// while it is looked at (by another thread) is left out: its flags are not shown, or shown for another file.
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
        bool shown = false;
        for (char line[256]; !shown && fgets(line, sizeof line, info);) shown = sscanf(line, "flags: %lo", &flags) == 1;
        fclose(info);
        const ssize_t still = readlink(link.c_str(), target, sizeof target - 1);
        if (shown && still == length && std::string(target, size_t(still)) == path)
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

// The file a file-name parameter names at its start value, in the unpacked FMU's resources.
std::filesystem::path DefaultTableFile(const MasterLibrary& library) {
    const std::string start = VariableOf(library.model, SingleTableFileParameter(library.name)).start.value_or("");
    const std::string resources = "fmu://resources/";
    return library.copy->folder / "resources" / start.substr(start.rfind(resources, 0) == 0 ? resources.size() : 0);
}

// The default table file with so many comment lines before its matrices that its reading takes long enough for
// another thread to find the descriptor open.
std::string SlowTableFile(const MasterLibrary& library, const std::string& folder) {
    std::ifstream original(DefaultTableFile(library));
    std::string firstLine;
    std::getline(original, firstLine);
    std::ostringstream content;
    content << firstLine << "\n";
    const std::string comment = "# " + std::string(kSlowCommentLength, '-') + "\n";
    for (int k = 0; k < kSlowCommentLines; ++k) content << comment;
    content << original.rdbuf();
    const std::string file = folder + "/table.txt";
    std::ofstream(file, std::ios::binary) << content.str();
    return file;
}

class TableDescriptors : public testing::TestWithParam<std::string> {};

// While the model reads its table file, another thread looks at the process's descriptors on it, and finds them
// close-on-exec (and blocking while it is read, as the reader expects): runs until it has seen one blocking (a few
// runs at most).
TEST_P(TableDescriptors, AreCloseOnExec) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&] {
        ScratchFolder scratch("table_descriptors");
        if (scratch.path.empty()) return std::string("no scratch folder");
        const std::string table = SlowTableFile(library, scratch.path);
        const fmi2ValueReference tableFile = VariableOf(library.model, SingleTableFileParameter(library.name)).valueReference;
        std::atomic<bool> reading{true};
        std::atomic<bool> found{false};
        std::vector<std::pair<int, unsigned long>> seen; // the looking thread's until it is joined
        std::thread looking([&] {
            while (reading)
                for (const auto& descriptor : DescriptorsOn(table)) {
                    seen.push_back(descriptor);
                    if (!(descriptor.second & O_NONBLOCK)) found = true;
                }
        });
        std::string problems;
        int runs = 0;
        while (problems.empty() && !found && runs < kMostSlowReads) {
            ++runs;
            block_guard::Beat();
            MasterLogger logger;
            fmi2Component c = Instantiate(library, logger, "slow", false);
            if (!c) {
                problems += "fmi2Instantiate failed\n" + logger.problems;
                break;
            }
            const fmi2String name = table.c_str();
            if (library.fmi().fmi2SetString(c, &tableFile, 1, &name) != fmi2OK)
                problems += "fmi2SetString failed\n" + logger.problems;
            else
                problems += Initialize(library, c, logger);
            FreeInstance(library, c);
        }
        reading = false;
        looking.join();
        fprintf(stderr, "%s: %zu looks found the table open in %d runs\n", library.name.c_str(), seen.size(), runs);
        if (problems.empty() && seen.empty()) problems += "no descriptor of the library's found on the table file\n";
        // Opened without waiting and made blocking once it is known to be a regular file: a look in between may
        // find it non-blocking, the reading itself must find it blocking.
        bool blocking = false;
        for (const auto& [descriptor, flags] : seen) {
            if (!(flags & O_CLOEXEC))
                problems += "the library's descriptor " + std::to_string(descriptor) + " on its table file is not "
                            "close-on-exec (flags " + OctalText(flags) + ")\n";
            if (!(flags & O_NONBLOCK)) blocking = true;
        }
        if (!seen.empty() && !blocking)
            problems += "the library's descriptor on its table file never blocked while it was read\n";
        if (!DescriptorsOn(table).empty()) problems += "a descriptor on the table file stayed open\n";
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, TableDescriptors, testing::ValuesIn(kTableReaders), ParameterName);

// A named pipe as a library's file: a table file of Calvorin or Pellidar (text or MAT), the recording file of a
// compact library; with no other end, or with one held open (a writer of a table, a reader of a recording). The
// library never waits for the other end, nor for data: a table file is refused with a message to the master's
// logger, as a file that cannot be opened is (the table's read fails the initialization), and so is a recording
// file without a reader (nothing is recorded); a recording file with a reader is written, without a message. And
// a thread cancelled while it would have waited there ends.
struct NamedPipeRow {
    const char* name;
    const char* library;
    const char* parameter;    // the String parameter that names the file
    const char* file;         // the named pipe's name in a scratch folder
    bool otherEndOpen;        // a writer and reader hold the pipe open (O_RDWR)
    const char* refusal;      // what the master's logger gets, "%F" for the file's path; null: written, no message
    bool initializationFails; // a table that cannot be read; a recording file that cannot be opened does not
};

void PrintTo(const NamedPipeRow& row, std::ostream* out) { *out << row.name; }

constexpr const char* kTableRefusal = "Not possible to open file \"%F\": it is a named pipe";
constexpr const char* kRecordingRefusal =
    "Not possible to open the recording file \"%F\": it is a named pipe without a reader";

const NamedPipeRow kNamedPipeRows[] = {
    {"CalvorinTextTable", "Calvorin", "fileName4", "table.txt", false, kTableRefusal, true},
    {"PellidarTextTable", "Pellidar", "fileName1", "table.txt", false, kTableRefusal, true},
    {"PellidarTextTableWithWriter", "Pellidar", "fileName1", "table.txt", true, kTableRefusal, true},
    {"CalvorinMatTable", "Calvorin", "fileName4", "table.mat", false, kTableRefusal, true},
    {"PellidarMatTableWithWriter", "Pellidar", "fileName1", "table.mat", true, kTableRefusal, true},
    {"RuveskRecordingFile", "Ruvesk", "recordingFileName", "recording.bin", false, kRecordingRefusal, false},
    {"StrevonRecordingFileWithReader", "Strevon", "recordingFileName", "recording.bin", true, nullptr, false},
};


// One run whose file is the named pipe, on a thread of the master's that may be cancelled once it is inside the
// call that opens the file.
struct PipeRun : CancellableRun {
    const NamedPipeRow* row = nullptr;
    std::string pipe;
    std::atomic<bool> opening{false}; // inside the call that opens the file
};

void* RunOnThePipe(void* argument) {
    PipeRun& run = *static_cast<PipeRun*>(argument);
    const MasterLibrary& library = *run.library;
    const auto nameThePipe = [&](fmi2Component c) {
        const fmi2ValueReference file = VariableOf(library.model, run.row->parameter).valueReference;
        const fmi2String name = run.pipe.c_str();
        return library.fmi().fmi2SetString(c, &file, 1, &name) == fmi2OK ? std::string()
                                                                          : "fmi2SetString failed\n" + run.logger.problems;
    };
    RunCancellable(run, "pipe", nameThePipe, [&](fmi2Component c) {
        const char* opens = run.row->initializationFails ? "fmi2EnterInitializationMode" : "fmi2SetupExperiment";
        const Watch watch{[&run, opens](std::string_view call) {
                              if (call == opens) run.opening = true;
                          },
                          {}};
        std::string failed = Initialize(library, c, run.logger, watch);
        if (failed.empty()) failed = Step(library, c, 0, 2, run.logger);
        return failed;
    });
    return nullptr;
}

class NamedPipes : public testing::TestWithParam<NamedPipeRow> {};

TEST_P(NamedPipes, AreNeverWaitedFor) {
    const NamedPipeRow& row = GetParam();
    const MasterLibrary& library = Library(row.library);
    const ChildEnd end = InChild([&] {
        ScratchFolder scratch("named_pipe");
        const std::string pipe = scratch.path + "/" + row.file;
        if (scratch.path.empty() || mkfifo(pipe.c_str(), 0600) != 0) return std::string("no named pipe");
        const int otherEnd = row.otherEndOpen ? open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        if (row.otherEndOpen && otherEnd < 0) return std::string("the other end could not be opened");
        std::string refusal = row.refusal ? row.refusal : "";
        if (row.refusal) refusal.replace(refusal.find("%F"), 2, pipe);
        std::string problems;

        // A run to its end on the master's thread: the file refused with the message.
        PipeRun plain;
        plain.library = &library;
        plain.row = &row;
        plain.pipe = pipe;
        RunOnThePipe(&plain);
        if (plain.failed.empty() == row.initializationFails)
            problems += std::string("the run ") + (row.initializationFails ? "did not fail" : "failed: " + plain.failed) + "\n";
        if (row.refusal && plain.logger.problems.find(refusal) == std::string::npos)
            problems += "the master's logger did not get \"" + refusal + "\" but:\n" + plain.logger.problems;
        if (!row.refusal && !plain.logger.problems.empty())
            problems += "the master's logger got:\n" + plain.logger.problems;

        // The same run cancelled as soon as it is inside the call that opens the file: it ends, cancelled or not.
        for (int trial = 0; trial < kPipeCancellations; ++trial) {
            block_guard::Beat();
            PipeRun cancelled;
            cancelled.library = &library;
            cancelled.row = &row;
            cancelled.pipe = pipe;
            cancelled.logger.action = LoggerAction::CancellationPoint;
            cancelled.logger.devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
            cancelled.logger.armed = true;
            pthread_t thread;
            if (pthread_create(&thread, nullptr, RunOnThePipe, &cancelled) != 0) return problems + "pthread_create failed";
            while (!cancelled.opening && !cancelled.ended) std::this_thread::yield();
            if (trial % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pthread_cancel(thread);
            pthread_join(thread, nullptr);
            if (fmi2Component crossed = cancelled.crossed.load()) FreeInstance(library, crossed);
            close(cancelled.logger.devNull);
        }
        if (otherEnd >= 0) {
            char byte = 0;
            const bool written = read(otherEnd, &byte, 1) > 0;
            if (written != !row.refusal)
                problems += written ? "the library wrote into the named pipe\n" : "the library wrote nothing\n";
            close(otherEnd);
        }
        if (!DescriptorsOn(pipe).empty()) problems += "a descriptor on the named pipe stayed open\n";
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(LibraryFiles, NamedPipes, testing::ValuesIn(kNamedPipeRows),
                         RowName<NamedPipeRow>);

} // namespace
} // namespace master_process::descriptors
