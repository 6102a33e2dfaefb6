// The table_encrypt command as users run it: what it refuses, with one line and the system's reason, and that a
// refused or failed run leaves every file as it was (an existing output included) and nothing behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "interrupted_run.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEarlierOutput[] = "an earlier output\n";
constexpr int kBlockBytes = 16;
constexpr int kRows = 200;  // an encrypted table of a few kilobytes: past the file-size limit of a case below

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string plainTable() {
    std::ostringstream text;
    text << "#1\ndouble tab(" << kRows << ",2)\n";
    for (int row = 0; row < kRows; ++row) text << row << ' ' << row * 0.5 << '\n';
    return text.str();
}

// Every entry below folder, links not followed: a file by its contents, a link by where it leads.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory()) entries[name] = "folder";
        else entries[name] = readFile(entry.path());
    }
    return entries;
}

struct CommandRun {
    int status = -1;  // the exit status; -1 when the command did not end normally
    std::string errors;
};

// Runs "<shell prefix> table_encrypt <arguments>" in folder, its standard error captured beside the folder.
// The tool run in `folder` after the shell commands `prefix`, under `wrapper` (a command that runs it, such as a
// time limit) where one is given.
CommandRun runTableEncrypt(const fs::path& folder, const std::string& prefix, const std::string& arguments,
                           const std::string& wrapper = "") {
    const fs::path errors = folder.parent_path() / "errors.txt";
    const std::string command = "cd '" + folder.string() + "' && " + prefix + "exec " + wrapper + TABLE_ENCRYPT_COMMAND " " +
                                arguments + " 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errors)};
}

// A folder with the plain table X, a text that is no table N, an encrypted table E and an earlier output.
struct EncryptFolder : ScratchFolder {
    fs::path files;
    EncryptFolder() : ScratchFolder("table_encrypt"), files(fs::path(path) / "files") {
        fs::create_directory(files);
        writeFile(files / "X", plainTable());
        writeFile(files / "N", "a note, not a table\n#1\n");
        writeFile(files / "E", std::string("AES\0", 4) + std::string(kBlockBytes, '\x5a'));
        writeFile(files / "out.bin", kEarlierOutput);
    }
};

struct RefusedCase {
    const char* name;
    const char* setup;   // shell commands run in the folder before the run
    const char* prefix;  // shell commands the run starts with (limits)
    const char* arguments;
    const char* says;  // part of the one line
    const char* wrapper = "";  // what runs the tool (a time limit where a fault would make it wait for ever)
};

TEST(TableEncrypt, RefusesWithOneLineAndLeavesEveryFileAsItWas) {
    const std::string tooLong = std::string(256, 'o');
    const std::string tooLongArguments = "X " + tooLong;
    const std::string tooLongSays = "'" + tooLong + "': File name too long";
    const RefusedCase cases[] = {
        {"the output is the input", "", "", "X X", "the output 'X' is the input 'X'"},
        {"the output is a link to the input", "ln -s X L", "", "X L", "the output 'L' is the input 'X'"},
        {"the output is a second name of the input", "ln X H", "", "X H", "the output 'H' is the input 'X'"},
        {"the input is read through a link", "ln -s X L", "", "L X", "the output 'X' is the input 'L'"},
        {"the output's folder is a link", "mkdir sub && ln -s .. sub/up", "", "X sub/up/X", "is the input 'X'"},
        {"a text that is no table", "", "", "N out.bin", "'N' is no \"#1\" text table"},
        {"an empty file", "touch Z", "", "Z out.bin", "'Z' is no \"#1\" text table"},
        {"an encrypted table", "", "", "E out.bin", "'E' is encrypted already"},
        {"a zero byte in the table", "printf '#1\\n1\\0002\\n' > Z", "", "Z out.bin", "'Z' holds a zero byte"},
        {"an input that is not there", "", "", "nothere out.bin", "cannot read 'nothere': No such file or directory"},
        {"a folder as input", "mkdir D", "", "D out.bin", "cannot read 'D': it is a folder; a regular file or a pipe is needed"},
        {"a device without end", "", "", "/dev/zero out.bin", "cannot read '/dev/zero': it is a device; a regular file or a pipe is needed"},
        // A pipe is read (table_encrypt_streams_test.cpp); the zero byte refuses it before its end.
        {"a table on a pipe without end, of zero bytes", "", "{ printf '#1\\n'; exec cat /dev/zero; } | ", "- out.bin",
         "'-' holds a zero byte"},
        {"an output that cannot be created", "", "", "X missing/prev.bin", "(No such file or directory)"},
        {"a write that fails part way", "", "trap '' XFSZ && ulimit -f 1 && ", "X out.bin", "File too large"},
        {"an output name too long for its folder", "", "", tooLongArguments.c_str(), tooLongSays.c_str()},
        {"the input where a failed write keeps its rows", "cp X out.bin.partial", "", "out.bin.partial out.bin",
         "the input 'out.bin.partial' is where a failed write of 'out.bin' keeps its rows"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EncryptFolder folder;
        ASSERT_EQ(std::system(("cd '" + folder.files.string() + "' && " + (*c.setup ? c.setup : "true")).c_str()), 0);
        const auto before = snapshot(folder.files);
        const CommandRun run = runTableEncrypt(folder.files, c.prefix, c.arguments, c.wrapper);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.starts_with("table_encrypt: ")) << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
        EXPECT_EQ(snapshot(folder.files), before);
    }
}

// Anything but the two file names is a usage error: the usage line, exit status 2, no file read or written; an
// argument that begins with '-' is named as an unknown option first, where it was taken for a file name.
TEST(TableEncrypt, RefusesAnythingButTwoFileNamesWithItsUsage) {
    const std::string usage = "usage: table_encrypt <plain table file> <encrypted output file>\n";
    const std::pair<const char*, std::string> cases[] = {
        {"", usage},
        {"X", usage},
        {"X out.bin extra", usage},
        {"-x out.bin", "table_encrypt: unknown option -x (see --help)\n" + usage},
        {"X out.bin --force", "table_encrypt: unknown option --force (see --help)\n" + usage},
    };
    for (const auto& [arguments, says] : cases) {
        SCOPED_TRACE(arguments);
        const EncryptFolder folder;
        const auto before = snapshot(folder.files);
        const CommandRun run = runTableEncrypt(folder.files, "", arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, says);
        EXPECT_EQ(snapshot(folder.files), before);
    }
}

// --help, and -h, as the other tools take them, describe the tool on standard output, listing both, and exit
// with 0, whatever else the command line names: nothing is read or written.
TEST(TableEncrypt, HelpDescribesTheToolAndTouchesNoFile) {
    for (const std::string option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const EncryptFolder folder;
        const auto before = snapshot(folder.files);
        const fs::path out = folder.files.parent_path() / "help.txt";
        const CommandRun run = runTableEncrypt(folder.files, "", "X " + option + " out.bin >'" + out.string() + "'");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        const std::string help = readFile(out);
        EXPECT_TRUE(help.starts_with("usage: table_encrypt <plain table file> <encrypted output file>\n")) << help;
        EXPECT_NE(help.find("Exit status: 0 when the encrypted table was written"), std::string::npos) << help;
        EXPECT_NE(help.find("\n  -h, --help "), std::string::npos) << help;
        EXPECT_EQ(snapshot(folder.files), before);
    }
}

// A finished run replaces the earlier output with the encrypted table: "AES", a zero byte and the text in whole
// blocks; no staging file is left beside it.
TEST(TableEncrypt, ReplacesAnEarlierOutputOnlyWithTheWholeTable) {
    const EncryptFolder folder;
    const CommandRun run = runTableEncrypt(folder.files, "", "X out.bin");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string encrypted = readFile(folder.files / "out.bin");
    const std::size_t textBytes = plainTable().size();
    EXPECT_EQ(encrypted.size(), 4 + (textBytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes);
    EXPECT_EQ(encrypted.substr(0, 4), std::string("AES\0", 4));
    std::set<std::string> names;
    for (const auto& [name, content] : snapshot(folder.files)) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"E", "N", "X", "out.bin"}));
}

// Stopped by SIGINT while it writes a large table (15 MB, encrypted and written a piece at a time), the tool
// removes its staging file, leaves the earlier output as it was, says so in one line and ends by SIGINT, as the
// other tools do. The tool stops itself after its first MiB (stop_in_writing), so that the signal comes in its
// writing however late the test looks: the whole table takes it well under a second.
TEST(TableEncrypt, StoppedBySigintRemovesItsStagingFileAndEndsByTheSignal) {
    constexpr int kLargeRows = 1'000'000;
    constexpr int kStopAfterBytes = 1 << 20;
    const EncryptFolder folder;
    std::string table = "#1\ndouble tab(" + std::to_string(kLargeRows) + ",2)\n";
    for (int row = 0; row < kLargeRows; ++row) table += std::to_string(row) + " " + std::to_string(row) + ".5\n";
    writeFile(folder.files / "large.txt", table);
    const std::string output = (folder.files / "out.bin").string();
    const fs::path errors = fs::path(folder.path) / "errors.txt";
    std::vector<std::string> words = PreloadedWith(STOP_IN_WRITING, {"STOP_IN_WRITING_AFTER=" + std::to_string(kStopAfterBytes)});
    words.insert(words.end(), {TABLE_ENCRYPT_COMMAND, (folder.files / "large.txt").string(), output});
    const InterruptedRun run = interruptWhileWriting(words, output, SIGINT, errors.string(), {}, Writing::HeldByStopInWriting);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(WIFSIGNALED(run.waitStatus)) << run.err;
    EXPECT_EQ(WTERMSIG(run.waitStatus), SIGINT);
    EXPECT_FALSE(fs::exists(run.staging));
    EXPECT_EQ(readFile(output), kEarlierOutput);
    EXPECT_EQ(run.err, "table_encrypt: interrupted; '" + output + "' was left as it was\n");
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.files)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"E", "N", "X", "large.txt", "out.bin"}));
}

} // namespace
