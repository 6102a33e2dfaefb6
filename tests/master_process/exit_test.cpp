// A master that calls exit(0) while six of its threads are inside a library's FMI calls, instantiating,
// initializing, stepping and freeing again and again: the process ends with status 0, never by a signal, at
// whatever point of their calls the threads are.
#include <thread>

#include "master_process.h"

namespace master_process::exiting {
namespace {

constexpr int kThreads = 6;
constexpr int kTrials = 20;
constexpr int kSteps = 3;
constexpr int kFirstDelayMilliseconds = 20;
constexpr int kLastDelayMilliseconds = 200;

int DelayOfTrial(int trial) {
    return SpreadOverTrials(trial, kTrials, kFirstDelayMilliseconds, kLastDelayMilliseconds);
}

class ExitWhileThreadsRun : public testing::TestWithParam<std::string> {};

TEST_P(ExitWhileThreadsRun, EndsTheProcessWithStatusZero) {
    const MasterLibrary& library = Library(GetParam());
    for (int trial = 0; trial < kTrials; ++trial) {
        const int delay = DelayOfTrial(trial);
        const ChildEnd end = InChild([&] {
            for (int t = 0; t < kThreads; ++t) std::thread(RunForever<kSteps>, std::cref(library)).detach();
            usleep(static_cast<useconds_t>(delay) * 1000);
            exit(0);
            return std::string();
        });
        EXPECT_TRUE(EndedCleanly(end)) << "exit after " << delay << " ms: " << Describe(end);
    }
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, ExitWhileThreadsRun, testing::ValuesIn(LibraryNames()), ParameterName);

} // namespace
} // namespace master_process::exiting
