// The tools' input files under a limit on the address space, as `ulimit -v` in a user's shell sets one: lines that
// hold no row take no room of their own, so that a file with millions of blank lines runs as the same file without
// them; and a file that needs more memory than the limit leaves is refused in the tools' own words, naming it.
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
#include <utility>
#include <vector>

#include "file_text.h"
#include "limited_run.h"
#include "scratch_folder.h"
#include "spawn_arguments.h"

namespace {

namespace fs = std::filesystem;

// The limit under which a file of blank lines ran before their rows were reserved for each line (1.5 GB).
constexpr rlim_t kAddressSpaceLimit = 1500000ull * 1024;
// A limit that leaves each tool some hundred megabytes for a file's text beyond what it needs to start.
constexpr rlim_t kSmallAddressSpaceLimit = 400000ull * 1024;

// Runs words with the address space limited (limited_run.h) and standard input from input.
LimitedRun runLimited(std::vector<std::string> words, rlim_t limit, int input, const fs::path& folder) {
    return RunLimited(std::move(words), ThisEnvironment(), limit, input, folder);
}

// A file's header and two rows, with fillers copies of filler (a line without its line feed) between the rows.
void writeTwoRows(const fs::path& path, const std::string& header, const std::string& first, const std::string& last,
                  const std::string& filler, std::size_t fillers) {
    std::ofstream file(path, std::ios::binary);
    file << header << '\n' << first << '\n';
    std::string block;
    for (std::size_t i = 0; i < (1u << 16); ++i) block += filler + '\n';
    const std::size_t perBlock = 1u << 16;
    for (std::size_t left = fillers; left > 0; left -= std::min(left, perBlock))
        file.write(block.data(), static_cast<std::streamsize>(std::min(left, perBlock) * (filler.size() + 1)));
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
    std::string name;                                  // as its messages begin
    std::vector<std::string> header;                   // the value columns' names
    std::vector<std::string> words;                    // the tool and its arguments; {file} stands for the file
    int refusedStatus;                                 // the exit status of a file refused
    std::string refusal;                               // the message of a file that takes too much memory; {file}
};

std::vector<ToolWithAFile> tools() {
    std::vector<ToolWithAFile> all = {
        {"tcu_host, a drive profile of ten columns", "tcu_host",
         {"inputShaftSpeed", "outputSpeed", "actuatorSpeeds[0]", "actuatorSpeeds[1]", "temperature", "pedalPosition",
          "selector", "vehicleSpeed", "engineSpeed", "engineTorque"},
         {TCU_HOST_PATH, "--drive", "{file}", TCU_UNIT_PATH}, 2,
         "cannot read the drive profile '{file}': Cannot allocate memory"},
    };
#ifdef RUVESK_FMU
    all.push_back({"fmu_master, fourteen of Ruvesk's inputs", "fmu_master",
                   {"preloadInput", "gear_Subsystem8.synchronizerInput", "gear_Subsystem_Lower1.synchronizerInput",
                    "gear_Subsystem_Lower2.synchronizerInput", "gear_Subsystem3.synchronizerInput",
                    "gear_Subsystem_Lower4.synchronizerInput", "gear_Subsystem_Lower5.synchronizerInput",
                    "gear_Subsystem6.synchronizerInput", "gear_Subsystem7.synchronizerInput", "oilViscosity",
                    "sealRingInput", "clutch2.capacityCommand", "clutch1.capacityCommand", "inputSideTorque"},
                   {FMU_MASTER_PATH, RUVESK_FMU, "--inputs", "{file}", "--stop", "0.05"}, 1,
                   "cannot read the inputs file '{file}': Cannot allocate memory"});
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

// Lines between two rows that hold no row take no room: blank lines, which the tools pass over, run as the file
// without them; lines of as many commas as a row has, which look like rows to a count of commas, leave the first
// of them named (its time is no number), not a lack of memory.
TEST(InputMemory, LinesThatHoldNoRowTakeNoRoom) {
    if (!LimitsTheAddressSpace()) GTEST_SKIP() << "the sanitizers' runtime cannot run under a limit on the address space";
    struct Filler {
        const char* what;
        bool commas;  // a comma for each value column, else a blank line
        std::size_t lines;
        rlim_t limit;
    };
    const Filler fillers[] = {
        {"20,000,000 blank lines", false, 20000000, kAddressSpaceLimit},
        {"5,000,000 lines of commas", true, 5000000, kSmallAddressSpaceLimit},
    };
    for (const ToolWithAFile& tool : tools()) {
        for (const Filler& filler : fillers) {
            SCOPED_TRACE(std::string(tool.what) + ", " + filler.what);
            const ScratchFolder folder("input_memory");
            ASSERT_FALSE(folder.path.empty());
            const fs::path filled = fs::path(folder.path) / "filled.csv";
            const fs::path plain = fs::path(folder.path) / "plain.csv";
            const std::string first = rowOfOnes("0", tool.header.size());
            const std::string last = rowOfOnes("0.05", tool.header.size());
            writeTwoRows(filled, headerOf(tool), first, last, filler.commas ? std::string(tool.header.size(), ',') : "",
                         filler.lines);
            writeTwoRows(plain, headerOf(tool), first, last, "", 0);
            const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
            const LimitedRun run = runLimited(withFile(tool.words, filled.string()), filler.limit, none, folder.path);
            const LimitedRun without = runLimited(withFile(tool.words, plain.string()), kLimitAsItIs, none, folder.path);
            close(none);
            if (filler.commas) {
                EXPECT_EQ(run.status, tool.refusedStatus);
                EXPECT_EQ(run.err, tool.name + ": " + filled.string() + ":3: column 'time': '' is not a finite number\n");
                continue;
            }
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(without.status, 0) << without.err;
            EXPECT_FALSE(without.out.empty());
            EXPECT_TRUE(run.out == without.out) << "the results differ";
        }
    }
}

// A stream that never ends (a header, then `yes`'s rows) fills whatever memory the limit leaves: the text of the
// file is read whole before its rows.
TEST(InputMemory, AFileThatTakesMoreMemoryThanThereIsIsNamed) {
    if (!LimitsTheAddressSpace()) GTEST_SKIP() << "the sanitizers' runtime cannot run under a limit on the address space";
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
        const PipeSignalAtDefault pipeSignal;
        std::vector<std::string> yesWords = {"yes", rowOfOnes("0", tool.header.size())};
        std::vector<char*> yesArgv = NullEnded(yesWords);
        pid_t writer = -1;
        const int spawned = posix_spawnp(&writer, "yes", &actions, &pipeSignal.attributes, yesArgv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        ASSERT_EQ(spawned, 0);
        const LimitedRun run = runLimited(withFile(tool.words, "-"), kSmallAddressSpaceLimit, ends[0], folder.path);
        close(ends[0]);
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_EQ(run.status, tool.refusedStatus) << run.err;
        EXPECT_EQ(run.err, tool.name + ": " + withFile(tool.refusal, "-") + "\n");
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
