// The tests' guard against a block: a process and all its descendants watched from the test's own process, and
// killed once they have made no progress for a minute during which they could have run.
//
// Progress is a heartbeat where the watched process can give one (a counter in memory shared across fork, which
// the row's loops advance on the watched process's first thread); for a tool, in which nothing of the test runs,
// a wait that a leading thread began or ended (it went to sleep, or it woke and ran): running on is no progress.
// Only the leading threads count: the watched process's first thread (the row's own, or the tool's main thread)
// and, while a leading thread is asleep in a wait the guard follows, what ends that wait: the thread it joins, the
// owner of the pthread mutex it waits to lock, the child it waits for (every child's first thread where it waits
// for any, as a shell waits for a pipeline), or the first thread of each process of the tree that holds the pipe
// it reads open for writing (as a shell reads a command's output). The other threads neither make progress nor
// hold it back: a row's helper that spins, or a process a tool left running beside it, hides no block.
//
// The stall clock runs while there is no progress, less the time the machine held the leading threads back: the
// longest run-queue wait among them (/proc/<pid>/task/<tid>/schedstat, which shows a wait once it ends), a thread
// runnable at a look (state R in its stat, one that has not run yet too) counting as held back for all the time
// since the last look that it did not run. So on a machine however busy:
// - a block (every leading thread asleep: in a lock held by a thread asleep itself, an open, a read, a join) is
//   named once the limit has passed in wall time;
// - a spin or a livelock (a leading thread busy without progress: a row that does not beat, a tool that runs on
//   without a wait) once it has run for the limit: on a core shared at nice 19 with a busy loop, where a nice-19
//   process gets about 1.5% of it, some 70 times the limit in wall time, or longer where more shares the core;
// - a healthy row or tool is never killed, so long as each stretch between its beats (a tool's: between its
//   waits) takes less than the limit of its leading threads' own time. A leading thread asleep in a wait the guard
//   does not follow (a condition variable, a semaphore, a futex of its own, a pipe whose writers are outside the
//   tree, a sleep, a signal) runs the clock at wall speed, even where what it waits for is held back, so such
//   waits must stay short: the rows' threads join their workers, take locks and wait for their children instead.
// The verdict says how the clock ran: "while it could run" where every look since the last progress saw the
// leading threads run, held back, or in waits the guard follows; else how much of that time it counted in wall
// time and why, each cause the stall saw once, in the order first seen: a wait it does not follow (named by its
// system call), or files it cannot read here: the run-queue waits (no schedstat), or what a leading thread waits
// for (its syscall file, its process's mem or fd files, which stricter ptrace rules hide). Where the clock went
// back past time it had counted in wall time (a leading thread's run-queue waits outlasted the time between two
// looks), it says how much of that it no longer counts. The limit, in wall time then, is scaled by
// QORVA_TEST_TIMEOUT_FACTOR; a tool's CPU time comes from its threads' stat where schedstat is missing.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace block_guard {

// No progress for this long while the tree could run is a block. Scaled by the factor in
// kTimeoutFactorVariable where it is set (for a machine slower at everything, such as an emulator).
constexpr double kStallLimitSeconds = 60.0;
constexpr const char* kTimeoutFactorVariable = "QORVA_TEST_TIMEOUT_FACTOR";
// How often the guard looks at the tree.
constexpr std::chrono::milliseconds kLookInterval{50};
// How a guarded command ends when the guard killed it (as timeout(1) ends).
constexpr int kBlockedExitStatus = 124;

inline double StallLimitSeconds() {
    const char* given = std::getenv(kTimeoutFactorVariable);
    const double factor = given ? std::atof(given) : 1.0;
    return kStallLimitSeconds * (factor > 0 ? factor : 1.0);
}

// A counter in memory shared with the children forked after it is made: they advance it, the guard reads it.
class Heartbeat {
public:
    Heartbeat() {
        void* shared = mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        count_ = shared == MAP_FAILED ? nullptr : new (shared) Counter(0);
    }
    ~Heartbeat() {
        if (count_) munmap(count_, sizeof(Counter));
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    void Beat() const {
        if (count_) count_->fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t Count() const { return count_ ? count_->load(std::memory_order_relaxed) : 0; }

private:
    using Counter = std::atomic<std::uint64_t>;
    static_assert(Counter::is_always_lock_free, "a counter shared between processes takes no lock");
    Counter* count_ = nullptr;
};

// The heartbeat of the process a guard watches, set in the watched child; none elsewhere.
inline const Heartbeat*& OwnHeartbeat() {
    static const Heartbeat* own = nullptr;
    return own;
}

// Whether this thread's beats count: only the thread that does the row's work (the watched child's first thread,
// and the first thread of a child it forks). A thread that runs on its own beside it would hide a block of the row.
inline bool& BeatsHere() {
    thread_local bool beats = false;
    return beats;
}

// Set in the watched child, on its first thread: the thread the guard follows.
inline void BeatFromThisThread(const Heartbeat& heartbeat) {
    OwnHeartbeat() = &heartbeat;
    BeatsHere() = true;
}

// One beat of the watched process's heartbeat, from the row's loops (trials, forks, loads, steps).
inline void Beat() {
    if (const Heartbeat* own = OwnHeartbeat(); own && BeatsHere()) own->Beat();
}

// ---------------------------------------------------------------------------------------------------------------
// The tree as the kernel shows it.

// A test's hook: the /proc files the guard takes as unreadable, by name ("syscall,mem"), to show what it does
// where stricter rules hide them. Read when a guard is made.
constexpr const char* kHiddenFilesVariable = "QORVA_BLOCK_GUARD_HIDDEN";

// The /proc files a guard reads, but those a test hides.
struct ProcFiles {
    std::string hidden = [] {
        const char* named = std::getenv(kHiddenFilesVariable);
        return std::string(named ? named : "");
    }();

    // Whether `path` is, or lies in, a file or folder of /proc that the test hides.
    bool Hidden(const std::string& path) const {
        for (std::size_t from = 0; from < hidden.size();) {
            const std::size_t comma = std::min(hidden.find(',', from), hidden.size());
            const std::string name = "/" + hidden.substr(from, comma - from);
            const std::size_t at = name.size() > 1 ? path.find(name) : std::string::npos;
            if (at != std::string::npos && (at + name.size() == path.size() || path[at + name.size()] == '/'))
                return true;
            from = comma + 1;
        }
        return false;
    }

    FILE* Open(const std::string& path) const {
        if (!Hidden(path)) return std::fopen(path.c_str(), "re");
        errno = EACCES;
        return nullptr;
    }
};

inline std::vector<pid_t> NumberedEntries(const std::string& folder) {
    std::vector<pid_t> numbers;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') numbers.push_back(std::atoi(entry->d_name));
        closedir(listing);
    }
    return numbers;
}

inline std::string ProcessFolder(pid_t pid) { return "/proc/" + std::to_string(pid); }

inline std::string TaskFolder(pid_t pid, pid_t tid) { return ProcessFolder(pid) + "/task/" + std::to_string(tid); }

using Children = std::map<pid_t, std::vector<pid_t>>; // by process

// root and its descendants, parents before their children; each process's children into `children` where given.
inline std::vector<pid_t> Tree(pid_t root, Children* children = nullptr) {
    std::vector<pid_t> tree{root};
    for (std::size_t at = 0; at < tree.size(); ++at) {
        const pid_t pid = tree[at];
        for (const pid_t tid : NumberedEntries(ProcessFolder(pid) + "/task")) {
            FILE* listed = std::fopen((TaskFolder(pid, tid) + "/children").c_str(), "re");
            if (!listed) continue;
            for (int child; std::fscanf(listed, "%d", &child) == 1;) {
                tree.push_back(child);
                if (children) (*children)[pid].push_back(child);
            }
            std::fclose(listed);
        }
    }
    return tree;
}

// A process's or thread's state (R runnable, S and D asleep, Z ended, ...) and CPU time, as its stat file gives them.
struct Stat {
    char state = '?';
    std::uint64_t cpuTicks = 0; // user and system, in clock ticks
};

inline bool ReadStat(const std::string& path, Stat& stat) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* afterName = read ? std::strrchr(line, ')') : nullptr; // the name may hold a ')' of its own
    unsigned long long user = 0, system = 0;
    if (!afterName || std::sscanf(afterName + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &stat.state,
                                  &user, &system) != 3)
        return false;
    stat.cpuTicks = user + system;
    return true;
}

// Whether a process or thread whose stat file is `stat` has ended: gone, or a zombie that its parent has not reaped
// yet. A file of it that could not be read is no fault of the guard's where it has.
inline bool EndedBy(const std::string& stat) {
    Stat read;
    return !ReadStat(stat, read) || read.state == 'Z' || read.state == 'X';
}

inline bool Ended(pid_t pid) { return EndedBy(ProcessFolder(pid) + "/stat"); }

// Whether the process is stopped (by a signal), as its stat file says.
inline bool Stopped(pid_t pid) {
    Stat stat;
    return ReadStat(ProcessFolder(pid) + "/stat", stat) && stat.state == 'T';
}

struct ThreadLook {
    pid_t process = 0;
    char state = '?';
    std::uint64_t running = 0;    // ns on a core
    std::uint64_t waiting = 0;    // ns runnable in a run queue, held back by the machine: shown once the wait ends
    bool waitRead = false;        // schedstat could be read (else running comes from the stat file)
    std::uint64_t waitsBegun = 0; // its voluntary context switches, where the look counts them (a tool's)
};

struct TreeLook {
    std::map<pid_t, ThreadLook> threads; // by thread id
    Children children;
};

// Reads a thread's times from its schedstat into `thread`; false where they cannot be read.
inline bool ReadSchedstat(const std::string& folder, const ProcFiles& files, ThreadLook& thread) {
    FILE* schedstat = files.Open(folder + "/schedstat");
    if (!schedstat) return false;
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(schedstat, "%llu %llu", &running, &waiting) == 2;
    std::fclose(schedstat);
    if (read) thread = {thread.process, thread.state, running, waiting, true};
    return read;
}

// The waits a thread began: its voluntary context switches, or 0 where they cannot be read.
inline std::uint64_t WaitsBegun(const std::string& folder) {
    std::uint64_t begun = 0;
    if (FILE* status = std::fopen((folder + "/status").c_str(), "re")) {
        char line[256];
        unsigned long long switches = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &switches) == 1) begun = switches;
        std::fclose(status);
    }
    return begun;
}

// The tree's threads; with the waits each began where `countWaits`.
inline TreeLook LookAt(pid_t root, const ProcFiles& files, bool countWaits) {
    static const std::uint64_t kNanosecondsPerTick = 1'000'000'000ull / std::uint64_t(sysconf(_SC_CLK_TCK));
    TreeLook look;
    for (const pid_t pid : Tree(root, &look.children))
        for (const pid_t tid : NumberedEntries(ProcessFolder(pid) + "/task")) {
            const std::string folder = TaskFolder(pid, tid);
            Stat stat;
            if (!ReadStat(folder + "/stat", stat)) continue; // ended meanwhile
            ThreadLook thread{pid, stat.state, stat.cpuTicks * kNanosecondsPerTick};
            if (!ReadSchedstat(folder, files, thread) && EndedBy(folder + "/stat")) continue; // ended between the reads
            if (countWaits) thread.waitsBegun = WaitsBegun(folder);
            look.threads[tid] = thread;
        }
    return look;
}

inline bool Asleep(const ThreadLook& thread) { return thread.state == 'S' || thread.state == 'D'; }

// Whether `tid` is a thread of `process` in the look.
inline bool ThreadOf(pid_t process, pid_t tid, const TreeLook& look) {
    const auto thread = look.threads.find(tid);
    return thread != look.threads.end() && thread->second.process == process;
}

// ---------------------------------------------------------------------------------------------------------------
// What a leading thread asleep waits for.

enum class WaitKind {
    Followed,    // its wait ends by what `awaited` does
    NotFollowed, // a wait of another kind, or for something outside the tree: `what` names its system call
    Unreadable,  // what it waits for cannot be read here: `what` is the file
    None,        // it runs, or has ended, since its state was read
};

struct Wait {
    WaitKind kind = WaitKind::None;
    std::string what;
    std::vector<pid_t> awaited;
};

// A wait that `awaited` ends, of those that the look saw: not followed where it saw none (they ended meanwhile).
inline Wait Followed(std::vector<pid_t> awaited, const char* call, const TreeLook& look) {
    std::erase_if(awaited, [&](pid_t tid) { return look.threads.count(tid) == 0; });
    return awaited.empty() ? Wait{WaitKind::NotFollowed, call, {}} : Wait{WaitKind::Followed, call, std::move(awaited)};
}

// A file of thread `tid` that could not be read: unreadable here, unless the thread has ended meanwhile.
inline Wait Unread(pid_t process, pid_t tid, const std::string& file) {
    return EndedBy(TaskFolder(process, tid) + "/stat") ? Wait{} : Wait{WaitKind::Unreadable, file, {}};
}

// The system calls a thread waits in, by name, for the verdict.
inline std::string CallName(long number) {
    struct Named {
        long number;
        const char* name;
    };
    static const Named kCalls[] = {
        {SYS_futex, "futex"}, {SYS_read, "read"}, {SYS_write, "write"}, {SYS_readv, "readv"}, {SYS_writev, "writev"},
        {SYS_openat, "openat"}, {SYS_ppoll, "ppoll"}, {SYS_pselect6, "pselect6"}, {SYS_epoll_pwait, "epoll_pwait"},
        {SYS_rt_sigsuspend, "rt_sigsuspend"}, {SYS_rt_sigtimedwait, "rt_sigtimedwait"}, {SYS_nanosleep, "nanosleep"},
        {SYS_clock_nanosleep, "clock_nanosleep"}, {SYS_wait4, "wait4"}, {SYS_waitid, "waitid"}, {SYS_flock, "flock"},
        {SYS_fcntl, "fcntl"}, {SYS_accept4, "accept4"}, {SYS_recvfrom, "recvfrom"}, {SYS_recvmsg, "recvmsg"},
        {SYS_connect, "connect"}, {SYS_msgrcv, "msgrcv"}, {SYS_semtimedop, "semtimedop"},
#ifdef SYS_pause // the older calls that only some architectures have
        {SYS_pause, "pause"}, {SYS_poll, "poll"}, {SYS_select, "select"}, {SYS_epoll_wait, "epoll_wait"},
        {SYS_open, "open"}, {SYS_accept, "accept"},
#endif
    };
    for (const Named& call : kCalls)
        if (call.number == number) return call.name;
    return number < 0 ? "no system call" : "system call " + std::to_string(number);
}

// The value a pthread mutex's waiter waits for its lock word to leave: locked, with waiters.
constexpr unsigned long long kLockedWithWaiters = 2;

// A futex wait: a join (the joined thread's id, which the word holds until that thread ends, as pthread_join
// waits) or a wait for a pthread mutex (locked with waiters, its owner a thread of the process). Any other (a
// condition variable's, a semaphore's, one of the program's own) is not followed: the guard cannot tell what ends it.
inline Wait FutexWait(pid_t process, pid_t tid, unsigned long long word, unsigned long long operation,
                      unsigned long long expected, const TreeLook& look, const ProcFiles& files) {
    const int command = int(operation) & FUTEX_CMD_MASK;
    if (command != FUTEX_WAIT && command != FUTEX_WAIT_BITSET) return {WaitKind::NotFollowed, "futex", {}};
#ifdef __GLIBC__
    if (expected == kLockedWithWaiters) {
        static_assert(offsetof(pthread_mutex_t, __data.__lock) == 0, "a mutex's waiters wait on its first word");
        const std::string path = ProcessFolder(process) + "/mem";
        const int memory = files.Hidden(path) ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (memory < 0) return Unread(process, tid, path);
        pthread_mutex_t mutex;
        const bool read = pread(memory, &mutex, sizeof mutex, off_t(word)) == ssize_t(sizeof mutex);
        close(memory);
        if (!read) return Unread(process, tid, path);
        if (ThreadOf(process, mutex.__data.__owner, look)) return {WaitKind::Followed, "futex", {mutex.__data.__owner}};
    }
#else
    (void)word, (void)files;
#endif
    const pid_t joined = pid_t(expected);
    if (joined != tid && ThreadOf(process, joined, look)) return {WaitKind::Followed, "futex", {joined}};
    return {WaitKind::NotFollowed, "futex", {}};
}

// A read: of a pipe (or FIFO), the first threads of the tree's processes that hold it open for writing; of
// anything else, or of a pipe written from outside the tree, not followed.
inline Wait PipeRead(pid_t process, pid_t tid, int descriptor, const TreeLook& look, const ProcFiles& files) {
    const std::string readPath = ProcessFolder(process) + "/fd/" + std::to_string(descriptor);
    struct stat read{};
    if (files.Hidden(readPath) || stat(readPath.c_str(), &read) != 0) return Unread(process, tid, readPath);
    if (!S_ISFIFO(read.st_mode)) return {WaitKind::NotFollowed, "read", {}};
    std::set<pid_t> processes;
    for (const auto& [thread, seen] : look.threads) processes.insert(seen.process);
    std::vector<pid_t> writers;
    for (const pid_t writer : processes) {
        const std::string folder = ProcessFolder(writer) + "/fd";
        if (files.Hidden(folder)) return Unread(process, tid, folder);
        for (const pid_t held : NumberedEntries(folder)) {
            // A descriptor's link has the permissions of its access: write permission where it writes.
            const std::string path = folder + "/" + std::to_string(held);
            struct stat link{}, object{};
            if (lstat(path.c_str(), &link) == 0 && (link.st_mode & S_IWUSR) && stat(path.c_str(), &object) == 0 &&
                object.st_dev == read.st_dev && object.st_ino == read.st_ino) {
                writers.push_back(writer);
                break;
            }
        }
    }
    return Followed(writers, "read", look);
}

// What thread `tid` of `process`, asleep, waits for, as its system call shows: followed where it is a join, a
// wait for a pthread mutex, a wait for a child (wait4, waitid), or a read of a pipe written in the tree.
inline Wait Awaited(pid_t process, pid_t tid, const TreeLook& look, const ProcFiles& files) {
    const std::string path = TaskFolder(process, tid) + "/syscall";
    FILE* file = files.Open(path);
    char line[512];
    const bool read = file && std::fgets(line, sizeof line, file) != nullptr;
    if (file) std::fclose(file);
    if (!read) return Unread(process, tid, path);
    long number = -1;
    unsigned long long first = 0, second = 0, third = 0;
    if (std::sscanf(line, "%ld %llx %llx %llx", &number, &first, &second, &third) != 4)
        return std::strncmp(line, "running", 7) == 0 ? Wait{} : Wait{WaitKind::NotFollowed, CallName(number), {}};
    const auto children = look.children.find(process);
    const std::vector<pid_t> anyChild = children == look.children.end() ? std::vector<pid_t>{} : children->second;
    using Threads = std::vector<pid_t>;
    if (number == SYS_futex) return FutexWait(process, tid, first, second, third, look, files);
    if (number == SYS_wait4) return Followed(pid_t(first) > 0 ? Threads{pid_t(first)} : anyChild, "wait4", look);
    if (number == SYS_waitid) return Followed(first == P_PID ? Threads{pid_t(second)} : anyChild, "waitid", look);
    if (number == SYS_read) return PipeRead(process, tid, int(first), look, files);
    return {WaitKind::NotFollowed, CallName(number), {}};
}

// Why a look's clock ran in wall time, most telling last: none, a wait not followed, a wait unreadable, no schedstat.
enum class WallTime { No, NotFollowed, Unreadable, NoRunQueueWaits };

struct WallTimeCause {
    WallTime why = WallTime::No;
    std::string what; // the wait's system call, or the file that could not be read

    void Note(const WallTimeCause& seen) {
        if (seen.why > why) *this = seen;
    }
    bool operator==(const WallTimeCause&) const = default;
};

struct Leading {
    std::set<pid_t> threads; // root's first thread, and what a leading thread asleep waits for
    WallTimeCause cause;     // a leading thread's wait the guard could not follow
};

inline Leading LeadingThreads(pid_t root, const TreeLook& look, const ProcFiles& files) {
    Leading leading;
    for (std::vector<pid_t> next{root}; !next.empty();) {
        const pid_t tid = next.back();
        next.pop_back();
        const auto thread = look.threads.find(tid);
        if (thread == look.threads.end() || !leading.threads.insert(tid).second || !Asleep(thread->second)) continue;
        const Wait wait = Awaited(thread->second.process, tid, look, files);
        if (wait.kind == WaitKind::NotFollowed) leading.cause.Note({WallTime::NotFollowed, wait.what});
        if (wait.kind == WaitKind::Unreadable) leading.cause.Note({WallTime::Unreadable, wait.what});
        next.insert(next.end(), wait.awaited.begin(), wait.awaited.end());
    }
    return leading;
}

// How long the machine held a thread back over the `interval` ns since it looked as `before` (nullptr: a thread
// new since then). A thread runnable now (waiting for a core, or on one) was held back for all of the interval that
// it did not run: a run-queue wait shows only once the thread runs again, and its wait may have begun before a look
// at which it ran. A thread asleep now was held back for the run-queue waits that ended meanwhile. Each errs
// towards more (time asleep before a wake-up, a wait counted again where it began before the last look), which
// slows the clock, never speeds it.
inline std::uint64_t HeldBack(const ThreadLook* before, const ThreadLook& now, std::uint64_t interval) {
    const ThreadLook earlier = before ? *before : ThreadLook{};
    if (now.state == 'R') {
        const std::uint64_t ran = now.running > earlier.running ? now.running - earlier.running : 0;
        return interval > ran ? interval - ran : 0;
    }
    return now.waiting > earlier.waiting ? now.waiting - earlier.waiting : 0;
}

struct HeldBackTime {
    std::uint64_t longest = 0; // ns
    WallTimeCause cause;       // why the clock runs in wall time instead, where it does
};

// The longest that the machine held a leading thread back over the `interval` ns between the looks `before` and
// `now`; none where a leading thread's run-queue waits cannot be read (the clock runs in wall time then).
inline HeldBackTime LongestHeldBack(const TreeLook& before, const TreeLook& now, const std::set<pid_t>& leading,
                                    std::uint64_t interval) {
    HeldBackTime heldBack;
    for (const pid_t tid : leading) {
        const ThreadLook& thread = now.threads.at(tid);
        if (!thread.waitRead) return {0, {WallTime::NoRunQueueWaits, ""}};
        const auto earlier = before.threads.find(tid);
        heldBack.longest = std::max(
            heldBack.longest, HeldBack(earlier == before.threads.end() ? nullptr : &earlier->second, thread, interval));
    }
    return heldBack;
}

// Stops the tree (a stopped process forks no more), then kills every process of it and waits until each has
// ended: a killed process ends only once it runs again, which on a busy machine may take a while.
inline void KillTree(pid_t root) {
    constexpr int kStopPasses = 3; // processes forked while the first pass stopped their parents
    constexpr auto kEndPoll = std::chrono::milliseconds(1);
    for (int pass = 0; pass < kStopPasses; ++pass)
        for (const pid_t pid : Tree(root)) kill(pid, SIGSTOP);
    const std::vector<pid_t> tree = Tree(root);
    for (const pid_t pid : tree) kill(pid, SIGKILL);
    for (const pid_t pid : tree)
        while (!Ended(pid)) std::this_thread::sleep_for(kEndPoll);
}

// ---------------------------------------------------------------------------------------------------------------
// The rules of progress, one for each kind of tree.

// A row's: its heartbeat advanced since the last look.
inline bool BeatSince(std::uint64_t& lastBeat, const Heartbeat& heartbeat) {
    const std::uint64_t beat = heartbeat.Count();
    const bool beaten = beat != lastBeat;
    lastBeat = beat;
    return beaten;
}

// A tool's: a leading thread began a wait since the last look (a new one: since it started), or ended one (asleep
// then, it ran since). A thread that runs on, however long, makes none.
inline bool WaitedSince(const TreeLook& before, const TreeLook& now, const std::set<pid_t>& leading) {
    for (const pid_t tid : leading) {
        const ThreadLook& thread = now.threads.at(tid);
        const auto earlier = before.threads.find(tid);
        if (earlier == before.threads.end()) {
            if (thread.waitsBegun > 0) return true;
        } else if (thread.waitsBegun > earlier->second.waitsBegun ||
                   (Asleep(earlier->second) && thread.running > earlier->second.running)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// The guard.

// The stall clock since the last progress.
struct StallClock {
    double seconds = 0;
    double wallSeconds = 0;            // of `seconds`, the time counted in wall time
    double wallTakenBackSeconds = 0;   // counted in wall time, then taken off the clock as it went back
    std::vector<WallTimeCause> causes; // why it counted in wall time: each once, in the order first seen
};

// Advances `clock` by a look's `stalled` seconds, counted in wall time where `cause` says why. A look that found a
// leading thread held back for longer than the time since the last one turns the clock back (to none at the
// least): the part in wall time is kept within the clock, and what that takes off it is kept for the verdict.
inline void Advance(StallClock& clock, double stalled, const WallTimeCause& cause) {
    clock.seconds = std::max(0.0, clock.seconds + stalled);
    if (cause.why != WallTime::No && stalled > 0) {
        clock.wallSeconds += stalled;
        if (std::find(clock.causes.begin(), clock.causes.end(), cause) == clock.causes.end())
            clock.causes.push_back(cause);
    }
    if (clock.wallSeconds > clock.seconds) {
        clock.wallTakenBackSeconds += clock.wallSeconds - clock.seconds;
        clock.wallSeconds = clock.seconds;
    }
}

inline std::string WallTimeCauseText(const WallTimeCause& cause) {
    switch (cause.why) {
    case WallTime::NoRunQueueWaits:
        return "(the machine's run-queue waits cannot be read here)";
    case WallTime::Unreadable:
        return "(what a leading thread waits for cannot be read here: " + cause.what + ")";
    case WallTime::NotFollowed:
        return "while a leading thread waited in " + cause.what + ", which the guard does not follow";
    case WallTime::No:
        break;
    }
    return "";
}

inline std::string Tenths(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The verdict's words on the stall clock: "while it could run" where it counted nothing in wall time, else how
// much and why (each cause in the order the stall first saw it), with any part of it the clock took back.
inline std::string HowTheClockRan(const StallClock& clock) {
    if (clock.causes.empty()) return " while it could run";
    std::string text = ", " + Tenths(clock.wallSeconds) + " s of it in wall time ";
    for (std::size_t at = 0; at < clock.causes.size(); ++at)
        text += (at > 0 ? "; then " : "") + WallTimeCauseText(clock.causes[at]);
    constexpr double kShownSeconds = 0.05; // the least that Tenths shows
    if (clock.wallTakenBackSeconds >= kShownSeconds)
        text += "; " + Tenths(clock.wallTakenBackSeconds) +
                " s more in wall time is not counted, taken off the clock with run-queue waits of a leading thread "
                "that outlasted the time between two looks";
    return text;
}

class Guard {
public:
    // heartbeat: the watched tree's progress; nullptr where its leading threads' waits are.
    Guard(pid_t root, const Heartbeat* heartbeat, double limitSeconds = StallLimitSeconds())
        : root_(root), heartbeat_(heartbeat), limitSeconds_(limitSeconds), lastBeat_(heartbeat ? heartbeat->Count() : 0),
          lastLook_(std::chrono::steady_clock::now()), last_(LookAt(root, files_, !heartbeat)) {}

    // Advances the stall clock by the time since the last look, less the time the machine held the leading
    // threads back, or resets it on progress; true once it reached the limit. Looks at most every kLookInterval.
    bool Blocked() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ < kLookInterval) return stall_.seconds >= limitSeconds_;
        const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastLook_);
        lastLook_ = now;
        TreeLook look = LookAt(root_, files_, !heartbeat_);
        Leading leading = LeadingThreads(root_, look, files_);
        const HeldBackTime heldBack = LongestHeldBack(last_, look, leading.threads, std::uint64_t(interval.count()));
        leading.cause.Note(heldBack.cause);
        const bool progressed =
            heartbeat_ ? BeatSince(lastBeat_, *heartbeat_) : WaitedSince(last_, look, leading.threads);
        last_ = std::move(look);
        constexpr double kNanosecond = 1e-9;
        if (progressed)
            stall_ = {};
        else
            Advance(stall_, (double(interval.count()) - double(heldBack.longest)) * kNanosecond, leading.cause);
        return stall_.seconds >= limitSeconds_;
    }

    // How the guard saw the tree blocked: how its clock ran since the last progress, and the last progress.
    std::string Verdict() const {
        char limit[64];
        std::snprintf(limit, sizeof limit, "blocked: no progress for %.0f s", limitSeconds_);
        const std::string last = heartbeat_ ? "last heartbeat: " + std::to_string(lastBeat_)
                                            : std::string("no wait of a leading thread began or ended");
        return limit + HowTheClockRan(stall_) + " (" + last + ")";
    }

private:
    ProcFiles files_;
    pid_t root_;
    const Heartbeat* heartbeat_;
    double limitSeconds_;
    std::uint64_t lastBeat_;
    std::chrono::steady_clock::time_point lastLook_;
    TreeLook last_;
    StallClock stall_;
};

struct Ending {
    int status = -1;     // as waitpid gave it; -1 where waitpid failed
    std::string blocked; // the guard's verdict where it killed the tree, else ""
};

// A descriptor of a child that turns readable once it has ended (a pidfd), so that the wait between two looks ends
// with the child: a test that guards thousands of runs of a few milliseconds would otherwise sleep out a look
// interval after each. Where the kernel has none, the wait sleeps the interval out.
class EndNotice {
public:
    explicit EndNotice(pid_t child) {
#ifdef SYS_pidfd_open
        descriptor_ = int(syscall(SYS_pidfd_open, child, 0));
#else
        (void)child;
#endif
    }
    ~EndNotice() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    EndNotice(const EndNotice&) = delete;
    EndNotice& operator=(const EndNotice&) = delete;

    // Until the child has ended, for `interval` at most.
    void Wait(std::chrono::milliseconds interval) const {
        pollfd end{descriptor_, POLLIN, 0};
        if (descriptor_ < 0 || poll(&end, 1, int(interval.count())) < 0) std::this_thread::sleep_for(interval);
    }

private:
    int descriptor_ = -1;
};

// Waits for child's end under a guard; eachLook runs between looks (a caller drains the child's pipes there).
inline Ending WaitGuarded(pid_t child, const Heartbeat* heartbeat, const std::function<void()>& eachLook = {},
                          double limitSeconds = StallLimitSeconds()) {
    Guard guard(child, heartbeat, limitSeconds);
    const EndNotice notice(child);
    Ending ending;
    for (;;) {
        if (eachLook) eachLook();
        const pid_t ended = waitpid(child, &ending.status, WNOHANG);
        if (ended == child) return ending;
        if (ended < 0 && errno != EINTR) {
            ending.status = -1;
            return ending;
        }
        if (guard.Blocked()) {
            ending.blocked = guard.Verdict();
            KillTree(child);
            if (waitpid(child, &ending.status, 0) != child) ending.status = -1;
            return ending;
        }
        notice.Wait(kLookInterval);
    }
}

// Polls ready() every `poll` until it holds (true) or the guard finds the tree of `watched` blocked (false).
template <typename Ready, typename Rep, typename Period>
bool WaitUntil(pid_t watched, Ready&& ready, std::chrono::duration<Rep, Period> poll) {
    Guard guard(watched, nullptr);
    while (!ready()) {
        if (guard.Blocked()) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

inline bool WaitUntil(pid_t watched, const std::function<bool()>& ready) { return WaitUntil(watched, ready, kLookInterval); }

} // namespace block_guard
