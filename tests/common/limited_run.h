// A tool run to its end with its address space limited, as `ulimit -Sv` in a user's shell limits it: the soft limit
// only, so that a user whose hard limit is finite can run the test again. The sanitizers' runtime cannot run under
// such a limit (its shadow memory alone is larger): the tests that set one run in the plain build only. A tool that
// hangs where its memory runs out is the fault such a run looks for: the block guard (block_guard.h) ends it, and
// the test fails with the run named instead of waiting for the test's time limit.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "block_guard.h"
#include "file_text.h"
#include "spawn_arguments.h"

struct LimitedRun {
    int status = -1;  // the exit status; -1 where a signal ended the tool
    int signal = 0;   // the signal that ended it, or 0
    std::string out;
    std::string err;  // followed by the block guard's verdict where the guard found the tool blocked and killed it
};

inline bool LimitsTheAddressSpace() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

// The limit that RunLimited leaves as it is, soft and hard.
constexpr rlim_t kLimitAsItIs = RLIM_INFINITY;

// Lowers the soft limit on the address space to limit, or to the hard limit where that is lower; the hard limit
// stays, which a user without the privilege to raise it could not have set higher.
inline bool LowerAddressSpaceLimit(rlim_t limit) {
    if (limit == kLimitAsItIs) return true;
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0) return false;
    space.rlim_cur = std::min(limit, space.rlim_max);
    return setrlimit(RLIMIT_AS, &space) == 0;
}

// Runs words (the first a path) with environment, standard input from input (a descriptor of the test's, closed
// on exec), the soft limit of the address space at limit bytes (kLimitAsItIs: the test's own), and standard
// output and error captured in folder; waits for its end under the block guard.
inline LimitedRun RunLimited(std::vector<std::string> words, std::vector<std::string> environment, rlim_t limit, int input,
                             const std::filesystem::path& folder) {
    const std::filesystem::path outPath = folder / "stdout.txt";
    const std::filesystem::path errPath = folder / "stderr.txt";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char*> argv = NullEnded(words);
    std::vector<char*> envp = NullEnded(environment);
    LimitedRun run;
    const pid_t child = fork();
    if (child == 0) {
        if (!LowerAddressSpaceLimit(limit) || dup2(input, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    const block_guard::Ending ending = child > 0 ? block_guard::WaitGuarded(child, nullptr) : block_guard::Ending{};
    if (ending.status >= 0) {
        if (WIFEXITED(ending.status)) run.status = WEXITSTATUS(ending.status);
        if (WIFSIGNALED(ending.status)) run.signal = WTERMSIG(ending.status);
    }
    run.out = readFile(outPath);
    run.err = readFile(errPath) + ending.blocked;
    return run;
}

// Whether the loader ended the run: it refuses a program it cannot map, and ends one whose library's thread-local
// data it cannot allocate when the library first touches them (exit 127 with its own words, no clean-up), outside
// the code of the program and of its libraries.
inline bool EndedByTheLoader(const LimitedRun& run) {
    constexpr int kLoaderEnded = 127;
    static const char* const kLoaderWords[] = {"error while loading shared libraries", "cannot allocate TLS data structures",
                                               "cannot allocate memory for thread-local data"};
    if (run.status != kLoaderEnded) return false;
    for (const char* words : kLoaderWords)
        if (run.err.find(words) != std::string::npos) return true;
    return false;
}

// This process's environment, as RunLimited takes it.
inline std::vector<std::string> ThisEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    return environment;
}
