// A compact library's recording file into a pipe whose reader goes away: `/dev/stdout` into a pipe whose reader
// closes after a few bytes (as `| head -c 100` does), or a named pipe whose reader quits. The master keeps
// SIGPIPE's default action, which would end its process: the library's writes and closes fail without it, and the
// run goes on as without a recording (every call answers fmi2OK, nothing is logged with another status, the
// outputs are the same bit for bit). After every call the thread's signal mask, the pending signals and SIGPIPE's
// disposition are as before it, also where the master holds a SIGPIPE of its own blocked and pending, for its thread
// or for its whole process: its handler then runs once when it lets the signal in. And a reader that takes its time
// while the master's signals interrupt the library's writes gets every byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "master_process.h"
#include "stream_inputs.h"

namespace master_process::recording_pipe {
namespace {

constexpr const char* kLibrary = "Strevon";
constexpr int kSteps = 300;     // 24 kB of frames: the stream's buffer goes into the pipe several times a run
constexpr double kStep = 0.01;
constexpr size_t kReaderTakes = 100; // bytes the reader reads before it goes, as `head -c 100`

enum class PipeKind { StandardOutput, Named };

// When the reader goes, and so which of the library's calls meets the broken pipe.
enum class ReaderGoes {
    AfterItsFirstBytes, // a communication step's write
    BeforeTerminate,    // fmi2Terminate's close
    BeforeFreeInstance, // fmi2FreeInstance's close, without fmi2Terminate
    BeforeANewSetup,    // fmi2SetupExperiment's close after fmi2Reset, with recording switched off
};

// A SIGPIPE of the master's own, blocked and pending before the first call.
enum class MastersSigpipe { None, PendingForTheThread, PendingForTheProcess };

struct Row {
    const char* name;
    PipeKind pipe;
    ReaderGoes readerGoes;
    MastersSigpipe mastersSigpipe;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"StandardOutputReaderClosesAfterAFewBytes", PipeKind::StandardOutput, ReaderGoes::AfterItsFirstBytes,
     MastersSigpipe::None},
    {"NamedPipeReaderQuitsAfterAFewBytes", PipeKind::Named, ReaderGoes::AfterItsFirstBytes, MastersSigpipe::None},
    {"StandardOutputReaderGoneBeforeTerminate", PipeKind::StandardOutput, ReaderGoes::BeforeTerminate,
     MastersSigpipe::None},
    {"NamedPipeReaderGoneBeforeFreeInstance", PipeKind::Named, ReaderGoes::BeforeFreeInstance, MastersSigpipe::None},
    {"StandardOutputReaderGoneBeforeANewSetup", PipeKind::StandardOutput, ReaderGoes::BeforeANewSetup,
     MastersSigpipe::None},
    {"MastersOwnPendingSigpipeStaysPending", PipeKind::StandardOutput, ReaderGoes::AfterItsFirstBytes,
     MastersSigpipe::PendingForTheThread},
    {"MastersProcessWidePendingSigpipeIsNotDoubled", PipeKind::StandardOutput, ReaderGoes::AfterItsFirstBytes,
     MastersSigpipe::PendingForTheProcess},
};

// The master's SIGPIPE handler, counting its runs.
volatile sig_atomic_t mastersHandlerRuns = 0;
void CountMastersSigpipe(int) { mastersHandlerRuns = mastersHandlerRuns + 1; }

// Blocks SIGPIPE, with the counting handler in place, and makes one pending as the row says.
void HoldMastersSigpipe(MastersSigpipe pending) {
    struct sigaction counting {};
    counting.sa_handler = CountMastersSigpipe;
    sigemptyset(&counting.sa_mask);
    sigaction(SIGPIPE, &counting, nullptr);
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    if (pending == MastersSigpipe::PendingForTheThread) pthread_kill(pthread_self(), SIGPIPE);
    else kill(getpid(), SIGPIPE);
}

// Lets the held SIGPIPE in: how often the master's handler ran.
int LetMastersSigpipeIn() {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &brokenPipe, nullptr);
    return mastersHandlerRuns;
}

// ---------------------------------------------------------------------------------------------------------------
// The thread's signal state around each call.

struct SignalState {
    sigset_t mask{};
    sigset_t pending{};
    struct sigaction brokenPipe {};
};

SignalState CurrentSignalState() {
    SignalState now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now.mask);
    sigpending(&now.pending);
    sigaction(SIGPIPE, nullptr, &now.brokenPipe);
    return now;
}

std::string SetDifference(const char* what, const sigset_t& before, const sigset_t& after) {
    std::string difference;
    for (int s = 1; s < NSIG; ++s)
        if (MastersSignal(s) && sigismember(&before, s) != sigismember(&after, s))
            difference += std::string(what) + ": signal " + std::to_string(s) + (sigismember(&after, s) ? " added" : " gone") + "\n";
    return difference;
}

std::string SignalStateDifference(const SignalState& before, const SignalState& after) {
    std::string difference = SetDifference("mask", before.mask, after.mask) +
                             SetDifference("pending", before.pending, after.pending);
    if (before.brokenPipe.sa_handler != after.brokenPipe.sa_handler || before.brokenPipe.sa_flags != after.brokenPipe.sa_flags)
        difference += "SIGPIPE's disposition changed\n";
    return difference;
}

// Compares the signal state after each call with the one before it.
struct SignalWatch {
    SignalState before;
    std::string problems;
    Watch watch() {
        return {[this](std::string_view) { before = CurrentSignalState(); },
                [this](std::string_view call) {
                    const std::string difference = SignalStateDifference(before, CurrentSignalState());
                    if (!difference.empty()) problems += std::string(call) + " changed the signal state:\n" + difference;
                }};
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The run.

// The pipe's reading end, non-blocking, and the name the library is given.
struct Reader {
    int descriptor = -1;
    std::string recordingName;
    std::string received;

    // Takes what is there, up to kReaderTakes bytes in all, and goes once it has them.
    void Read() {
        char buffer[kReaderTakes];
        while (descriptor >= 0 && received.size() < kReaderTakes) {
            const ssize_t n = read(descriptor, buffer, kReaderTakes - received.size());
            if (n <= 0) return;
            received.append(buffer, size_t(n));
        }
        if (received.size() == kReaderTakes) Go();
    }
    void Go() {
        if (descriptor >= 0) close(descriptor);
        descriptor = -1;
    }
};

// Standard output made a pipe's writing end, or a named pipe in `folder`, with its reader.
std::string OpenPipe(PipeKind kind, const std::string& folder, Reader& reader) {
    if (kind == PipeKind::StandardOutput) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) return "no pipe on standard output\n";
        close(ends[1]);
        reader.descriptor = ends[0];
        reader.recordingName = "/dev/stdout";
    } else {
        reader.recordingName = folder + "/recording";
        if (folder.empty() || mkfifo(reader.recordingName.c_str(), 0600) != 0) return "no named pipe\n";
        reader.descriptor = open(reader.recordingName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader.descriptor < 0) return "the named pipe's reader could not open it\n";
    }
    return fcntl(reader.descriptor, F_SETFL, O_NONBLOCK) == 0 ? "" : "the reader could not be made non-blocking\n";
}

std::string SetRecordingName(const MasterLibrary& library, fmi2Component c, const char* name, const MasterLogger& logger,
                             const Watch& watch) {
    const fmi2ValueReference file = VariableOf(library.model, "recordingFileName").valueReference;
    const fmi2Status s = Watched(watch, "fmi2SetString", [&] { return library.fmi().fmi2SetString(c, &file, 1, &name); });
    return Failure(s, "fmi2SetString of recordingFileName", logger);
}

// Set-up to kSteps steps, the demo's settings, initialization, the steps with every Real output read after each
// into trace; the reader, where given, reads after each step.
std::string RunSteps(const MasterLibrary& library, fmi2Component c, const MasterLogger& logger, const Watch& watch,
                     Trace& trace, Reader* reader) {
    const Fmi2Library& fmi = library.fmi();
    const PreparedDrive& d = library.drive;
    fmi2Status s = Watched(watch, "fmi2SetupExperiment",
                           [&] { return fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, kSteps * kStep); });
    if (std::string f = Failure(s, "fmi2SetupExperiment", logger); !f.empty()) return f;
    s = Watched(watch, "fmi2SetReal",
                [&] { return fmi.fmi2SetReal(c, d.settingReals.data(), d.settingReals.size(), d.settingRealValues.data()); });
    if (std::string f = Failure(s, "fmi2SetReal of the settings", logger); !f.empty()) return f;
    s = Watched(watch, "fmi2EnterInitializationMode", [&] { return fmi.fmi2EnterInitializationMode(c); });
    if (std::string f = Failure(s, "fmi2EnterInitializationMode", logger); !f.empty()) return f;
    s = Watched(watch, "fmi2ExitInitializationMode", [&] { return fmi.fmi2ExitInitializationMode(c); });
    if (std::string f = Failure(s, "fmi2ExitInitializationMode", logger); !f.empty()) return f;
    std::vector<double> values(d.outputs.size());
    for (int k = 0; k < kSteps; ++k) {
        block_guard::Beat();
        s = Watched(watch, "fmi2DoStep", [&] { return fmi.fmi2DoStep(c, k * kStep, kStep, fmi2True); });
        if (std::string f = Failure(s, "fmi2DoStep at step " + std::to_string(k), logger); !f.empty()) return f;
        s = Watched(watch, "fmi2GetReal", [&] { return fmi.fmi2GetReal(c, d.outputs.data(), d.outputs.size(), values.data()); });
        if (std::string f = Failure(s, "fmi2GetReal", logger); !f.empty()) return f;
        const size_t at = trace.size();
        trace.resize(at + values.size());
        memcpy(trace.data() + at, values.data(), values.size() * sizeof(double));
        if (reader) reader->Read();
    }
    return "";
}

// A whole run without a recording: the outputs the recorded runs must match.
std::string RunWithoutRecording(const MasterLibrary& library, Trace& trace) {
    MasterLogger logger;
    fmi2Component c = Instantiate(library, logger, "unrecorded", false);
    if (!c) return "fmi2Instantiate failed\n" + logger.problems;
    std::string failed = RunSteps(library, c, logger, {}, trace, nullptr);
    if (failed.empty()) failed = Terminate(library, c, logger);
    FreeInstance(library, c);
    return failed.empty() ? logger.problems : failed;
}

// The run into the pipe, the reader going as the row says; the outputs of each run of the instance into traces.
std::string RunIntoThePipe(const MasterLibrary& library, const Row& row, Reader& reader, const Watch& watch,
                           std::vector<Trace>& traces) {
    MasterLogger logger;
    fmi2Component c = Instantiate(library, logger, "recorded", false, watch);
    if (!c) return "fmi2Instantiate failed\n" + logger.problems;
    std::string failed = SetRecordingName(library, c, reader.recordingName.c_str(), logger, watch);
    traces.emplace_back();
    if (failed.empty())
        failed = RunSteps(library, c, logger, watch, traces.back(),
                          row.readerGoes == ReaderGoes::AfterItsFirstBytes ? &reader : nullptr);
    reader.Go();
    if (failed.empty() && row.readerGoes == ReaderGoes::BeforeANewSetup) {
        const fmi2Status s = Watched(watch, "fmi2Reset", [&] { return library.fmi().fmi2Reset(c); });
        failed = Failure(s, "fmi2Reset", logger);
        if (failed.empty()) failed = SetRecordingName(library, c, "DISABLED", logger, watch);
        traces.emplace_back();
        if (failed.empty()) failed = RunSteps(library, c, logger, watch, traces.back(), nullptr);
    }
    if (failed.empty() && row.readerGoes != ReaderGoes::BeforeFreeInstance) failed = Terminate(library, c, logger, watch);
    FreeInstance(library, c, watch);
    return failed.empty() ? logger.problems : failed;
}

class RecordingIntoABrokenPipe : public testing::TestWithParam<Row> {};

TEST_P(RecordingIntoABrokenPipe, NeitherEndsTheMasterNorChangesItsRun) {
    const Row& row = GetParam();
    const MasterLibrary& library = Library(kLibrary);
    const ChildEnd end = InChild([&] {
        std::string problems;
        signal(SIGPIPE, SIG_DFL);
        Trace unrecorded;
        if (std::string f = RunWithoutRecording(library, unrecorded); !f.empty()) return "the run without a recording: " + f;

        ScratchFolder scratch("recording_pipe");
        Reader reader;
        if (std::string f = OpenPipe(row.pipe, scratch.path, reader); !f.empty()) return f;
        const bool mastersOwn = row.mastersSigpipe != MastersSigpipe::None;
        if (mastersOwn) HoldMastersSigpipe(row.mastersSigpipe);
        SignalWatch signals;
        std::vector<Trace> traces;
        problems += RunIntoThePipe(library, row, reader, signals.watch(), traces);
        problems += signals.problems;
        for (size_t run = 0; run < traces.size(); ++run)
            if (traces[run] != unrecorded) problems += "run " + std::to_string(run) + "'s outputs differ from those without a recording\n";
        if (row.readerGoes == ReaderGoes::AfterItsFirstBytes && reader.received.size() != kReaderTakes)
            problems += "the reader got " + std::to_string(reader.received.size()) + " bytes of the recording\n";
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) != (mastersOwn ? 1 : 0))
            problems += mastersOwn ? "the master's SIGPIPE is no longer pending\n" : "a SIGPIPE is pending\n";
        if (mastersOwn) {
            const int runs = LetMastersSigpipeIn();
            if (runs != 1) problems += "the master's SIGPIPE handler ran " + std::to_string(runs) + " times, not once\n";
        }
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingIntoABrokenPipe, testing::ValuesIn(kRows),
                         RowName<Row>);

// ---------------------------------------------------------------------------------------------------------------
// A reader that takes its time, while the master's timer signal, whose handler does not restart system calls,
// interrupts the library's writes as they wait for room in the pipe: an interrupted write is tried again, so that
// the reader gets every byte a regular file gets and the recording has no hole.

constexpr int kPipeCapacity = 4096;           // the least a pipe holds: each flush waits for the reader
constexpr auto kReaderPause = std::chrono::milliseconds(20); // before each read
constexpr suseconds_t kTimerMicroseconds = 2000;

volatile sig_atomic_t timerRuns = 0;
void CountTimer(int) { timerRuns = timerRuns + 1; }

// The master's timer, every kTimerMicroseconds while it lives, its handler installed without SA_RESTART.
struct MastersTimer {
    MastersTimer() {
        struct sigaction counting {};
        counting.sa_handler = CountTimer;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGALRM, &counting, nullptr);
        const itimerval every{{0, kTimerMicroseconds}, {0, kTimerMicroseconds}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~MastersTimer() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
    }
};

// Reads a pipe to its end on a thread of its own, which the timer's signal never reaches, pausing before each read.
class SlowReader {
public:
    explicit SlowReader(int descriptor) {
        sigset_t timer, previous;
        sigemptyset(&timer);
        sigaddset(&timer, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &timer, &previous);
        thread_ = std::thread([this, descriptor] {
            char block[kPipeCapacity];
            for (;;) {
                std::this_thread::sleep_for(kReaderPause);
                const ssize_t n = read(descriptor, block, sizeof block);
                if (n == 0 || (n < 0 && errno != EINTR)) break;
                if (n > 0) bytes_.append(block, size_t(n));
            }
        });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ~SlowReader() {
        if (thread_.joinable()) thread_.join();
    }
    // Everything read, once the last writer has closed its end.
    std::string Bytes() {
        thread_.join();
        return bytes_;
    }

private:
    std::string bytes_;
    std::thread thread_;
};

// A whole run recorded into `name`.
std::string RecordedRun(const MasterLibrary& library, const std::string& name) {
    MasterLogger logger;
    fmi2Component c = Instantiate(library, logger, "recorded", false);
    if (!c) return "fmi2Instantiate failed\n" + logger.problems;
    Trace trace;
    std::string failed = SetRecordingName(library, c, name.c_str(), logger, {});
    if (failed.empty()) failed = RunSteps(library, c, logger, {}, trace, nullptr);
    if (failed.empty()) failed = Terminate(library, c, logger);
    FreeInstance(library, c);
    return failed.empty() ? logger.problems : failed;
}

TEST(RecordingIntoASlowPipe, KeepsEveryByteWhileTheMastersSignalsInterruptItsWrites) {
    const MasterLibrary& library = Library(kLibrary);
    const ChildEnd end = InChild([&]() -> std::string {
        ScratchFolder scratch("recording_slow_pipe");
        const std::string regular = scratch.path + "/recording.bin", named = scratch.path + "/pipe";
        if (std::string f = RecordedRun(library, regular); !f.empty()) return "the run into a regular file: " + f;
        const std::string expected = stream_inputs::fileText(regular);
        if (mkfifo(named.c_str(), 0600) != 0) return "no named pipe\n";
        // A writer of the test's own holds the pipe open around the library's, so that the reader waits for bytes
        // rather than finds the pipe ended before the library opens it.
        const int reader = open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int holder = open(named.c_str(), O_WRONLY | O_CLOEXEC);
        if (reader < 0 || holder < 0 || fcntl(reader, F_SETPIPE_SZ, kPipeCapacity) < 0 || fcntl(reader, F_SETFL, 0) != 0)
            return "the named pipe could not be set up\n";
        SlowReader slow(reader);
        std::string failed;
        {
            const MastersTimer timer;
            failed = RecordedRun(library, named);
        }
        close(holder);
        const std::string received = slow.Bytes();
        close(reader);
        if (!failed.empty()) return "the run into the pipe: " + failed;
        if (timerRuns == 0) return "the master's timer never ran\n";
        if (received != expected)
            return "the reader got " + std::to_string(received.size()) + " bytes, not the regular file's " +
                   std::to_string(expected.size()) + "\n";
        return "";
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

} // namespace
} // namespace master_process::recording_pipe
