// The rows' guard against a block, as rows and tools meet it: one table of cases at a short limit.
// A row that can never go on is killed with its descendants and named blocked after its one beat, with how the
// guard's clock ran: a thread of it waits for the shared tables' lock of Calvorin's copy, held for ever; its own
// thread waits for a lock beside helper threads that spin on its core; it spins (as a handler called again and
// again) beside a child of its own; it waits on a futex word of its own, which the guard does not follow, beside a
// spinning thread whose id lies where a mutex keeps its owner's; it joins a spinning worker, or waits for a lock a
// spinning thread holds, where the guard cannot read its system call or its memory; it waits on a futex word of its
// own, then for a lock where the guard cannot read its memory, named with both causes in turn. A row goes on however
// long it runs while it beats, and while the machine holds it back, on its own thread or in a worker whose lock it
// waits for and which it joins. A tool under block_guard_run that waits for ever beside a spinning process, or that
// spins, is killed (124); one that reads a child's output while the machine holds both back goes on; one that ends
// by a signal blocked in the mask block_guard_run inherited ends block_guard_run by that signal.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "master_process.h"
#include "qorva_fptrap.h"

namespace master_process::guard {
namespace {

// Short, so that the cases meant to block end soon: a block runs the guard's clock at wall speed.
constexpr double kShortLimitSeconds = 2.0;
constexpr int kLongRowBeats = 150;
constexpr auto kLongRowBeatInterval = std::chrono::milliseconds(20); // 3 s in all, longer than the short limit
// A block beside spinning helpers is named once the limit has passed in wall time; the row waits for the lock
// five times as long. Beside 8 helpers on one core, a guard that took the helpers' run-queue waits off its clock
// would take eight times the limit.
constexpr int kSpinningHelpers = 8;
constexpr auto kNamedWithin = std::chrono::duration<double>(5 * kShortLimitSeconds);
// The rows that the machine holds back run at the least priority on one core beside 4 spinning processes of the
// test's: each 6 ms of CPU time of theirs takes seconds there, in slices some seconds apart.
constexpr int kMachineSpinners = 4;
constexpr auto kHeldBackWork = std::chrono::milliseconds(6);
// A blocked tool waits this long (and a process beside it spins as long), far past the short limit.
constexpr int kToolWaitSeconds = 10;
// A tool that the machine holds back runs at the least niceness beside the spinning processes: its shell's loop,
// some ms of CPU time, and the starts of its processes take seconds there.
constexpr const char* kLeastNiceness = "19";
constexpr int kShellLoopRounds = 10000;

// The verdicts, as regular expressions: the guard's clock as it ran, and what the guard last saw progress by.
const std::string kCouldRun = " while it could run";
const std::string kLastHeartbeat = "last heartbeat: 1";
const std::string kNoWait = "no wait of a leading thread began or ended";

std::string NotFollowedWait(const std::string& call) {
    return "while a leading thread waited in " + call + ", which the guard does not follow";
}

std::string UnreadableWait(const std::string& file) {
    return "\\(what a leading thread waits for cannot be read here: /proc/[0-9]+/" + file + "\\)";
}

// The clock in wall time for `causes`, in the order the stall first saw them; with the part of it the clock took
// back, where a busy machine held a leading thread back for longer than the time between two looks.
std::string InWallTime(const std::vector<std::string>& causes) {
    std::string pattern = ", [0-9]+\\.[0-9] s of it in wall time ";
    for (std::size_t at = 0; at < causes.size(); ++at) pattern += (at > 0 ? "; then " : "") + causes[at];
    return pattern + "(; [0-9]+\\.[0-9] s more in wall time is not counted, taken off the clock with run-queue waits "
                     "of a leading thread that outlasted the time between two looks)?";
}

std::string NotFollowed(const std::string& call) { return InWallTime({NotFollowedWait(call)}); }

std::string Unreadable(const std::string& file) { return InWallTime({UnreadableWait(file)}); }

// A thread's pause, as glibc makes it where the architecture has no pause call.
const std::string kPause = "(pause|rt_sigsuspend)";

bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

std::string VerdictOf(const std::string& clock, const std::string& detail) {
    char limit[64];
    snprintf(limit, sizeof limit, "blocked: no progress for %.0f s", kShortLimitSeconds);
    return limit + clock + " \\(" + detail + "\\)";
}

// The first core this thread may run on.
int FirstCore() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &allowed)) return core;
    return 0;
}

// Pins the calling thread to `core`, and the threads it starts after.
bool PinTo(int core) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(core, &only);
    return sched_setaffinity(0, sizeof only, &only) == 0;
}

[[noreturn]] void Spin() {
    for (std::atomic<unsigned> spins{0};;) spins.fetch_add(1, std::memory_order_relaxed);
}

// Processes of the test's own, outside the rows' trees, that spin on one core while they are in scope.
class SpinningProcesses {
public:
    explicit SpinningProcesses(int core) {
        fflush(nullptr);
        for (int k = 0; k < kMachineSpinners; ++k)
            if (const pid_t spinner = fork(); spinner == 0) {
                PinTo(core);
                Spin();
            } else if (spinner > 0) {
                pids_.push_back(spinner);
            }
    }
    ~SpinningProcesses() {
        for (const pid_t spinner : pids_) {
            kill(spinner, SIGKILL);
            waitpid(spinner, nullptr, 0);
        }
    }
    SpinningProcesses(const SpinningProcesses&) = delete;
    SpinningProcesses& operator=(const SpinningProcesses&) = delete;

    // Ends them, from a child of the test too, which cannot wait for them.
    void Stop() const {
        for (const pid_t spinner : pids_) kill(spinner, SIGKILL);
    }
    std::string Missing() const {
        return pids_.size() == kMachineSpinners ? "" : "the spinning processes could not all be started\n";
    }

private:
    std::vector<pid_t> pids_;
};

// Runs `row` with the guard taking the /proc files named in `hidden` as unreadable, as stricter rules make them.
ChildEnd WithHiddenFiles(const char* hidden, ChildEnd (*row)()) {
    setenv(block_guard::kHiddenFilesVariable, hidden, 1);
    const ChildEnd end = row();
    unsetenv(block_guard::kHiddenFilesVariable);
    return end;
}

// Forks; the child runs `run` with the write end of a pipe, and ends as `run` ends it. The child is waited for under
// the test's own guard (its CPU time, at the guard's own limit); what came through the pipe is the report.
ChildEnd Forked(const std::function<void(int pipe)>& run) {
    int text[2];
    if (pipe2(text, O_CLOEXEC) != 0) return {-1, "no pipe\n", ""};
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(text[0]);
        run(text[1]);
        _exit(127);
    }
    close(text[1]);
    if (child < 0) {
        close(text[0]);
        return {-1, "fork failed\n", ""};
    }
    ChildEnd end;
    fcntl(text[0], F_SETFL, O_NONBLOCK);
    const block_guard::Ending ending = block_guard::WaitGuarded(child, nullptr, [&] { DrainPipe(text[0], end.report); });
    DrainPipe(text[0], end.report);
    close(text[0]);
    end.status = ending.status;
    end.blocked = ending.blocked;
    return end;
}

// ---------------------------------------------------------------------------------------------------------------
// Rows that never go on.

// Locks `lock` on a thread of the process's own that holds it for ever, asleep.
template <typename Lock>
void HoldForEver(Lock& lock) {
    std::atomic<bool> held{false};
    std::thread([&] {
        lock.lock();
        held = true;
        for (;;) pause();
    }).detach();
    while (!held) std::this_thread::yield();
}

// Waits on a futex word of the process's own, which nothing wakes, for `duration`: a wait the guard does not follow.
void WaitOnAWordOfItsOwn(std::chrono::duration<double> duration) {
    std::atomic<int> word{0};
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now).count();
        const timespec within{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
        syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, &within, nullptr, 0);
    }
}

// A fork's `parent` callback that never returns: registered after the libraries, it runs before theirs, which
// would let go of the locks their `prepare` took (the shared tables' lock among them).
std::atomic<bool> gForkHeld{false};

void NeverLetGo(void*) {
    gForkHeld = true;
    for (;;) pause();
}

QorvaForkLocks gNeverLettingGo = {nullptr, NeverLetGo, nullptr, nullptr, nullptr};

// The process's register of fork locks, or null.
decltype(&qorva_fptrap_fork_register) ForkRegister() {
    void* trapLibrary = dlopen(fmu_copies::kTrapHandlerLibrary, RTLD_NOLOAD | RTLD_LAZY);
    if (!trapLibrary) return nullptr;
    auto found = reinterpret_cast<decltype(&qorva_fptrap_fork_register)>(
        dlvsym(trapLibrary, "qorva_fptrap_fork_register", QORVA_FPTRAP_FORK_REGISTER_VERSION));
    dlclose(trapLibrary);
    return found;
}

ChildEnd WaitsForTheTablesLock() {
    const MasterLibrary& library = Library("Calvorin");
    return InChildWithin(kShortLimitSeconds, [&] {
        const auto join = ForkRegister();
        if (!join) return std::string("no register of fork locks in the process\n");
        join(&gNeverLettingGo);
        std::thread([] {
            if (fork() == 0) _exit(0);
        }).detach();
        while (!gForkHeld) std::this_thread::yield();
        MasterLogger logger;
        fmi2Component c = Instantiate(library, logger, "waiting", false);
        if (!c) return "fmi2Instantiate failed\n" + logger.problems;
        block_guard::Beat();
        Initialize(library, c, logger); // reads the tables: waits for the lock for ever
        return std::string("the initialization did not wait for the tables' lock\n");
    });
}

// The row's thread waits for a lock that a thread of its own holds for ever, while helper threads spin on its core.
ChildEnd WaitsForALockBesideSpinningHelpers() {
    return InChildWithin(kShortLimitSeconds, [] {
        if (!PinTo(FirstCore())) return std::string("the row could not be pinned to a core\n");
        std::timed_mutex lock;
        HoldForEver(lock);
        for (int k = 0; k < kSpinningHelpers; ++k) std::thread(Spin).detach();
        block_guard::Beat();
        if (lock.try_lock_for(kNamedWithin)) return std::string("the lock was free\n");
        char text[96];
        snprintf(text, sizeof text, "the guard did not name the row blocked within %.0f s\n", kNamedWithin.count());
        return std::string(text);
    });
}

// The row's thread waits on a futex word of its own, a wait the guard does not follow, while helper threads spin
// on its core: one of them with its id where a mutex keeps its owner's beside its lock word, which must not make
// the guard take the wait for a lock's and the spinning thread, held back by the others, for its owner.
ChildEnd WaitsOnAWordBesideASpinningThreadsId() {
    return InChildWithin(kShortLimitSeconds, [] {
        if (!PinTo(FirstCore())) return std::string("the row could not be pinned to a core\n");
        static_assert(offsetof(pthread_mutex_t, __data.__owner) == 2 * sizeof(int), "an owner two words on");
        struct {
            std::atomic<int> word{0};
            int unused = 0;
            std::atomic<pid_t> neighbour{0};
        } words;
        std::thread([&] {
            words.neighbour = gettid();
            Spin();
        }).detach();
        while (words.neighbour == 0) std::this_thread::yield();
        for (int k = 1; k < kSpinningHelpers; ++k) std::thread(Spin).detach();
        block_guard::Beat();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kNamedWithin);
        const timespec within{time_t(seconds.count()), 0};
        syscall(SYS_futex, &words.word, FUTEX_WAIT_PRIVATE, 0, &within, nullptr, 0);
        return std::string("the guard did not name the row blocked within the wait\n");
    });
}

// The row's thread waits on a futex word of its own for half the limit, then for a lock that a thread of its own
// holds for ever: a wait the guard does not follow, then one it cannot read where the process's memory is hidden.
ChildEnd WaitsOnAWordThenForALockHeldForEver() {
    return InChildWithin(kShortLimitSeconds, [] {
        std::mutex lock;
        HoldForEver(lock);
        block_guard::Beat();
        WaitOnAWordOfItsOwn(std::chrono::duration<double>(kShortLimitSeconds / 2));
        lock.lock();
        return std::string("the lock was free\n");
    });
}

// The row's thread joins a worker that spins.
ChildEnd JoinsASpinningWorker() {
    return InChildWithin(kShortLimitSeconds, [] {
        std::thread worker(Spin);
        block_guard::Beat();
        worker.join();
        return std::string("the worker ended\n");
    });
}

// The row's thread waits for a lock that a spinning thread holds.
ChildEnd WaitsForALockASpinningThreadHolds() {
    return InChildWithin(kShortLimitSeconds, [] {
        std::mutex lock;
        std::atomic<bool> held{false};
        std::thread([&] {
            lock.lock();
            held = true;
            Spin();
        }).detach();
        while (!held) std::this_thread::yield();
        block_guard::Beat();
        lock.lock();
        return std::string("the lock was free\n");
    });
}

// The row forks a child that sleeps for ever, tells its id, then spins; that child must have ended with it.
ChildEnd SpinsBesideAChildOfItsOwn() {
    int told[2];
    if (pipe2(told, O_CLOEXEC | O_NONBLOCK) != 0) return {-1, "no pipe\n", ""};
    ChildEnd end = InChildWithin(kShortLimitSeconds, [&] {
        const pid_t sleeper = fork();
        if (sleeper == 0)
            for (;;) pause();
        if (sleeper < 0 || write(told[1], &sleeper, sizeof sleeper) != sizeof sleeper) return std::string("no sleeper\n");
        block_guard::Beat();
        Spin();
    });
    pid_t sleeper = 0;
    const bool toldIt = read(told[0], &sleeper, sizeof sleeper) == sizeof sleeper;
    close(told[0]);
    close(told[1]);
    if (!toldIt) end.report += "the child told no child of its own\n";
    else if (!block_guard::Ended(sleeper)) end.report += "the child's child " + std::to_string(sleeper) + " lives on\n";
    return end;
}

// ---------------------------------------------------------------------------------------------------------------
// Rows that go on past the limit.

ChildEnd BeatsPastTheLimit() {
    return InChildWithin(kShortLimitSeconds, [] {
        for (int k = 0; k < kLongRowBeats; ++k) {
            block_guard::Beat();
            std::this_thread::sleep_for(kLongRowBeatInterval);
        }
        return std::string();
    });
}

std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// An amount of CPU time on the calling thread.
void Work(std::chrono::nanoseconds amount) {
    for (const auto done = ThreadCpuTime() + amount; ThreadCpuTime() < done;) {
    }
}

// Where a row's guard runs: in the test's process, or held back as the row is (in a process of its own at the least
// priority on the row's core, where it looks seldom, at times more than the limit apart).
enum class GuardRuns { InTheTest, HeldBackToo };

// A row whose work (`work`) gets its CPU time in slices far apart: pinned to one core with spinning processes
// outside its tree, at the least priority (SCHED_IDLE, which the threads it starts take too). Its leading threads
// run for far less than the limit, and wait in the run queue for longer than the limit, at a stretch too. It
// beats once the work is done.
ChildEnd HeldBackByTheMachine(void (*work)(), GuardRuns guardRuns) {
    const int core = FirstCore();
    const SpinningProcesses spinners(core);
    const sched_param none{};
    const auto row = [&] {
        return InChildWithin(kShortLimitSeconds, [&] {
            if (!PinTo(core) || sched_setscheduler(0, SCHED_IDLE, &none) != 0)
                return std::string("the row could not be put at the least priority on one core\n");
            const auto start = std::chrono::steady_clock::now();
            work();
            const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
            spinners.Stop(); // the rest runs at once
            block_guard::Beat();
            fprintf(stderr, "the row's work took %.1f s\n", taken.count());
            return std::string();
        });
    };
    ChildEnd end = guardRuns == GuardRuns::InTheTest ? row() : Forked([&](int told) {
        const ChildEnd ended = PinTo(core) && sched_setscheduler(0, SCHED_IDLE, &none) == 0
                                   ? row()
                                   : ChildEnd{0, "the guard could not be put at the least priority on one core\n", ""};
        const std::string said = EndedCleanly(ended) ? ended.report : Describe(ended);
        const bool toldAll = write(told, said.data(), said.size()) == ssize_t(said.size());
        _exit(EndedCleanly(ended) && said.empty() && toldAll ? 0 : 1);
    });
    end.report += spinners.Missing();
    return end;
}

// The guard held back too: a runnable thread that ran early in a long interval between looks and waited for the
// rest of it counts as held back for that rest.
ChildEnd HeldBackOnItsOwnThread() {
    return HeldBackByTheMachine([] { Work(kHeldBackWork); }, GuardRuns::HeldBackToo);
}

// The work on a worker thread, twice: the row's thread waits for a lock the worker holds during the first, then
// joins it during the second. The guard looks often, so that the row's thread is asleep at most looks: the time
// held back is the worker's.
void WorkInAWorkerItWaitsFor() {
    std::mutex lock;
    std::atomic<bool> held{false};
    std::thread worker([&] {
        {
            const std::lock_guard holding(lock);
            held = true;
            Work(kHeldBackWork);
        }
        Work(kHeldBackWork);
    });
    while (!held) std::this_thread::yield();
    lock.lock();
    lock.unlock();
    worker.join();
}

ChildEnd HeldBackInAWorkerItWaitsFor() { return HeldBackByTheMachine(WorkInAWorkerItWaitsFor, GuardRuns::InTheTest); }

// ---------------------------------------------------------------------------------------------------------------
// Tools under block_guard_run.

// block_guard_run on `command` at the short limit, with signal `blocked` (0: none) blocked in the mask it
// inherits, no core files, and, where `core` is given, on that core only: its standard error as the report.
ChildEnd UnderBlockGuardRun(std::vector<const char*> command, int blocked, int core = -1) {
    char factor[32];
    snprintf(factor, sizeof factor, "%.17g", kShortLimitSeconds / block_guard::kStallLimitSeconds);
    command.insert(command.begin(), BLOCK_GUARD_RUN);
    command.push_back(nullptr);
    return Forked([&](int error) {
        dup2(error, STDERR_FILENO);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        sigset_t mask;
        sigemptyset(&mask);
        if (blocked != 0) sigaddset(&mask, blocked);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        setenv(block_guard::kTimeoutFactorVariable, factor, 1);
        if (core >= 0 && !PinTo(core)) _exit(1);
        execv(BLOCK_GUARD_RUN, const_cast<char* const*>(command.data()));
    });
}

// The tool waits for ever (a sleep far past the limit) while a process it leaves beside it spins as long.
ChildEnd ToolWaitsBesideASpinningProcess() {
    const std::string wait = std::to_string(kToolWaitSeconds);
    const std::string script = "timeout " + wait + " sh -c 'while :; do :; done' & exec sleep " + wait;
    return UnderBlockGuardRun({"sh", "-c", script.c_str()}, 0);
}

// The tool spins: it runs on without a wait.
ChildEnd ToolSpins() { return UnderBlockGuardRun({"sh", "-c", "while :; do :; done"}, 0); }

// The tool, a shell, reads the output of a child shell that loops for some ms of CPU time (a wait the guard
// follows to the child), while the machine holds them back for longer than the limit.
ChildEnd ToolReadsAChildsOutputHeldBack() {
    const std::string rounds = std::to_string(kShellLoopRounds);
    const std::string loop = "i=0; while [ $i -lt " + rounds + " ]; do i=$((i+1)); done; echo $i";
    const std::string script = "x=$(sh -c '" + loop + "'); [ \"$x\" = " + rounds + " ]";
    const int core = FirstCore();
    const SpinningProcesses spinners(core);
    ChildEnd end = UnderBlockGuardRun({"nice", "-n", kLeastNiceness, "sh", "-c", script.c_str()}, 0, core);
    end.report += spinners.Missing();
    return end;
}

// The tool ends by SIGSEGV, a fault (a recursion past a small stack), with SIGSEGV blocked.
ChildEnd ToolEndsByABlockedSignal() {
    return UnderBlockGuardRun({"bash", "-c", "ulimit -s 256; unset FUNCNEST; f() { f; }; f"}, SIGSEGV);
}

// ---------------------------------------------------------------------------------------------------------------
// The table.

enum class Expected {
    NamedBlocked, // killed by SIGKILL and named blocked after its one beat, with the clock as `clock`, nothing reported
    Clean,        // exited 0
    ToolBlocked,  // block_guard_run exited with kBlockedExitStatus, naming the tool blocked with the clock as `clock`
    BySegv,       // block_guard_run ended by SIGSEGV, as the tool did
};

struct Case {
    const char* name;
    ChildEnd (*run)();
    Expected expected;
    std::string clock = ""; // how the verdict says the guard's clock ran, as a regular expression
};

const Case kCases[] = {
    {"WaitsForTheTablesLock", WaitsForTheTablesLock, Expected::NamedBlocked, NotFollowed(kPause)},
    {"WaitsForALockBesideSpinningHelpers", WaitsForALockBesideSpinningHelpers, Expected::NamedBlocked,
     NotFollowed(kPause)},
    {"SpinsBesideAChildOfItsOwn", SpinsBesideAChildOfItsOwn, Expected::NamedBlocked, kCouldRun},
    {"WaitsOnAWordBesideASpinningThreadsId", WaitsOnAWordBesideASpinningThreadsId, Expected::NamedBlocked,
     NotFollowed("futex")},
    {"JoinsASpinningWorker", JoinsASpinningWorker, Expected::NamedBlocked, kCouldRun},
    {"JoinsASpinningWorkerWithoutItsSystemCall", [] { return WithHiddenFiles("syscall", JoinsASpinningWorker); },
     Expected::NamedBlocked, Unreadable("task/[0-9]+/syscall")},
    {"WaitsForALockASpinningThreadHoldsWithoutItsMemory",
     [] { return WithHiddenFiles("mem", WaitsForALockASpinningThreadHolds); }, Expected::NamedBlocked,
     Unreadable("mem")},
    {"WaitsOnAWordThenForALockWithoutItsMemory",
     [] { return WithHiddenFiles("mem", WaitsOnAWordThenForALockHeldForEver); }, Expected::NamedBlocked,
     InWallTime({NotFollowedWait("futex"), UnreadableWait("mem")})},
    {"BeatsPastTheLimit", BeatsPastTheLimit, Expected::Clean},
    {"HeldBackOnItsOwnThread", HeldBackOnItsOwnThread, Expected::Clean},
    {"HeldBackInAWorkerItWaitsFor", HeldBackInAWorkerItWaitsFor, Expected::Clean},
    {"ToolWaitsBesideASpinningProcess", ToolWaitsBesideASpinningProcess, Expected::ToolBlocked,
     NotFollowed("clock_nanosleep")},
    {"ToolSpins", ToolSpins, Expected::ToolBlocked, kCouldRun},
    {"ToolReadsAChildsOutputHeldBack", ToolReadsAChildsOutputHeldBack, Expected::Clean},
    {"ToolEndsByABlockedSignal", ToolEndsByABlockedSignal, Expected::BySegv},
};

class BlockGuard : public testing::TestWithParam<Case> {};

TEST_P(BlockGuard, EndsTheCaseAsItShould) {
    const ChildEnd end = GetParam().run();
    switch (GetParam().expected) {
    case Expected::NamedBlocked:
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL) << Describe(end);
        EXPECT_TRUE(Matches(end.blocked, VerdictOf(GetParam().clock, kLastHeartbeat))) << Describe(end);
        EXPECT_EQ(end.report, "");
        break;
    case Expected::Clean:
        EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
        break;
    case Expected::ToolBlocked:
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == block_guard::kBlockedExitStatus) << Describe(end);
        EXPECT_TRUE(Matches(end.report, "sh: " + VerdictOf(GetParam().clock, kNoWait) + "\n")) << end.report;
        break;
    case Expected::BySegv:
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGSEGV) << Describe(end);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockGuard, testing::ValuesIn(kCases), RowName<Case>);

} // namespace
} // namespace master_process::guard
