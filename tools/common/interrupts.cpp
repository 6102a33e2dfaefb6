#include "interrupts.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "folder_removal.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A second signal ends the process within a second, whatever the folder holds: what its removal has not done
// by then stays.
constexpr long kRemovalBudgetNanoseconds = 500'000'000;
constexpr long kNanosecondsPerSecond = 1'000'000'000;
constexpr std::size_t kSecondSignalLineBytes = 2 * PATH_MAX + 256;  // two paths and their sentence

// The first ending signal. Atomic, not only volatile: the handler may run on two threads at once.
std::atomic<int> noted = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler takes no lock");
// Set by the one handler that removes the folder: a further signal, on any thread, ends the process at once
// instead of listing the folder into the same buffer.
std::atomic_flag removing = ATOMIC_FLAG_INIT;
volatile std::sig_atomic_t pipeClosed = 0;  // a write failed with EPIPE
bool pipeSignalWasIgnored = false;

// The folder the handler removes; its text is complete before folderSet says so.
char folderToRemove[PATH_MAX];
volatile std::sig_atomic_t folderSet = 0;

// The line a second signal writes: two buffers, so that the handler reads a complete one while the other is
// filled; shownLine names the one to read (-1: none).
struct SecondSignalLine {
    char text[kSecondSignalLineBytes];
    std::size_t length = 0;
};
SecondSignalLine secondSignalLines[2];
std::atomic<int> shownLine = -1;

// A second signal that came while SecondInterruptHeld lives, on another thread: taken when it ends.
std::atomic<bool> holdingSecond = false;
std::atomic<int> heldSecond = 0;

timespec deadlineAfter(long nanoseconds) {
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += nanoseconds;
    deadline.tv_sec += deadline.tv_nsec / kNanosecondsPerSecond;
    deadline.tv_nsec %= kNanosecondsPerSecond;
    return deadline;
}

// The one listing buffer, kept outside the stack: the handler may run on any thread of the process, whose stack
// may be small. Only the one handler that removes the folder uses it (see removing).
FolderListing listing;

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int ending : kEndingSignals) sigaddset(&action.sa_mask, ending);
    sigaction(signal, &action, nullptr);
}

void writeSecondSignalLine() {
    const int shown = shownLine.load();
    if (shown < 0) return;
    const SecondSignalLine& line = secondSignalLines[shown];
    for (std::size_t done = 0; done < line.length;) {
        const ssize_t written = write(STDERR_FILENO, line.text + done, line.length - done);
        if (written <= 0 && errno != EINTR) return;
        if (written > 0) done += static_cast<std::size_t>(written);
    }
}

// A second signal says what it leaves, removes the folder and ends the process: the signal raised here stays
// pending until the handler returns, then takes its default action. A third, while the second's removal goes
// on, skips the removal and ends the process as soon as it is taken.
void endAtSecondSignal(int signal) {
    if (!removing.test_and_set()) {
        writeSecondSignalLine();
        if (folderSet) {
            const timespec deadline = deadlineAfter(kRemovalBudgetNanoseconds);
            removeFolderBefore(folderToRemove, &deadline, listing);
        }
    }
    setDisposition(signal, SIG_DFL);
    raise(signal);
}

// The first signal is noted for the main path; a second one ends the process (above), unless it is held.
extern "C" void onEndingSignal(int signal) {
    int none = 0;
    if (noted.compare_exchange_strong(none, signal)) return;
    const int savedErrno = errno;
    if (holdingSecond.load()) {
        heldSecond.store(signal);
        // Still held after the note: the holder takes it when it ends; else it ended meanwhile and missed it.
        if (holdingSecond.load()) {
            errno = savedErrno;
            return;
        }
    }
    endAtSecondSignal(signal);
    errno = savedErrno;
}

// Does nothing: the write that raised the signal fails (EPIPE, EFBIG) as where the signal is ignored, and,
// unlike an ignored signal, a program the process starts gets the default action back.
extern "C" void onWriteSignal(int) {}

// Catches a signal that a failed write raises; true where it was ignored when the tool started, which it then
// stays.
bool catchWriteSignal(int signal) {
    struct sigaction inherited = {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return true;
    struct sigaction action = {};
    action.sa_handler = onWriteSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    return false;
}

}  // namespace

void catchInterrupts() {
    // A signal the tool was started with ignored stays ignored (nohup, a shell's background job).
    for (const int signal : kEndingSignals) {
        struct sigaction inherited = {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        setDisposition(signal, onEndingSignal);
    }
    pipeSignalWasIgnored = catchWriteSignal(SIGPIPE);
    catchWriteSignal(SIGXFSZ);
}

int interruptSignal() {
    if (noted != 0) return noted;
    return pipeClosed != 0 ? SIGPIPE : 0;
}

bool noteClosedPipe() {
    if (pipeSignalWasIgnored) return false;
    pipeClosed = 1;
    return true;
}

void removeOnSecondInterrupt(const char* folder) {
    folderSet = 0;
    if (std::strlen(folder) >= sizeof folderToRemove) return;
    std::strcpy(folderToRemove, folder);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the text is in place before the flag says so
    folderSet = 1;
}

void forgetFolderToRemove() { folderSet = 0; }

InputWait waitForDescriptor(int descriptor, short events) {
    // The ending signals stay blocked but inside ppoll, which takes them atomically: one cannot come between
    // the check of the flag and the wait, to be noted only after it.
    sigset_t ending;
    sigset_t previous;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    pollfd watched = {descriptor, events, 0};
    InputWait outcome = InputWait::Interrupted;
    while (noted == 0) {
        if (ppoll(&watched, 1, nullptr, &previous) > 0) {
            outcome = InputWait::Ready;
            break;
        }
        if (errno != EINTR) {
            outcome = InputWait::Failed;
            break;
        }
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return outcome;
}

InputWait waitForInput(int descriptor) { return waitForDescriptor(descriptor, POLLIN); }

void endBySignal(int signal) {
    std::fflush(stderr);
    setDisposition(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Not reached unless the signal cannot end the process: end with the status a shell gives it.
    _exit(128 + signal);
}

void endByNotedSignal() {
    if (const int signal = interruptSignal(); signal != 0) endBySignal(signal);
}

void sayOnSecondInterrupt(std::string_view line) {
    const int next = shownLine.load() == 0 ? 1 : 0;
    SecondSignalLine& filling = secondSignalLines[next];
    filling.length = std::min(line.size(), sizeof filling.text);
    std::memcpy(filling.text, line.data(), filling.length);
    shownLine.store(line.empty() ? -1 : next);  // the text is in place before the handler may read it
}

SecondInterruptHeld::SecondInterruptHeld() : previous() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    holdingSecond.store(true);
}

// The signals blocked here are taken as the mask is given back: a second one ends the process now.
SecondInterruptHeld::~SecondInterruptHeld() {
    holdingSecond.store(false);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (const int held = heldSecond.exchange(0); held != 0) endAtSecondSignal(held);
}
