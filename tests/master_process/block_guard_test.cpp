// The rows' guard against a block, as a row meets it: a child that can never go on (a thread holds the shared
// tables' lock of Calvorin's copy for ever and another waits for it) and a child that spins without a heartbeat
// are killed, with their descendants, and named blocked; a row that beats goes on however long it runs.
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "master_process.h"
#include "qorva_fptrap.h"

namespace master_process::guard {
namespace {

// Short, so that the rows meant to block end soon: a block runs the guard's clock at wall speed.
constexpr double kShortLimitSeconds = 2.0;
constexpr int kLongRowBeats = 150;
constexpr auto kLongRowBeatInterval = std::chrono::milliseconds(20); // 3 s in all, longer than the short limit

std::string VerdictAfterOneBeat() {
    char text[128];
    snprintf(text, sizeof text, "blocked: no progress for %.0f s while it could run (last heartbeat: 1)", kShortLimitSeconds);
    return text;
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

TEST(BlockGuard, NamesARowThatWaitsForTheTablesLockBlocked) {
    const MasterLibrary& library = Library("Calvorin");
    const ChildEnd end = InChildWithin(kShortLimitSeconds, [&] {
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
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL) << Describe(end);
    EXPECT_EQ(end.blocked, VerdictAfterOneBeat()) << Describe(end);
}

// The child forks a child that sleeps for ever, tells its id, then spins (as a handler called again and again).
TEST(BlockGuard, KillsASpinningRowAndItsChildren) {
    int told[2];
    ASSERT_EQ(pipe2(told, O_CLOEXEC | O_NONBLOCK), 0);
    const ChildEnd end = InChildWithin(kShortLimitSeconds, [&] {
        const pid_t sleeper = fork();
        if (sleeper == 0)
            for (;;) pause();
        if (sleeper < 0 || write(told[1], &sleeper, sizeof sleeper) != sizeof sleeper) return std::string("no sleeper\n");
        block_guard::Beat();
        for (std::atomic<unsigned> spins{0};;) spins.fetch_add(1, std::memory_order_relaxed);
    });
    pid_t sleeper = 0;
    const bool toldIt = read(told[0], &sleeper, sizeof sleeper) == sizeof sleeper;
    close(told[0]);
    close(told[1]);
    EXPECT_EQ(end.blocked, VerdictAfterOneBeat()) << Describe(end);
    ASSERT_TRUE(toldIt) << Describe(end);
    EXPECT_TRUE(block_guard::Ended(sleeper)) << "the child's child " << sleeper << " lives on";
}

TEST(BlockGuard, LetsARowThatBeatsRunPastTheLimit) {
    const ChildEnd end = InChildWithin(kShortLimitSeconds, [] {
        for (int k = 0; k < kLongRowBeats; ++k) {
            block_guard::Beat();
            std::this_thread::sleep_for(kLongRowBeatInterval);
        }
        return std::string();
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

} // namespace
} // namespace master_process::guard
