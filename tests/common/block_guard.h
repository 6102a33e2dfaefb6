// The tests' guard against a block: a process and all its descendants watched from the test's own process, and
// killed once they have made no progress for a minute during which they could have run.
//
// Progress is a heartbeat where the watched process can give one (a counter in memory shared across fork, which
// the row's loops advance on the watched process's first thread), else CPU time (a tool: nothing of the test runs
// in it). Only the leading threads count: the watched process's first thread (the row's own, or the tool's main
// thread) and, while a leading thread is asleep in a join, in a wait for a lock (a pthread mutex) or in a wait for
// a child process, the thread it joins, the lock's owner, or the child's first thread (every child's where it
// waits for any, as a shell waits for a pipeline). A tool makes progress when a leading thread runs. The other
// threads neither make progress nor hold it back: a row's helper that spins, or a process a tool left running
// beside it, hides no block.
//
// The stall clock runs while there is no progress, less the time the machine held the leading threads back: the
// longest run-queue wait among them (/proc/<pid>/task/<tid>/schedstat, which shows a wait once it ends), a thread
// runnable at a look (state R in its stat, one that has not run yet too) counting as held back for all the time
// since the last look that it did not run. So on a machine however busy:
// - a block (every leading thread asleep: in a lock held by a thread asleep itself, an open, a read, a join) is
//   named once the limit has passed in wall time;
// - a spin or a livelock (a leading thread busy without progress) once it has run or slept for the limit: on a
//   core shared at nice 19 with a busy loop, where a nice-19 process gets about 1.5% of it, some 70 times the
//   limit in wall time, or longer where more shares the core;
// - a healthy row is never killed, so long as each stretch between its beats takes less than the limit of its
//   leading threads' own time. A leading thread asleep on anything else that another thread does (a condition, a
//   pipe) runs the clock at wall speed, even where that thread is held back, so such waits must stay short: the
//   rows' threads join their workers, take locks and wait for their children instead.
// Where the waits cannot be read (no schedstat), the clock runs in wall time against the limit, which
// QORVA_TEST_TIMEOUT_FACTOR scales, and the verdict says so; a tool's CPU time comes from its threads' stat then.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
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

inline std::vector<pid_t> NumberedEntries(const std::string& folder) {
    std::vector<pid_t> numbers;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') numbers.push_back(std::atoi(entry->d_name));
        closedir(listing);
    }
    return numbers;
}

inline std::string TaskFolder(pid_t pid, pid_t tid) {
    return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
}

using Children = std::map<pid_t, std::vector<pid_t>>; // by process

// root and its descendants, parents before their children; each process's children into `children` where given.
inline std::vector<pid_t> Tree(pid_t root, Children* children = nullptr) {
    std::vector<pid_t> tree{root};
    for (std::size_t at = 0; at < tree.size(); ++at) {
        const pid_t pid = tree[at];
        for (const pid_t tid : NumberedEntries("/proc/" + std::to_string(pid) + "/task")) {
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

struct ThreadLook {
    pid_t process = 0;
    char state = '?';
    std::uint64_t running = 0; // ns on a core
    std::uint64_t waiting = 0; // ns runnable in a run queue, held back by the machine: shown once the wait ends
    bool waitRead = false;     // schedstat could be read (else running comes from the stat file)
};

struct TreeLook {
    std::map<pid_t, ThreadLook> threads; // by thread id
    Children children;
};

inline TreeLook LookAt(pid_t root) {
    static const std::uint64_t kNanosecondsPerTick = 1'000'000'000ull / std::uint64_t(sysconf(_SC_CLK_TCK));
    TreeLook look;
    for (const pid_t pid : Tree(root, &look.children))
        for (const pid_t tid : NumberedEntries("/proc/" + std::to_string(pid) + "/task")) {
            const std::string folder = TaskFolder(pid, tid);
            Stat stat;
            if (!ReadStat(folder + "/stat", stat)) continue; // ended meanwhile
            ThreadLook thread{pid, stat.state, stat.cpuTicks * kNanosecondsPerTick};
            if (FILE* schedstat = std::fopen((folder + "/schedstat").c_str(), "re")) {
                unsigned long long running = 0, waiting = 0;
                if (std::fscanf(schedstat, "%llu %llu", &running, &waiting) == 2) {
                    thread.running = running;
                    thread.waiting = waiting;
                    thread.waitRead = true;
                }
                std::fclose(schedstat);
            }
            look.threads[tid] = thread;
        }
    return look;
}

inline bool Asleep(const ThreadLook& thread) { return thread.state == 'S' || thread.state == 'D'; }

// The thread of `process` that holds the lock whose word lies at `word`, where it is a pthread mutex (the owner's
// id lies beside the word its waiters wait on); else whatever number lies there, or 0 where it cannot be read.
inline pid_t LockOwner(pid_t process, unsigned long long word) {
#ifdef __GLIBC__
    constexpr auto kOwnerOffset = offsetof(pthread_mutex_t, __data.__owner) - offsetof(pthread_mutex_t, __data.__lock);
    const int memory = open(("/proc/" + std::to_string(process) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0) return 0;
    int owner = 0;
    const bool read = pread(memory, &owner, sizeof owner, off_t(word + kOwnerOffset)) == sizeof owner;
    close(memory);
    return read ? owner : 0;
#else
    return 0;
#endif
}

// The threads that thread `tid` of `process` waits for, where it is asleep in a join (a futex wait for the
// joined thread's id to change, as pthread_join waits), in a wait for a lock (a futex wait on a pthread mutex), or
// in a wait for a child (wait4, waitid): the joined thread, the lock's owner, or the child's first thread (every
// child's where it waits for any). None where it waits for anything else (a condition, a pipe, a sleep), or where
// its system call cannot be read.
inline std::vector<pid_t> Awaited(pid_t process, pid_t tid, const TreeLook& look) {
    FILE* file = std::fopen((TaskFolder(process, tid) + "/syscall").c_str(), "re");
    if (!file) return {};
    long number = -1;
    unsigned long long first = 0, second = 0, third = 0;
    const int read = std::fscanf(file, "%ld %llx %llx %llx", &number, &first, &second, &third);
    std::fclose(file);
    if (read != 4) return {}; // "running", or not in a system call
    const auto children = look.children.find(process);
    const std::vector<pid_t> anyChild = children == look.children.end() ? std::vector<pid_t>{} : children->second;
    if (number == SYS_futex) {
        const int operation = int(second) & FUTEX_CMD_MASK;
        if (operation != FUTEX_WAIT && operation != FUTEX_WAIT_BITSET) return {};
        for (const pid_t awaited : {pid_t(third), LockOwner(process, first)}) {
            const auto thread = look.threads.find(awaited);
            if (thread != look.threads.end() && thread->second.process == process) return {awaited};
        }
        return {};
    }
    if (number == SYS_wait4) return pid_t(first) > 0 ? std::vector<pid_t>{pid_t(first)} : anyChild;
    if (number == SYS_waitid) return first == P_PID ? std::vector<pid_t>{pid_t(second)} : anyChild;
    return {};
}

// The threads whose progress is the tree's: root's first thread, and what a leading thread asleep waits for.
inline std::set<pid_t> LeadingThreads(pid_t root, const TreeLook& look) {
    std::set<pid_t> leading;
    for (std::vector<pid_t> next{root}; !next.empty();) {
        const pid_t tid = next.back();
        next.pop_back();
        const auto thread = look.threads.find(tid);
        if (thread == look.threads.end() || !leading.insert(tid).second || !Asleep(thread->second)) continue;
        for (const pid_t awaited : Awaited(thread->second.process, tid, look)) next.push_back(awaited);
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

// Whether pid has ended: gone, or a zombie that its parent has not reaped yet.
inline bool Ended(pid_t pid) {
    Stat stat;
    return !ReadStat("/proc/" + std::to_string(pid) + "/stat", stat) || stat.state == 'Z' || stat.state == 'X';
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

// A tool's: a leading thread ran since the last look.
inline bool RanSince(const TreeLook& before, const TreeLook& now, const std::set<pid_t>& leading) {
    for (const pid_t tid : leading) {
        const auto earlier = before.threads.find(tid);
        if (now.threads.at(tid).running > (earlier == before.threads.end() ? 0 : earlier->second.running)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// The guard.

class Guard {
public:
    // heartbeat: the watched tree's progress; nullptr where its CPU time is.
    Guard(pid_t root, const Heartbeat* heartbeat, double limitSeconds = StallLimitSeconds())
        : root_(root), heartbeat_(heartbeat), limitSeconds_(limitSeconds), lastBeat_(heartbeat ? heartbeat->Count() : 0),
          lastLook_(std::chrono::steady_clock::now()), last_(LookAt(root)) {}

    // Advances the stall clock by the time since the last look, less the time the machine held the leading
    // threads back, or resets it on progress; true once it reached the limit. Looks at most every kLookInterval.
    bool Blocked() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ < kLookInterval) return stalledSeconds_ >= limitSeconds_;
        const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastLook_);
        lastLook_ = now;
        TreeLook look = LookAt(root_);
        const std::set<pid_t> leading = LeadingThreads(root_, look);
        const std::uint64_t heldBack = LongestHeldBack(look, leading, std::uint64_t(interval.count()));
        const double stalled = double(interval.count()) - double(heldBack);
        const bool progressed = heartbeat_ ? BeatSince(lastBeat_, *heartbeat_) : RanSince(last_, look, leading);
        last_ = std::move(look);
        constexpr double kNanosecond = 1e-9;
        stalledSeconds_ = progressed ? 0 : std::max(0.0, stalledSeconds_ + stalled * kNanosecond);
        return stalledSeconds_ >= limitSeconds_;
    }

    std::string Verdict() const {
        char text[256];
        std::snprintf(text, sizeof text, "blocked: no progress for %.0f s %s (%s)", limitSeconds_,
                      inWallTime_ ? "of wall time (the machine's run-queue waits cannot be read here)" : "while it could run",
                      heartbeat_ ? ("last heartbeat: " + std::to_string(lastBeat_)).c_str() : "no CPU time used");
        return text;
    }

private:
    // The longest that the machine held a leading thread back since the last look, in ns; none where a leading
    // thread's waits cannot be read (the clock runs in wall time then).
    std::uint64_t LongestHeldBack(const TreeLook& look, const std::set<pid_t>& leading, std::uint64_t interval) {
        std::uint64_t longest = 0;
        bool waitsRead = true;
        for (const pid_t tid : leading) {
            const ThreadLook& thread = look.threads.at(tid);
            const auto before = last_.threads.find(tid);
            longest = std::max(longest, HeldBack(before == last_.threads.end() ? nullptr : &before->second, thread, interval));
            waitsRead = waitsRead && thread.waitRead;
        }
        inWallTime_ = inWallTime_ || !waitsRead;
        return waitsRead ? longest : 0;
    }

    pid_t root_;
    const Heartbeat* heartbeat_;
    double limitSeconds_;
    std::uint64_t lastBeat_;
    std::chrono::steady_clock::time_point lastLook_;
    TreeLook last_;
    double stalledSeconds_ = 0;
    bool inWallTime_ = false; // the clock ran in wall time at some look
};

struct Ending {
    int status = -1;     // as waitpid gave it; -1 where waitpid failed
    std::string blocked; // the guard's verdict where it killed the tree, else ""
};

// Waits for child's end under a guard; eachLook runs between looks (a caller drains the child's pipes there).
inline Ending WaitGuarded(pid_t child, const Heartbeat* heartbeat, const std::function<void()>& eachLook = {},
                          double limitSeconds = StallLimitSeconds()) {
    Guard guard(child, heartbeat, limitSeconds);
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
        std::this_thread::sleep_for(kLookInterval);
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
