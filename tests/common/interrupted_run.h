// A tool's run interrupted while it writes its result: for the tests of how the tools end on SIGINT and
// SIGTERM.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "block_guard.h"
#include "spawn_arguments.h"

struct InterruptedRun {
    bool started = false;
    int waitStatus = 0;   // as waitpid gave it
    std::string err;      // standard error
    std::string staging;  // the file the rows went to while the run went on: "<output>.partial.<process id>"
    mode_t stagingMode = 0;  // its permissions while the run went on
};

// How a run is still going when the signal comes: open-ended, or held in its writing by stop_in_writing (which
// stops it, once: the signal is followed by SIGCONT).
enum class Writing { OpenEnded, HeldByStopInWriting };

// Runs words (the tool and its arguments, --output output among them) with standard error to errPath, sends
// the signal once the staging file beside output holds rows (a buffer's worth was flushed) and, where it is held,
// once it has stopped itself (a signal that came before would let it run on into the stop, where nothing would
// continue it), and waits for the end; beforeSignal, where given, runs just before the signal.
inline InterruptedRun interruptWhileWriting(std::vector<std::string> words, const std::string& output, int signal,
                                            const std::string& errPath, const std::function<void()>& beforeSignal = {},
                                            Writing writing = Writing::OpenEnded) {
    constexpr auto kPollInterval = std::chrono::milliseconds(10);
    std::vector<char*> argv = NullEnded(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    InterruptedRun run;
    run.started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!run.started) return run;
    run.staging = output + ".partial." + std::to_string(pid);
    const auto holdsRows = [&run, pid, writing] {
        std::error_code missing;
        const auto size = std::filesystem::file_size(run.staging, missing);
        return !missing && size > 0 && (writing == Writing::OpenEnded || block_guard::Stopped(pid));
    };
    block_guard::WaitUntil(pid, holdsRows, kPollInterval); // a run that never writes is caught as blocked
    struct stat staged {};
    if (stat(run.staging.c_str(), &staged) == 0) run.stagingMode = staged.st_mode & 07777;
    if (beforeSignal) beforeSignal();
    kill(pid, signal);
    kill(pid, SIGCONT);
    const block_guard::Ending ending = block_guard::WaitGuarded(pid, nullptr);
    run.waitStatus = ending.status;
    std::ifstream stream(errPath);
    std::ostringstream text;
    text << stream.rdbuf();
    run.err = text.str() + ending.blocked;
    return run;
}
