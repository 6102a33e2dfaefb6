// The tests' guard against a block: a process and all its descendants watched from the test's own process, and
// killed once they have made no progress for a minute during which they could have run. Time the machine held the
// tree back (its threads waiting for a core) does not count, so a busy machine slows the guard's clock instead of
// ending a slow row; a block (every thread asleep in a lock, an open, a read) or a livelock runs it at wall speed.
//
// Progress is a heartbeat where the watched process can give one (a counter in memory shared across fork, which
// the row's loops advance), else the tree's CPU time advancing (a tool: nothing of the test runs in it).
#pragma once

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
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

// Set in the watched child, on the row's thread.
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

// root and its descendants, parents before their children.
inline std::vector<pid_t> Tree(pid_t root) {
    std::vector<pid_t> tree{root};
    for (std::size_t at = 0; at < tree.size(); ++at) {
        const pid_t pid = tree[at];
        for (const pid_t tid : NumberedEntries("/proc/" + std::to_string(pid) + "/task")) {
            FILE* children = std::fopen((TaskFolder(pid, tid) + "/children").c_str(), "re");
            if (!children) continue;
            for (int child; std::fscanf(children, "%d", &child) == 1;) tree.push_back(child);
            std::fclose(children);
        }
    }
    return tree;
}

struct ThreadTimes {
    std::uint64_t running = 0; // ns on a core
    std::uint64_t waiting = 0; // ns runnable in a run queue: held back by the machine
};

using TreeTimes = std::map<pid_t, ThreadTimes>; // by thread id

// Every thread's times; a thread whose schedstat is missing has waited for nothing.
inline TreeTimes LookAt(pid_t root) {
    TreeTimes times;
    for (const pid_t pid : Tree(root))
        for (const pid_t tid : NumberedEntries("/proc/" + std::to_string(pid) + "/task")) {
            ThreadTimes thread;
            if (FILE* schedstat = std::fopen((TaskFolder(pid, tid) + "/schedstat").c_str(), "re")) {
                unsigned long long running = 0, waiting = 0;
                if (std::fscanf(schedstat, "%llu %llu", &running, &waiting) == 2) thread = {running, waiting};
                std::fclose(schedstat);
            }
            times[tid] = thread;
        }
    return times;
}

// Whether pid has ended: gone, or a zombie that its parent has not reaped yet.
inline bool Ended(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!stat) return true;
    char state = '?';
    const bool read = std::fscanf(stat, "%*d (%*[^)]) %c", &state) == 1;
    std::fclose(stat);
    return read && (state == 'Z' || state == 'X');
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
// The guard.

class Guard {
public:
    // heartbeat: the watched tree's progress; nullptr where its CPU time is.
    Guard(pid_t root, const Heartbeat* heartbeat, double limitSeconds = StallLimitSeconds())
        : root_(root), heartbeat_(heartbeat), limitSeconds_(limitSeconds), lastBeat_(heartbeat ? heartbeat->Count() : 0),
          lastLook_(std::chrono::steady_clock::now()), last_(LookAt(root)) {}

    // Advances the stall clock by the time since the last look, less the time the machine held the tree back, or
    // resets it on progress; true once it reached the limit. Looks at most every kLookInterval.
    bool Blocked() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ < kLookInterval) return stalledSeconds_ >= limitSeconds_;
        const double interval = std::chrono::duration<double>(now - lastLook_).count();
        lastLook_ = now;
        TreeTimes times = LookAt(root_);
        std::uint64_t heldBack = 0;
        bool ran = false;
        for (const auto& [tid, thread] : times) {
            const auto before = last_.find(tid);
            const ThreadTimes earlier = before == last_.end() ? ThreadTimes{} : before->second;
            if (thread.waiting > earlier.waiting) heldBack = std::max(heldBack, thread.waiting - earlier.waiting);
            if (thread.running > earlier.running) ran = true;
        }
        last_ = std::move(times);
        const std::uint64_t beat = heartbeat_ ? heartbeat_->Count() : 0;
        if (heartbeat_ ? beat != lastBeat_ : ran) {
            lastBeat_ = beat;
            stalledSeconds_ = 0;
            return false;
        }
        // A wait shows when it ends, possibly several looks later: taken off the stall counted meanwhile.
        constexpr double kNanosecond = 1e-9;
        stalledSeconds_ = std::max(0.0, stalledSeconds_ + interval - double(heldBack) * kNanosecond);
        return stalledSeconds_ >= limitSeconds_;
    }

    std::string Verdict() const {
        char text[160];
        std::snprintf(text, sizeof text, "blocked: no progress for %.0f s while it could run (%s)", limitSeconds_,
                      heartbeat_ ? ("last heartbeat: " + std::to_string(lastBeat_)).c_str() : "no CPU time used");
        return text;
    }

private:
    pid_t root_;
    const Heartbeat* heartbeat_;
    double limitSeconds_;
    std::uint64_t lastBeat_;
    std::chrono::steady_clock::time_point lastLook_;
    TreeTimes last_;
    double stalledSeconds_ = 0;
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
