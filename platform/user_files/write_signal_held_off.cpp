#include "write_signal_held_off.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "user_file_open.h"

namespace qorva::files {
namespace {

sigset_t Only(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    return set;
}

// Pending for the thread or for the process: sigpending(2) answers the union of the two.
bool PendingForThreadOrProcess(int signal) {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
}

// Pending for this thread alone: the SigPnd line of the thread's status file (ShdPnd there is the process's).
// Nothing where that file cannot be read. Its reads are no cancellation points.
std::optional<bool> PendingForThisThread(int signal) {
    const CancellationHeldOff heldOff;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/status", static_cast<long>(gettid()));
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    char text[8192];
    size_t length = 0;
    for (ssize_t n; length < sizeof text - 1 && (n = read(descriptor, text + length, sizeof text - 1 - length)) != 0;) {
        if (n > 0)
            length += static_cast<size_t>(n);
        else if (errno != EINTR)
            break;
    }
    close(descriptor);
    text[length] = '\0';
    constexpr const char kLine[] = "\nSigPnd:";
    const char* line = std::strstr(text, kLine);
    if (!line) return std::nullopt;
    const char* digits = line + sizeof kLine - 1;
    char* end = nullptr;
    const unsigned long long pending = std::strtoull(digits, &end, 16);
    if (end == digits) return std::nullopt;
    return ((pending >> (signal - 1)) & 1u) != 0;
}

// Takes the signal pending for this thread without waiting. The kernel hands out a thread's own pending signals
// before the process's, so one pending for the whole process stays.
void TakeBack(int signal) {
    const sigset_t only = Only(signal);
    const timespec noWait{};
    while (sigtimedwait(&only, nullptr, &noWait) < 0 && errno == EINTR) {
    }
}

} // namespace

// Where the signal is pending for neither, the thread has none; where it is, only the thread's own pending set tells
// whose it is, read only then (it costs system calls). Where that cannot be read, the thread counts as having one:
// a doubled signal rather than one of the master's taken.
WriteSignalHeldOff::WriteSignalHeldOff(int signal) : signal_(signal), callersError_(errno) {
    const sigset_t only = Only(signal);
    pthread_sigmask(SIG_BLOCK, &only, &previousMask_);
    threadHadOne_ = PendingForThreadOrProcess(signal) && PendingForThisThread(signal).value_or(true);
}

// A write that fails with EPIPE or EFBIG raises its signal for the writing thread: that one, and only while the
// thread had none before, is taken back, and only while the thread has one now. The same signal sent to the thread
// (pthread_kill) while the failing write ran cannot be told from it: the two are one pending signal, taken back
// together.
WriteSignalHeldOff::~WriteSignalHeldOff() {
    if (raised_ && !threadHadOne_ && PendingForThisThread(signal_).value_or(true)) TakeBack(signal_);
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    errno = callersError_;
}

} // namespace qorva::files
