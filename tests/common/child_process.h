// Runs a check in a child process, for checks that change what the whole process holds (signal dispositions,
// libraries kept loaded) or that may end it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Runs scenario (returning 0 when every check held, else the number of the first that failed) in a forked child
// and expects it to end normally with 0.
template <typename Scenario>
void ExpectCleanExitInAChildProcess(Scenario&& scenario) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(scenario());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed";
}
