// A compact library's recording file as a master's process meets it.
// - A recording that cannot go on: a pipe whose reader goes away (`/dev/stdout` into a pipe whose reader closes after
//   a few bytes, as `| head -c 100` does, or a named pipe whose reader quits), a regular file that meets the process's
//   file size limit (`ulimit -f`, set before the recording), /dev/full, a pipe that nobody reads once the master made
//   the library's descriptor of it non-blocking or closed it, or a terminal whose other end closes after a few bytes
//   (a pseudo-terminal's master: the terminal hangs up). The master keeps the default action of SIGPIPE and SIGXFSZ,
//   which would end its process: the library's writes and closes fail without it, and the run goes on as without a
//   recording (every call answers fmi2OK, the outputs are the same bit for bit). The file holds a prefix of the
//   recording (under the size limit, exactly the limit's bytes), and one warning to the master's logger, from the call
//   that met the failure, says where it ends and why: the bytes written, for a pipe what the pipe took, not what its
//   reader read; the file's name with each '#' doubled, as FMI 2.0 messages escape it. After every call the thread's
//   signal mask, the pending signals and the signal's disposition are as before it, also where the master holds one of
//   its own blocked and pending, for its thread or for its whole process: its handler then runs once when it lets the
//   signal in.
// - A reader that takes its time while the master's timer signals interrupt the library's writes: with SA_RESTART
//   the reader gets every byte; without it, the signal ends the write's wait, the recording ends there, the reader
//   gets a prefix and one warning says so.
// - A master's first signal (SIGINT, its handler without SA_RESTART) while the recording waits on a pipe that
//   nobody reads: the call that was writing returns, warning once that the recording ends there, and no later call
//   waits on the pipe again.
// - A master that leaves a callback by a long jump, as a scripting host whose errors are long jumps does: out of that
//   warning, round after round, or out of a callback of an earlier call. Every warning is told, once.
// - A master that forks while recording, its child ending by exit() or by using the instance to its end: the child
//   writes nothing into the recording and warns of nothing.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>

#include <chrono>
#include <csetjmp>
#include <fstream>
#include <thread>

#include "log_escapes.h"
#include "master_process.h"
#include "stream_inputs.h"

namespace master_process::recording {
namespace {

constexpr const char* kLibrary = "Strevon";
constexpr int kSteps = 300;     // 24 kB of frames: the stream's buffer goes into the pipe several times a run
constexpr double kStep = 0.01;
constexpr size_t kReaderTakes = 100; // bytes the reader reads before it goes, as `head -c 100`; the size limit
constexpr int kPipeCapacity = 4096;  // the least a pipe holds: one flush of the stream's buffer fills it

// /dev/full takes no byte: every write fails as on a full disk. A non-blocking pipe is standard output into a pipe
// of the least capacity that nobody reads, the library's descriptor of it made non-blocking by the master; a closed
// pipe, standard output into a pipe whose library's descriptor the master closes (EBADF, an error without words of
// the library's own). A terminal is a pseudo-terminal's, raw, whose master end the reader holds: once that closes,
// a write fails (EIO).
enum class FileKind { StandardOutput, NamedPipe, SizeLimited, DeviceFull, NonBlockingPipe, ClosedPipe, Terminal };
constexpr const char* kDeviceFull = "/dev/full";

// The signal a write that cannot go on raises into the file; into /dev/full none, and SIGPIPE's state is watched.
int SignalOf(FileKind kind) { return kind == FileKind::SizeLimited ? SIGXFSZ : SIGPIPE; }

// Why the recording ends, as the warning says it.
const char* CauseOf(FileKind kind) {
    switch (kind) {
        case FileKind::SizeLimited: return "it reached the file size limit";
        case FileKind::DeviceFull: return "the disk is full";
        case FileKind::NonBlockingPipe: return "it was made non-blocking and is full";
        case FileKind::Terminal: return "the device reported an input/output error";
        case FileKind::ClosedPipe: return "the write failed (Bad file descriptor)";
        default: return "its reader has gone";
    }
}
constexpr const char* kInterruptedWait = "a signal interrupted the wait for its reader";

// The one warning of a recording that ended early, as the master's logger keeps it: the instance, the call that met
// the failure, the file's name, the bytes in it and why.
std::string EndsEarly(const std::string& instance, const std::string& call, const std::string& file, size_t bytes,
                      const char* cause) {
    return instance + " [warning, 1] " + call + ": The recording file \"" + AsInMessages(file) + "\" ends after " +
           std::to_string(bytes) + " bytes written: " + cause + ". Nothing more is recorded.\n";
}

// When the reader goes (or the file meets its size limit), and so which of the library's calls meets it.
enum class ReaderGoes {
    AfterItsFirstBytes, // a communication step's write
    BeforeTerminate,    // fmi2Terminate's close
    BeforeFreeInstance, // fmi2FreeInstance's close, without fmi2Terminate
    BeforeANewSetup,    // fmi2SetupExperiment's close after fmi2Reset, with recording switched off
};

const char* CallThatMeetsIt(ReaderGoes goes) {
    switch (goes) {
        case ReaderGoes::AfterItsFirstBytes: return "fmi2DoStep";
        case ReaderGoes::BeforeTerminate: return "fmi2Terminate";
        case ReaderGoes::BeforeFreeInstance: return "fmi2FreeInstance";
        case ReaderGoes::BeforeANewSetup: return "fmi2SetupExperiment";
    }
    return "";
}

// The signal of the row's kind, of the master's own, blocked and pending before the first call.
enum class MastersOwn { None, PendingForTheThread, PendingForTheProcess };

struct Row {
    const char* name;
    FileKind file;
    ReaderGoes readerGoes;
    MastersOwn mastersOwn;
    const char* namedPipe = "recording"; // the named pipe's name in its folder
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"StandardOutputReaderClosesAfterAFewBytes", FileKind::StandardOutput, ReaderGoes::AfterItsFirstBytes,
     MastersOwn::None},
    {"NamedPipeReaderQuitsAfterAFewBytes", FileKind::NamedPipe, ReaderGoes::AfterItsFirstBytes, MastersOwn::None},
    {"StandardOutputReaderGoneBeforeTerminate", FileKind::StandardOutput, ReaderGoes::BeforeTerminate,
     MastersOwn::None},
    {"NamedPipeReaderGoneBeforeFreeInstance", FileKind::NamedPipe, ReaderGoes::BeforeFreeInstance, MastersOwn::None},
    {"StandardOutputReaderGoneBeforeANewSetup", FileKind::StandardOutput, ReaderGoes::BeforeANewSetup,
     MastersOwn::None},
    {"MastersOwnPendingSigpipeStaysPending", FileKind::StandardOutput, ReaderGoes::AfterItsFirstBytes,
     MastersOwn::PendingForTheThread},
    {"MastersProcessWidePendingSigpipeIsNotDoubled", FileKind::StandardOutput, ReaderGoes::AfterItsFirstBytes,
     MastersOwn::PendingForTheProcess},
    {"FileMeetsItsSizeLimitInAStep", FileKind::SizeLimited, ReaderGoes::AfterItsFirstBytes, MastersOwn::None},
    {"FileMeetsItsSizeLimitAtFreeInstance", FileKind::SizeLimited, ReaderGoes::BeforeFreeInstance, MastersOwn::None},
    {"MastersOwnPendingSigxfszStaysPending", FileKind::SizeLimited, ReaderGoes::AfterItsFirstBytes,
     MastersOwn::PendingForTheThread},
    {"MastersProcessWidePendingSigxfszIsNotDoubled", FileKind::SizeLimited, ReaderGoes::AfterItsFirstBytes,
     MastersOwn::PendingForTheProcess},
    {"DeviceFullTakesNoByte", FileKind::DeviceFull, ReaderGoes::AfterItsFirstBytes, MastersOwn::None},
    {"PipeMadeNonBlockingFillsUp", FileKind::NonBlockingPipe, ReaderGoes::AfterItsFirstBytes, MastersOwn::None},
    {"NamedPipeWithAHashInItsNameReaderQuits", FileKind::NamedPipe, ReaderGoes::AfterItsFirstBytes, MastersOwn::None,
     "recording#1"},
    {"TerminalHangsUpAfterAFewBytes", FileKind::Terminal, ReaderGoes::AfterItsFirstBytes, MastersOwn::None},
    {"PipeWhoseDescriptorTheMasterClosed", FileKind::ClosedPipe, ReaderGoes::AfterItsFirstBytes, MastersOwn::None},
};

// The master's handler of the row's signal, counting its runs.
volatile sig_atomic_t mastersHandlerRuns = 0;
void CountMastersSignal(int) { mastersHandlerRuns = mastersHandlerRuns + 1; }

sigset_t Only(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    return set;
}

// Blocks `signal`, with the counting handler in place, and makes one pending as the row says.
void HoldMastersOwn(int signal, MastersOwn pending) {
    struct sigaction counting {};
    counting.sa_handler = CountMastersSignal;
    sigemptyset(&counting.sa_mask);
    sigaction(signal, &counting, nullptr);
    const sigset_t only = Only(signal);
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    if (pending == MastersOwn::PendingForTheThread) pthread_kill(pthread_self(), signal);
    else kill(getpid(), signal);
}

// Lets the held signal in: how often the master's handler ran.
int LetMastersOwnIn(int signal) {
    const sigset_t only = Only(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    return mastersHandlerRuns;
}

// ---------------------------------------------------------------------------------------------------------------
// The thread's signal state around each call.

struct SignalState {
    sigset_t mask{};
    sigset_t pending{};
    struct sigaction disposition {}; // of the row's signal
};

SignalState CurrentSignalState(int signal) {
    SignalState now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now.mask);
    sigpending(&now.pending);
    sigaction(signal, nullptr, &now.disposition);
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
    if (before.disposition.sa_handler != after.disposition.sa_handler ||
        before.disposition.sa_flags != after.disposition.sa_flags)
        difference += "the signal's disposition changed\n";
    return difference;
}

// Compares the signal state after each call with the one before it.
struct SignalWatch {
    int signal;
    SignalState before;
    std::string problems;
    Watch watch() {
        return {[this](std::string_view) { before = CurrentSignalState(signal); },
                [this](std::string_view call) {
                    const std::string difference = SignalStateDifference(before, CurrentSignalState(signal));
                    if (!difference.empty()) problems += std::string(call) + " changed the signal state:\n" + difference;
                }};
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The run.

// Sets the soft limit of the size of the files the process writes.
bool LimitFileSize(rlim_t bytes) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The name the library is given and what takes the recording: a pipe's or a pseudo-terminal's reading end,
// non-blocking, or a regular file under the process's file size limit.
struct Reader {
    FileKind kind = FileKind::StandardOutput;
    int descriptor = -1;
    std::string recordingName;
    std::string received;
    size_t leftInThePipe = 0; // what the writer had put into the pipe beyond what the reader took, when it went
    int terminalHeld = -1;    // the reader's own descriptor of the terminal, which keeps it raw until it hangs up

    std::string problems;

    // Takes what is in the pipe, up to kReaderTakes bytes in all, and goes once it has them. A size-limited file
    // meets its limit at kReaderTakes bytes by itself. A non-blocking or closed pipe is never read: after the first
    // step (its bytes still in the library's buffer) the master makes the library's descriptor non-blocking, or
    // closes it.
    void Read() {
        if (kind == FileKind::NonBlockingPipe || kind == FileKind::ClosedPipe) {
            if (!mastersTurn_) problems += ActOnTheLibrarysEnd();
            mastersTurn_ = true;
            return;
        }
        char buffer[kReaderTakes];
        while (descriptor >= 0 && received.size() < kReaderTakes) {
            const ssize_t n = read(descriptor, buffer, kReaderTakes - received.size());
            if (n <= 0) return;
            received.append(buffer, size_t(n));
        }
        if (received.size() == kReaderTakes) Go();
    }
    // The pipe's reader goes. The writer is the same thread: nothing goes into the pipe meanwhile. The reader of
    // the non-blocking pipe takes all that is in it first. A terminal's rest is counted by reading it: its queue
    // leaves out what the kernel still passes on, which a read waits for. The terminal hangs up.
    void Go() {
        if (descriptor < 0) return;
        if (kind == FileKind::NonBlockingPipe || kind == FileKind::ClosedPipe) DrainPipe(descriptor, received);
        int queued = 0;
        if (kind == FileKind::Terminal) {
            std::string rest;
            DrainPipe(descriptor, rest);
            leftInThePipe = rest.size();
        } else if (ioctl(descriptor, FIONREAD, &queued) == 0) {
            leftInThePipe = size_t(queued);
        }
        close(descriptor);
        descriptor = -1;
        if (terminalHeld >= 0) close(terminalHeld);
        terminalHeld = -1;
    }
    // The bytes that went into the file before the write that failed.
    size_t FileTook() const { return received.size() + leftInThePipe; }
    // What the file holds, once the run is over.
    void Collect() {
        if (kind == FileKind::SizeLimited) received = stream_inputs::fileText(recordingName);
    }

private:
    // As a master that makes every descriptor it finds open non-blocking, or closes those it does not know: the
    // descriptor besides standard output that writes into the pipe.
    std::string ActOnTheLibrarysEnd() const {
        struct stat pipe {};
        if (fstat(descriptor, &pipe) != 0) return "the pipe is gone\n";
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int open = std::stoi(entry.path().filename().string());
            struct stat status {};
            if (open == STDOUT_FILENO || fstat(open, &status) != 0 || status.st_dev != pipe.st_dev ||
                status.st_ino != pipe.st_ino)
                continue;
            const int flags = fcntl(open, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) != O_WRONLY) continue;
            if (kind == FileKind::ClosedPipe) return close(open) == 0 ? "" : "the library's descriptor stays open\n";
            return fcntl(open, F_SETFL, flags | O_NONBLOCK) == 0 ? "" : "the library's descriptor stays blocking\n";
        }
        return "no descriptor of the library's writes into the pipe\n";
    }
    bool mastersTurn_ = false;
};

// Standard output made a pipe's writing end, a named pipe in `folder`, a pseudo-terminal, or a regular file there
// under a file size limit (the process's, set before the file is opened) that the whole recording of `wholeSize`
// bytes meets where the row says: after its first bytes, or with its last byte, in the close's flush; with its
// reader.
std::string OpenFile(const Row& row, size_t wholeSize, const std::string& folder, Reader& reader) {
    const FileKind kind = row.file;
    reader.kind = kind;
    if (kind == FileKind::DeviceFull) {
        reader.recordingName = kDeviceFull;
        return "";
    }
    if (kind == FileKind::SizeLimited) {
        reader.recordingName = folder + "/recording.bin";
        const size_t limit = row.readerGoes == ReaderGoes::AfterItsFirstBytes ? kReaderTakes : wholeSize - 1;
        return LimitFileSize(rlim_t(limit)) ? "" : "the file size could not be limited\n";
    }
    if (kind == FileKind::Terminal) {
        reader.descriptor = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (reader.descriptor < 0 || grantpt(reader.descriptor) != 0 || unlockpt(reader.descriptor) != 0)
            return "no pseudo-terminal\n";
        reader.recordingName = ptsname(reader.descriptor);
        // Raw: the recording's bytes reach the reader as they are written.
        reader.terminalHeld = open(reader.recordingName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct termios raw {};
        if (reader.terminalHeld < 0 || tcgetattr(reader.terminalHeld, &raw) != 0) return "the terminal did not open\n";
        cfmakeraw(&raw);
        if (tcsetattr(reader.terminalHeld, TCSANOW, &raw) != 0) return "the terminal could not be made raw\n";
    } else if (kind == FileKind::StandardOutput || kind == FileKind::NonBlockingPipe || kind == FileKind::ClosedPipe) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) return "no pipe on standard output\n";
        close(ends[1]);
        reader.descriptor = ends[0];
        reader.recordingName = "/dev/stdout";
        if (kind == FileKind::NonBlockingPipe && fcntl(ends[0], F_SETPIPE_SZ, kPipeCapacity) < 0)
            return "the pipe could not be made small\n";
    } else {
        reader.recordingName = folder + "/" + row.namedPipe;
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

using BeforeTheEnd = std::function<std::string(fmi2Component, const MasterLogger&)>;

// A whole run of kSteps steps, recorded into `name` unless it is empty, its outputs into trace; beforeTheEnd runs
// between the last step and fmi2Terminate. Its failures, "" when every call answered fmi2OK; the messages logged
// with another status count as failures too, unless they go into `logged`.
std::string WholeRun(const MasterLibrary& library, const std::string& name, Trace& trace,
                     const BeforeTheEnd& beforeTheEnd = {}, std::string* logged = nullptr) {
    MasterLogger logger;
    fmi2Component c = Instantiate(library, logger, name.empty() ? "unrecorded" : "recorded", false);
    if (!c) return "fmi2Instantiate failed\n" + logger.problems;
    std::string failed = name.empty() ? "" : SetRecordingName(library, c, name.c_str(), logger, {});
    if (failed.empty()) failed = RunSteps(library, c, logger, {}, trace, nullptr);
    if (failed.empty() && beforeTheEnd) failed = beforeTheEnd(c, logger);
    if (failed.empty()) failed = Terminate(library, c, logger);
    FreeInstance(library, c);
    if (logged) *logged = logger.problems;
    return failed.empty() && !logged ? logger.problems : failed;
}

// A whole run recorded into `name`.
std::string RecordedRun(const MasterLibrary& library, const std::string& name, std::string* logged = nullptr) {
    Trace trace;
    return WholeRun(library, name, trace, {}, logged);
}

bool IsPrefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// The run into the file, the reader going as the row says; the outputs of each run of the instance into traces,
// what the logger kept into logged.
std::string RunIntoTheFile(const MasterLibrary& library, const Row& row, Reader& reader, const Watch& watch,
                           std::vector<Trace>& traces, std::string& logged) {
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
    reader.Collect();
    logged = logger.problems;
    return failed;
}

class RecordingThatCannotGoOn : public testing::TestWithParam<Row> {};

TEST_P(RecordingThatCannotGoOn, NeitherEndsTheMasterNorChangesItsRun) {
    const Row& row = GetParam();
    const int rowSignal = SignalOf(row.file);
    const std::string signalName = sigabbrev_np(rowSignal);
    const MasterLibrary& library = Library(kLibrary);
    if (row.file == FileKind::DeviceFull && access(kDeviceFull, W_OK) != 0) GTEST_SKIP() << "no " << kDeviceFull;
    const ChildEnd end = InChild([&] {
        std::string problems;
        signal(rowSignal, SIG_DFL);
        Trace unrecorded;
        if (std::string f = WholeRun(library, "", unrecorded); !f.empty()) return "the run without a recording: " + f;

        ScratchFolder scratch("recording_cannot_go_on");
        const std::string regular = scratch.path + "/whole.bin";
        if (std::string f = RecordedRun(library, regular); !f.empty()) return "the run into a regular file: " + f;
        const std::string whole = stream_inputs::fileText(regular);
        Reader reader;
        if (std::string f = OpenFile(row, whole.size(), scratch.path, reader); !f.empty()) return f;
        const bool mastersOwn = row.mastersOwn != MastersOwn::None;
        if (mastersOwn) HoldMastersOwn(rowSignal, row.mastersOwn);
        SignalWatch signals{rowSignal, {}, {}};
        std::vector<Trace> traces;
        std::string logged;
        problems += RunIntoTheFile(library, row, reader, signals.watch(), traces, logged);
        problems += signals.problems + reader.problems;
        const std::string warning =
            EndsEarly("recorded", CallThatMeetsIt(row.readerGoes), reader.recordingName, reader.FileTook(), CauseOf(row.file));
        if (logged != warning) problems += "logged:\n" + logged + "instead of:\n" + warning;
        for (size_t run = 0; run < traces.size(); ++run)
            if (traces[run] != unrecorded) problems += "run " + std::to_string(run) + "'s outputs differ from those without a recording\n";
        // A pipe made non-blocking takes what it holds; one whose descriptor the master closed, nothing, the
        // library's first bytes still in its buffer then.
        const size_t readerGets = row.file == FileKind::NonBlockingPipe ? kPipeCapacity
                                  : row.file == FileKind::ClosedPipe    ? 0
                                                                        : kReaderTakes;
        if (row.readerGoes == ReaderGoes::AfterItsFirstBytes && row.file != FileKind::DeviceFull &&
            reader.received.size() != readerGets)
            problems += "the reader got " + std::to_string(reader.received.size()) + " bytes of the recording\n";
        // The file size limit cuts at exactly the limit.
        if (row.file == FileKind::SizeLimited && row.readerGoes != ReaderGoes::AfterItsFirstBytes &&
            reader.received.size() != whole.size() - 1)
            problems += "the file holds " + std::to_string(reader.received.size()) + " bytes, not its limit\n";
        if (!IsPrefix(reader.received, whole) || (row.file == FileKind::SizeLimited && reader.received.size() >= whole.size()))
            problems += "the file's " + std::to_string(reader.received.size()) + " bytes are no prefix of the recording's " +
                        std::to_string(whole.size()) + "\n";
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, rowSignal) != (mastersOwn ? 1 : 0))
            problems += mastersOwn ? "the master's SIG" + signalName + " is no longer pending\n" : "a SIG" + signalName + " is pending\n";
        if (mastersOwn) {
            const int runs = LetMastersOwnIn(rowSignal);
            if (runs != 1) problems += "the master's SIG" + signalName + " handler ran " + std::to_string(runs) + " times, not once\n";
        }
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingThatCannotGoOn, testing::ValuesIn(kRows), RowName<Row>);

// ---------------------------------------------------------------------------------------------------------------
// A reader that takes its time, while the master's timer signal interrupts the library's writes as they wait for
// room in the pipe. A handler installed with SA_RESTART has the kernel restart the write: the reader gets every
// byte a regular file gets. One without it asks for the wait to end: the write fails, the recording ends there,
// and the reader gets a prefix of it, as one warning says; the run goes on, every call answering fmi2OK.

constexpr auto kReaderPause = std::chrono::milliseconds(20); // once the writer waits, before each read
constexpr suseconds_t kTimerMicroseconds = 2000;

volatile sig_atomic_t timerRuns = 0;
void CountTimer(int) { timerRuns = timerRuns + 1; }

// The master's timer, every kTimerMicroseconds while it lives, its handler installed with or without SA_RESTART.
struct MastersTimer {
    explicit MastersTimer(bool restarts) {
        struct sigaction counting {};
        counting.sa_handler = CountTimer;
        counting.sa_flags = restarts ? SA_RESTART : 0;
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

// Whether the thread `tid` of this process waits in write(2), as the kernel's record of its system call says.
bool WaitsInAWrite(pid_t tid) {
    std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return (call >> number) && number == SYS_write;
}

// Reads a pipe to its end on a thread of its own, which the timer's signal never reaches: each read only once the
// writer waits in a write and a pause after that, so that every flush but the last waits over several of the
// timer's periods, however fast or slow the machine runs the steps between.
class SlowReader {
public:
    SlowReader(int descriptor, pid_t writer) {
        sigset_t timer, previous;
        sigemptyset(&timer);
        sigaddset(&timer, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &timer, &previous);
        thread_ = std::thread([this, descriptor, writer] {
            char block[kPipeCapacity];
            for (;;) {
                while (!writerDone_ && !WaitsInAWrite(writer)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(kReaderPause);
                const ssize_t n = read(descriptor, block, sizeof block);
                if (n == 0 || (n < 0 && errno != EINTR)) break;
                if (n > 0) bytes_.append(block, size_t(n));
            }
        });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ~SlowReader() {
        writerDone_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The writer has made its last write.
    void WriterDone() { writerDone_ = true; }
    // Everything read, once the last writer has closed its end.
    std::string Bytes() {
        writerDone_ = true;
        thread_.join();
        return bytes_;
    }

private:
    std::atomic<bool> writerDone_{false};
    std::string bytes_;
    std::thread thread_;
};

struct SlowPipeRow {
    const char* name;
    bool restarts; // the master's handler has SA_RESTART
};

void PrintTo(const SlowPipeRow& row, std::ostream* out) { *out << row.name; }

const SlowPipeRow kSlowPipeRows[] = {
    {"HandlerWithRestartGetsEveryByteThrough", true},
    {"HandlerWithoutRestartEndsTheRecordingAtItsWait", false},
};

class RecordingIntoASlowPipe : public testing::TestWithParam<SlowPipeRow> {};

TEST_P(RecordingIntoASlowPipe, WhileTheMastersSignalsInterruptItsWrites) {
    const SlowPipeRow& row = GetParam();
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
        SlowReader slow(reader, gettid());
        std::string failed, logged;
        {
            const MastersTimer timer(row.restarts);
            failed = RecordedRun(library, named, &logged);
        }
        slow.WriterDone();
        close(holder);
        const std::string received = slow.Bytes();
        close(reader);
        if (!failed.empty()) return "the run into the pipe: " + failed;
        if (timerRuns == 0) return "the master's timer never ran\n";
        const std::string got = "the reader got " + std::to_string(received.size()) + " bytes of the regular file's " +
                                std::to_string(expected.size());
        if (row.restarts && received != expected) return got + ", not all of them\n";
        if (!row.restarts && (!IsPrefix(received, expected) || received.size() == expected.size()))
            return got + ", not a prefix cut where a wait was interrupted\n";
        if (row.restarts) return logged.empty() ? "" : "logged:\n" + logged;
        // Most likely a step's flush; on a machine slow enough, the close's.
        for (const char* call : {"fmi2DoStep", "fmi2Terminate"})
            if (logged == EndsEarly("recorded", call, named, received.size(), kInterruptedWait)) return "";
        return "logged:\n" + logged + "instead of:\n" +
               EndsEarly("recorded", "fmi2DoStep", named, received.size(), kInterruptedWait);
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingIntoASlowPipe, testing::ValuesIn(kSlowPipeRows), RowName<SlowPipeRow>);

// ---------------------------------------------------------------------------------------------------------------
// A master's first Ctrl-C while its recording waits on a pipe that is open for reading but never read: the master's
// SIGINT handler, without SA_RESTART, sets a flag its loop looks at between steps. The call that was writing
// returns without a word to the master's logger; the master's next call on the instance, whichever it is (the inputs
// of one more step, or a query), warns once that the recording ended in the step before, naming the pipe with each
// '#' doubled, and the master ends the instance as the row says; none of these calls waits on the pipe again (the
// block guard names any that does) nor warns again. A child forked before that step, which makes it on its copy of
// the instance and ends the copy, warns of nothing: the recording was its parent's. The pipe holds a prefix of the
// recording. Ruvesk's frames are larger than the stream's buffer; its header and
// first frame fit into the pipe, so that the first wait is a step's, too.

constexpr int kMostStepsBeforeTheSignal = 100000;

volatile sig_atomic_t interrupted = 0;
void NoteInterrupt(int) { interrupted = interrupted + 1; }

// The master's SIGINT handler, without SA_RESTART, sets the flag.
void NoteInterrupts() {
    struct sigaction noting {};
    noting.sa_handler = NoteInterrupt;
    sigemptyset(&noting.sa_mask);
    sigaction(SIGINT, &noting, nullptr);
}

enum class EndOfInstance { Terminate, Reset, FreeInstance, TerminateAfterAForkedChildEndedItsCopy, AQueryThenFreeInstance };

struct InterruptRow {
    const char* name;
    const char* library;
    EndOfInstance end;
    const char* pipe = "pipe"; // the named pipe's name in its folder
};

void PrintTo(const InterruptRow& row, std::ostream* out) { *out << row.name; }

const InterruptRow kInterruptRows[] = {
    {"StrevonThenTerminate", "Strevon", EndOfInstance::Terminate},
    {"StrevonThenReset", "Strevon", EndOfInstance::Reset},
    {"StrevonThenFreeInstance", "Strevon", EndOfInstance::FreeInstance},
    {"RuveskThenTerminate", "Ruvesk", EndOfInstance::Terminate},
    {"StrevonThenAForkedChildEndsItsCopy", "Strevon", EndOfInstance::TerminateAfterAForkedChildEndedItsCopy},
    {"StrevonThenAQueryThenFreeInstance", "Strevon", EndOfInstance::AQueryThenFreeInstance},
    {"StrevonIntoAPipeWithAHashInItsNameThenTerminate", "Strevon", EndOfInstance::Terminate, "pipe#1"},
};

// Makes `named` a named pipe of the least capacity, and opens it for reading, never to read it: the reading end, or
// -1.
int NamedPipeNobodyReads(const std::string& named) {
    if (mkfifo(named.c_str(), 0600) != 0) return -1;
    const int reader = open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader >= 0 && fcntl(reader, F_SETPIPE_SZ, kPipeCapacity) < 0) {
        close(reader);
        return -1;
    }
    return reader;
}

// Sends the process SIGINT once its first thread waits in a write into the full pipe, from a thread of its own
// that blocks SIGINT, so that the signal goes to the waiting thread.
class Interrupter {
public:
    Interrupter(int reader, pid_t waiting) {
        const sigset_t interrupt = Only(SIGINT);
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
        thread_ = std::thread([this, reader, waiting] {
            const int capacity = fcntl(reader, F_GETPIPE_SZ);
            for (int queued = 0; !stop_; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
                if (ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity && WaitsInAWrite(waiting)) {
                    kill(getpid(), SIGINT);
                    return;
                }
            }
        });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ~Interrupter() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Step k of an open-ended run, of the drive's step size, with the drive's inputs at k, held from its end on.
std::string OpenEndedStep(const MasterLibrary& library, fmi2Component c, int k, const MasterLogger& logger) {
    const PreparedDrive& d = library.drive;
    block_guard::Beat();
    if (std::string f = SetInputs(library, c, std::min(k, d.Steps() - 1), logger, {}); !f.empty()) return f;
    const double step = d.sizes.front();
    return Failure(library.fmi().fmi2DoStep(c, k * step, step, fmi2True), "fmi2DoStep at step " + std::to_string(k), logger);
}

// A forked child's step and end of its copy of the instance, which log nothing.
std::string ChildEndsItsCopy(const MasterLibrary& library, fmi2Component c, int step, const MasterLogger& logger) {
    return ForkedChildRun([&] {
        const int before = logger.messages;
        std::string failed = OpenEndedStep(library, c, step, logger);
        if (failed.empty()) failed = Terminate(library, c, logger);
        FreeInstance(library, c);
        if (failed.empty() && logger.messages != before) failed = "the child logged:\n" + logger.problems;
        return failed;
    });
}

// A call that neither records nor ends anything, the instance's first after the signal: it tells the warning.
std::string QueryTellsTheWarning(const MasterLibrary& library, fmi2Component c, const MasterLogger& logger) {
    const PreparedDrive& d = library.drive;
    std::vector<double> values(d.outputs.size());
    const int before = logger.messages;
    std::string failed = Failure(library.fmi().fmi2GetReal(c, d.outputs.data(), d.outputs.size(), values.data()),
                                 "fmi2GetReal", logger);
    if (failed.empty() && logger.messages != before + 1)
        failed = "the query logged " + std::to_string(logger.messages - before) + " messages, not the warning\n";
    return failed;
}

// The calls after the interrupted step: one more step (or a query), then the end the row gives the instance.
std::string EndAfterTheSignal(const MasterLibrary& library, fmi2Component c, int step, EndOfInstance end,
                              const MasterLogger& logger) {
    if (end == EndOfInstance::AQueryThenFreeInstance) {
        const std::string failed = QueryTellsTheWarning(library, c, logger);
        FreeInstance(library, c);
        return failed;
    }
    std::string failed;
    if (end == EndOfInstance::TerminateAfterAForkedChildEndedItsCopy) {
        failed = ChildEndsItsCopy(library, c, step, logger);
        end = EndOfInstance::Terminate;
    }
    if (failed.empty()) failed = OpenEndedStep(library, c, step, logger);
    if (failed.empty() && end == EndOfInstance::Terminate) failed = Terminate(library, c, logger);
    if (failed.empty() && end == EndOfInstance::Reset)
        failed = Failure(library.fmi().fmi2Reset(c), "fmi2Reset", logger);
    FreeInstance(library, c);
    return failed;
}

// A run recorded into `name` until the flag is set; the steps it made, what the logger kept.
std::string RunUntilInterrupted(const MasterLibrary& library, const std::string& name, EndOfInstance end, int& steps,
                                std::string& logged) {
    MasterLogger logger;
    fmi2Component c = Instantiate(library, logger, "interrupted", false);
    if (!c) return "fmi2Instantiate failed\n" + logger.problems;
    std::string failed = SetRecordingName(library, c, name.c_str(), logger, {});
    if (failed.empty()) failed = Initialize(library, c, logger, {}, RunEnd::OpenEnded);
    int loggedBeforeTheStep = 0;
    for (steps = 0; failed.empty() && !interrupted && steps < kMostStepsBeforeTheSignal; ++steps) {
        loggedBeforeTheStep = logger.messages;
        failed = OpenEndedStep(library, c, steps, logger);
    }
    if (failed.empty() && !interrupted) failed = "no signal came within " + std::to_string(steps) + " steps\n";
    // A master's handler may do its part of the signal only once the call returns: an interpreter's (Python's) runs
    // at its next instruction, which a logger called within the call would hold, and ctypes there drops the
    // KeyboardInterrupt it raises. So the warning waits for the next call.
    if (failed.empty() && logger.messages != loggedBeforeTheStep)
        failed = "the call the signal interrupted logged:\n" + logger.problems;
    if (!failed.empty()) {
        FreeInstance(library, c);
        return failed;
    }
    failed = EndAfterTheSignal(library, c, steps, end, logger);
    logged = logger.problems;
    return failed;
}

// The same number of steps recorded into a regular file.
std::string RecordedSteps(const MasterLibrary& library, const std::string& name, int steps) {
    MasterLogger logger;
    fmi2Component c = Instantiate(library, logger, "recorded", false);
    if (!c) return "fmi2Instantiate failed\n" + logger.problems;
    std::string failed = SetRecordingName(library, c, name.c_str(), logger, {});
    if (failed.empty()) failed = Initialize(library, c, logger, {}, RunEnd::OpenEnded);
    for (int k = 0; failed.empty() && k < steps; ++k) failed = OpenEndedStep(library, c, k, logger);
    if (failed.empty()) failed = Terminate(library, c, logger);
    FreeInstance(library, c);
    return failed;
}

class RecordingWaitsOnAPipe : public testing::TestWithParam<InterruptRow> {};

TEST_P(RecordingWaitsOnAPipe, TheMastersFirstSignalEndsTheWait) {
    const InterruptRow& row = GetParam();
    const MasterLibrary& library = Library(row.library);
    const ChildEnd end = InChild([&]() -> std::string {
        ScratchFolder scratch("recording_interrupted");
        const std::string named = scratch.path + "/" + row.pipe, regular = scratch.path + "/recording.bin";
        const int reader = NamedPipeNobodyReads(named);
        if (reader < 0) return "the named pipe could not be made\n";
        NoteInterrupts();
        int steps = 0;
        std::string failed, logged;
        {
            const Interrupter interrupter(reader, gettid());
            failed = RunUntilInterrupted(library, named, row.end, steps, logged);
        }
        std::string received;
        DrainPipe(reader, received);
        close(reader);
        if (!failed.empty()) return failed;
        if (interrupted != 1) return "the master's handler ran " + std::to_string(interrupted) + " times\n";
        if (std::string f = RecordedSteps(library, regular, steps); !f.empty()) return "the run into a regular file: " + f;
        const std::string whole = stream_inputs::fileText(regular);
        if (received.empty() || !IsPrefix(received, whole))
            return "the pipe's " + std::to_string(received.size()) + " bytes are no prefix of the recording's " +
                   std::to_string(whole.size()) + "\n";
        const std::string warning = EndsEarly("interrupted", "fmi2DoStep", named, received.size(), kInterruptedWait);
        return logged == warning ? "" : "logged:\n" + logged + "instead of:\n" + warning;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWaitsOnAPipe, testing::ValuesIn(kInterruptRows), RowName<InterruptRow>);

// ---------------------------------------------------------------------------------------------------------------
// A master that leaves a callback by a long jump, as a scripting host whose errors are long jumps does: its logger
// jumps out of the warning of a recording that the master's first Ctrl-C ended (above), round after round, with
// fmi2Reset and a new recording between; or, before the recording, one of its callbacks jumped out of an earlier
// call: its logger out of a trace line, its allocateMemory or freeMemory out of the fmi2SetString of the recording's
// name. The jump skips the library's frames, and nothing it leaves behind makes a later call look like one made from
// inside a callback, which would leave the warning to a later call: every round's warning is told, once, by the
// instance's first call after the signal. Also where the logger jumped out of a trace line of a call while the
// recording runs, and the master steps on from the same function: a later call the master makes from as deep as the
// one it left is the outermost, whatever the library's own frames below each. A master that makes every later call
// from deeper on the stack than the callback it left was called has them taken for calls from inside it: the
// warning waits, and fmi2FreeInstance, the instance's last call, tells it.

enum class JumpsOutOf { TheWarning, ATraceLine, AllocateMemory, FreeMemory, ATraceLineWhileRecording };

struct JumpRow {
    const char* name;
    const char* library; // one without inputs, so that a step is the instance's first call after the signal
    JumpsOutOf from;
    int rounds;
    bool laterCallsDeeper = false; // every call after the jump made from deeper than the left callback was called
};

void PrintTo(const JumpRow& row, std::ostream* out) { *out << row.name; }

const JumpRow kJumpRows[] = {
    {"StrevonLoggerJumpsOutOfTheWarningInThreeRounds", "Strevon", JumpsOutOf::TheWarning, 3},
    {"QuorrelLoggerJumpsOutOfTheWarningInThreeRounds", "Quorrel", JumpsOutOf::TheWarning, 3},
    {"StrevonLoggerJumpedOutOfATraceLineBefore", "Strevon", JumpsOutOf::ATraceLine, 2},
    {"StrevonAllocateMemoryJumpedOutOfSetStringBefore", "Strevon", JumpsOutOf::AllocateMemory, 2},
    {"StrevonFreeMemoryJumpedOutOfSetStringBefore", "Strevon", JumpsOutOf::FreeMemory, 2},
    {"StrevonLoggerJumpedOutOfATraceLineWhileRecording", "Strevon", JumpsOutOf::ATraceLineWhileRecording, 2},
    {"QuorrelLoggerJumpedOutOfATraceLineWhileRecording", "Quorrel", JumpsOutOf::ATraceLineWhileRecording, 2},
    {"StrevonLaterCallsFromDeeperThanTheLeftTraceLine", "Strevon", JumpsOutOf::ATraceLine, 1, true},
};

// The master's callbacks; the one armed jumps out to `out` once. The logger keeps what is logged with a status other
// than fmi2OK, as MasterLoggerCallback does.
struct JumpingMaster {
    JumpsOutOf armedFor = JumpsOutOf::TheWarning;
    bool armed = false;
    std::jmp_buf out;
    int jumps = 0;
    MasterLogger kept;
};
JumpingMaster* jumping = nullptr;

[[noreturn]] void JumpOut() {
    jumping->armed = false;
    ++jumping->jumps;
    std::longjmp(jumping->out, 1);
}

bool ArmedFor(JumpsOutOf from) { return jumping->armed && jumping->armedFor == from; }

void JumpingLogger(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status status, fmi2String category,
                   fmi2String message, ...) {
    if (StatusInteger(status) != fmi2OK) {
        char text[4096] = "";
        va_list args;
        va_start(args, message);
        vsnprintf(text, sizeof text, message, args);
        va_end(args);
        jumping->kept.problems += std::string(instanceName) + " [" + category + ", " +
                                  std::to_string(StatusInteger(status)) + "] " + text + "\n";
    }
    if (StatusInteger(status) == fmi2OK ? ArmedFor(JumpsOutOf::ATraceLine) || ArmedFor(JumpsOutOf::ATraceLineWhileRecording)
                                        : ArmedFor(JumpsOutOf::TheWarning))
        JumpOut();
}

void* JumpingAllocate(size_t count, size_t size) {
    if (ArmedFor(JumpsOutOf::AllocateMemory)) JumpOut();
    return AllocateZeroed(count, size);
}

void JumpingFree(void* block) {
    if (ArmedFor(JumpsOutOf::FreeMemory)) JumpOut();
    free(block);
}

// An instance whose callbacks are the jumping master's, which it makes the process's; debug logging as given.
fmi2Component InstantiateJumping(const MasterLibrary& library, JumpingMaster& master, bool debugLogging) {
    static const fmi2CallbackFunctions callbacks{JumpingLogger, JumpingAllocate, JumpingFree, nullptr, nullptr};
    jumping = &master;
    return library.fmi().fmi2Instantiate("jumping", fmi2CoSimulation, library.model.guid.c_str(),
                                         library.resourceUri.c_str(), &callbacks, fmi2False,
                                         debugLogging ? fmi2True : fmi2False);
}

// Runs `call` from `kPad` bytes further down the stack than its caller.
template <std::size_t kPad, typename Call>
__attribute__((noinline)) void CallFromDeeper(Call& call) {
    volatile char pad[kPad];
    pad[0] = 0;
    call();
    asm volatile("" : : "r"(pad) : "memory");
}
constexpr std::size_t kJumpedCallDepth = 16384;
constexpr std::size_t kDeeperThanTheJumpedCall = 4 * kJumpedCallDepth;

// Makes `call` with the callback armed that jumps out of it from `from`; whether one did. The call is made from
// deeper than the test's later calls (but a row's that makes them deeper still), so that each of those is the
// outermost. Nothing in the frames the jump skips of the test's own has a destructor.
template <typename Call>
bool JumpedOutOf(JumpsOutOf from, Call&& call) {
    const int before = jumping->jumps;
    jumping->armedFor = from;
    jumping->armed = true;
    if (setjmp(jumping->out) == 0) CallFromDeeper<kJumpedCallDepth>(call);
    jumping->armed = false;
    return jumping->jumps > before;
}

// The earlier call that a callback jumps out of, before the recording: fmi2SetDebugLogging's trace line (its switch
// stays on: the later trace lines go to the logger, which keeps none), or the fmi2SetString of a name, where the
// allocateMemory of the name's block or the freeMemory of the shorter one before it jumps out.
std::string JumpOutBeforeTheRecording(const MasterLibrary& library, fmi2Component c, JumpsOutOf from) {
    const Fmi2Library& fmi = library.fmi();
    const fmi2ValueReference file = VariableOf(library.model, "recordingFileName").valueReference;
    const fmi2String shorter = "x", longer = "a name longer than the one before";
    if (from == JumpsOutOf::FreeMemory && fmi.fmi2SetString(c, &file, 1, &shorter) != fmi2OK)
        return "fmi2SetString failed\n";
    const bool jumped = JumpedOutOf(from, [&] {
        if (from == JumpsOutOf::ATraceLine) fmi.fmi2SetDebugLogging(c, fmi2False, 0, nullptr);
        else fmi.fmi2SetString(c, &file, 1, &longer);
    });
    if (!jumped) return "no callback jumped out of the earlier call\n";
    return "";
}

// While the recording runs: fmi2SetDebugLogging, whose trace line the logger jumps out of, then steps until the
// master's signal ends the wait of one, and the instance's next call, a step: every call from this one frame, so
// that each begins where the one left began (never inlined, and nothing in it has a destructor). Debug logging is
// switched off at the end.
__attribute__((noinline)) std::string StepOnAfterAJumpOutOfATraceLine(const MasterLibrary& library, fmi2Component c,
                                                                      int& steps) {
    const Fmi2Library& fmi = library.fmi();
    const double step = library.drive.sizes.front();
    jumping->armedFor = JumpsOutOf::ATraceLineWhileRecording;
    jumping->armed = true;
    if (setjmp(jumping->out) == 0) fmi.fmi2SetDebugLogging(c, fmi2False, 0, nullptr);
    if (jumping->armed) return "the logger did not jump out of the trace line\n";
    fmi2Status status = fmi2OK;
    for (; status == fmi2OK && !interrupted && steps < kMostStepsBeforeTheSignal; ++steps) {
        block_guard::Beat();
        status = fmi.fmi2DoStep(c, steps * step, step, fmi2True);
    }
    if (status != fmi2OK) return "fmi2DoStep at step " + std::to_string(steps) + " answered " + std::to_string(status) + "\n";
    if (!interrupted) return "no signal came within " + std::to_string(steps) + " steps\n";
    status = fmi.fmi2DoStep(c, steps * step, step, fmi2True);
    if (status != fmi2OK) return "the step after the signal answered " + std::to_string(status) + "\n";
    return fmi.fmi2SetDebugLogging(c, fmi2False, 0, nullptr) == fmi2OK ? "" : "fmi2SetDebugLogging failed\n";
}

// One round: a recording into a new named pipe that nobody reads, set up and initialized, stepped until the
// master's signal ends the wait of a step, and the instance's next call, a step, whose logger jumps out of the
// warning where the row says. The warning the round expects goes into `expected`.
std::string RecordUntilTheSignal(const JumpRow& row, const MasterLibrary& library, fmi2Component c, int round,
                                 const std::string& folder, std::string& expected) {
    const std::string named = folder + "/pipe" + std::to_string(round);
    const int reader = NamedPipeNobodyReads(named);
    if (reader < 0) return "the named pipe could not be made\n";
    const MasterLogger& logger = jumping->kept;
    std::string failed = SetRecordingName(library, c, named.c_str(), logger, {});
    if (failed.empty()) failed = Initialize(library, c, logger, {}, RunEnd::OpenEnded);
    interrupted = 0;
    int steps = 0;
    if (failed.empty() && row.from == JumpsOutOf::ATraceLineWhileRecording) {
        if (library.fmi().fmi2SetDebugLogging(c, fmi2True, 0, nullptr) != fmi2OK) failed = "fmi2SetDebugLogging failed\n";
        const Interrupter interrupter(reader, gettid());
        if (failed.empty()) failed = StepOnAfterAJumpOutOfATraceLine(library, c, steps);
    } else if (failed.empty()) {
        const Interrupter interrupter(reader, gettid());
        for (; failed.empty() && !interrupted && steps < kMostStepsBeforeTheSignal; ++steps)
            failed = OpenEndedStep(library, c, steps, logger);
    }
    if (failed.empty() && !interrupted) failed = "no signal came within " + std::to_string(steps) + " steps\n";
    // The instance's next call, where the stepping above has not made it.
    if (failed.empty() && row.from == JumpsOutOf::TheWarning) {
        const double step = library.drive.sizes.front();
        if (!JumpedOutOf(JumpsOutOf::TheWarning, [&] { library.fmi().fmi2DoStep(c, steps * step, step, fmi2True); }))
            failed = "round " + std::to_string(round) + ": the logger got no warning to jump out of\n";
    } else if (failed.empty() && row.from != JumpsOutOf::ATraceLineWhileRecording) {
        failed = OpenEndedStep(library, c, steps, logger);
    }
    std::string received;
    DrainPipe(reader, received);
    close(reader);
    expected += EndsEarly("jumping", "fmi2DoStep", named, received.size(), kInterruptedWait);
    if (failed.empty() && !row.laterCallsDeeper && logger.problems != expected)
        failed = "round " + std::to_string(round) + ": after the instance's first call since the signal, logged:\n" +
                 logger.problems + "instead of:\n" + expected;
    return failed;
}

class RecordingBesideALongJump : public testing::TestWithParam<JumpRow> {};

TEST_P(RecordingBesideALongJump, EveryWarningIsTold) {
    const JumpRow& row = GetParam();
    const MasterLibrary& library = Library(row.library);
    const ChildEnd end = InChild([&]() -> std::string {
        ScratchFolder scratch("recording_long_jump");
        NoteInterrupts();
        JumpingMaster master;
        const Fmi2Library& fmi = library.fmi();
        fmi2Component c = InstantiateJumping(library, master, row.from == JumpsOutOf::ATraceLine);
        if (!c) return "fmi2Instantiate failed\n";
        std::string failed, expected;
        if (row.from != JumpsOutOf::TheWarning && row.from != JumpsOutOf::ATraceLineWhileRecording)
            failed = JumpOutBeforeTheRecording(library, c, row.from);
        auto rounds = [&] {
            for (int round = 0; failed.empty() && round < row.rounds; ++round) {
                if (round > 0) failed = Failure(fmi.fmi2Reset(c), "fmi2Reset", master.kept);
                if (failed.empty()) failed = RecordUntilTheSignal(row, library, c, round, scratch.path, expected);
            }
            if (failed.empty()) failed = Terminate(library, c, master.kept);
            FreeInstance(library, c);
        };
        if (row.laterCallsDeeper)
            CallFromDeeper<kDeeperThanTheJumpedCall>(rounds);
        else
            rounds();
        const int jumps = row.from == JumpsOutOf::TheWarning || row.from == JumpsOutOf::ATraceLineWhileRecording
                              ? row.rounds
                              : 1;
        if (failed.empty() && master.jumps != jumps)
            failed = "the master jumped " + std::to_string(master.jumps) + " times, not " + std::to_string(jumps) + "\n";
        if (failed.empty() && master.kept.problems != expected)
            failed = "logged:\n" + master.kept.problems + "instead of:\n" + expected;
        jumping = nullptr;
        return failed;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingBesideALongJump, testing::ValuesIn(kJumpRows), RowName<JumpRow>);

// The warning that refuses a named pipe without a reader, which the master's logger jumps out of: the open held the
// thread's cancellation off, and the master's thread has it as before, enabled.
TEST(LongJumpOutOfARefusal, LeavesCancellationAsTheMasterHadIt) {
    const MasterLibrary& library = Library(kLibrary);
    const ChildEnd end = InChild([&]() -> std::string {
        ScratchFolder scratch("recording_refusal_long_jump");
        const std::string named = scratch.path + "/pipe";
        if (mkfifo(named.c_str(), 0600) != 0) return "no named pipe\n";
        JumpingMaster master;
        const Fmi2Library& fmi = library.fmi();
        fmi2Component c = InstantiateJumping(library, master, false);
        if (!c) return "fmi2Instantiate failed\n";
        std::string failed = SetRecordingName(library, c, named.c_str(), master.kept, {});
        if (failed.empty() && !JumpedOutOf(JumpsOutOf::TheWarning, [&] {
                fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
            }))
            failed = "the logger got no warning to jump out of\n";
        int state = -1;
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
        if (failed.empty() && state != PTHREAD_CANCEL_ENABLE) failed = "the thread's cancellation is held off\n";
        FreeInstance(library, c);
        const std::string refusal = "jumping [warning, 1] fmi2SetupExperiment: Not possible to open the recording file \"" +
                                    named + "\": it is a named pipe without a reader. Nothing is recorded.\n";
        if (failed.empty() && master.kept.problems != refusal)
            failed = "logged:\n" + master.kept.problems + "instead of:\n" + refusal;
        jumping = nullptr;
        return failed;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

// ---------------------------------------------------------------------------------------------------------------
// A master that forks while its recording has bytes in the stream's buffer, without flushing anything of the
// library's, its child ending by exit(), which flushes the C library's streams, or by ending its copy of the
// instance (fmi2Terminate and fmi2FreeInstance close the recording there): the recording holds exactly what a run
// without the fork records, and neither process warns of it, the child since the recording is not its to write.

enum class ChildEnds { ByExit, ByEndingTheInstance };

struct ForkRow {
    const char* name;
    const char* library;
    ChildEnds ends;
};

void PrintTo(const ForkRow& row, std::ostream* out) { *out << row.name; }

const ForkRow kForkRows[] = {
    {"StrevonChildEndsByExit", "Strevon", ChildEnds::ByExit},
    {"QuorrelChildEndsByExit", "Quorrel", ChildEnds::ByExit},
    {"StrevonChildEndsTheInstance", "Strevon", ChildEnds::ByEndingTheInstance},
};

// The child's end; the parent's failures, "" where the child ended cleanly.
std::string ForkAndEnd(const MasterLibrary& library, fmi2Component c, const MasterLogger& logger, ChildEnds ends) {
    // Not fflush(nullptr): it would write the recording's buffer too. InChild flushed the test's streams.
    const pid_t child = fork();
    if (child == 0) {
        if (ends == ChildEnds::ByExit) exit(0);
        std::string failed = Terminate(library, c, logger);
        FreeInstance(library, c);
        if (failed.empty()) failed = logger.problems;
        if (!failed.empty()) fprintf(stderr, "the forked child: %s", failed.c_str());
        _exit(failed.empty() ? 0 : 1);
    }
    ChildEnd forkedEnd;
    if (child < 0 || waitpid(child, &forkedEnd.status, 0) != child) return "no child\n";
    return EndedCleanly(forkedEnd) ? "" : "the forked child: " + Describe(forkedEnd) + "\n";
}

class RecordingBesideAFork : public testing::TestWithParam<ForkRow> {};

TEST_P(RecordingBesideAFork, TheChildWritesNothingIntoItAndWarnsOfNothing) {
    const ForkRow& row = GetParam();
    const MasterLibrary& library = Library(row.library);
    const ChildEnd end = InChild([&]() -> std::string {
        ScratchFolder scratch("recording_fork");
        const std::string plain = scratch.path + "/plain.bin", forked = scratch.path + "/forked.bin";
        if (std::string f = RecordedRun(library, plain); !f.empty()) return "the run without a fork: " + f;
        Trace trace;
        const std::string failed = WholeRun(library, forked, trace, [&](fmi2Component c, const MasterLogger& logger) {
            return ForkAndEnd(library, c, logger, row.ends);
        });
        if (!failed.empty()) return failed;
        const std::string expected = stream_inputs::fileText(plain), got = stream_inputs::fileText(forked);
        if (got != expected)
            return "the recording holds " + std::to_string(got.size()) + " bytes, not " +
                   std::to_string(expected.size()) + "\n";
        return "";
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingBesideAFork, testing::ValuesIn(kForkRows), RowName<ForkRow>);

} // namespace
} // namespace master_process::recording
