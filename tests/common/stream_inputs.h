// The tools' inputs given as streams: a pipe, a named pipe whose writer comes later, standard input ("-": a
// pipe, a regular file read in part, a socket), each read to the same result as a regular file of the same
// bytes; a folder, a socket and a device refused in one line; Ctrl-C while a tool waits for a named pipe's
// writer. Shared by the tests of fmu_master, tcu_host and table_encrypt, which run the tools as a user does,
// through a shell.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "block_guard.h"
#include "spawn_arguments.h"
#include "scratch_folder.h"

namespace stream_inputs {

// How often a run is looked at while the test waits for it to be ready.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct ShellRun {
    int status = -1;  // the exit status, or 128 + the signal that ended the shell
    std::string out;
    std::string err;
};

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

constexpr char kSocketMark[] = "{socket}";

// The script with "{socket}" replaced by the descriptor number of a socket that holds text and then ends, open
// in this process (and so in the shell that runs the script) until it is destroyed.
struct SocketInScript {
    std::string script;
    int ends[2] = {-1, -1};

    SocketInScript(std::string text, const std::string& input) : script(std::move(text)) {
        const std::size_t mark = script.find(kSocketMark);
        if (mark == std::string::npos) return;
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        EXPECT_EQ(write(ends[0], input.data(), input.size()), static_cast<ssize_t>(input.size()));  // a socket holds far more
        shutdown(ends[0], SHUT_WR);
        script.replace(mark, std::strlen(kSocketMark), std::to_string(ends[1]));
    }
    ~SocketInScript() {
        for (const int end : ends)
            if (end >= 0) close(end);
    }
    SocketInScript(const SocketInScript&) = delete;
    SocketInScript& operator=(const SocketInScript&) = delete;
};

// Runs script with bash in folder, where the function `tool` runs the tool with its input named by its first
// argument; standard output and error go beside the folder.
inline ShellRun runWithTool(const std::filesystem::path& folder, const std::string& tool, const std::string& script) {
    const std::filesystem::path out = folder.parent_path() / "stream_out";
    const std::filesystem::path err = folder.parent_path() / "stream_err";
    const std::string body = "cd " + quoted(folder.string()) + " || exit 1\ntool() { " + tool + "; }\n" + script;
    const std::string command = quoted(BLOCK_GUARD_RUN) + " bash -c " + quoted(body) + " >" + quoted(out.string()) + " 2>" +
                                quoted(err.string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(out), fileText(err)};
}

// A Unix socket bound at path, as a server leaves one.
inline bool bindSocket(const std::filesystem::path& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path.c_str());
    const int socketDescriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = socketDescriptor >= 0 && bind(socketDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socketDescriptor >= 0) close(socketDescriptor);
    return bound;
}

struct StreamRow {
    const char* what;
    const char* script;  // bash, with `tool`, the regular file `input` and a socket {socket} that holds its bytes
};

// The same bytes as the regular file `input`, through every kind of stream a user gives. Standard input is read
// from where the shell left it, and as the descriptor the tool was given: a socket too.
inline const StreamRow kStreamRows[] = {
    {"a pipe, as <(...) gives", "tool <(cat input)"},
    {"standard input, a pipe", "cat input | tool -"},
    {"standard input, a regular file", "tool - < input"},
    {"standard input, a regular file whose first line the shell read",
     "{ echo 'a line before the input'; cat input; } > lined || exit 1; { read -r line; tool -; } < lined"},
    {"standard input, a socket", "tool - <&{socket}"},
    {"/dev/stdin, a pipe", "cat input | tool /dev/stdin"},
    {"/dev/stdin, a socket", "tool /dev/stdin <&{socket}"},
    // The tool waits for the writer, which comes a second later.
    {"a named pipe whose writer starts later", "mkfifo F || exit 1; { sleep 1; cat input > F; } & tool F; s=$?; wait; exit $s"},
};

struct RefusedRow {
    const char* what;
    const char* script;
    const char* named;  // the name the line gives
    const char* kind;
};

// A folder, a socket and a device are refused in one line, named as what they are; /dev/null is a device too,
// not an empty input. The harness binds the socket S.
inline const RefusedRow kRefusedRows[] = {
    {"a folder", "mkdir D && tool D", "D", "it is a folder"},
    {"a socket", "tool S", "S", "it is a socket"},
    {"a device", "tool /dev/null", "/dev/null", "it is a device"},
    {"standard input, a device", "tool - < /dev/null", "-", "it is a device"},
};
constexpr char kNeeded[] = "; a regular file or a pipe is needed";

// Every stream row gives what the regular file gives; every refused row is one line, with status `refused`.
inline void expectStreamsReadAsTheFile(const std::string& tool, const std::string& inputText, int refused) {
    const ScratchFolder scratch("streams");
    ASSERT_FALSE(scratch.path.empty());
    const auto fresh = [&scratch, &inputText] {
        const std::filesystem::path folder = std::filesystem::path(scratch.path) / "run";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        std::ofstream(folder / "input", std::ios::binary) << inputText;
        return folder;
    };
    const ShellRun file = runWithTool(fresh(), tool, "tool input");
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_FALSE(file.out.empty());
    for (const StreamRow& row : kStreamRows) {
        SCOPED_TRACE(row.what);
        const SocketInScript socket(row.script, inputText);
        const ShellRun run = runWithTool(fresh(), tool, socket.script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == file.out) << run.out.size() << " bytes, the file's " << file.out.size();
    }
    for (const RefusedRow& row : kRefusedRows) {
        SCOPED_TRACE(row.what);
        const std::filesystem::path folder = fresh();
        ASSERT_TRUE(bindSocket(folder / "S"));
        const ShellRun run = runWithTool(folder, tool, row.script);
        EXPECT_EQ(run.status, refused);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(row.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(row.kind + std::string(kNeeded)), std::string::npos) << run.err;
    }
}

// Whether the process has a descriptor open on path.
inline bool holdsOpen(pid_t pid, const std::filesystem::path& path) {
    std::error_code failed;
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator entry(descriptors, failed), end; !failed && entry != end; entry.increment(failed)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry->path(), unreadable) == path) return true;
    }
    return false;
}

struct SignalledRun {
    int waitStatus = 0;
    std::string err;
};

// Starts words with TMPDIR=tmp and standard error to errPath, sends SIGINT once ready(pid) holds (or once the
// block guard finds the tool blocked before), and waits for the end; a tool the guard finds blocked after the
// signal is killed.
template <typename Ready>
SignalledRun interruptOnce(std::vector<std::string> words, const std::string& tmp, const std::string& errPath, int input,
                           Ready ready) {
    std::vector<char*> argv = NullEnded(words);
    std::vector<std::string> environment = EnvironmentWithTmpdir(tmp);
    std::vector<char*> envp = NullEnded(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    pid_t pid = 0;
    SignalledRun run;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(started);
    if (!started) return run;
    block_guard::WaitUntil(pid, [&] { return ready(pid); }, kPollInterval);
    kill(pid, SIGINT);
    const block_guard::Ending ending = block_guard::WaitGuarded(pid, nullptr);
    run.waitStatus = ending.status;
    run.err = fileText(errPath) + ending.blocked;
    return run;
}

// A named pipe with no writer as the input: the tool waits for one until Ctrl-C, then ends by SIGINT with a line
// that says it was interrupted, and leaves nothing in its temporary folder nor beside the pipe. "{io}" at the
// start of a word stands for the pipe's folder.
inline void expectCtrlCEndsTheWaitForAWriter(const std::vector<std::string>& wordsBeforeInput,
                                             const std::vector<std::string>& wordsAfterInput) {
    const ScratchFolder scratch("streams_wait");
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path folder = std::filesystem::path(scratch.path) / "io";
    const std::filesystem::path tmp = std::filesystem::path(scratch.path) / "tmp";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(tmp);
    const std::filesystem::path fifo = folder / "F";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> words = wordsBeforeInput;
    words.push_back(fifo.string());
    for (const std::string& word : wordsAfterInput)
        words.push_back(word.starts_with("{io}") ? folder.string() + word.substr(4) : word);
    const SignalledRun run = interruptOnce(words, tmp.string(), (std::filesystem::path(scratch.path) / "err").string(), -1,
                                           [&fifo](pid_t pid) { return holdsOpen(pid, fifo); });
    EXPECT_TRUE(WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == SIGINT) << run.waitStatus << ": " << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

}  // namespace stream_inputs
