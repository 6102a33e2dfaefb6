// fmu_master (and tcu_host where it is built) as a user meets them with a file of inputs, a model that ends
// early, a String output, and Ctrl-C: one signal to a tool that waits to write into a pipe nobody reads, for
// a reader of the named pipe it writes, or in a model library's recording into such a pipe (Strevon), two signals
// while the rows are copied into a result file that keeps its inode, one signal once the rows are in place. The
// model is tests/master/signals_fixture but for the recording; every expected value is worked out by hand from it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "spawn_arguments.h"
#include "block_guard.h"
#include "file_text.h"

namespace {

namespace fs = std::filesystem;

// How often a test looks for what must come; the block guard watches the tool meanwhile.
constexpr auto kPollInterval = std::chrono::milliseconds(1);
// The fixture's String output as CSV writes it: in quotes, its quotes doubled.
constexpr char kLabelField[] = R"("say ""hi"", then go")";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool folderIsEmpty(const fs::path& folder) { return fs::is_empty(folder); }

// A folder of the test's own: tmp is the tools' TMPDIR, io holds the files they read and write.
struct Scratch {
    fs::path root;
    Scratch() {
        std::string name = (fs::temp_directory_path() / "fmu_master_signals.XXXXXX").string();
        root = mkdtemp(name.data());
        fs::create_directories(tmp());
        fs::create_directories(io());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path tmp() const { return root / "tmp"; }
    fs::path io() const { return root / "io"; }
};

// Starts words with TMPDIR=tmp, standard output to the descriptor out (-1: a file in the scratch folder) and
// standard error to err.
pid_t start(std::vector<std::string> words, const Scratch& scratch, int out, const fs::path& err) {
    std::vector<char*> argv = NullEnded(words);
    std::vector<std::string> environment = {"TMPDIR=" + scratch.tmp().string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp = NullEnded(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (scratch.root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Polls until ready() (true) or the block guard finds the tool blocked (false).
bool waitUntil(pid_t tool, const std::function<bool()>& ready) { return block_guard::WaitUntil(tool, ready, kPollInterval); }

// How the tool ended: its wait status, or -1 where the block guard found it blocked and killed it.
int endOf(pid_t pid) {
    const block_guard::Ending ending = block_guard::WaitGuarded(pid, nullptr);
    return ending.blocked.empty() ? ending.status : -1;
}

bool endedBy(int status, int signal) { return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == signal; }

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun runToEnd(const std::vector<std::string>& words, const Scratch& scratch) {
    ToolRun run;
    const fs::path err = scratch.root / "err.txt";
    const pid_t pid = start(words, scratch, -1, err);
    if (pid < 0) return run;
    run.status = endOf(pid);
    run.out = readFile(scratch.root / "out.txt");
    run.err = readFile(err);
    return run;
}

std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? "" : lines.back();
}

// The inputs file of the input tests: level and ramp go from 0 at t=0 to 3 at t=1, then stay.
constexpr char kInputs[] = "time,level,ramp\n0,0,0\n1,3,3\n";
constexpr char kHeader[] = "time,levelEcho,rampEcho,clock,label";

// Each row holds the inputs the step that ended there was given, at its start t - 0.25 (the first row those of
// the initialization at 0): the discrete level held at its row at or before that time (0 up to t=1, 3 from
// there), the continuous ramp on the line between the rows (3 t, 3 from t=1 on), and the model's time.
TEST(FmuMasterInputs, DiscreteRealsAreHeldContinuousOnesInterpolatedAndStringsQuoted) {
    const Scratch scratch;
    writeFile(scratch.io() / "in.csv", kInputs);
    const ToolRun run = runToEnd({FMU_MASTER, SIGNALS_FMU, "--inputs", (scratch.io() / "in.csv").string(), "--stop", "1.5",
                              "--step", "0.25"},
                             scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string label = kLabelField;
    EXPECT_EQ(run.out, std::string(kHeader) + "\n" +
                           "0,0,0,0," + label + "\n"
                           "0.25,0,0,0.25," + label + "\n"
                           "0.5,0,0.75,0.5," + label + "\n"
                           "0.75,0,1.5,0.75," + label + "\n"
                           "1,0,2.25,1," + label + "\n"
                           "1.25,3,3,1.25," + label + "\n"
                           "1.5,3,3,1.5," + label + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
}

// A run on an inputs file and what it gives.
struct InputsCase {
    const char* title;
    const char* inputs;
    int exitCode;
    std::string out, err;  // "{in}" in err: the inputs file
};

// Runs each case with its inputs file and the options.
void expectInputsCases(std::span<const InputsCase> cases, const std::vector<std::string>& options) {
    for (const InputsCase& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const fs::path inputs = scratch.io() / "in.csv";
        writeFile(inputs, c.inputs);
        std::vector<std::string> words = {FMU_MASTER, SIGNALS_FMU, "--inputs", inputs.string()};
        words.insert(words.end(), options.begin(), options.end());
        const ToolRun run = runToEnd(words, scratch);
        EXPECT_TRUE(run.status >= 0 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.exitCode) << run.status << ": " << run.err;
        EXPECT_EQ(run.out, c.out);
        std::string err = c.err;
        if (const std::size_t at = err.find("{in}"); at != std::string::npos) err.replace(at, 4, inputs.string());
        EXPECT_EQ(run.err, err);
    }
}

// A String input's column is read as text, whatever it holds (a number as written, a quoted comma), and held
// from its row as a discrete input is; the model reads back the word the step ending at each row was given at
// its start t - 0.25. A column of a Real input refuses a field that is no number, naming its line.
TEST(FmuMasterInputs, AStringColumnIsHeldAsItsTextAndANumberColumnRefusesText) {
    const InputsCase cases[] = {
        {"a String column beside a Real one", "time,word,level\n0,abc,0\n0.5,1.50,1\n0.75,\"x, y\",2\n", 0,
         "time,word,levelEcho\n0,abc,0\n0.25,abc,0\n0.5,abc,0\n0.75,1.50,1\n1,\"x, y\",2\n", ""},
        {"a text in a Real column", "time,word,level\n0,abc,0\n0.5,abc,high\n", 1, "",
         "fmu_master: {in}:3: column 'level': 'high' is not a finite number\n"},
        {"an empty field among many columns", "time,word,level,flag\n0,abc,0,1\n0.5,abc,,1\n", 1, "",
         "fmu_master: {in}:3: column 'level': '' is not a finite number\n"},
        {"a text for the time", "time,word,level\n0,abc,0\nlater,abc,1\n", 1, "",
         "fmu_master: {in}:3: column 'time': 'later' is not a finite number\n"},
        // A field a message quotes stays on the message's line, whatever it holds.
        {"a field over two lines in a Real column", "time,word,level\n0,abc,\"1\n2\"\n", 1, "",
         "fmu_master: {in}:2: column 'level': '1\\n2' is not a finite number\n"},
        // A quoted field may span lines, as the results write a text with a line break: written back quoted.
        {"quoted String fields that span lines", "time,word,level\n0,\"one\ntwo\",0\n0.5,\"\"\"three\"\"\n\nfour\",1\n", 0,
         "time,word,levelEcho\n0,\"one\ntwo\",0\n0.25,\"one\ntwo\",0\n0.5,\"one\ntwo\",0\n"
         "0.75,\"\"\"three\"\"\n\nfour\",1\n1,\"\"\"three\"\"\n\nfour\",1\n",
         ""},
        {"the line of a field after a quoted field that spans lines", "time,word,level\n0,\"a\nb\nc\",0\n0.5,abc,high\n", 1, "",
         "fmu_master: {in}:5: column 'level': 'high' is not a finite number\n"},
        {"a quote that is never closed", "time,word,level\n0,\"abc,0\n0.5,abc,1\n", 1, "",
         "fmu_master: {in}:2: column 'word': malformed quoted field: its closing quote is missing\n"},
    };
    expectInputsCases(cases, {"--stop", "1", "--step", "0.25", "--record", "word,levelEcho"});
}

// A file that cannot be the model's inputs is refused in one line that names where: a column of the header by
// the header's line (also after blank lines), a time that goes back with both times, a malformed quoted field
// by its column (a header's by its number). The problem named is the first a reader meets from the top, whatever
// its kind (a value, the time, the row's fields) and column, on the line where the field is: a quoted field
// that spans lines moves the fields after it in its row to a later line. A name is shown on its line and as
// valid UTF-8: a byte of no UTF-8 character and a C1 control as escapes.
TEST(FmuMasterInputs, AFileThatCannotBeTheInputsIsRefusedNamingWhere) {
    const std::string noVariable = "the model has no variable of that name\n";
    const std::string notABoolean = "is not a valid Boolean value; a Boolean takes true, false or a number that is 1 or 0\n";
    const InputsCase cases[] = {
        {"a column the model lacks", "time,level,levels\n0,0,0\n", 1, "", "fmu_master: {in}:1: column 'levels': " + noVariable},
        {"a column the model lacks, after blank lines", "\n\ntime,levels\n0,0\n", 1, "",
         "fmu_master: {in}:3: column 'levels': " + noVariable},
        {"a column that is no input", "time,clock\n0,0\n", 1, "", "fmu_master: {in}:1: column 'clock': not an input of the model\n"},
        {"a column the model lacks before a field that is no number", "time,levels\n0,1\n1,x\n", 1, "",
         "fmu_master: {in}:1: column 'levels': " + noVariable},
        {"a time that goes back", "time,level\n0,0\n1,1\n\n0.5,2\n", 1, "", "fmu_master: {in}:5: the time goes back from 1 (line 3) to 0.5\n"},
        {"text after a closing quote", "time,word,level\n0,\"abc\"d,0\n", 1, "",
         "fmu_master: {in}:2: column 'word': malformed quoted field: text after its closing quote\n"},
        {"a malformed quoted name", "time,word,\"level\"s\n0,abc,0\n", 1, "",
         "fmu_master: {in}:1: column 3: malformed quoted field: text after its closing quote\n"},
        {"a name with a byte of no UTF-8 character", "time,lev\xff" "el\n0,0\n", 1, "",
         "fmu_master: {in}:1: column 'lev\\xffel': " + noVariable},
        {"a name with a UTF-8 character cut short", "time,lev\xc3\n0,0\n", 1, "", "fmu_master: {in}:1: column 'lev\\xc3': " + noVariable},
        {"a name with a C1 control", "time,lev\xc2\x9b" "el\n0,0\n", 1, "",
         "fmu_master: {in}:1: column 'lev\\xc2\\x9bel': " + noVariable},
        {"a name in UTF-8", "time,l\xc3\xa9vel\n0,0\n", 1, "", "fmu_master: {in}:1: column 'l\xc3\xa9vel': " + noVariable},
        {"a bad field before one of a column before it", "time,level,flag\n0,0,true\n0.5,0,yes\n0.75,high,true\n", 1, "",
         "fmu_master: {in}:3: column 'flag': 'yes' " + notABoolean},
        {"a bad value before a time that is no number", "time,flag\n0,true\n0.5,yes\nlater,true\n", 1, "",
         "fmu_master: {in}:3: column 'flag': 'yes' " + notABoolean},
        {"a bad value before a time that goes back", "time,flag\n0,true\n1,yes\n0.5,true\n", 1, "",
         "fmu_master: {in}:3: column 'flag': 'yes' " + notABoolean},
        {"a bad value before a row of too many fields", "time,level\n0,high\n1,1,1\n", 1, "",
         "fmu_master: {in}:2: column 'level': 'high' is not a finite number\n"},
        {"a bad value before a malformed quoted field", "time,level,word\n0,high,abc\n1,0,\"x\"y\n", 1, "",
         "fmu_master: {in}:2: column 'level': 'high' is not a finite number\n"},
        {"a time that goes back before a bad value", "time,flag\n0,true\n1,true\n0.5,true\n2,yes\n", 1, "",
         "fmu_master: {in}:4: the time goes back from 1 (line 3) to 0.5\n"},
        {"a bad value after a quoted field that spans lines in its row", "time,word,level\n0,\"a\nb\",high\n", 1, "",
         "fmu_master: {in}:3: column 'level': 'high' is not a finite number\n"},
        {"a malformed quoted field after one that spans lines in its row", "time,word,level\n0,\"a\n\nb\",\"1\"x\n", 1, "",
         "fmu_master: {in}:4: column 'level': malformed quoted field: text after its closing quote\n"},
    };
    expectInputsCases(cases, {"--stop", "1", "--step", "0.25"});
}

// What fmu_master writes reads back as its inputs: a String output with a line break, a comma, quotes and
// blanks at its ends, recorded from the word --set gives, is the same word when the result is the inputs file.
TEST(FmuMasterInputs, AResultWithATextOverSeveralLinesReadsBackAsInputs) {
    const Scratch scratch;
    const std::vector<std::string> run = {FMU_MASTER, SIGNALS_FMU, "--stop", "1", "--step", "0.5", "--record", "word"};
    std::vector<std::string> first = run;
    first.insert(first.end(), {"--set", "word= one,\nline \"two\" "});
    const ToolRun written = runToEnd(first, scratch);
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string field = "\" one,\nline \"\"two\"\" \"";
    EXPECT_EQ(written.out, "time,word\n0," + field + "\n0.5," + field + "\n1," + field + "\n");
    writeFile(scratch.io() / "in.csv", written.out);
    std::vector<std::string> second = run;
    second.insert(second.end(), {"--inputs", (scratch.io() / "in.csv").string()});
    const ToolRun readBack = runToEnd(second, scratch);
    ASSERT_EQ(readBack.status, 0) << readBack.err;
    EXPECT_EQ(readBack.out, written.out);
    EXPECT_EQ(readBack.err, "");
}

// A Boolean, in a column as for --set, is true, false or a number that is 1 or 0 (1.0 and 0.0 too, as spreadsheets
// and numeric exports write them); anything else is refused in one shape, with its line and column in a file.
// The model reads back the flag the step ending at each row was given at its start t - 0.25.
TEST(FmuMasterInputs, ABooleanTakesTrueFalseOrANumberThatIsOneOrZero) {
    const std::string takes = "is not a valid Boolean value; a Boolean takes true, false or a number that is 1 or 0\n";
    const InputsCase cases[] = {
        {"words and numbers", "time,flag\n0,true\n0.25,false\n0.5,1\n0.75,0\n1,\" true\"\n1.25,0.0\n", 0,
         "time,flag\n0,1\n0.25,1\n0.5,0\n0.75,1\n1,0\n1.25,1\n1.5,0\n", ""},
        {"numbers written otherwise", "time,flag\n0,1.0\n0.25,-0\n0.5,1e0\n", 0, "time,flag\n0,1\n0.25,1\n0.5,0\n0.75,1\n1,1\n1.25,1\n1.5,1\n", ""},
        {"a word a Boolean column does not take", "time,flag\n0,true\n0.5,yes\n", 1, "", "fmu_master: {in}:3: column 'flag': 'yes' " + takes},
        {"a word in another case", "time,flag\n0,TRUE\n", 1, "", "fmu_master: {in}:2: column 'flag': 'TRUE' " + takes},
        {"a number other than 0 and 1", "time,flag\n0,true\n0.5,2\n", 1, "", "fmu_master: {in}:3: column 'flag': '2' " + takes},
        {"a fraction", "time,flag\n0,0.5\n", 1, "", "fmu_master: {in}:2: column 'flag': '0.5' " + takes},
    };
    expectInputsCases(cases, {"--stop", "1.5", "--step", "0.25", "--record", "flag"});
    const struct {
        const char* value;
        int exitCode;
        std::string out, err;
    } settings[] = {
        {"1.0", 0, "time,flag\n0,1\n0.25,1\n", ""},
        {"false", 0, "time,flag\n0,0\n0.25,0\n", ""},
        {"yes", 1, "", "fmu_master: --set flag: 'yes' " + takes},
        {"2", 1, "", "fmu_master: --set flag: '2' " + takes},
    };
    for (const auto& c : settings) {
        SCOPED_TRACE(c.value);
        const Scratch scratch;
        const ToolRun run = runToEnd({FMU_MASTER, SIGNALS_FMU, "--stop", "0.25", "--step", "0.25", "--record", "flag", "--set",
                                      std::string("flag=") + c.value},
                                     scratch);
        EXPECT_TRUE(run.status >= 0 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.exitCode) << run.status << ": " << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// A value the model refuses before the first communication point ends the run with nothing written to standard
// output, as a refusal before the run does: no header without rows.
TEST(FmuMasterInputs, AValueTheModelRefusesWritesNothingToStandardOutput) {
    const Scratch scratch;
    const std::string tooLong(300, 'x');  // the model keeps texts of at most 255 characters
    const ToolRun run = runToEnd({FMU_MASTER, SIGNALS_FMU, "--stop", "1", "--set", "word=" + tooLong, "--output", "-"}, scratch);
    EXPECT_TRUE(run.status >= 0 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status << ": " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "[Error] error: fmi2SetString of that value reference or text is not supported by this model\n"
                       "fmu_master: fmi2SetString of word failed with fmi2Error at t=0: fmi2SetString of that value reference "
                       "or text is not supported by this model\n");
}

// A model that ends inside a step (fmi2Discard) and says it terminated at 1.1 gets its last row at 1.1, with
// the outputs it has then; a model that does not say so ends at the last full communication point.
TEST(FmuMasterInputs, AModelThatEndsEarlyGetsItsLastRowAtItsLastSuccessfulTime) {
    const Scratch scratch;
    writeFile(scratch.io() / "in.csv", kInputs);
    const ToolRun run = runToEnd({FMU_MASTER, SIGNALS_FMU, "--inputs", (scratch.io() / "in.csv").string(), "--stop", "2",
                              "--step", "0.25", "--set", "endAt=1.1", "--record", "levelEcho,clock"},
                             scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "time,levelEcho,clock\n0,0,0\n0.25,0,0.25\n0.5,0,0.5\n0.75,0,0.75\n1,0,1\n1.1,3,1.1\n");
    EXPECT_EQ(run.err, "fmu_master: note: fmi2DoStep returned fmi2Discard at t=1; the model ended the run early, "
                       "the results end at its last successful time t=1.1\n");
}

// A tool that waits to write its rows into a pipe whose reader does not read (the test holds the read end open
// and never reads) ends at one SIGINT, by SIGINT, saying where it stopped, and leaves nothing in TMPDIR.
TEST(ToolSignals, OneSignalEndsAToolBlockedInAWrite) {
    struct Tool {
        const char* name;
        std::vector<std::string> words;
        const char* says;
    };
    std::vector<Tool> tools = {
        {"fmu_master", {FMU_MASTER, SIGNALS_FMU, "--stop", "1e8", "--step", "1", "--output", "-"}, "fmu_master: interrupted at t="},
    };
#ifdef TCU_HOST_PATH
    tools.push_back({"tcu_host", {TCU_HOST_PATH, "--steps", "100000000", "--output", "-", TCU_UNIT_PATH}, "tcu_host: interrupted at t="});
#endif
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const Scratch scratch;
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
        const pid_t pid = start(tool.words, scratch, ends[1], scratch.root / "err.txt");
        close(ends[1]);
        ASSERT_GT(pid, 0);
        const bool full = waitUntil(pid, [&] {
            int queued = 0;
            return ioctl(ends[0], FIONREAD, &queued) == 0 && queued >= capacity;
        });
        EXPECT_TRUE(full) << "the pipe never filled";
        kill(pid, SIGINT);
        const int status = endOf(pid);
        close(ends[0]);
        const std::string err = readFile(scratch.root / "err.txt");
        EXPECT_TRUE(endedBy(status, SIGINT)) << "status " << status << ": " << err;
        EXPECT_NE(err.find(tool.says), std::string::npos) << err;
        EXPECT_EQ(err.find("failed"), std::string::npos) << err;
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
    }
}

#ifdef STREVON_FMU
// Whether the process's first thread waits in write(2), as the kernel's record of its system call says.
bool waitsInAWrite(pid_t pid) {
    std::istringstream call(readFile("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    return (call >> number) && number == SYS_write;
}

// A model library's recording into a named pipe that is open for reading but never read, once the pipe is full: the
// library's write waits, and one SIGINT or SIGTERM ends the master there, as it ends a run without a recording. The
// signal ended the recording's wait: the model warns once that its recording ends there, with the bytes the pipe
// holds, before the master says it was interrupted.
TEST(ToolSignals, OneSignalEndsAMasterWhoseRecordingWaitsOnAPipe) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const Scratch scratch;
        const fs::path fifo = scratch.io() / "recording";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int capacity = fcntl(reader, F_GETPIPE_SZ);
        const fs::path result = scratch.io() / "r.csv";
        const pid_t pid = start({FMU_MASTER, STREVON_FMU, "--stop", "1e6", "--set", "recordingFileName=" + fifo.string(),
                                 "--output", result.string()},
                                scratch, -1, scratch.root / "err.txt");
        ASSERT_GT(pid, 0);
        const bool waiting = waitUntil(pid, [&] {
            int queued = 0;
            return ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity && waitsInAWrite(pid);
        });
        EXPECT_TRUE(waiting) << "the recording never waited on the full pipe";
        kill(pid, signal);
        const int status = endOf(pid);
        int queued = -1;
        EXPECT_EQ(ioctl(reader, FIONREAD, &queued), 0);
        close(reader);
        const std::string err = readFile(scratch.root / "err.txt");
        EXPECT_TRUE(endedBy(status, signal)) << "status " << status << ": " << err;
        const std::string warning = "[Warning] warning: fmi2DoStep: The recording file \"" + fifo.string() + "\" ends after " +
                                    std::to_string(queued) + " bytes written: a signal interrupted the wait for its reader. "
                                    "Nothing more is recorded.\n";
        EXPECT_EQ(err.rfind(warning + "fmu_master: interrupted at t=", 0), 0u) << err;
        EXPECT_EQ(err.find("recording", warning.size()), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(result));
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
    }
}
#endif

// Whether the process waits in the open of a named pipe for its other end, as the kernel names that wait.
bool waitsForAPipesPartner(pid_t pid) { return readFile("/proc/" + std::to_string(pid) + "/wchan") == "wait_for_partner"; }

// A tool whose result file is a named pipe that nobody opens to read waits for a reader until one SIGINT; then it
// says so in a line of its own, ends by SIGINT and leaves nothing in TMPDIR nor beside the pipe.
TEST(ToolSignals, OneSignalEndsAToolWaitingForAReaderOfItsNamedPipe) {
    struct Tool {
        const char* name;
        std::vector<std::string> words;  // the pipe's name goes last
    };
    std::vector<Tool> tools = {{"fmu_master", {FMU_MASTER, SIGNALS_FMU, "--stop", "1", "--output"}}};
#ifdef TCU_HOST_PATH
    tools.push_back({"tcu_host", {TCU_HOST_PATH, TCU_UNIT_PATH, "--output"}});
#endif
    for (Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const Scratch scratch;
        const fs::path fifo = scratch.io() / "r.csv";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        tool.words.push_back(fifo.string());
        const pid_t pid = start(tool.words, scratch, -1, scratch.root / "err.txt");
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitUntil(pid, [pid] { return waitsForAPipesPartner(pid); })) << "the tool never waited for a reader";
        kill(pid, SIGINT);
        const int status = endOf(pid);
        const std::string err = readFile(scratch.root / "err.txt");
        EXPECT_TRUE(endedBy(status, SIGINT)) << "status " << status << ": " << err;
        EXPECT_EQ(err, std::string(tool.name) + ": interrupted while waiting for a reader of '" + fifo.string() + "'\n");
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.io()), fs::directory_iterator()), 1);
    }
}

// Some 20 MB of rows, a copy that takes a while: the stop time as the command line gives it and as the last
// row writes it (the shortest text that reads back as the number).
constexpr long kLargeRunSteps = 500'000;
constexpr char kLargeRunStop[] = "500000";
constexpr char kLargeRunLastTime[] = "5e+05";

// Two SIGINTs right after one another, sent as the master starts copying its rows into a result file that has a
// second name (so it keeps its inode): the file holds either what it held or every row, never a cut, under both
// names, and the master's last line says which; complete results have no staging file left beside them.
// Repeated, for the signals to land at different points.
TEST(FmuMasterSignals, TwoSignalsDuringTheCopyIntoALinkedResultNeverCutIt) {
    constexpr int kRepeats = 3;
    constexpr char kEarlier[] = "earlier,results\n";
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        SCOPED_TRACE(repeat);
        const Scratch scratch;
        const fs::path result = scratch.io() / "r.csv";
        writeFile(result, kEarlier);
        fs::create_hard_link(result, scratch.io() / "other_name.csv");
        struct stat before {};
        ASSERT_EQ(stat(result.c_str(), &before), 0);
        const fs::path err = scratch.root / "err.txt";
        const pid_t pid = start({FMU_MASTER, SIGNALS_FMU, "--stop", kLargeRunStop, "--step", "1", "--output",
                                 result.string()},
                                scratch, -1, err);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        const bool changing = waitUntil(pid, [&] {
            struct stat now {};
            ended = waitpid(pid, &status, WNOHANG) == pid;
            return ended || (stat(result.c_str(), &now) == 0 &&
                             (now.st_size != before.st_size || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                              now.st_mtim.tv_sec != before.st_mtim.tv_sec));
        });
        EXPECT_TRUE(changing) << "the copy never began";
        if (!ended) {
            kill(pid, SIGINT);
            std::this_thread::sleep_for(kPollInterval);  // two signals, not one the kernel merges
            kill(pid, SIGINT);
            status = endOf(pid);
        }
        // The copy may also have ended between the look and the signals, on a machine that held the test back.
        const bool finishedFirst = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const std::string text = readFile(result);
        const std::string said = lastLine(readFile(err));
        EXPECT_TRUE(finishedFirst || endedBy(status, SIGINT)) << "status " << status << ": " << said;
        EXPECT_EQ(readFile(scratch.io() / "other_name.csv"), text);
        if (text == kEarlier) {
            EXPECT_NE(said.find("'" + result.string() + "' was left as it was"), std::string::npos) << said;
            continue;
        }
        const std::vector<std::string> lines = linesOf(text);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLargeRunSteps) + 2) << "a cut result: " << text.size() << " bytes";
        EXPECT_EQ(lines.front(), kHeader);
        EXPECT_EQ(lines.back(), std::string(kLargeRunLastTime) + ",0,0," + kLargeRunLastTime + "," + kLabelField);
        EXPECT_TRUE(text.ends_with("\n"));
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.io())) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"r.csv", "other_name.csv"}));
        if (!finishedFirst) {
            EXPECT_NE(said.find("the results are in '" + result.string() + "'"), std::string::npos) << said;
        }
    }
}

// A SIGINT that comes once the rows are in place (the model's instance is freed after them) still ends the
// master by SIGINT, so that a script stops too, and the master says the results are whole.
TEST(FmuMasterSignals, ASignalAfterTheRowsAreInPlaceSaysTheResultsAreWhole) {
    const Scratch scratch;
    const fs::path result = scratch.io() / "r.csv";
    const ToolRun run = runToEnd({FMU_MASTER, SIGNALS_FMU, "--stop", "1", "--step", "0.5", "--set", "interruptWhenFreed=true",
                              "--output", result.string()},
                             scratch);
    EXPECT_TRUE(endedBy(run.status, SIGINT)) << run.status << ": " << run.err;
    EXPECT_EQ(run.err, "fmu_master: interrupted after the run had finished; the results are in '" + result.string() + "'\n");
    const std::string label = kLabelField;
    EXPECT_EQ(readFile(result), std::string(kHeader) + "\n0,0,0,0," + label + "\n0.5,0,0,0.5," + label + "\n1,0,0,1," + label + "\n");
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
    EXPECT_FALSE(fs::exists(result.string() + ".partial"));
}

}  // namespace
