// A master's thread unwound through a library's frames: cancelled (deferred) while it initializes, ended by
// pthread_exit in the master's logger, or unwound by the master's own C++ exception thrown from its logger. The
// process lives, the master's exception reaches the master's catch with its type and text, the thread's rounding
// mode and signal mask are the master's as the unwind leaves the library, the crossed instance can be freed, and
// an instance the master holds meanwhile, and a new one, run.
#include <fcntl.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "master_process.h"

namespace master_process::unwinding {
namespace {

constexpr int kWorkerSteps = 5;
constexpr int kBystanderSteps = 5;
constexpr int kNewRunSteps = 5;

// An instance of the master's on the master's thread, instantiated before another thread is unwound and run after
// it. It is not initialized before: an initialized instance keeps the tables of Calvorin and Pellidar loaded,
// and the unwound thread's initialization would read none (no message, no cancellation point) while it lives.
struct Bystander {
    MasterLogger logger;
    fmi2Component instance = nullptr;
};

std::string StartBystander(const MasterLibrary& library, Bystander& bystander) {
    bystander.instance = Instantiate(library, bystander.logger, "bystander", false);
    return bystander.instance ? "" : "the bystander's fmi2Instantiate failed\n" + bystander.logger.problems;
}

// After the unwind and the crossed instance freed: the bystander runs, and so does a new instance on this thread.
std::string RunOnAfterTheUnwind(const MasterLibrary& library, Bystander& bystander) {
    std::string problems;
    std::string failed = Initialize(library, bystander.instance, bystander.logger);
    if (failed.empty()) failed = Step(library, bystander.instance, 0, kBystanderSteps, bystander.logger);
    if (failed.empty()) failed = Terminate(library, bystander.instance, bystander.logger);
    FreeInstance(library, bystander.instance);
    if (!failed.empty()) problems += "after the unwind, the bystander: " + failed;
    MasterLogger logger;
    failed = CompleteRun(library, logger, "after", true, kNewRunSteps);
    if (!failed.empty()) problems += "after the unwind, a new run: " + failed;
    return problems;
}

// A worker of the master's, with its own rounding mode and signal mask. Its instance goes to `crossed` once
// instantiated, and back to nullptr before it is freed.
struct Worker {
    const MasterLibrary* library = nullptr;
    ThreadEnvironment own = MasterThreadEnvironment(FE_UPWARD);
    MasterLogger logger;
    const char* armedFrom = nullptr; // the call from which the logger acts; nullptr: from the start
    bool again = false;              // runs again and again (until cancelled)
    std::atomic<fmi2Component> crossed{nullptr};
    std::atomic<const char*> call{""}; // the FMI call it is in or made last
    int runs = 0;
    std::string failedRun;
    ThreadEnvironment atEnd; // as the unwind reached the worker's own outermost frame
};

// Records the thread's environment when the worker's outermost frame is left, by return or by unwinding.
struct EndWitness {
    Worker& worker;
    ~EndWitness() { worker.atEnd = CurrentThreadEnvironment(); }
};

// Cancellation is enabled only from instantiation to termination, so that it lands in setup, initialization or a
// step, in the master's logger or in a cancellation point of the library's own (a table file read).
void* WorkerMain(void* argument) {
    Worker& worker = *static_cast<Worker*>(argument);
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    Apply(worker.own);
    EndWitness witness{worker};
    const Watch watch{[&worker](std::string_view call) {
                          worker.call = call.data();
                          if (worker.armedFrom && call == worker.armedFrom) worker.logger.armed = true;
                      },
                      {}};
    worker.logger.armed = !worker.armedFrom;
    const MasterLibrary& library = *worker.library;
    do {
        fmi2Component c = Instantiate(library, worker.logger, "worker", true, watch);
        if (!c) {
            worker.failedRun = "fmi2Instantiate failed\n" + worker.logger.problems;
            return nullptr;
        }
        worker.crossed = c;
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
        std::string failed = Initialize(library, c, worker.logger, watch);
        if (failed.empty()) failed = Step(library, c, 0, kWorkerSteps, worker.logger, watch);
        if (failed.empty()) failed = Terminate(library, c, worker.logger, watch);
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
        worker.crossed = nullptr;
        FreeInstance(library, c, watch);
        if (!failed.empty()) {
            worker.failedRun = failed;
            return nullptr;
        }
        ++worker.runs;
    } while (worker.again);
    return nullptr;
}

// What the worker's end shows: its join value, its environment as it left the library, and the crossed instance
// freed by the master.
std::string ExpectWorkerEnded(Worker& worker, pthread_t thread, void* expectedResult, const char* how) {
    void* result = nullptr;
    if (pthread_join(thread, &result) != 0) return "pthread_join failed\n";
    std::string problems;
    if (result != expectedResult) {
        problems += std::string("the worker was not ") + how + " (it was in " + worker.call.load() + " after " +
                    std::to_string(worker.runs) + " runs)\n" + worker.failedRun;
        return problems;
    }
    fprintf(stderr, "%s: %s in %s%s after %d runs\n", worker.library->name.c_str(), how, worker.call.load(),
            worker.logger.inCancellationPoint ? " (in the master's logger)" : "", worker.runs);
    if (std::string d = EnvironmentDifference(worker.own, worker.atEnd); !d.empty())
        problems += "the worker's environment as the unwind left the library: " + d;
    if (fmi2Component crossed = worker.crossed.load())
        FreeInstance(*worker.library, crossed);
    else
        problems += "the worker ended outside its instance's calls: no instance was crossed\n";
    return problems;
}

using LibraryAndDelay = std::tuple<std::string, int>;

class CancelledWorker : public testing::TestWithParam<LibraryAndDelay> {};

TEST_P(CancelledWorker, EndsCancelledAndTheLibraryRunsOn) {
    const auto& [name, delayMilliseconds] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild([&, delay = delayMilliseconds] {
        Bystander bystander;
        if (std::string failed = StartBystander(library, bystander); !failed.empty()) return failed;
        Worker worker;
        worker.library = &library;
        worker.again = true;
        worker.logger.action = LoggerAction::CancellationPoint;
        worker.logger.devNull = open("/dev/null", O_WRONLY);
        pthread_t thread;
        if (pthread_create(&thread, nullptr, WorkerMain, &worker) != 0) return std::string("pthread_create failed");
        usleep(static_cast<useconds_t>(delay) * 1000);
        pthread_cancel(thread);
        std::string problems = ExpectWorkerEnded(worker, thread, PTHREAD_CANCELED, "cancelled");
        return problems + RunOnAfterTheUnwind(library, bystander);
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, CancelledWorker,
                         testing::Combine(testing::ValuesIn(LibraryNames()), testing::Values(3, 7, 15, 40)),
                         [](const testing::TestParamInfo<LibraryAndDelay>& info) {
                             return std::get<0>(info.param) + "_" + std::to_string(std::get<1>(info.param)) + "ms";
                         });

class LoggerEndingTheThread : public testing::TestWithParam<std::string> {};

TEST_P(LoggerEndingTheThread, EndsTheWorkerAndTheLibraryRunsOn) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&] {
        Bystander bystander;
        if (std::string failed = StartBystander(library, bystander); !failed.empty()) return failed;
        Worker worker;
        worker.library = &library;
        worker.logger.action = LoggerAction::EndThread;
        worker.armedFrom = "fmi2ExitInitializationMode";
        pthread_t thread;
        if (pthread_create(&thread, nullptr, WorkerMain, &worker) != 0) return std::string("pthread_create failed");
        std::string problems = ExpectWorkerEnded(worker, thread, kThreadEndedByLogger, "ended by pthread_exit");
        return problems + RunOnAfterTheUnwind(library, bystander);
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, LoggerEndingTheThread, testing::ValuesIn(LibraryNames()), ParameterName);

using LibraryAndThrow = std::tuple<std::string, LoggerAction>;

// "" when the exception caught is the one the logger threw.
std::string CaughtWhatWasThrown(LoggerAction thrown, LoggerAction caught, const std::string& text) {
    if (caught != thrown) return "the master caught an exception of another type than it threw\n";
    if (text != kStopText) return "the master's exception arrived with the text \"" + text + "\"\n";
    return "";
}

class LoggerThrowing : public testing::TestWithParam<LibraryAndThrow> {};

// The logger throws on the first message from fmi2ExitInitializationMode on (Calvorin and Pellidar send theirs as
// they read their tables in it, the compact libraries in the calls after it); the master catches around its run,
// on the thread that made it, then frees the crossed instance from another thread.
TEST_P(LoggerThrowing, ReachesTheMastersCatch) {
    const auto& [name, thrown] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild([&, thrown = thrown] {
        Bystander bystander;
        if (std::string failed = StartBystander(library, bystander); !failed.empty()) return failed;
        const ThreadEnvironment before = CurrentThreadEnvironment();
        const ThreadEnvironment master = MasterThreadEnvironment(FE_DOWNWARD);
        MasterLogger logger;
        logger.action = thrown;
        std::string_view thrownIn;
        const Watch watch{[&](std::string_view call) {
                              thrownIn = call;
                              if (call == "fmi2ExitInitializationMode") logger.armed = true;
                          },
                          {}};
        Apply(master);
        fmi2Component crossed = Instantiate(library, logger, "thrown", true, watch);
        if (!crossed) return "fmi2Instantiate failed\n" + logger.problems;
        std::string problems;
        try {
            std::string failed = Initialize(library, crossed, logger, watch);
            if (failed.empty()) failed = Step(library, crossed, 0, kWorkerSteps, logger, watch);
            problems += "no exception reached the master (the logger had " + std::to_string(logger.messages) +
                        " messages): " + (failed.empty() ? "the run completed\n" : failed);
        } catch (const MasterStop& stop) {
            problems += CaughtWhatWasThrown(thrown, LoggerAction::ThrowOwnType, stop.text);
        } catch (const MasterStopError& error) {
            problems += CaughtWhatWasThrown(thrown, LoggerAction::ThrowStandardType, error.what());
        } catch (const std::exception& other) {
            problems += std::string("the master caught another exception: ") + other.what() + "\n";
        } catch (...) {
            problems += "the master caught an exception of an unknown type\n";
        }
        const ThreadEnvironment after = CurrentThreadEnvironment();
        Apply(before);
        logger.armed = false;
        fprintf(stderr, "%s: thrown in %s\n", library.name.c_str(), std::string(thrownIn).c_str());
        if (std::string d = EnvironmentDifference(master, after); !d.empty())
            problems += "the thread's environment after the catch: " + d;
        std::thread([&] { FreeInstance(library, crossed); }).join();
        return problems + RunOnAfterTheUnwind(library, bystander);
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, LoggerThrowing,
                         testing::Combine(testing::ValuesIn(LibraryNames()),
                                          testing::Values(LoggerAction::ThrowOwnType, LoggerAction::ThrowStandardType)),
                         [](const testing::TestParamInfo<LibraryAndThrow>& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) == LoggerAction::ThrowOwnType ? "_OwnType" : "_StandardType");
                         });

} // namespace
} // namespace master_process::unwinding
