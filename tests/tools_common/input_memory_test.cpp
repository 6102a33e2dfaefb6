// The tools' input files under a limit on the address space, as `ulimit -v` in a user's shell sets one: blank
// lines take no room of their own, so that a file with millions of them runs as the same file without them; and a
// file that needs more memory than the limit leaves is refused in the tools' own words, naming the file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "scratch_folder.h"
#include "spawn_arguments.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The limit under which a file of blank lines ran before their rows were reserved for each line (1.5 GB).
constexpr rlim_t kAddressSpaceLimit = 1500000ull * 1024;
// A limit that leaves each tool some hundred megabytes for a file's text beyond what it needs to start.
constexpr rlim_t kSmallAddressSpaceLimit = 400000ull * 1024;
constexpr std::size_t kBlankLines = 20000000;

struct ToolRun {
    int status = -1;  // the exit status; -1 where a signal ended the tool
    std::string out;
    std::string err;
};

// Runs words with the address space limited, standard input from input (a descriptor of the test's, closed on
// exec) and standard output and error captured in folder, to the tool's end.
ToolRun runLimited(std::vector<std::string> words, rlim_t limit, int input, const fs::path& folder) {
    const fs::path outPath = folder / "stdout.txt";
    const fs::path errPath = folder / "stderr.txt";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char*> argv = NullEnded(words);
    ToolRun run;
    const pid_t child = fork();
    if (child == 0) {
        const rlimit space = {limit, limit};
        if (setrlimit(RLIMIT_AS, &space) != 0 || dup2(input, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0)
            _exit(126);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    close(out);
    close(err);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// A file's header and two rows, with blankLines empty lines between the rows.
void writeTwoRows(const fs::path& path, const std::string& header, const std::string& first, const std::string& last,
                  std::size_t blankLines) {
    std::ofstream file(path, std::ios::binary);
    file << header << '\n' << first << '\n';
    const std::string block(1 << 20, '\n');
    for (std::size_t left = blankLines; left > 0; left -= std::min(left, block.size()))
        file.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
    file << last << '\n';
}

// A row of the time and count values of one.
std::string rowOfOnes(const std::string& time, std::size_t count) {
    std::string row = time;
    for (std::size_t i = 0; i < count; ++i) row += ",1";
    return row;
}

struct ToolWithAFile {
    const char* what;
    std::vector<std::string> header;                   // the value columns' names
    std::vector<std::string> words;                    // the tool and its arguments; {file} stands for the file
    int refusedStatus;                                 // the exit status of a file refused
    std::string refusal;                               // the message of a file that takes too much memory; {file}
};

std::vector<ToolWithAFile> tools() {
    std::vector<ToolWithAFile> all = {
        {"tcu_host, a drive profile of ten columns",
         {"inputShaftSpeed", "outputSpeed", "actuatorSpeeds[0]", "actuatorSpeeds[1]", "temperature", "pedalPosition",
          "selector", "vehicleSpeed", "engineSpeed", "engineTorque"},
         {TCU_HOST_PATH, "--drive", "{file}", TCU_UNIT_PATH}, 2,
         "tcu_host: cannot read the drive profile '{file}': Cannot allocate memory\n"},
    };
#ifdef RUVESK_FMU
    all.push_back({"fmu_master, Ruvesk's fourteen inputs",
                   {"preloadInput", "gear_Subsystem8.synchronizerInput", "gear_Subsystem_Lower1.synchronizerInput",
                    "gear_Subsystem_Lower2.synchronizerInput", "gear_Subsystem3.synchronizerInput",
                    "gear_Subsystem_Lower4.synchronizerInput", "gear_Subsystem_Lower5.synchronizerInput",
                    "gear_Subsystem6.synchronizerInput", "gear_Subsystem7.synchronizerInput", "oilViscosity",
                    "sealRingInput", "clutch2.capacityCommand", "clutch1.capacityCommand", "inputSideTorque"},
                   {FMU_MASTER_PATH, RUVESK_FMU, "--inputs", "{file}", "--stop", "0.05"}, 1,
                   "fmu_master: cannot read the inputs file '{file}': Cannot allocate memory\n"});
#endif
    return all;
}

std::vector<std::string> withFile(const std::vector<std::string>& words, const std::string& file) {
    std::vector<std::string> given;
    for (const std::string& word : words) given.push_back(word == "{file}" ? file : word);
    return given;
}

std::string withFile(std::string text, const std::string& file) {
    const std::size_t at = text.find("{file}");
    return at == std::string::npos ? text : text.replace(at, 6, file);
}

std::string headerOf(const ToolWithAFile& tool) {
    std::string header = "time";
    for (const std::string& name : tool.header) header += "," + name;
    return header;
}

bool limitsTheAddressSpace() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;  // the sanitizers' shadow memory alone is larger than any such limit
#else
    return true;
#endif
}

TEST(InputMemory, BlankLinesTakeNoRoomOfTheirOwn) {
    if (!limitsTheAddressSpace()) GTEST_SKIP() << "the sanitizers' runtime cannot run under a limit on the address space";
    for (const ToolWithAFile& tool : tools()) {
        SCOPED_TRACE(tool.what);
        const ScratchFolder folder("input_memory");
        ASSERT_FALSE(folder.path.empty());
        const fs::path blank = fs::path(folder.path) / "blank.csv";
        const fs::path plain = fs::path(folder.path) / "plain.csv";
        const std::string first = rowOfOnes("0", tool.header.size());
        const std::string last = rowOfOnes("0.05", tool.header.size());
        writeTwoRows(blank, headerOf(tool), first, last, kBlankLines);
        writeTwoRows(plain, headerOf(tool), first, last, 0);
        const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const ToolRun withBlankLines = runLimited(withFile(tool.words, blank.string()), kAddressSpaceLimit, none, folder.path);
        const ToolRun without = runLimited(withFile(tool.words, plain.string()), RLIM_INFINITY, none, folder.path);
        close(none);
        EXPECT_EQ(withBlankLines.status, 0) << withBlankLines.err;
        EXPECT_EQ(without.status, 0) << without.err;
        EXPECT_FALSE(without.out.empty());
        EXPECT_TRUE(withBlankLines.out == without.out) << "the results differ";
    }
}

// A stream that never ends (a header, then `yes`'s rows) fills whatever memory the limit leaves: the text of the
// file is read whole before its rows.
TEST(InputMemory, AFileThatTakesMoreMemoryThanThereIsIsNamed) {
    if (!limitsTheAddressSpace()) GTEST_SKIP() << "the sanitizers' runtime cannot run under a limit on the address space";
    for (const ToolWithAFile& tool : tools()) {
        SCOPED_TRACE(tool.what);
        const ScratchFolder folder("input_memory");
        ASSERT_FALSE(folder.path.empty());
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const std::string header = headerOf(tool) + "\n";
        ASSERT_EQ(write(ends[1], header.data(), header.size()), static_cast<ssize_t>(header.size()));
        // yes writes until the tool has gone and with it the last reader: it ends by SIGPIPE.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> yesWords = {"yes", rowOfOnes("0", tool.header.size())};
        std::vector<char*> yesArgv = NullEnded(yesWords);
        pid_t writer = -1;
        const int spawned = posix_spawnp(&writer, "yes", &actions, &attributes, yesArgv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(ends[1]);
        ASSERT_EQ(spawned, 0);
        const ToolRun run = runLimited(withFile(tool.words, "-"), kSmallAddressSpaceLimit, ends[0], folder.path);
        close(ends[0]);
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_EQ(run.status, tool.refusedStatus) << run.err;
        EXPECT_EQ(run.err, withFile(tool.refusal, "-"));
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
