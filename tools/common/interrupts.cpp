#include "interrupts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The temporary folder holds an unpacked FMU: a few levels of folders.
constexpr int kMaxFolderDepth = 32;
constexpr int kMaxRemovalPasses = 8;
constexpr std::size_t kListingBytes = 4096;

volatile std::sig_atomic_t noted = 0;       // the first ending signal
volatile std::sig_atomic_t pipeClosed = 0;  // a write failed with EPIPE
bool pipeSignalWasIgnored = false;

// The folder the handler removes; its text is complete before folderSet says so.
char folderToRemove[PATH_MAX];
volatile std::sig_atomic_t folderSet = 0;

// What getdents64 returns, as the kernel lays it out.
struct DirectoryEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

void removeTreeAt(int parent, const char* name, int depth);

// A listing buffer for each level of folders, kept outside the stack: the handler may run on any thread of the
// process, whose stack may be small. Only the handler uses them, and it blocks the ending signals while it runs.
alignas(DirectoryEntry) char listings[kMaxFolderDepth + 1][kListingBytes];

// One listing of the open folder, removing what it lists; true when it removed anything.
bool removeListedEntries(int folder, int depth) {
    char* const listing = listings[depth];
    bool removed = false;
    for (;;) {
        const long bytes = syscall(SYS_getdents64, folder, listing, kListingBytes);
        if (bytes <= 0) return removed;
        for (long at = 0; at < bytes;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(listing + at);
            at += entry->length;
            if (isDotOrDotDot(entry->name)) continue;
            if (entry->type == DT_DIR) removeTreeAt(folder, entry->name, depth + 1);
            else if (unlinkat(folder, entry->name, 0) != 0 && errno == EISDIR) removeTreeAt(folder, entry->name, depth + 1);
            removed = true;
        }
    }
}

// Removes name below parent with async-signal-safe calls only (a signal handler runs it): no allocation, no
// stdio, no locks. Links are removed, never followed.
void removeTreeAt(int parent, const char* name, int depth) {
    if (depth > kMaxFolderDepth) return;
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    // Entries removed while a listing goes on may hide others from it: list again until nothing is left.
    for (int pass = 0; pass < kMaxRemovalPasses; ++pass) {
        if (lseek(folder, 0, SEEK_SET) != 0 || !removeListedEntries(folder, depth)) break;
    }
    close(folder);
    unlinkat(parent, name, AT_REMOVEDIR);
}

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int ending : kEndingSignals) sigaddset(&action.sa_mask, ending);
    sigaction(signal, &action, nullptr);
}

// The first signal is noted for the main path; a second one removes the folder and ends the process by
// itself: the signal raised here stays pending until the handler returns, then takes its default action.
extern "C" void onEndingSignal(int signal) {
    if (noted == 0) {
        noted = signal;
        return;
    }
    const int savedErrno = errno;
    if (folderSet) removeTreeAt(AT_FDCWD, folderToRemove, 0);
    setDisposition(signal, SIG_DFL);
    raise(signal);
    errno = savedErrno;
}

}  // namespace

void catchInterrupts() {
    // A signal the tool was started with ignored stays ignored (nohup, a shell's background job).
    for (const int signal : kEndingSignals) {
        struct sigaction inherited = {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        setDisposition(signal, onEndingSignal);
    }
    struct sigaction previous = {};
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    pipeSignalWasIgnored = previous.sa_handler == SIG_IGN;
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

void endByNotedSignal() {
    const int signal = interruptSignal();
    if (signal == 0) return;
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
