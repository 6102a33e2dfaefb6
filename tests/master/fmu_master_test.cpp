// Runs the fmu_master program on the test model FmuMasterFixture (x' = scale*u, y = gain*x, outputs y,
// steps, positive, and uSlope and slopeCalls, which show the input derivatives it got; the local z' = u) and
// checks its results, its messages, its exit status and its clean-up.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "spawn_arguments.h"
#include "file_text.h"
#include "block_guard.h"
#include "interrupted_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct MasterRun {
    int exitCode = -1;  // -1 where a signal ended the master
    int signal = 0;     // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// A private folder for one test: "tmp" is the master's TMPDIR, "io" holds files and captured output.
struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::path(::testing::TempDir()) / "fmu_master_test.XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "io");
    }
    ~Scratch() { fs::remove_all(root); }
    fs::path tmp() const { return root / "tmp"; }
    fs::path io() const { return root / "io"; }
};

// Starts the master with TMPDIR set to tmpdir, its standard output and error to outPath and errPath (standard
// output to the descriptor `output` instead where one is given); in workingDir where one is given. command: the
// master, or a command that runs it (setpriv ... master). SIGPIPE is at its default action also where the test's
// runner ignores it, so that a closed output pipe ends the master by it. The process id, or -1.
pid_t startMaster(const std::vector<std::string>& args, const fs::path& tmpdir, const fs::path& outPath,
                  const fs::path& errPath, const fs::path& workingDir = {},
                  const std::vector<std::string>& command = {FMU_MASTER}, int output = -1) {
    std::vector<std::string> words = command;
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = NullEnded(words);

    std::vector<std::string> environment = EnvironmentWithTmpdir(tmpdir.string());
    std::vector<char*> envp = NullEnded(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    const PipeSignalAtDefault pipeSignal;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &pipeSignal.attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for the master started as pid and reads what it wrote to outPath (none where it is empty) and errPath.
MasterRun endOfMaster(pid_t pid, const fs::path& outPath, const fs::path& errPath) {
    MasterRun run;
    if (pid < 0) {
        run.err = "spawn failed";
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!outPath.empty()) run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// Runs the master (as startMaster) to its end, capturing its standard output and error in captureDir.
MasterRun runMaster(const std::vector<std::string>& args, const fs::path& tmpdir, const fs::path& captureDir,
                    const fs::path& workingDir = {}, const std::vector<std::string>& command = {FMU_MASTER}) {
    const fs::path outPath = captureDir / "stdout.txt";
    const fs::path errPath = captureDir / "stderr.txt";
    return endOfMaster(startMaster(args, tmpdir, outPath, errPath, workingDir, command), outPath, errPath);
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ',')) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// A zip archive with the given entries (name, content), written with libzip as any archiver would.
void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(archive);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

bool folderIsEmpty(const fs::path& folder) { return fs::is_empty(folder); }

// A member of an archive written byte by byte, for what libzip does not write: two members of one name, a
// symbolic link, a member of many zero bytes deflated without deflating them all.
struct RawMember {
    std::string name;
    std::string data;                 // stored as it is; a link's: where it leads
    std::uint32_t zeroMebibytes = 0;  // instead of data: this many MiB of zero bytes, deflated
    bool symbolicLink = false;
};

constexpr std::uint32_t kMebibyte = 1u << 20;

// The deflated form of n MiB of zero bytes: one MiB deflated and flushed so that it needs nothing before it,
// n times, then an empty last block; its CRC-32 combined from one MiB's.
std::pair<std::string, uLong> deflatedZeros(std::uint32_t mebibytes) {
    const std::string zeros(kMebibyte, '\0');
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string piece(deflateBound(&stream, kMebibyte), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = kMebibyte;
    stream.next_out = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_out = static_cast<uInt>(piece.size());
    deflate(&stream, Z_FULL_FLUSH);
    piece.resize(piece.size() - stream.avail_out);
    std::string last(64, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(last.data());
    stream.avail_out = static_cast<uInt>(last.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    last.resize(last.size() - stream.avail_out);
    deflateEnd(&stream);
    std::string bytes;
    uLong crc = crc32(0L, Z_NULL, 0);
    const uLong crcOfOne = crc32(0L, reinterpret_cast<const Bytef*>(zeros.data()), kMebibyte);
    for (std::uint32_t i = 0; i < mebibytes; ++i) {
        bytes += piece;
        crc = crc32_combine(crc, crcOfOne, kMebibyte);
    }
    return {bytes + last, crc};
}

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip archive of the members in this order (no ZIP64: each member and the archive below 4 GiB).
void writeRawZip(const fs::path& path, const std::vector<RawMember>& members) {
    constexpr std::uint64_t kVersion = 20, kMadeOnUnix = 3 << 8, kStored = 0, kDeflated = 8, kFirstDosDate = 0x21;
    std::string archive, directory;
    for (const RawMember& member : members) {
        std::string payload = member.data;
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
        std::uint64_t size = payload.size();
        if (member.zeroMebibytes > 0) {
            std::tie(payload, crc) = deflatedZeros(member.zeroMebibytes);
            size = std::uint64_t(member.zeroMebibytes) * kMebibyte;
        }
        const std::uint64_t method = member.zeroMebibytes > 0 ? kDeflated : kStored;
        const std::uint64_t mode = member.symbolicLink ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        const std::uint64_t offset = archive.size();
        // The fields both headers share: version needed, flags, method, time, date, CRC, sizes, name length.
        std::string common;
        for (const auto& [value, bytes] : std::vector<std::pair<std::uint64_t, int>>{
                 {kVersion, 2}, {0, 2}, {method, 2}, {0, 2}, {kFirstDosDate, 2}, {crc, 4}, {payload.size(), 4}, {size, 4},
                 {member.name.size(), 2}, {0, 2}})
            putLittleEndian(common, value, bytes);
        putLittleEndian(archive, 0x04034b50, 4);
        archive += common + member.name + payload;
        putLittleEndian(directory, 0x02014b50, 4);
        putLittleEndian(directory, kMadeOnUnix | kVersion, 2);
        directory += common;
        for (const auto& [value, bytes] : std::vector<std::pair<std::uint64_t, int>>{
                 {0, 2}, {0, 2}, {0, 2}, {mode << 16, 4}, {offset, 4}})  // comment, disk, internal and external attributes
            putLittleEndian(directory, value, bytes);
        directory += member.name;
    }
    std::string end;
    for (const auto& [value, bytes] : std::vector<std::pair<std::uint64_t, int>>{
             {0x06054b50, 4}, {0, 2}, {0, 2}, {members.size(), 2}, {members.size(), 2}, {directory.size(), 4}, {archive.size(), 4}, {0, 2}})
        putLittleEndian(end, value, bytes);
    writeFile(path, archive + directory + end);
}

// One run against the model's solution. With t_k the communication points and h_k = t_{k+1} - t_k, the
// model integrates u(t_k) + s_k (t - t_k) over each step: x(t_k) = x0 + sum over j < k of
// scale(t_j) * (u(t_j) h_j + s_j h_j^2 / 2). Where the master holds the inputs, s_k = 0; where it hands
// slopes, s_k is the secant (uBefore(t_{k+1}) - u(t_k)) / h_k, uBefore being the value just before a time.
enum class Fixture { Archive, Folder, FolderThatHoldsInputs };  // the last: canInterpolateInputs removed

struct ClosedFormCase {
    const char* title;
    Fixture fixture;
    bool toStandardOutput;
    std::vector<std::string> options;
    std::string inputsCsv;  // empty: no inputs file
    double stop, step, x0, gain;
    std::function<double(double)> u;
    std::function<int(double)> scale;
    std::vector<std::string> columns;        // after "time"
    std::function<double(double)> uBefore;  // empty: the master holds u over each step
};

constexpr char kDefaultOutputs[] = "y,steps,positive,uSlope,slopeCalls";

// u: 1 + 2t up to t = 1 (interpolated between rows), 3 until 1.2, then 0 (a jump: two rows at 1.2);
// scale: held, 1 before 0.5 and -1 from 0.5 on.
constexpr char kRampAndJump[] = "time,u,scale\n0,1,1\n0.5,2,-1\n1,3,-1\n1.2,3,-1\n1.2,0,-1\n";
double rampAndJump(double t) { return t <= 1.0 ? 1.0 + 2.0 * t : t < 1.2 ? 3.0 : 0.0; }
int rampAndJumpScale(double t) { return t < 0.5 ? 1 : -1; }

// Steps of 0.25 over a signal with a kink inside a step (0.6), a jump at a communication point (1.0), a jump
// and a kink inside steps (1.1, 1.3), before its first row (0.1) and after its last; scale is held.
constexpr char kKinksAndJumps[] =
    "time,u,scale\n0.1,1,1\n0.6,2,1\n0.8,2,2\n1,2,2\n1,-1,2\n1.1,-1,2\n1.1,3,2\n1.3,3.4,2\n";
double kinksAndJumps(double t) {
    return t < 0.1 ? 1.0 : t < 0.6 ? 1.0 + 2.0 * (t - 0.1) : t < 1.0 ? 2.0 : t < 1.1 ? -1.0 : t < 1.3 ? 3.0 + 2.0 * (t - 1.1) : 3.4;
}
double kinksAndJumpsBefore(double t) {
    return t <= 0.1 ? 1.0 : t <= 0.6 ? 1.0 + 2.0 * (t - 0.1) : t <= 1.0 ? 2.0 : t <= 1.1 ? -1.0 : t <= 1.3 ? 3.0 + 2.0 * (t - 1.1) : 3.4;
}
int kinksAndJumpsScale(double t) { return t < 0.8 ? 1 : 2; }

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> names;
    std::istringstream parts(list);
    for (std::string name; std::getline(parts, name, ',');) names.push_back(name);
    return names;
}

const std::vector<ClosedFormCase>& closedFormCases() {
    const std::vector<std::string> outputs = splitList(kDefaultOutputs);
    static const std::vector<ClosedFormCase> cases = {
        {"archive, input set by name (a constant: no slope), outputs to standard output", Fixture::Archive, true,
         {"--set", "u=0.5", "--stop", "1", "--step", "0.1"}, "", 1.0, 0.1, 1.0, 2.0,
         [](double) { return 0.5; }, [](double) { return 1; }, outputs, {}},
        {"folder, parameters by name and by value reference, chosen columns", Fixture::Folder, false,
         {"--set", "x0=3", "--set", "4=5", "--set", "u=-1", "--set", "scale=2", "--stop", "2", "--step", "0.25",
          "--tolerance", "1e-6", "--record", "x,steps,positive,y"},
         "", 2.0, 0.25, 3.0, 5.0, [](double) { return -1.0; }, [](double) { return 2; },
         {"x", "steps", "positive", "y"}, {}},
        // The stop time ends with a shortened step.
        {"archive, inputs file interpolated and held (--hold-inputs)", Fixture::Archive, false,
         {"--stop", "1.55", "--step", "0.1", "--hold-inputs"}, kRampAndJump, 1.55, 0.1, 1.0, 2.0, rampAndJump,
         rampAndJumpScale, outputs, {}},
        {"model without canInterpolateInputs: inputs held", Fixture::FolderThatHoldsInputs, false,
         {"--stop", "1.55", "--step", "0.1"}, kRampAndJump, 1.55, 0.1, 1.0, 2.0, rampAndJump, rampAndJumpScale,
         outputs, {}},
        {"inputs file with slopes, ending with a shortened step", Fixture::Archive, false,
         {"--stop", "1.55", "--step", "0.1"}, kRampAndJump, 1.55, 0.1, 1.0, 2.0, rampAndJump, rampAndJumpScale,
         outputs, [](double t) { return t <= 1.0 ? 1.0 + 2.0 * t : t <= 1.2 ? 3.0 : 0.0; }},
        {"inputs file with slopes over kinks and jumps", Fixture::Folder, false, {"--stop", "1.75", "--step", "0.25"},
         kKinksAndJumps, 1.75, 0.25, 1.0, 2.0, kinksAndJumps, kinksAndJumpsScale, outputs, kinksAndJumpsBefore},
    };
    return cases;
}

// The fixture's folder copied into the scratch folder with canInterpolateInputs taken out of its description.
fs::path fixtureThatHoldsInputs(const Scratch& scratch) {
    const fs::path copy = scratch.io() / "holding";
    fs::copy(FIXTURE_FOLDER, copy, fs::copy_options::recursive);
    std::string description = readFile(copy / "modelDescription.xml");
    const std::string attribute = "canInterpolateInputs=\"true\"";
    const std::size_t at = description.find(attribute);
    if (at != std::string::npos) description.erase(at, attribute.size());
    writeFile(copy / "modelDescription.xml", description);
    return copy;
}

std::string fixturePath(Fixture fixture, const Scratch& scratch) {
    switch (fixture) {
        case Fixture::Archive: return FIXTURE_FMU;
        case Fixture::Folder: return FIXTURE_FOLDER;
        case Fixture::FolderThatHoldsInputs: return fixtureThatHoldsInputs(scratch).string();
    }
    return "";
}

TEST(FmuMaster, ResultsFollowTheClosedFormSolution) {
    for (const ClosedFormCase& c : closedFormCases()) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        std::vector<std::string> args = {fixturePath(c.fixture, scratch)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (!c.inputsCsv.empty()) {
            writeFile(scratch.io() / "inputs.csv", c.inputsCsv);
            args.insert(args.end(), {"--inputs", (scratch.io() / "inputs.csv").string()});
        }
        const fs::path output = scratch.io() / "result.csv";
        if (!c.toStandardOutput) args.insert(args.end(), {"--output", output.string()});

        const MasterRun run = runMaster(args, scratch.tmp(), scratch.io());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
        const auto rows = csvRows(c.toStandardOutput ? run.out : readFile(output));

        std::vector<std::string> header = {"time"};
        header.insert(header.end(), c.columns.begin(), c.columns.end());
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], header);
        const int steps = static_cast<int>(std::ceil(c.stop / c.step - 1e-9));
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(steps) + 2);
        double x = c.x0;
        double slope = 0.0;  // of the step that ended at the row
        for (int k = 0; k <= steps; ++k) {
            const double t = k == steps ? c.stop : k * c.step;
            if (k > 0) {
                const double previous = (k - 1) * c.step;
                const double h = t - previous;
                slope = c.uBefore ? (c.uBefore(t) - c.u(previous)) / h : 0.0;
                x += c.scale(previous) * (c.u(previous) * h + slope * h * h / 2.0);
            }
            const std::vector<std::string>& row = rows[static_cast<std::size_t>(k) + 1];
            ASSERT_EQ(row.size(), header.size()) << "row " << k;
            EXPECT_NEAR(std::stod(row[0]), t, 1e-12) << "row " << k;
            for (std::size_t i = 0; i < c.columns.size(); ++i) {
                const std::string& name = c.columns[i];
                const double value = std::stod(row[i + 1]);
                const double expected = name == "x"          ? x
                                        : name == "y"        ? c.gain * x
                                        : name == "steps"    ? k
                                        : name == "uSlope"   ? slope
                                        : name == "slopeCalls" ? (c.uBefore ? k : 0)
                                                             : (x > 0 ? 1 : 0);
                EXPECT_NEAR(value, expected, 1e-12) << name << " in row " << k;
            }
        }
    }
}

// A problem ends the run with a clear message and exit status 1 (or, for the model's own early end, with
// a note and status 0); the temporary folder is gone afterwards on every path.
struct ProblemCase {
    const char* title;
    std::vector<std::string> args;  // "{io}" stands for the test's file folder
    int exitCode;
    std::vector<std::string> messages;  // each must appear in standard output or error
    int resultRows;                     // rows of --output {io}/result.csv (.partial after a failure) after the
                                        // header; -1: not checked
};

// resultRows of a run that fails before its first communication point: no result file is left behind.
constexpr int kNoResultFile = -2;

const std::vector<ProblemCase>& problemCases() {
    static const std::vector<ProblemCase> cases = {
        {"fmi2Error of the model", {FIXTURE_FMU, "--set", "failAt=0.35", "--step", "0.1", "--output", "{io}/result.csv"}, 1,
         {"[Error] error: step failure requested at t=0.3\n",
          "fmu_master: fmi2DoStep failed with fmi2Error at t=0.30000000000000004: step failure requested at t=0.3\n",
          "[OK] log: instance freed\n"},
         4},
        {"fmi2Discard of the model", {FIXTURE_FOLDER, "--set", "stopAt=0.45", "--step", "0.1", "--output", "{io}/result.csv"}, 0,
         {"[OK] log: the model stops at t=0.4\n", "fmi2DoStep returned fmi2Discard at t=0.4", "ended the run early",
          "[OK] log: instance freed\n"}, 5},
        {"model library missing", {"{io}/no_library", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: the FMU has no model library for linux64: binaries/linux64/FmuMasterFixture.so is missing\n"},
         kNoResultFile},
        {"instantiation refused", {"{io}/other_guid", "--output", "{io}/result.csv"}, 1,
         {"[Error] error: the GUID does not match\n", "fmu_master: fmi2Instantiate failed"}, kNoResultFile},
        {"missing file", {"{io}/missing.fmu"}, 1, {"fmu_master: cannot open FMU '{io}/missing.fmu': No such file or directory\n"}, -1},
        {"file that is no zip archive", {"{io}/broken.fmu"}, 1, {"fmu_master: '{io}/broken.fmu' is not an FMU archive"}, -1},
        {"archive with an entry outside its folder", {"{io}/escape.fmu"}, 1,
         {"fmu_master: {io}/escape.fmu: ../escape.txt: the entry points outside the FMU's folder; refused\n"}, -1},
        {"folder without model description", {"{io}"}, 1, {"fmu_master: '{io}' is not an FMU: it has no modelDescription.xml\n"}, -1},
        {"unknown variable", {FIXTURE_FMU, "--set", "nosuch=1"}, 1, {"fmu_master: --set: the model has no variable named 'nosuch'\n"}, -1},
        {"unknown value reference", {FIXTURE_FMU, "--set", "77=1"}, 1, {"no Real variable with value reference 77"}, -1},
        {"fraction for an Integer", {FIXTURE_FMU, "--set", "scale=1.5"}, 1,
         {"--set scale: '1.5' is not a valid Integer value; an Integer takes a whole number from -2147483648 to 2147483647\n"}, -1},
        // A value or a name a message quotes stays on the message's line.
        {"a value with a line break", {FIXTURE_FMU, "--set", "scale=1\n2"}, 1,
         {"fmu_master: --set scale: '1\\n2' is not a valid Integer value; an Integer takes a whole number from -2147483648 to "
          "2147483647\n"},
         -1},
        {"a name with a line break", {FIXTURE_FMU, "--set", "no\nsuch=1"}, 1,
         {"fmu_master: --set: the model has no variable named 'no\\nsuch'\n"}, -1},
        // --set takes what FMI 2.0 lets a master set before initialization: an input, a parameter, or a variable
        // that is not a constant and whose initial is exact or approx, such as the local z, which the model starts
        // from (z' = u = 2 from z = 5). What the model calculates, a constant and the time it refuses before the
        // run, saying why.
        {"--set of a local with initial exact",
         {FIXTURE_FMU, "--set", "z=5", "--set", "u=2", "--stop", "0.5", "--step", "0.25", "--record", "z"}, 0,
         {"time,z\n0,5\n0.25,5.5\n0.5,6\n"}, -1},
        {"--set of a local with initial exact by value reference",
         {FIXTURE_FMU, "--set", "9=5", "--set", "u=2", "--stop", "0.5", "--step", "0.25", "--record", "z"}, 0,
         {"time,z\n0,5\n0.25,5.5\n0.5,6\n"}, -1},
        {"--set of an output", {FIXTURE_FMU, "--set", "y=1", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: --set: 'y' has initial calculated (the default for a continuous output): the model calculates it; "
          "--set takes inputs, parameters and variables with initial exact or approx\n"},
         kNoResultFile},
        {"--set of a local", {FIXTURE_FMU, "--set", "x=5", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: --set: 'x' has initial calculated (the default for a continuous local): the model calculates it; "
          "--set takes inputs, parameters and variables with initial exact or approx\n"},
         kNoResultFile},
        {"--set of a local by value reference", {FIXTURE_FMU, "--set", "0=5"}, 1,
         {"fmu_master: --set: 'x' has initial calculated (the default for a continuous local)"}, -1},
        {"--set of a calculated parameter", {FIXTURE_FMU, "--set", "gainSquared=4"}, 1,
         {"fmu_master: --set: 'gainSquared' has initial calculated: the model calculates it; --set takes inputs, parameters "
          "and variables with initial exact or approx\n"},
         -1},
        {"--set of a constant", {FIXTURE_FMU, "--set", "half=1"}, 1, {"fmu_master: --set: 'half' is a constant and cannot be set\n"}, -1},
        {"--set of the independent variable", {FIXTURE_FMU, "--set", "time=1"}, 1,
         {"fmu_master: --set: 'time' is the independent variable, the time, which --start sets\n"}, -1},
        {"--set of a Real input that is not a number", {FIXTURE_FMU, "--set", "u=nan", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: --set u needs a finite number, not 'nan'\n"}, kNoResultFile},
        {"--set of a Real parameter to an infinity", {FIXTURE_FMU, "--set", "x0=-inf"}, 1,
         {"fmu_master: --set x0 needs a finite number, not '-inf'\n"}, -1},
        {"inputs file naming an output", {FIXTURE_FMU, "--inputs", "{io}/outputs.csv"}, 1,
         {"fmu_master: {io}/outputs.csv:1: column 'y': not an input of the model\n"}, -1},
        {"help", {"--help"}, 0, {"usage: fmu_master", "linearly interpolated", "--hold-inputs", "DefaultExperiment"}, -1},
        {"help by its short form, which it lists", {"-h"}, 0, {"usage: fmu_master", "\n  -h, --help "}, -1},
        // A result file never replaces a file the run reads (same device and inode, whatever the name); the
        // loop checks that each is as it was.
        {"--output is the inputs file", {FIXTURE_FMU, "--inputs", "{io}/inputs.csv", "--output", "{io}/inputs.csv"}, 1,
         {"fmu_master: --output '{io}/inputs.csv' is the inputs file '{io}/inputs.csv': the results would replace it\n"},
         kNoResultFile},
        {"--output is a second name of the inputs file",
         {FIXTURE_FMU, "--inputs", "{io}/inputs.csv", "--output", "{io}/second_name.csv"}, 1,
         {"fmu_master: --output '{io}/second_name.csv' is the inputs file '{io}/inputs.csv': the results would replace it\n"},
         kNoResultFile},
        {"--output whose failed run would keep its rows in the inputs file",
         {FIXTURE_FMU, "--inputs", "{io}/inputs.csv", "--output", "{io}/kept.csv"}, 1,
         {"fmu_master: --output '{io}/kept.csv': a failed run keeps its rows in '{io}/kept.csv.partial', which is the "
          "inputs file '{io}/inputs.csv'\n"},
         kNoResultFile},
        {"--output is a symbolic link to the FMU", {"{io}/copy.fmu", "--output", "{io}/link_to_fmu.csv"}, 1,
         {"fmu_master: --output '{io}/link_to_fmu.csv' is the FMU '{io}/copy.fmu': the results would replace it\n"},
         kNoResultFile},
        {"--output is the model library of an unpacked FMU",
         {"{io}/unpacked", "--output", "{io}/unpacked/binaries/linux64/FmuMasterFixture.so"}, 1,
         {"fmu_master: --output '{io}/unpacked/binaries/linux64/FmuMasterFixture.so' is the FMU's model library '"},
         kNoResultFile},
        {"--output is the model description of an unpacked FMU", {"{io}/unpacked", "--output", "{io}/unpacked/modelDescription.xml"},
         1, {"fmu_master: --output '{io}/unpacked/modelDescription.xml' is the FMU's model description '"}, kNoResultFile},
        // Every file of an unpacked FMU is one the run reads, and no result goes inside it.
        {"--output is a resource of an unpacked FMU", {"{io}/unpacked", "--output", "{io}/unpacked/resources/fixture-marker.txt"}, 1,
         {"fmu_master: --output '{io}/unpacked/resources/fixture-marker.txt' is '"}, kNoResultFile},
        {"--output is a second name of a resource of an unpacked FMU", {"{io}/unpacked", "--output", "{io}/marker_link.csv"}, 1,
         {"fmu_master: --output '{io}/marker_link.csv' is '{io}/unpacked/resources/fixture-marker.txt', a file of the "
          "unpacked FMU '{io}/unpacked': the results would replace it\n"},
         kNoResultFile},
        {"--output is a new file inside an unpacked FMU", {"{io}/unpacked", "--output", "{io}/unpacked/resources/new.csv"}, 1,
         {"fmu_master: --output '{io}/unpacked/resources/new.csv' lies inside the unpacked FMU '{io}/unpacked': the results "
          "would change it\n"},
         kNoResultFile},
        // Nor does a recording the model library writes by the name --set gives (as the compact libraries'
        // recordingFileName): a file the run reads, the result file, or where a failed run keeps its rows.
        {"the recording is the inputs file",
         {FIXTURE_FMU, "--inputs", "{io}/inputs.csv", "--set", "recordingFileName={io}/inputs.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: --set recordingFileName='{io}/inputs.csv' is the inputs file '{io}/inputs.csv': the recording would "
          "replace it\n"},
         kNoResultFile},
        {"the recording is a second name of the inputs file",
         {FIXTURE_FMU, "--inputs", "{io}/inputs.csv", "--set", "recordingFileName={io}/second_name.csv"}, 1,
         {"fmu_master: --set recordingFileName='{io}/second_name.csv' is the inputs file '{io}/inputs.csv': the recording "
          "would replace it\n"},
         -1},
        {"the recording is a symbolic link to the FMU", {"{io}/copy.fmu", "--set", "recordingFileName={io}/link_to_fmu.csv"}, 1,
         {"fmu_master: --set recordingFileName='{io}/link_to_fmu.csv' is the FMU '{io}/copy.fmu': the recording would replace it\n"},
         -1},
        {"the recording is a file of an unpacked FMU", {"{io}/unpacked", "--set", "recordingFileName={io}/marker_link.csv"}, 1,
         {"fmu_master: --set recordingFileName='{io}/marker_link.csv' is '{io}/unpacked/resources/fixture-marker.txt', a file "
          "of the unpacked FMU '{io}/unpacked': the recording would replace it\n"},
         -1},
        {"the recording is the result file, not there yet, by another name",
         {FIXTURE_FMU, "--set", "recordingFileName={io}/./result.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: --set recordingFileName='{io}/./result.csv' is --output '{io}/result.csv': the recording and the "
          "results would overwrite each other\n"},
         kNoResultFile},
        {"the recording is where a failed run keeps its rows",
         {FIXTURE_FMU, "--set", "recordingFileName={io}/result.csv.partial", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: --set recordingFileName='{io}/result.csv.partial' is '{io}/result.csv.partial', where a failed run "
          "keeps the rows of --output '{io}/result.csv': a finished run removes it\n"},
         kNoResultFile},
        {"the recording is the file standard output writes", {FIXTURE_FMU, "--set", "recordingFileName={io}/stdout.txt"}, 1,
         {"fmu_master: --set recordingFileName='{io}/stdout.txt' is standard output, where the results go: the recording and "
          "the results would overwrite each other\n"},
         -1},
#ifdef STREVON_FMU
        {"Strevon's recording onto the result file", {STREVON_FMU, "--set", "recordingFileName={io}/result.csv", "--output", "{io}/result.csv"},
         1, {"fmu_master: --set recordingFileName='{io}/result.csv' is --output '{io}/result.csv'"}, kNoResultFile},
        // A device replaces no file: written as before.
        {"Strevon's recording into /dev/null", {STREVON_FMU, "--set", "recordingFileName=/dev/null", "--stop", "0.1", "--output",
         "{io}/result.csv"}, 0, {}, 11},
#endif
        // A damaged model library is refused with the file the user named and why, never a signal.
        {"a model library cut short, in a folder", {"{io}/cut", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/cut/binaries/linux64/FmuMasterFixture.so: the model library cannot be loaded: it is cut short: "
          "5000 bytes, but its "},
         kNoResultFile},
        {"a model library cut short, in an archive", {"{io}/cut.fmu", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/cut.fmu: binaries/linux64/FmuMasterFixture.so: the model library cannot be loaded: it is cut "
          "short: 5000 bytes, but its "},
         kNoResultFile},
        {"a model library that is no ELF file", {"{io}/text_library", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/text_library/binaries/linux64/FmuMasterFixture.so: the model library cannot be loaded: it is "
          "no ELF file (it starts with 'not ')\n"},
         kNoResultFile},
        // Messages name the file the user gave: an archive's model description by the archive.
        {"a broken model description in an archive", {"{io}/broken_description.fmu", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/broken_description.fmu: modelDescription.xml: not readable XML: line "}, kNoResultFile},
        {"a zero byte in the inputs file", {FIXTURE_FMU, "--inputs", "{io}/zero_byte.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/zero_byte.csv:2: a zero byte (NUL) at character 4; the file must be text\n"}, kNoResultFile},
        // The inputs file is judged whole by the model description, before the model library is loaded.
        {"a column the model lacks, and a model library that is no ELF file",
         {"{io}/text_library", "--inputs", "{io}/no_variable.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/no_variable.csv:1: column 'bogus': the model has no variable of that name\n"}, kNoResultFile},
        // The header's names come before the rows, also where there are none.
        {"a column the model lacks in a file without rows",
         {"{io}/text_library", "--inputs", "{io}/no_rows.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/no_rows.csv:1: column 'bogus': the model has no variable of that name\n"}, kNoResultFile},
        {"a file without rows", {FIXTURE_FMU, "--inputs", "{io}/inputs_without_rows.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/inputs_without_rows.csv: no rows of input values\n"}, kNoResultFile},
        // A file without a header has no names to wait for: refused before the FMU is unpacked.
        {"an empty inputs file, and a broken model description",
         {"{io}/broken_description.fmu", "--inputs", "{io}/empty.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/empty.csv: no rows of input values\n"}, kNoResultFile},
        {"a field that is no number, and a model library that is no ELF file",
         {"{io}/text_library", "--inputs", "{io}/no_number.csv", "--output", "{io}/result.csv"}, 1,
         {"fmu_master: {io}/no_number.csv:3: column 'u': 'x' is not a finite number\n"}, kNoResultFile},
        {"an Integer input that is no whole number names its line", {FIXTURE_FMU, "--inputs", "{io}/fraction.csv"}, 1,
         {"fmu_master: {io}/fraction.csv:4: column 'scale': '1.5' is not a valid Integer value; an Integer takes a whole "
          "number from -2147483648 to 2147483647\n"},
         -1},
        {"a stop time before the start time that %g cannot tell apart", {FIXTURE_FMU, "--start", "1.0000001", "--stop", "1.00000001"},
         1, {"fmu_master: the stop time (--stop 1.00000001) is before the start time (--start 1.0000001)\n"}, -1},
        {"an empty --output name", {FIXTURE_FMU, "--output", ""}, 1,
         {"fmu_master: --output needs a file name ('-' for standard output), not an empty one\n"}, -1},
        // A failed write says why, with the system's reason.
        {"--output /dev/full", {FIXTURE_FMU, "--output", "/dev/full"}, 1,
         {"fmu_master: writing the results to '/dev/full' failed: No space left on device\n"}, -1},
        {"--output names a descriptor that is not open", {FIXTURE_FMU, "--output", "/dev/fd/999"}, 1,
         {"fmu_master: cannot write the result file '/dev/fd/999': Bad file descriptor (no such open descriptor)\n"}, -1},
    };
    return cases;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string expand(const std::string& text, const fs::path& io) { return replaceAll(text, "{io}", io.string()); }

constexpr char kInputsText[] = "time,u\n0,1\n";
constexpr char kFixtureLibrary[] = "binaries/linux64/FmuMasterFixture.so";

// The files the runs read, beside names that lead to them: the inputs file (a second name of it, and one that
// is kept.csv.partial), a copy of the FMU (a symbolic link to it) and an unpacked copy.
void writeFilesTheRunsRead(const fs::path& io) {
    writeFile(io / "inputs.csv", kInputsText);
    fs::create_hard_link(io / "inputs.csv", io / "second_name.csv");
    fs::create_hard_link(io / "inputs.csv", io / "kept.csv.partial");
    fs::copy_file(FIXTURE_FMU, io / "copy.fmu");
    fs::create_symlink("copy.fmu", io / "link_to_fmu.csv");
    fs::copy(FIXTURE_FOLDER, io / "unpacked", fs::copy_options::recursive);
    fs::create_hard_link(io / "unpacked" / "resources" / "fixture-marker.txt", io / "marker_link.csv");
}

// Every file of an FMU folder, relative names and contents, for writing it as an archive.
std::vector<std::pair<std::string, std::string>> filesOf(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) entries.emplace_back(fs::relative(entry.path(), folder).string(), readFile(entry.path()));
    return entries;
}

// The damaged FMUs: the fixture with its model library cut to 5000 bytes (a folder and an archive) or
// replaced by text, and an archive whose model description is no XML document.
void writeDamagedFmus(const fs::path& io) {
    constexpr std::uintmax_t kCutSize = 5000;
    fs::copy(FIXTURE_FOLDER, io / "cut", fs::copy_options::recursive);
    fs::resize_file(io / "cut" / kFixtureLibrary, kCutSize);
    writeZip(io / "cut.fmu", filesOf(io / "cut"));
    fs::copy(FIXTURE_FOLDER, io / "text_library", fs::copy_options::recursive);
    writeFile(io / "text_library" / kFixtureLibrary, "not ELF\n\n");
    auto entries = filesOf(FIXTURE_FOLDER);
    for (auto& [name, content] : entries)
        if (name == "modelDescription.xml") content += "<unclosed";
    writeZip(io / "broken_description.fmu", entries);
    writeFile(io / "zero_byte.csv", std::string("time,u\n0,5\0junk\n", 16));
    writeFile(io / "fraction.csv", "time,scale\n0,1\n\n1,1.5\n");
    writeFile(io / "no_variable.csv", "time,bogus\n0,1\n1,x\n");
    writeFile(io / "no_rows.csv", "time,bogus\n\n");
    writeFile(io / "inputs_without_rows.csv", "time,u\n");
    writeFile(io / "empty.csv", "\n\n");
    writeFile(io / "no_number.csv", "time,u\n0,1\n1,x\n");
}

void expectFilesTheRunsReadUntouched(const fs::path& io) {
    EXPECT_EQ(readFile(io / "inputs.csv"), kInputsText);
    EXPECT_EQ(readFile(io / "unpacked" / "resources" / "fixture-marker.txt"),
              readFile(fs::path(FIXTURE_FOLDER) / "resources" / "fixture-marker.txt"));
    EXPECT_EQ(readFile(io / "copy.fmu"), readFile(FIXTURE_FMU));
    EXPECT_EQ(readFile(io / "unpacked" / kFixtureLibrary), readFile(fs::path(FIXTURE_FOLDER) / kFixtureLibrary));
    EXPECT_EQ(readFile(io / "unpacked" / "modelDescription.xml"), readFile(fs::path(FIXTURE_FOLDER) / "modelDescription.xml"));
}

TEST(FmuMaster, ProblemsAreReportedAndCleanedUp) {
    for (const ProblemCase& c : problemCases()) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        writeFile(scratch.io() / "broken.fmu", "this is not a zip archive\n");
        writeFile(scratch.io() / "outputs.csv", "time,y\n0,1\n");
        writeZip(scratch.io() / "escape.fmu", {{"modelDescription.xml", "<fmiModelDescription/>"}, {"../escape.txt", "out"}});
        fs::copy(FIXTURE_FOLDER, scratch.io() / "no_library", fs::copy_options::recursive);
        fs::remove_all(scratch.io() / "no_library" / "binaries");
        fs::copy(FIXTURE_FOLDER, scratch.io() / "other_guid", fs::copy_options::recursive);
        std::string description = readFile(scratch.io() / "other_guid" / "modelDescription.xml");
        description.replace(description.find("guid=\"{"), 7, "guid=\"{0");  // a GUID the library refuses
        writeFile(scratch.io() / "other_guid" / "modelDescription.xml", description);
        writeFilesTheRunsRead(scratch.io());
        writeDamagedFmus(scratch.io());
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(expand(arg, scratch.io()));

        const MasterRun run = runMaster(args, scratch.tmp(), scratch.io());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& message : c.messages)
            EXPECT_NE((run.out + run.err).find(expand(message, scratch.io())), std::string::npos)
                << "missing: " << expand(message, scratch.io()) << "\nin: " << run.err;
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));  // "../escape.txt" would have landed here
        expectFilesTheRunsReadUntouched(scratch.io());
        if (c.resultRows == kNoResultFile) {
            EXPECT_FALSE(fs::exists(scratch.io() / "result.csv"));
        } else if (c.resultRows >= 0) {
            // A failed run keeps the rows it wrote beside the result file, in result.csv.partial.
            const fs::path file = scratch.io() / (c.exitCode == 0 ? "result.csv" : "result.csv.partial");
            EXPECT_EQ(csvRows(readFile(file)).size(), c.resultRows + 1u);
        }
    }
}

// A run that fails before its first communication point writes nothing to standard output, as a refusal before
// the run does: the header comes with the first row.
TEST(FmuMaster, ARunThatFailsBeforeItsFirstRowWritesNothingToStandardOutput) {
    const Scratch scratch;
    fs::copy(FIXTURE_FOLDER, scratch.io() / "other_guid", fs::copy_options::recursive);
    const fs::path description = scratch.io() / "other_guid" / "modelDescription.xml";
    std::string text = readFile(description);
    text.replace(text.find("guid=\"{"), 7, "guid=\"{0");  // a GUID the library refuses
    writeFile(description, text);
    const MasterRun run = runMaster({(scratch.io() / "other_guid").string(), "--output", "-"}, scratch.tmp(), scratch.root);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "[Error] error: the GUID does not match\nfmu_master: fmi2Instantiate failed: the GUID does not match\n");
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
}

bool isUriPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string("-._~/").find(c) != std::string::npos;
}

// The model receives a file:/// URI without any character that needs escaping, which it decodes (adding the
// trailing '/') into the resources folder of the unpacked FMU; it refuses to start without that folder.
TEST(FmuMaster, ResourceLocationIsTheUnpackedResourcesFolder) {
    const Scratch scratch;
    const fs::path awkward = scratch.root / "dir with space %41 #\xC3\xBC";
    fs::create_directories(awkward / "tmp");
    fs::copy(FIXTURE_FOLDER, awkward / "unpacked", fs::copy_options::recursive);
    const std::string tmp = fs::canonical(awkward / "tmp").string();
    const std::string resourcesOfCopy = fs::canonical(awkward / "unpacked" / "resources").string() + "/";

    for (const bool fromArchive : {true, false}) {
        SCOPED_TRACE(fromArchive ? "archive" : "folder");
        const std::string fmu = fromArchive ? std::string(FIXTURE_FMU) : (awkward / "unpacked").string();
        const MasterRun run = runMaster({fmu, "--stop", "0.1", "--step", "0.1"}, awkward / "tmp", scratch.io());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(folderIsEmpty(awkward / "tmp"));

        const std::string prefix = "[OK] resources: ";
        const std::size_t begin = run.err.find(prefix);
        ASSERT_NE(begin, std::string::npos) << run.err;
        const std::string line = run.err.substr(begin + prefix.size(), run.err.find('\n', begin) - begin - prefix.size());
        const std::size_t separator = line.find(" is the folder ");
        ASSERT_NE(separator, std::string::npos) << line;
        const std::string uri = line.substr(0, separator);
        const std::string folder = line.substr(separator + 15);

        EXPECT_EQ(uri.rfind("file:///", 0), 0u) << uri;
        for (std::size_t i = 7; i < uri.size(); ++i) {
            if (uri[i] == '%') {
                ASSERT_LT(i + 2, uri.size()) << uri;
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(uri[i + 1])) && std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) << uri;
                i += 2;
            } else {
                EXPECT_TRUE(isUriPathCharacter(uri[i])) << "'" << uri[i] << "' unescaped in " << uri;
            }
        }
        if (fromArchive) {
            EXPECT_EQ(folder.rfind(tmp + "/fmu_master.", 0), 0u) << folder;
            EXPECT_EQ(folder.substr(folder.size() - 11), "/resources/") << folder;
        } else {
            EXPECT_EQ(folder, resourcesOfCopy);
        }
    }
}

// What a run leaves of --output {io}/result.csv: the rows take the target's place only once the run has
// finished, so that a failed run never changes an earlier result (the rows it wrote are kept in
// result.csv.partial, named in its last message, and never with a setuid or setgid bit); a target the user
// may not write is refused before the run. What the target is stays: its other names, owner, group, mode,
// extended attributes and ACLs; where a rename would change any of them the rows are copied into it.
enum class EarlierResult {
    None,
    File,                // a plain file of the running user's
    LinkToFile,          // result.csv is a symbolic link to earlier.csv
    LinkToNothing,       // the same, earlier.csv not there
    ReadOnlyFile,        // mode 0444
    FileWithSecondName,  // other.csv is a second name of result.csv
    OthersFile,          // owned by nobody, the run's user is root
    SetuidFile,          // mode 04755
    FileWithAttribute,   // the extended attribute user.qorva
    FileWithAcl,         // an ACL entry for nobody (set with setfacl)
};
// Nobody: the run as an unprivileged user; as root, the user nobody through setpriv, with the master and the
// fixture copied where that user can run and read them.
enum class RunAs { Tester, Nobody };
constexpr int kUntouched = -1;  // resultRows: the earlier result (or its absence) as it was
constexpr int kNone = -1;       // partialRows, stdoutRows: no such file, no rows
constexpr int kSomeRows = -3;   // partialRows: rows up to where writing failed, how many depends on the system

struct ResultFileCase {
    const char* title;
    std::vector<std::string> args;  // "{io}": the test's file folder; "{tmp}": the master's TMPDIR; "{fixture}": the FMU
    EarlierResult earlier;
    int exitCode;
    std::vector<std::string> messages = {};  // each must appear in standard error
    int resultRows;   // rows after the header of result.csv (the file a link leads to), or kUntouched
    int partialRows;  // rows after the header of result.csv.partial, or kNone
    int stdoutRows;   // rows after the header on standard output, or kNone
    RunAs runAs = RunAs::Tester;
    bool folderRefusesCreation = false;  // {io} lets the run's user create no file
    bool earlierPartial = false;         // result.csv.partial of an earlier failed run is there
    bool sameFile = false;               // result.csv is still the file it was (the rows copied into it)
    bool smallFileSizeLimit = false;     // the run may write no file larger than 2048 blocks (ulimit -f)
};

constexpr char kEarlierText[] = "an earlier result\n";
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
constexpr mode_t kStagingMode = 0600;  // rows that are not placed: the user's alone

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

const std::vector<ResultFileCase>& resultFileCases() {
    const std::string out = "{io}/result.csv";
    const std::vector<std::string> finished = {"{fixture}", "--stop", "0.3", "--step", "0.1", "--output", out};
    const std::vector<std::string> failing = {"{fixture}", "--set", "failAt=0.35", "--step", "0.1", "--output", out};
    static const std::vector<ResultFileCase> cases = {
        {"a finished run replaces the earlier result", finished, EarlierResult::File, 0, {}, 4, kNone, kNone},
        {"a run the model ends early (fmi2Discard) is finished too",
         {FIXTURE_FMU, "--set", "stopAt=0.25", "--step", "0.1", "--output", out}, EarlierResult::File, 0,
         {"ended the run early"}, 3, kNone, kNone},
        {"a finished run replaces the file a link leads to, and the link stays", finished, EarlierResult::LinkToFile, 0, {},
         4, kNone, kNone},
        {"a finished run makes the file a link leads to nowhere yet", finished, EarlierResult::LinkToNothing, 0, {}, 4,
         kNone, kNone},
        {"a failed run makes no file where a link leads nowhere yet", failing, EarlierResult::LinkToNothing, 1,
         {"fmu_master: the rows written up to the failure are in '{io}/earlier.csv.partial'; '{io}/result.csv' was not written\n"},
         kUntouched, 4, kNone},
        {"a failed step keeps the earlier result and the rows up to the failure", failing, EarlierResult::File, 1,
         {"fmu_master: the rows written up to the failure are in '{io}/result.csv.partial'; '{io}/result.csv' was left as it was\n"},
         kUntouched, 4, kNone},
        {"a failed step without an earlier result", failing, EarlierResult::None, 1,
         {"fmu_master: the rows written up to the failure are in '{io}/result.csv.partial'; '{io}/result.csv' was not written\n"},
         kUntouched, 4, kNone},
        {"a failure before the first communication point keeps no rows", {"{io}/no_library", "--output", out},
         EarlierResult::File, 1, {"binaries/linux64/FmuMasterFixture.so is missing\n"}, kUntouched, kNone, kNone},
        {"an unusable inputs file", {FIXTURE_FMU, "--inputs", "{io}/no_time.csv", "--output", out}, EarlierResult::File, 1,
         {"the first column is named 'u'"}, kUntouched, kNone, kNone},
        {"a folder that does not exist", {FIXTURE_FMU, "--output", "{io}/no_folder/result.csv"}, EarlierResult::None, 1,
         {"fmu_master: cannot write the result file '{io}/no_folder/result.csv': cannot create"}, kUntouched, kNone, kNone},
        {"--output - is standard output", {FIXTURE_FMU, "--stop", "0.3", "--step", "0.1", "--output", "-"},
         EarlierResult::None, 0, {}, kUntouched, kNone, 4},
        {.title = "a finished run removes the rows an earlier failed run kept", .args = finished,
         .earlier = EarlierResult::File, .exitCode = 0, .resultRows = 4, .partialRows = kNone, .stdoutRows = kNone,
         .earlierPartial = true},
        {.title = "a file the user may not write is refused before the run, and nothing is created", .args = finished,
         .earlier = EarlierResult::ReadOnlyFile, .exitCode = 1,
         .messages = {"fmu_master: cannot write the result file '{io}/result.csv': Permission denied\n"},
         .resultRows = kUntouched, .partialRows = kNone, .stdoutRows = kNone, .runAs = RunAs::Nobody},
        {.title = "a file the user may write, in a folder where the user may create none, gets the rows", .args = finished,
         .earlier = EarlierResult::File, .exitCode = 0, .resultRows = 4, .partialRows = kNone, .stdoutRows = kNone,
         .runAs = RunAs::Nobody, .folderRefusesCreation = true, .sameFile = true},
        {.title = "there a failed run leaves it as it was and keeps its rows in the temporary folder", .args = failing,
         .earlier = EarlierResult::File, .exitCode = 1,
         .messages = {"fmu_master: the rows written up to the failure are in '{tmp}/result.csv.partial.",
                      "'; '{io}/result.csv' was left as it was\n"},
         .resultRows = kUntouched, .partialRows = kNone, .stdoutRows = kNone, .runAs = RunAs::Nobody,
         .folderRefusesCreation = true},
        {.title = "a file with a second name gets the rows under both", .args = finished,
         .earlier = EarlierResult::FileWithSecondName, .exitCode = 0, .resultRows = 4, .partialRows = kNone,
         .stdoutRows = kNone, .sameFile = true},
        {.title = "another user's file written by root keeps its owner and group", .args = finished,
         .earlier = EarlierResult::OthersFile, .exitCode = 0, .resultRows = 4, .partialRows = kNone, .stdoutRows = kNone,
         .sameFile = true},
        {.title = "a setuid file gets the rows in place: no new file takes its mode", .args = finished,
         .earlier = EarlierResult::SetuidFile, .exitCode = 0, .resultRows = 4, .partialRows = kNone, .stdoutRows = kNone,
         .sameFile = true},
        {.title = "the rows a failed run keeps beside a setuid file have no setuid bit", .args = failing,
         .earlier = EarlierResult::SetuidFile, .exitCode = 1, .resultRows = kUntouched, .partialRows = 4,
         .stdoutRows = kNone},
        {.title = "a file with an extended attribute keeps it", .args = finished, .earlier = EarlierResult::FileWithAttribute,
         .exitCode = 0, .resultRows = 4, .partialRows = kNone, .stdoutRows = kNone, .sameFile = true},
        {.title = "a file with an ACL keeps it", .args = finished, .earlier = EarlierResult::FileWithAcl, .exitCode = 0,
         .resultRows = 4, .partialRows = kNone, .stdoutRows = kNone, .sameFile = true},
        // The rows are the user's alone (0600) until they are placed; the placed file gets the permissions it
        // should have (the loop checks both).
        {.title = "a new file gets the permissions the umask leaves", .args = finished, .earlier = EarlierResult::None,
         .exitCode = 0, .resultRows = 4, .partialRows = kNone, .stdoutRows = kNone},
        {.title = "a failed run's rows are the user's alone", .args = failing, .earlier = EarlierResult::File, .exitCode = 1,
         .resultRows = kUntouched, .partialRows = 4, .stdoutRows = kNone, .runAs = RunAs::Nobody},
        {.title = "a write that fails says why",
         .args = {"{fixture}", "--stop", "1000", "--step", "0.01", "--output", out}, .earlier = EarlierResult::File,
         .exitCode = 1,
         .messages = {"fmu_master: writing the results to '{io}/result.csv' failed: File too large\n",
                      "fmu_master: the rows written up to the failure are in '{io}/result.csv.partial'; '{io}/result.csv' "
                      "was left as it was\n"},
         .resultRows = kUntouched, .partialRows = kSomeRows, .stdoutRows = kNone, .smallFileSizeLimit = true},
    };
    return cases;
}

// The user nobody and its group: the owner of another user's file, and the unprivileged user.
struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
};

Nobody nobody() {
    const passwd* entry = getpwnam("nobody");
    return entry ? Nobody{entry->pw_uid, entry->pw_gid} : Nobody{};
}

// A file's extended attributes, ACLs among them, by name.
std::map<std::string, std::string> extendedAttributes(const fs::path& file) {
    std::map<std::string, std::string> attributes;
    std::string names(static_cast<std::size_t>(std::max<ssize_t>(listxattr(file.c_str(), nullptr, 0), 0)), '\0');
    names.resize(static_cast<std::size_t>(std::max<ssize_t>(listxattr(file.c_str(), names.data(), names.size()), 0)));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(static_cast<std::size_t>(std::max<ssize_t>(getxattr(file.c_str(), name.c_str(), nullptr, 0), 0)), '\0');
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(getxattr(file.c_str(), name.c_str(), value.data(), value.size()), 0)));
        attributes[name] = value;
    }
    return attributes;
}

bool isLink(EarlierResult earlier) {
    return earlier == EarlierResult::LinkToFile || earlier == EarlierResult::LinkToNothing;
}

// An earlier result file: there is one before the run.
bool hasEarlierFile(EarlierResult earlier) {
    return earlier != EarlierResult::None && earlier != EarlierResult::LinkToNothing;
}

// Gives the earlier result what the case describes; false with the reason when this machine cannot.
bool prepareEarlierResult(EarlierResult earlier, const fs::path& io, std::string& skipped) {
    const fs::path target = isLink(earlier) ? io / "earlier.csv" : io / "result.csv";
    if (isLink(earlier)) fs::create_symlink("earlier.csv", io / "result.csv");
    if (!hasEarlierFile(earlier)) return true;
    writeFile(target, kEarlierText);
    switch (earlier) {
        case EarlierResult::ReadOnlyFile: fs::permissions(target, fs::perms(0444)); break;
        case EarlierResult::FileWithSecondName: fs::create_hard_link(target, io / "other.csv"); break;
        case EarlierResult::SetuidFile: fs::permissions(target, fs::perms(04755)); break;
        case EarlierResult::OthersFile:
            if (geteuid() != 0) skipped = "writing another user's file needs root";
            else if (chown(target.c_str(), nobody().uid, nobody().gid) != 0) skipped = "cannot give the file to nobody";
            break;
        case EarlierResult::FileWithAttribute:
            if (setxattr(target.c_str(), "user.qorva", "kept", 4, 0) != 0) skipped = "the file system keeps no user attributes";
            break;
        case EarlierResult::FileWithAcl:
            if (std::system(("setfacl -m u:nobody:rw '" + target.string() + "' 2>/dev/null").c_str()) != 0)
                skipped = "setfacl (Debian package acl) is missing or the file system keeps no ACLs";
            break;
        default: break;
    }
    return skipped.empty();
}

// For a run as nobody under root: the scratch folder open to nobody, its io and tmp folders and the earlier
// result nobody's, and the master and the fixture copied into it. Returns the command that runs the master.
std::vector<std::string> runAsNobody(const Scratch& scratch, std::string& fixture) {
    if (geteuid() != 0) return {FMU_MASTER};  // the test's own user is unprivileged
    const Nobody user = nobody();
    fs::permissions(scratch.root, fs::perms(0755));
    fs::create_directories(scratch.root / "bin");
    fs::copy_file(FMU_MASTER, scratch.root / "bin" / "fmu_master");
    fs::copy_file(FIXTURE_FMU, scratch.root / "bin" / "fixture.fmu");
    fixture = (scratch.root / "bin" / "fixture.fmu").string();
    for (const fs::path& path : {scratch.io(), scratch.tmp(), scratch.io() / "result.csv"})
        if (fs::exists(path)) {
            EXPECT_EQ(lchown(path.c_str(), user.uid, user.gid), 0) << path;
        }
    return {"setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid), "--clear-groups",
            (scratch.root / "bin" / "fmu_master").string()};
}

TEST(FmuMaster, AResultReplacesItsTargetOnlyWhenTheRunFinished) {
    for (const ResultFileCase& c : resultFileCases()) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const fs::path io = scratch.io();
        fs::copy(FIXTURE_FOLDER, io / "no_library", fs::copy_options::recursive);
        fs::remove_all(io / "no_library" / "binaries");
        writeFile(io / "no_time.csv", "u,scale\n0,1\n");
        const fs::path target = isLink(c.earlier) ? io / "earlier.csv" : io / "result.csv";
        const fs::path partial = target.string() + ".partial";
        std::string skipped;
        if (!prepareEarlierResult(c.earlier, io, skipped)) {
            std::printf("skipped: %s: %s\n", c.title, skipped.c_str());
            continue;
        }
        if (c.earlierPartial) writeFile(partial, kEarlierText);
        std::string fixture = FIXTURE_FMU;
        std::vector<std::string> command = c.runAs == RunAs::Nobody ? runAsNobody(scratch, fixture)
                                                                    : std::vector<std::string>{FMU_MASTER};
        // The signal a write past the limit raises is ignored: the write fails with EFBIG.
        if (c.smallFileSizeLimit) command.insert(command.begin(), {"sh", "-c", "trap '' XFSZ; ulimit -f 2048; exec \"$0\" \"$@\""});
        if (c.folderRefusesCreation) fs::permissions(io, fs::perms(0555));
        struct stat before {};
        lstat(target.c_str(), &before);
        const auto attributesBefore = extendedAttributes(target);
        std::set<std::string> namesBefore;
        for (const fs::directory_entry& entry : fs::directory_iterator(io)) namesBefore.insert(entry.path().filename().string());
        const auto fill = [&](const std::string& text) {
            return replaceAll(replaceAll(expand(text, io), "{tmp}", scratch.tmp().string()), "{fixture}", fixture);
        };
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(fill(arg));

        const MasterRun run = runMaster(args, scratch.tmp(), scratch.root, io, command);
        fs::permissions(io, fs::perms(0755));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& message : c.messages)
            EXPECT_NE(run.err.find(fill(message)), std::string::npos) << "missing: " << fill(message) << "\nin: " << run.err;
        if (c.resultRows != kUntouched) {
            EXPECT_EQ(csvRows(readFile(target)).size(), c.resultRows + 1u);
            if (!hasEarlierFile(c.earlier)) {
                EXPECT_EQ(fs::status(target).permissions(), fs::perms(kNewFileMode & ~currentUmask()));
            }
        } else if (hasEarlierFile(c.earlier)) {
            EXPECT_EQ(readFile(target), kEarlierText);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        if (hasEarlierFile(c.earlier)) {
            struct stat after {};
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_nlink, before.st_nlink);
            // Writing clears a setuid bit unless the writer may keep it (root); the file stays the same.
            if (c.earlier != EarlierResult::SetuidFile) {
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
            if (c.sameFile) {
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
            EXPECT_EQ(extendedAttributes(target), attributesBefore);
        }
        if (isLink(c.earlier)) {
            EXPECT_TRUE(fs::is_symlink(io / "result.csv"));
        }
        if (c.earlier == EarlierResult::FileWithSecondName) {
            EXPECT_EQ(readFile(io / "other.csv"), readFile(target));
        }
        if (c.partialRows == kNone) {
            EXPECT_FALSE(fs::exists(partial));
        } else {
            const std::size_t rows = csvRows(readFile(partial)).size();
            if (c.partialRows == kSomeRows) {
                EXPECT_GE(rows, 2u);
            } else {
                EXPECT_EQ(rows, c.partialRows + 1u);
            }
            EXPECT_EQ(fs::status(partial).permissions(), fs::perms(kStagingMode));
        }
        // Rows staged in the temporary folder are the user's alone, and a failed run's message says where.
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.tmp())) {
            EXPECT_EQ(entry.status().permissions(), fs::perms(kStagingMode)) << entry.path();
            EXPECT_NE(run.err.find("'" + entry.path().string() + "'"), std::string::npos) << entry.path() << " not named in: " << run.err;
        }
        EXPECT_EQ(c.stdoutRows == kNone ? 0u : c.stdoutRows + 1u, csvRows(run.out).size());
        // Nothing else is left beside the target: no staging file, no file named "-".
        for (const fs::directory_entry& entry : fs::directory_iterator(io)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(namesBefore.count(name) || name == "result.csv" || name == target.filename() ||
                        name == partial.filename())
                << "left: " << name;
        }
    }
}

// SIGINT (Ctrl-C), SIGTERM and SIGHUP end the run between steps like a failure: the earlier result stays, the
// rows so far are kept, the unpacked FMU is removed, and the master then ends by that signal, so that a shell
// sees it (130, 143, 129) and a script stops. While the run goes on the rows are the user's alone. Where the
// result's folder was removed during the run, the message says that the rows are lost with it, and names no
// file. The run is long enough that it is still going when the signal comes once it has written rows.
TEST(FmuMaster, AnInterruptedRunKeepsTheEarlierResultAndEndsByTheSignal) {
    const struct {
        int signal;
        bool folderRemoved;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.folderRemoved ? ", the folder removed" : ""));
        const Scratch scratch;
        const fs::path io = scratch.io();
        writeFile(io / "result.csv", kEarlierText);
        const std::string output = (io / "result.csv").string();
        const std::string tmpdir = "TMPDIR=" + scratch.tmp().string();
        const InterruptedRun run = interruptWhileWriting(
            {"/usr/bin/env", tmpdir, FMU_MASTER, FIXTURE_FMU, "--stop", "1e8", "--step", "1", "--output", output}, output,
            c.signal, (scratch.root / "stderr.txt").string(), [&] {
                if (c.folderRemoved) fs::remove_all(io);
            });
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(WIFSIGNALED(run.waitStatus)) << run.err;
        EXPECT_EQ(WTERMSIG(run.waitStatus), c.signal) << run.err;
        EXPECT_TRUE(folderIsEmpty(scratch.tmp())) << "the unpacked FMU is left";
        EXPECT_EQ(run.stagingMode, kStagingMode);
        EXPECT_NE(run.err.find("fmu_master: interrupted at t="), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(run.staging));
        if (c.folderRemoved) {
            EXPECT_TRUE(run.err.ends_with("\nfmu_master: the rows written up to the failure are lost: the folder '" +
                                          io.string() + "' was removed during the run; '" + output + "' was not written\n"))
                << run.err;
            EXPECT_FALSE(fs::exists(io));
            continue;
        }
        EXPECT_NE(run.err.find("'" + output + ".partial'; '" + output + "' was left as it was"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(output), kEarlierText);
        const auto rows = csvRows(readFile(output + ".partial"));
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], splitList("time,y,steps,positive,uSlope,slopeCalls"));
    }
}

// A signal the master was started with ignored (nohup, a shell's background job) stays ignored: a hang-up during
// the run changes nothing, and a SIGTERM after it ends the run by SIGTERM. That the hang-up changes nothing shows
// in the signals the master ignores (its status's SigIgn) once it writes rows: the kernel drops the hang-up. A
// caught one would end the run only once the master ran again, which no wait before the SIGTERM could be sure
// to see, and a SIGTERM after it, the second signal, would end the master by SIGTERM all the same.
TEST(FmuMaster, ASignalIgnoredAtTheStartStaysIgnored) {
    const Scratch scratch;
    const std::string output = (scratch.io() / "result.csv").string();
    const std::string script =
        "trap '' HUP; \"$0\" \"$@\" & child=$!; "
        "while kill -0 $child && [ ! -s \"" + output + ".partial.$child\" ]; do sleep 0.05; done; "
        "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$child/status; kill -HUP $child; kill -TERM $child; wait $child";
    const MasterRun run = runMaster({FIXTURE_FMU, "--stop", "1e8", "--step", "1", "--output", output}, scratch.tmp(),
                                    scratch.io(), {}, {"bash", "-c", script, FMU_MASTER});
    const unsigned long ignored = run.out.empty() ? 0 : std::stoul(run.out, nullptr, 16);
    EXPECT_TRUE(ignored & (1ul << (SIGHUP - 1))) << "the master's SigIgn: " << run.out;
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
}

// A reader that goes away (fmu_master ... | head -n 1) ends the run at the next rows written: the unpacked FMU
// is removed and the master ends by SIGPIPE without a message, as a pipeline expects. The run would otherwise go
// on for 1e8 steps. The test makes the pipe and is its only reader, so that when the reader goes waits for no
// other process: a shell that runs a pipeline holds a copy of its read end until it has forked the last command.
TEST(FmuMaster, AClosedOutputPipeEndsTheRunAndRemovesTheUnpackedFmu) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        bool readsFirstLine;  // the reader goes after the first line; else before the master starts
    } readers[] = {
        {"a long run, the reader gone after its first line", {"--stop", "1e8", "--step", "1"}, true},
        // All rows fit in the stream's buffer: the closed pipe is met only when the result is finished.
        {"a short run, the reader gone before it", {"--stop", "0.05", "--step", "0.05"}, false},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.what);
        const Scratch scratch;
        std::vector<std::string> args = {FIXTURE_FMU};
        args.insert(args.end(), reader.options.begin(), reader.options.end());
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);  // the master gets the write end only
        if (!reader.readsFirstLine) close(ends[0]);
        const fs::path errPath = scratch.root / "stderr.txt";
        const pid_t pid = startMaster(args, scratch.tmp(), {}, errPath, {}, {FMU_MASTER}, ends[1]);
        close(ends[1]);
        std::string line;
        if (reader.readsFirstLine) {
            // Up to the end of the first line, as head -n 1 passes it on.
            for (char c = 0; c != '\n' && read(ends[0], &c, 1) == 1;) line += c;
            close(ends[0]);
        }
        const MasterRun run = endOfMaster(pid, {}, errPath);
        EXPECT_EQ(run.signal, SIGPIPE) << run.exitCode << ": " << run.err;
        EXPECT_EQ(line, reader.readsFirstLine ? "time,y,steps,positive,uSlope,slopeCalls\n" : "");
        EXPECT_EQ(run.err.find("fmu_master:"), std::string::npos) << run.err;
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
    }
}

// Every check of the result file's name comes before the run: a name longer than a folder takes (256 bytes) is
// refused in one line before the FMU is unpacked or its model loaded (the model says nothing, the temporary
// folder stays empty), and nothing is created, although the run asked for would take 1e8 steps.
TEST(FmuMaster, AResultNameTooLongIsRefusedBeforeTheRun) {
    const Scratch scratch;
    const fs::path output = scratch.io() / (std::string(256, 'r') + ".csv");
    const MasterRun run = runMaster({FIXTURE_FMU, "--stop", "1e8", "--step", "1", "--output", output.string()}, scratch.tmp(),
                                    scratch.root);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fmu_master: cannot write the result file '" + output.string() + "': File name too long\n");
    EXPECT_TRUE(folderIsEmpty(scratch.io()));
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
}

// A TMPDIR that is set but empty counts as unset, as for the C library's own temporary files: the FMU is
// unpacked below /tmp, and removed again.
TEST(FmuMaster, AnEmptyTmpdirMeansTheSystemsTemporaryFolder) {
    const Scratch scratch;
    const fs::path output = scratch.io() / "result.csv";
    const MasterRun run = runMaster({FIXTURE_FMU, "--stop", "0.1", "--step", "0.05", "--output", output.string()}, "",
                                    scratch.root);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("file:///tmp/fmu_master."), std::string::npos) << run.err; // the fixture logs its resources
    EXPECT_TRUE(fs::exists(output));
}

#ifdef PELLIDAR_FOLDER
// An unpacked FMU's tables and the libraries it carries beside its model library are files the run reads: a
// result onto one of them is refused before the run and the file stays as it was.
TEST(FmuMaster, AResultOntoAFileOfAnUnpackedFmuIsRefused) {
    const Scratch scratch;
    const fs::path fmu = scratch.io() / "pellidar";
    fs::copy(PELLIDAR_FOLDER, fmu, fs::copy_options::recursive);
    std::vector<fs::path> targets = {fmu / "binaries" / "linux64" / "libqorva_fptrap.so.1"};
    for (const fs::directory_entry& entry : fs::directory_iterator(fmu / "resources")) targets.push_back(entry.path());
    ASSERT_GE(targets.size(), 2u) << "Pellidar carries no table";
    for (const fs::path& target : {targets[0], targets[1]}) {
        SCOPED_TRACE(target.string());
        const std::string before = readFile(target);
        const MasterRun run = runMaster({fmu.string(), "--stop", "1", "--output", target.string()}, scratch.tmp(), scratch.root);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "fmu_master: --output '" + target.string() + "' is '" + target.string() + "', a file of the unpacked FMU '" +
                               fmu.string() + "': the results would replace it\n");
        EXPECT_EQ(readFile(target), before);
    }
}
#endif

// A command line or file the master cannot use is refused in one line, without waiting and before anything is
// created: a named pipe for the FMU or its model library (whose open would wait for a writer for ever; the
// inputs file may be one, fmu_master_streams_test.cpp), a pipe (the master's inherited /dev/fd/<n>, as `<(...)`
// gives) or standard input for the FMU, standard input named for both the FMU and the inputs file (read once), an
// option that takes one
// value or --hold-inputs given twice (only --set may be repeated), an argument that begins with '-' and is no
// option, an option whose value is missing. Run in the test's folder, where a name taken for
// a file would be created, under the block guard, which catches an open that waits for ever.
TEST(FmuMaster, UnusableArgumentsAreRefusedInOneLineAtOnce) {
    const Scratch scratch;
    const fs::path io = scratch.io();
    ASSERT_EQ(mkfifo((io / "pipe").c_str(), 0600), 0);
    fs::copy(FIXTURE_FOLDER, io / "pipe_library", fs::copy_options::recursive);
    fs::remove(io / "pipe_library" / kFixtureLibrary);
    ASSERT_EQ(mkfifo((io / "pipe_library" / kFixtureLibrary).c_str(), 0600), 0);
    writeFile(io / "i1.csv", "time,u\n0,1\n");
    writeFile(io / "i2.csv", "time,scale\n0,2\n");
    const std::string fmu = FIXTURE_FMU;
    int inherited[2];  // without close-on-exec: every master started here holds the pipe's ends
    ASSERT_EQ(pipe(inherited), 0);
    const std::string anonymous = "/dev/fd/" + std::to_string(inherited[0]);
    const struct {
        std::vector<std::string> args;
        std::string err;  // the whole of standard error; "{io}" stands for the test's folder
    } cases[] = {
        {{"{io}/pipe"}, "cannot open FMU '{io}/pipe': it is a named pipe; a regular file or folder is needed"},
        {{anonymous}, "cannot open FMU '" + anonymous + "': it is a pipe; a regular file or folder is needed"},
        {{"{io}/pipe_library"}, "{io}/pipe_library/binaries/linux64/FmuMasterFixture.so: the model library cannot be "
                                "loaded: it is a named pipe; a regular file is needed"},
        {{"-"}, "the FMU cannot be standard input ('-'): name its archive or unpacked folder"},
        {{"/dev/stdin", "--inputs", "-"}, "the FMU and --inputs both standard input ('/dev/stdin' and '-'), which is read once"},
        {{fmu, "--hold-inputs", "--hold-inputs"}, "--hold-inputs given twice; it is given at most once"},
        {{fmu, "--inputs", "{io}/i1.csv", "--inputs", "{io}/i2.csv"},
         "--inputs given twice ('{io}/i1.csv', then '{io}/i2.csv'); it takes one value"},
        {{fmu, "--start", "0", "--start", "0.5"}, "--start given twice ('0', then '0.5'); it takes one value"},
        {{"--stop", "1", fmu, "--stop", "2"}, "--stop given twice ('1', then '2'); it takes one value"},
        {{fmu, "--step", "0.1", "--step", "0.2"}, "--step given twice ('0.1', then '0.2'); it takes one value"},
        {{fmu, "--tolerance", "1e-6", "--tolerance", "1e-4"}, "--tolerance given twice ('1e-6', then '1e-4'); it takes one value"},
        {{fmu, "--output", "a.csv", "--output", "b.csv"}, "--output given twice ('a.csv', then 'b.csv'); it takes one value"},
        {{fmu, "--record", "y", "--record", "steps"}, "--record given twice ('y', then 'steps'); it takes one value"},
        // A result with a column twice would not read back as inputs: the time is its first column already.
        {{fmu, "--record", "y,time"}, "--record: the time is the first column of every result; leave 'time' out of the list"},
        {{fmu, "--record", "y,steps,y"}, "--record names 'y' twice; each variable is one column"},
        {{fmu, "-o", "x.csv"}, "unknown option -o (see --help)"},
        {{"-o", "x.csv", fmu}, "unknown option -o (see --help)"},
        {{fmu, "--output", "--stop", "1"}, "--output needs a value, but the next word is the option --stop"},
        {{fmu, "--inputs", "--output", "x.csv"}, "--inputs needs a value, but the next word is the option --output"},
        {{fmu, "--stop"}, "--stop needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(expand(c.err, io));
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(expand(arg, io));
        const MasterRun run = runMaster(args, scratch.tmp(), scratch.root, io, {BLOCK_GUARD_RUN, FMU_MASTER});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "fmu_master: " + expand(c.err, io) + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(io)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"i1.csv", "i2.csv", "pipe", "pipe_library"}));
    }
    close(inherited[0]);
    close(inherited[1]);
    // A negative number is a value, not an option; --set may be given more than once.
    const MasterRun negative =
        runMaster({fmu, "--start", "-0.5", "--stop", "0", "--step", "0.25", "--set", "u=1", "--set", "x0=2"}, scratch.tmp(), scratch.root);
    EXPECT_EQ(negative.exitCode, 0) << negative.err;
    EXPECT_EQ(csvRows(negative.out).size(), 4u);  // the header, then -0.5, -0.25 and 0
}

// An option's value is the next word, also where it begins with '-' ('-' for standard output, a file named
// -x.csv), but for an option: a word that begins with "--", or -h, means that the value was forgotten. Run in the
// test's folder, where a value taken for a file name would be created.
TEST(FmuMaster, AnOptionsValueIsTheNextWordUnlessItIsAnOption) {
    const struct {
        std::vector<std::string> options;
        std::string err;   // the refusal; empty: the run completes
        std::string file;  // the file the rows go to in the folder; empty: none
    } cases[] = {
        {{"--output", "-h"}, "fmu_master: --output needs a value, but the next word is the option -h\n", ""},
        {{"--inputs", "--help"}, "fmu_master: --inputs needs a value, but the next word is the option --help\n", ""},
        {{"--output", "-x.csv"}, "", "-x.csv"},
        {{"--output", "./-h"}, "", "-h"},
        {{"--output", "-"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        const Scratch scratch;
        std::vector<std::string> args = {FIXTURE_FMU, "--stop", "0.2", "--step", "0.1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const MasterRun run = runMaster(args, scratch.tmp(), scratch.root, scratch.io());
        EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : 1) << run.err;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);  // a completed run shows the model's messages
        }
        const bool toStandardOutput = c.err.empty() && c.file.empty();
        EXPECT_EQ(csvRows(run.out).size(), toStandardOutput ? 4u : 0u);
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.io())) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, c.file.empty() ? std::set<std::string>{} : std::set<std::string>{c.file});
        if (!c.file.empty()) {
            EXPECT_EQ(csvRows(readFile(scratch.io() / c.file)).size(), 4u);
        }
    }
}

// A library replaced between its check and its load (a build writing it, a second run unpacking) is never
// run: the loader maps what it finds by the name, and the master refuses it unless it is the file checked.
// The preloaded shim renames an equal copy over the library at the first dlopen. Before the refusal, an
// untouched run shows that Pellidar finds a table file named relative to its own folder, binaries/linux64.
TEST(FmuMaster, ALibraryReplacedAfterItsCheckIsNeverRun) {
    struct SwapCase {
        const char* title;
        const char* folder;
        const char* library;  // below the folder
        std::vector<std::string> options;
        const char* refusal;
    };
    std::vector<SwapCase> cases = {{"the model library", FIXTURE_FOLDER, kFixtureLibrary, {"--stop", "0.1"}, "the model library"}};
#ifdef PELLIDAR_FOLDER
    cases.push_back({"a library the FMU carries", PELLIDAR_FOLDER, "binaries/linux64/libqorva_fptrap.so.1",
                     {"--stop", "1", "--set", "fileName1=beside.txt"}, "a library the FMU carries beside its model library"});
#endif
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const fs::path fmu = scratch.io() / "fmu";
        fs::copy(c.folder, fmu, fs::copy_options::recursive);
        for (const fs::directory_entry& table : fs::directory_iterator(fmu / "resources"))
            if (table.path().filename() == "thResistanceOilColler1.txt") fs::copy_file(table.path(), fmu / "binaries/linux64/beside.txt");
        const fs::path copy = scratch.io() / "copy.so";
        fs::copy_file(fmu / c.library, copy);
        std::vector<std::string> args = {fmu.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const MasterRun untouched = runMaster(args, scratch.tmp(), scratch.root);
        ASSERT_EQ(untouched.exitCode, 0) << untouched.err;
        std::vector<std::string> swapping = PreloadedWith(SWAP_AT_DLOPEN, {"SWAP_AT_DLOPEN_REPLACEMENT=" + copy.string(),
                                                                           "SWAP_AT_DLOPEN_TARGET=" + (fmu / c.library).string()});
        swapping.push_back(FMU_MASTER);
        const MasterRun run = runMaster(args, scratch.tmp(), scratch.root, {}, swapping);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(fs::exists(copy)) << "the library was not replaced";
        EXPECT_EQ(run.err, "fmu_master: " + (fmu / c.library).string() + ": " + c.refusal + " cannot be loaded: it was replaced after its "
                           "check: the file at its name is not the file that was checked\n");
        EXPECT_EQ(run.out, "");
    }
}

// A file the master cannot open is named with the system's reason: an inputs file that the user (nobody, where
// the test runs as root) may not read.
TEST(FmuMaster, AnUnreadableInputsFileGivesTheSystemsReason) {
    const Scratch scratch;
    const fs::path inputs = scratch.io() / "inputs.csv";
    writeFile(inputs, kInputsText);
    std::string fixture = FIXTURE_FMU;
    const std::vector<std::string> command = runAsNobody(scratch, fixture);
    fs::permissions(inputs, fs::perms::none);
    const std::string probe = "setpriv --reuid=" + std::to_string(nobody().uid) + " --regid=" + std::to_string(nobody().gid) +
                              " --clear-groups true 2>/dev/null";
    if (command.front() == "setpriv" && std::system(probe.c_str()) != 0) GTEST_SKIP() << "setpriv cannot run a command as nobody";
    const MasterRun run = runMaster({fixture, "--inputs", inputs.string()}, scratch.tmp(), scratch.root, {}, command);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fmu_master: cannot open the inputs file '" + inputs.string() + "': Permission denied\n");
}

// The inputs file's first column must be named time; a file without it is refused before the run, with the
// name found and the one expected, instead of taking its first input as the time.
TEST(FmuMaster, InputsFileMustStartWithTheTimeColumn) {
    const struct {
        std::string header;
        const char* refusal;  // empty: accepted
    } cases[] = {
        {"u,scale", "the first column is named 'u'; it must be named 'time'"},
        {"t,u", "the first column is named 't'; it must be named 'time'"},
        {"Time,u", "the first column is named 'Time'; it must be named 'time'"},
        {",u", "the first column is named ''; it must be named 'time'"},
        {"time,u", ""},
        {" time ,u", ""},
        {"\"time\",u", ""},
        {"\xEF\xBB\xBFtime,u", ""},  // a UTF-8 byte-order mark
        // What a file that is not comma-separated UTF-8 with line feeds is, as spreadsheets and old editors write.
        {"time;u;scale",
         "the first column is named 'time;u;scale'; it must be named 'time', and the fields must be separated by commas, not "
         "semicolons"},
        {"time\tu", "the first column is named 'time\\tu'; it must be named 'time', and the fields must be separated by commas, "
                    "not tabs"},
        // So a spreadsheet exports quoted names, which a comma's reader takes for one malformed field.
        {"\xEF\xBB\xBF\"time\";\"u\";\"scale\"\r",
         "the first column is named '\"time\";\"u\";\"scale\"'; it must be named 'time', and the fields must be separated by "
         "commas, not semicolons"},
        {"\"time\"\t\"u\"", "the first column is named '\"time\"\\t\"u\"'; it must be named 'time', and the fields must be "
                           "separated by commas, not tabs"},
        {"time,u,scale\r0,1,1\r1,1,1", "the lines end in a lone carriage return (CR), as in old Mac OS files; they must end in "
                                       "a line feed (LF or CR LF)"},
        {"\"time\",\"u\"\r0,1", "the lines end in a lone carriage return (CR), as in old Mac OS files; they must end in a line "
                                 "feed (LF or CR LF)"},
        {"time,u\r", ""},   // CR LF
        {"time\r,u", ""},   // a stray carriage return before a comma, dropped as a blank
        {std::string("\xFF\xFEt\0i\0m\0e\0", 10), "the file looks like UTF-16 text; save it as UTF-8"},
        {std::string("\0t\0i\0m\0e", 8), "the file looks like UTF-16 text; save it as UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const Scratch scratch;
        const fs::path inputs = scratch.io() / "inputs.csv";
        writeFile(inputs, c.header + "\n0,1\n");
        const fs::path output = scratch.io() / "result.csv";
        const MasterRun run = runMaster({FIXTURE_FMU, "--inputs", inputs.string(), "--stop", "0.1", "--step", "0.1", "--output",
                                         output.string()}, scratch.tmp(), scratch.root);
        if (*c.refusal) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "fmu_master: " + inputs.string() + ":1: " + c.refusal + "\n");
            EXPECT_FALSE(fs::exists(output));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(csvRows(readFile(output)).size(), 3u);
        }
    }
}

// An Integer is a number that is whole and within an int's range, however it is written (3.0, 3e0 and 0x3, as
// spreadsheets and numeric exports write it), from --set as from an inputs file's column: both give the same
// value to the fixture's Integer input scale, which the result reads back, or the same refusal. A file's fields
// are checked in the file's order, whatever their columns: the first bad one is named.
TEST(FmuMaster, AnIntegerTakesAWholeNumberFromSetAndFromAFileAlike) {
    const std::string takes = "is not a valid Integer value; an Integer takes a whole number from -2147483648 to 2147483647\n";
    const struct {
        const char* value;
        const char* read;  // the value the result shows; nullptr: refused
    } values[] = {
        {"3", "3"},       {"+3", "3"},     {"-0", "0"},      {"3.0", "3"},       {"3e0", "3"},
        {"0x3", "3"},     {" 3 ", "3"},    {"2147483647", "2147483647"},        {"-2147483648", "-2147483648"},
        {"3.5", nullptr}, {"abc", nullptr}, {"", nullptr},   {"2147483648", nullptr}, {"-2147483649", nullptr},
        {"1e10", nullptr}, {"nan", nullptr}, {"inf", nullptr},
    };
    for (const auto& c : values) {
        SCOPED_TRACE(std::string("'") + c.value + "'");
        const Scratch scratch;
        const fs::path inputs = scratch.io() / "in.csv";
        writeFile(inputs, std::string("time,scale\n0,") + c.value + "\n");
        const std::vector<std::string> run = {FIXTURE_FMU, "--stop", "0.1", "--step", "0.1", "--record", "scale"};
        std::vector<std::string> bySet = run, byFile = run;
        bySet.insert(bySet.end(), {"--set", std::string("scale=") + c.value});
        byFile.insert(byFile.end(), {"--inputs", inputs.string()});
        const MasterRun set = runMaster(bySet, scratch.tmp(), scratch.root);
        const MasterRun file = runMaster(byFile, scratch.tmp(), scratch.root);
        if (c.read) {
            const std::string rows = std::string("time,scale\n0,") + c.read + "\n0.1," + c.read + "\n";
            EXPECT_EQ(set.exitCode, 0) << set.err;
            EXPECT_EQ(set.out, rows);
            EXPECT_EQ(file.exitCode, 0) << file.err;
            EXPECT_EQ(file.out, rows);
        } else {
            EXPECT_EQ(set.exitCode, 1);
            EXPECT_EQ(set.err, std::string("fmu_master: --set scale: '") + c.value + "' " + takes);
            EXPECT_EQ(file.exitCode, 1);
            EXPECT_EQ(file.err, "fmu_master: " + inputs.string() + ":2: column 'scale': '" + c.value + "' " + takes);
        }
    }
    const struct {
        const char* title;
        const char* text;
        std::string err;  // after "fmu_master: <file>:"
    } files[] = {
        {"a fraction before a text in one column", "time,scale\n0,1\n1,0.5\n2,abc\n", "3: column 'scale': '0.5' " + takes},
        {"a fraction before a text in a column before it", "time,u,scale\n0,1,1\n1,1,0.5\n2,x,1\n",
         "3: column 'scale': '0.5' " + takes},
        {"a text before a fraction in a column after it", "time,scale,u\n0,1,1\n1,1,x\n2,0.5,1\n",
         "3: column 'u': 'x' is not a finite number\n"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const fs::path inputs = scratch.io() / "in.csv";
        writeFile(inputs, c.text);
        const MasterRun run = runMaster({FIXTURE_FMU, "--inputs", inputs.string()}, scratch.tmp(), scratch.root);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "fmu_master: " + inputs.string() + ":" + c.err);
        EXPECT_EQ(run.out, "");
    }
}

// A failed communication step: the master names its size and start, and whether --step or the end at --stop
// made it; a compact runtime library that needed more than its 10000 integrator steps says so after its own
// message, naming the step's size and start.
TEST(FmuMaster, AFailedStepNamesItsSizeAndTheLimitReached) {
    const std::string stepLimit =
        " needed more than 10000 integrator steps, the most one step may take; use a smaller communication step\n";
    const struct {
        const char* title;
        std::vector<std::string> args;
        std::vector<std::string> lines;  // in this order in standard error
    } cases[] = {
        {"a step of --step", {FIXTURE_FMU, "--set", "failAt=0.35", "--step", "0.1"},
         {"fmu_master: fmi2DoStep failed with fmi2Error at t=0.30000000000000004: step failure requested at t=0.3\n",
          "fmu_master: the failed communication step: 0.1 s from t=0.3 (--step 0.1)\n"}},
        {"the last step, shortened", {FIXTURE_FMU, "--set", "failAt=0.32", "--step", "0.1", "--stop", "0.35"},
         {"fmu_master: the failed communication step: 0.05 s from t=0.3 (--step 0.1, the last step shortened to end at --stop 0.35)\n"}},
#ifdef STREVON_FMU
        {"Strevon", {STREVON_FMU, "--step", "1e6", "--stop", "2"},
         {"too many steps in integrate\n", "[Error] error: fmi2DoStep: the communication step of 2 s from t=0" + stepLimit,
          "fmu_master: the failed communication step: 2 s from t=0 (--step 1e+06, the last step shortened to end at --stop 2)\n"}},
#endif
#ifdef QUORREL_FMU
        {"Quorrel", {QUORREL_FMU, "--step", "1000", "--stop", "1000"},
         {"too many steps in integrate\n", "[Error] error: fmi2DoStep: the communication step of 1000 s from t=0" + stepLimit,
          "fmu_master: the failed communication step: 1000 s from t=0 (--step 1000)\n"}},
#endif
#ifdef RUVESK_FMU
        {"Ruvesk", {RUVESK_FMU, "--step", "50", "--stop", "100"},
         {"too many steps in integrate\n", "[Error] error: fmi2DoStep: the communication step of 50 s from t=0" + stepLimit,
          "fmu_master: the failed communication step: 50 s from t=0 (--step 50)\n"}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const MasterRun run = runMaster(c.args, scratch.tmp(), scratch.io());
        EXPECT_EQ(run.exitCode, 1);
        std::size_t from = 0;
        for (const std::string& line : c.lines) {
            const std::size_t at = run.err.find(line, from);
            EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << line << "in: " << run.err;
            if (at != std::string::npos) from = at + line.size();
        }
    }
}

#if defined(STREVON_FMU) || defined(QUORREL_FMU)
// A compact library records the run in the file its String parameter recordingFileName names, which it opens
// in fmi2SetupExperiment: the master sets --set values before that call. The file holds raw little-endian
// doubles: the library's counts of evaluated variables and of parameters, the parameter values (a --set one
// among them), then one frame per communication point, the time and the evaluated variables.
TEST(FmuMaster, SetRecordingFileNameRecordsEveryCommunicationPoint) {
    constexpr double kStep = 0.25;  // communication points exact in binary: each frame's time compares exactly
    constexpr std::size_t kPoints = 5;  // 0 to 1: the start and four steps
    const struct {
        const char* title;
        std::string fmu;
        std::string setParameter;
        std::size_t evaluated;           // variables after the time in a frame
        std::vector<double> parameters;  // the model description's start values, the --set one replaced
    } cases[] = {
#ifdef STREVON_FMU
        {"Strevon: J, c, d", STREVON_FMU, "J=0.02", 9, {0.02, 10000, 1000}},
#endif
#ifdef QUORREL_FMU
        {"Quorrel: the four viscosity nodes", QUORREL_FMU, "viscosityNode[3]=3e-5", 23, {8.2e-06, 3e-5, 1.69e-05, 3.12e-05}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const fs::path recording = scratch.io() / "run.rec";
        const MasterRun run = runMaster({c.fmu, "--stop", "1", "--step", "0.25", "--set", c.setParameter, "--set",
                                         "recordingFileName=" + recording.string(), "--output", (scratch.io() / "r.csv").string()},
                                        scratch.tmp(), scratch.io());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string bytes = readFile(recording);
        const std::size_t frame = 1 + c.evaluated;
        const std::size_t header = 2 + c.parameters.size();
        ASSERT_EQ(bytes.size(), (header + kPoints * frame) * sizeof(double));
        std::vector<double> values(bytes.size() / sizeof(double));
        std::memcpy(values.data(), bytes.data(), bytes.size());
        EXPECT_EQ(values[0], static_cast<double>(c.evaluated));
        EXPECT_EQ(values[1], static_cast<double>(c.parameters.size()));
        EXPECT_EQ(std::vector<double>(values.begin() + 2, values.begin() + header), c.parameters);
        for (std::size_t k = 0; k < kPoints; ++k) EXPECT_EQ(values[header + k * frame], k * kStep) << "frame " << k;
    }
}
#endif

#ifdef STREVON_FMU
// A recording into standard output piped into a reader that goes after 100 bytes, while the result goes to a
// file: the library's recording ends there, the master's run does not, and the broken pipe of the library's
// file is not taken for the tool's own output closed; the model warns once where its recording ends, at a number
// of bytes between what the reader took and the whole recording. The recording, 800 kB, is far more than a pipe
// holds, so that its writes go on after the reader has gone however the processes are scheduled.
TEST(FmuMaster, ARecordingIntoAPipeWhoseReaderGoesEndsOnlyTheRecording) {
    constexpr std::size_t kReaderTakes = 100;
    constexpr std::size_t kRows = 10001;  // 0 to 100 s in steps of 0.01 s
    constexpr std::size_t kRecordingBytes = (5 + kRows * 10) * sizeof(double);
    const Scratch scratch;
    const fs::path result = scratch.io() / "r.csv";
    const MasterRun run = runMaster({STREVON_FMU, "--stop", "100", "--step", "0.01", "--set", "recordingFileName=/dev/stdout",
                                     "--output", result.string()},
                                    scratch.tmp(), scratch.io(), {},
                                    {"bash", "-c", "set -o pipefail; \"$0\" \"$@\" | head -c 100", FMU_MASTER});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::smatch warning;
    ASSERT_TRUE(std::regex_match(run.err, warning,
                                 std::regex("\\[Warning\\] warning: fmi2DoStep: The recording file \"/dev/stdout\" ends after "
                                            "([0-9]+) bytes written: its reader has gone\\. Nothing more is recorded\\.\n")))
        << run.err;
    const std::size_t took = std::stoul(warning[1]);
    EXPECT_TRUE(took >= kReaderTakes && took < kRecordingBytes) << took;
    // The recording's first doubles: Strevon's 9 evaluated variables and 3 parameters.
    ASSERT_EQ(run.out.size(), kReaderTakes);
    double counts[2];
    std::memcpy(counts, run.out.data(), sizeof counts);
    EXPECT_EQ(counts[0], 9.0);
    EXPECT_EQ(counts[1], 3.0);
    const auto rows = csvRows(readFile(result));
    ASSERT_EQ(rows.size(), 1 + kRows);
    EXPECT_EQ(rows.back().front(), "100");
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
}

// A recording that leads into the pipe the results go into, by any name (the same pipe or named pipe: device
// and inode), would mix its bytes into the rows: refused before the run, and nothing reaches the pipe. A
// recording into another pipe, into /dev/null, or into the pipe while the results go to a file gets its bytes
// as before: Strevon's 0.1 s in steps of 0.01 s are 5 doubles of header and 11 frames of 10 doubles, 920 bytes.
// {io}/fifo is a named pipe that the shell holds open for reading and writing, so that no open of it waits; a
// reader of it closes that descriptor, so that it sees the end once the master has closed it.
TEST(FmuMaster, ARecordingIntoThePipeOfTheResultsIsRefused) {
    constexpr std::size_t kRecordingBytes = (5 + 11 * 10) * sizeof(double);
    constexpr std::size_t kResultLines = 12;  // time,tau_shaft and 11 rows
    const std::string mixed = "the recording and the results would be mixed in one pipe\n";
    const std::string toStandardOutput = "is standard output, where the results go: " + mixed;
    const struct {
        const char* title;
        std::string script;  // "$0" "$@": the master and Strevon's run
        std::string err;     // all of standard error; "" for a run that goes as before
        std::string recording = "";  // the file that gets the recording, where it is not standard output
    } cases[] = {
        {"/dev/stdout, the results into a pipe", "\"$0\" \"$@\" --set recordingFileName=/dev/stdout | cat",
         "fmu_master: --set recordingFileName='/dev/stdout' " + toStandardOutput},
        {"/proc/self/fd/1, the results to standard output by -",
         "\"$0\" \"$@\" --set recordingFileName=/proc/self/fd/1 --output - | cat",
         "fmu_master: --set recordingFileName='/proc/self/fd/1' " + toStandardOutput},
        {"a named pipe that standard output is", "\"$0\" \"$@\" --set recordingFileName={io}/fifo >&3",
         "fmu_master: --set recordingFileName='{io}/fifo' " + toStandardOutput},
        // Standard error into the same pipe is named by where it leads, not as standard output; cat passes the
        // message on to the test.
        {"/dev/stderr into the pipe the results go to",
         "\"$0\" \"$@\" --set recordingFileName=/dev/stderr --output - 2>&1 | cat >&2",
         "fmu_master: --set recordingFileName='/dev/stderr' is the pipe the results go to: " + mixed},
        {"the named pipe --output names", "\"$0\" \"$@\" --set recordingFileName={io}/fifo --output {io}/fifo",
         "fmu_master: --set recordingFileName='{io}/fifo' is --output '{io}/fifo': " + mixed},
        {"/dev/stdout, the results to a held descriptor of the same pipe",
         "\"$0\" \"$@\" --set recordingFileName=/dev/stdout --output /dev/fd/4 4>&1 | cat",
         "fmu_master: --set recordingFileName='/dev/stdout' is --output '/dev/fd/4': " + mixed},
        // cat reads a descriptor the shell opened before the master starts, so that the bytes wait for it however
        // late it runs: had it opened the pipe by its name after the master had written and the shell had let go
        // of its own descriptor, the bytes would have gone with the last descriptor, and cat would wait for a
        // writer for ever.
        {"another pipe than the results'",
         "exec 4<{io}/fifo; cat <&4 > {io}/recording 3>&- 4<&- & exec 4<&-; "
         "\"$0\" \"$@\" --set recordingFileName={io}/fifo | cat",
         "", "{io}/recording"},
        {"/dev/null, the results into a pipe", "\"$0\" \"$@\" --set recordingFileName=/dev/null | cat", ""},
        {"/dev/stdout into a pipe, the results to a file",
         "\"$0\" \"$@\" --set recordingFileName=/dev/stdout --output {io}/r.csv | cat > {io}/recording", "", "{io}/recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        ASSERT_EQ(mkfifo((scratch.io() / "fifo").c_str(), 0600), 0);
        const std::string script = "set -o pipefail; exec 3<>" + (scratch.io() / "fifo").string() + "; " +
                                   expand(c.script, scratch.io()) + "; status=$?; exec 3>&-; wait; exit $status";
        const MasterRun run = runMaster({STREVON_FMU, "--stop", "0.1", "--step", "0.01"}, scratch.tmp(), scratch.root, {},
                                        {BLOCK_GUARD_RUN, "bash", "-c", script, FMU_MASTER});
        EXPECT_EQ(run.err, expand(c.err, scratch.io()));
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
        if (!c.err.empty()) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            continue;
        }
        EXPECT_EQ(run.exitCode, 0);
        const bool resultToFile = fs::exists(scratch.io() / "r.csv");
        EXPECT_EQ(csvRows(resultToFile ? readFile(scratch.io() / "r.csv") : run.out).size(), kResultLines);
        if (!c.recording.empty()) {
            EXPECT_EQ(readFile(expand(c.recording, scratch.io())).size(), kRecordingBytes);
        }
    }
}
#endif

// A target that is a stream the master holds open, or the same file as its standard output, is written as it
// is, as --output - is: what the shell wrote before and after the run stays around the rows. Descriptor 3 is
// a second descriptor of standard output's file.
TEST(FmuMaster, AnOpenStreamIsWrittenAsItIs) {
    const struct {
        const char* output;
        bool standardError;  // the rows go to standard error, between the master's messages
    } cases[] = {
        {"/dev/stdout", false},      {"/dev/fd/1", false},         {"/proc/self/fd/1", false}, {"/dev/fd/3", false},
        {"{root}/stdout.txt", false}, {"{io}/link_to_stdout", false}, {"/dev/stderr", true},
    };
    const std::vector<std::string> betweenEchoes = {
        "sh", "-c", "exec 3>&1; echo before; \"$0\" \"$@\"; status=$?; echo after; exit $status", FMU_MASTER};
    const std::string header = "time,y,steps,positive,uSlope,slopeCalls\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Scratch scratch;
        fs::create_symlink("/dev/stdout", scratch.io() / "link_to_stdout");
        const std::string output = replaceAll(expand(c.output, scratch.io()), "{root}", scratch.root.string());
        const MasterRun run = runMaster({FIXTURE_FMU, "--stop", "0.3", "--step", "0.1", "--output", output}, scratch.tmp(),
                                        scratch.root, {}, betweenEchoes);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (c.standardError) {
            EXPECT_EQ(run.out, "before\nafter\n");
            const std::size_t at = run.err.find(header);
            const std::size_t freed = run.err.find("[OK] log: instance freed\n");
            ASSERT_NE(at, std::string::npos) << run.err;
            ASSERT_NE(freed, std::string::npos) << run.err;
            EXPECT_LT(at, freed) << run.err;
            EXPECT_EQ(csvRows(run.err.substr(at, freed - at)).size(), 5u) << run.err;
        } else {
            EXPECT_TRUE(run.out.starts_with("before\n" + header)) << run.out;
            EXPECT_TRUE(run.out.ends_with("\nafter\n")) << run.out;
            EXPECT_EQ(csvRows(run.out).size(), 7u) << run.out;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.io()), fs::directory_iterator()), 1) << "a file was left";
    }
}

// Result names up to the longest a folder takes (255 bytes): the staging file's name is cut to fit, never
// inside a character, and a failed run's rows are kept under that name where "<name>.partial" is too long.
TEST(FmuMaster, ResultNamesUpToTheLongestAFolderTakes) {
    // "a" and 127 two-byte characters: 255 bytes, whose cut must not split a character.
    std::string longest = "a";
    for (int i = 0; i < 127; ++i) longest += "\xC3\xA9";
    const struct {
        const char* title;
        std::string name;
        bool earlier;  // an earlier file of that name
        bool failing;
        bool folderRefusesCreation;  // as nobody: the staging file goes to the temporary folder
    } cases[] = {
        {"a new file", longest, false, false, false},
        {"an earlier file", longest, true, false, false},
        {"an earlier file in a folder that takes no new file", longest, true, false, true},
        {"a failed run", longest, true, true, false},
        {"a failed run where the temporary folder holds the rows", longest, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const fs::path io = scratch.io();
        const fs::path target = io / c.name;
        if (c.earlier) writeFile(target, kEarlierText);
        std::string fixture = FIXTURE_FMU;
        const std::vector<std::string> command =
            c.folderRefusesCreation ? runAsNobody(scratch, fixture) : std::vector<std::string>{FMU_MASTER};
        if (c.folderRefusesCreation && geteuid() == 0) {
            EXPECT_EQ(chown(target.c_str(), nobody().uid, nobody().gid), 0);
        }
        if (c.folderRefusesCreation) fs::permissions(io, fs::perms(0555));
        std::vector<std::string> args = {fixture, "--stop", "0.3", "--step", "0.1", "--output", target.string()};
        if (c.failing) args.insert(args.end(), {"--set", "failAt=0.15"});
        const MasterRun run = runMaster(args, scratch.tmp(), scratch.root, io, command);
        fs::permissions(io, fs::perms(0755));
        EXPECT_EQ(run.exitCode, c.failing ? 1 : 0) << run.err;
        EXPECT_EQ(readFile(target) == kEarlierText, c.failing) << readFile(target);
        if (!c.failing) {
            EXPECT_EQ(csvRows(readFile(target)).size(), 5u);
            EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
            continue;
        }
        const std::string opening = "the rows written up to the failure are in '";
        const std::size_t from = run.err.find(opening);
        if (from == std::string::npos) {
            ADD_FAILURE() << "the kept rows are not named: " << run.err;
            continue;
        }
        const std::string kept = run.err.substr(from + opening.size(), run.err.find('\'', from + opening.size()) - from - opening.size());
        EXPECT_EQ(csvRows(readFile(kept)).size(), 3u) << kept;
        EXPECT_EQ(fs::status(kept).permissions(), fs::perms(kStagingMode));
        const std::string name = fs::path(kept).filename().string();
        EXPECT_LE(name.size(), 255u);
        const std::string cut = name.substr(0, name.find(".partial"));
        EXPECT_TRUE(longest.starts_with(cut) && cut.size() % 2 == 1) << "not cut between characters: " << name;
    }
}

// What the command line does not give comes from the model's DefaultExperiment (startTime, stopTime,
// stepSize, tolerance), else the master's defaults: start 0, stop 1, step 0.01, no tolerance. The command
// line wins; a failed step names where its size came from. The fixture reports the experiment it is set up
// for.
TEST(FmuMaster, TheDefaultExperimentFillsInWhatTheCommandLineLeavesOut) {
    const struct {
        const char* title;
        std::string fmu;         // empty: the fixture, with the experiment below
        std::string experiment;  // attributes of its DefaultExperiment; empty: none
        std::vector<std::string> options;
        int exitCode;
        std::vector<std::string> messages;  // each in standard error
        double first, last;                 // the result's first and last time, when it ran
        std::size_t steps;                  // communication steps: rows after the header and the start
    } cases[] = {
        {"all four declared", "", R"(startTime="0.5" stopTime="1.5" stepSize="0.25" tolerance="1e-5")", {}, 0,
         {"[OK] experiment: tolerance 1e-05\n", "[OK] experiment: from 0.5 to 1.5\n"}, 0.5, 1.5, 4},
        {"the command line wins", "", R"(startTime="0.5" stopTime="1.5" stepSize="0.25" tolerance="1e-5")",
         {"--start", "0", "--stop", "0.5", "--step", "0.1", "--tolerance", "0.001"}, 0,
         {"[OK] experiment: tolerance 0.001\n", "[OK] experiment: from 0 to 0.5\n"}, 0, 0.5, 5},
        {"the command line wins over declarations that are not valid", "",
         R"(startTime="x" stopTime="abc" stepSize="0" tolerance="-1")",
         {"--start", "0", "--stop", "0.5", "--step", "0.1", "--tolerance", "0.001"}, 0,
         {"[OK] experiment: tolerance 0.001\n", "[OK] experiment: from 0 to 0.5\n"}, 0, 0.5, 5},
        {"only the stop time declared", "", R"(stopTime="0.05")", {}, 0,
         {"[OK] experiment: no tolerance\n", "[OK] experiment: from 0 to 0.05\n"}, 0, 0.05, 5},
        {"none declared: the master's defaults", "", "", {}, 0,
         {"[OK] experiment: no tolerance\n", "[OK] experiment: from 0 to 1\n"}, 0, 1, 100},
        {"a declared stop time before --start", "", R"(stopTime="1.5")", {"--start", "2"}, 1,
         {"fmu_master: the stop time (the DefaultExperiment's stopTime 1.5) is before the start time (--start 2)\n"}, 0, 0, 0},
        {"a declared step size that is not greater than 0, named by the FMU's folder", "", R"(stepSize="0")", {}, 1,
         {"fmu_master: {fmu}/modelDescription.xml: DefaultExperiment stepSize is not a number greater than 0: '0'\n"}, 0, 0, 0},
        {"a failed step names the declared step size", "", R"(stopTime="1" stepSize="0.25")", {"--set", "failAt=0.6"}, 1,
         {"fmu_master: the failed communication step: 0.25 s from t=0.5 (the DefaultExperiment's stepSize 0.25)\n"}, 0, 0, 0},
#ifdef STREVON_FMU
        {"Strevon's demo run: 2 s in steps of 0.01 s", STREVON_FMU, "", {}, 0, {}, 0, 2, 200},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        std::string fmu = c.fmu;
        if (fmu.empty()) {
            fmu = (scratch.io() / "fixture").string();
            fs::copy(FIXTURE_FOLDER, fmu, fs::copy_options::recursive);
            if (!c.experiment.empty()) {
                std::string description = readFile(fs::path(fmu) / "modelDescription.xml");
                description.insert(description.find("  <ModelVariables>"), "  <DefaultExperiment " + c.experiment + "/>\n");
                writeFile(fs::path(fmu) / "modelDescription.xml", description);
            }
        }
        std::vector<std::string> args = {fmu};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const MasterRun run = runMaster(args, scratch.tmp(), scratch.io());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& message : c.messages)
            EXPECT_NE(run.err.find(replaceAll(message, "{fmu}", fmu)), std::string::npos) << "missing: " << message << "in: " << run.err;
        if (c.exitCode != 0) continue;
        const auto rows = csvRows(run.out);
        EXPECT_EQ(rows.size(), c.steps + 2) << run.out;
        if (rows.size() < 2) continue;
        EXPECT_EQ(std::stod(rows[1][0]), c.first);
        EXPECT_EQ(std::stod(rows.back()[0]), c.last);
    }
}

// The fixture's files as members, and those given after them.
std::vector<RawMember> fixtureMembersAnd(const std::vector<RawMember>& more) {
    std::vector<RawMember> members;
    for (auto& [name, content] : filesOf(FIXTURE_FOLDER)) members.push_back({name, content});
    members.insert(members.end(), more.begin(), more.end());
    return members;
}

// The file at relative below the FMU the master unpacks into tmp, while it is there; empty otherwise.
fs::path unpackedFile(const fs::path& tmp, const std::string& relative) {
    std::error_code gone;
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp, gone))
        if (fs::exists(entry.path() / relative, gone)) return entry.path() / relative;
    return {};
}

constexpr auto kPollInterval = std::chrono::milliseconds(1);

// Polls until ready() (true) or the block guard finds the master blocked (false).
bool waitUntil(pid_t master, const std::function<bool()>& ready) {
    return block_guard::WaitUntil(master, ready, kPollInterval);
}

// Waits for the master's end under the block guard; the signal that ended it (0: it exited; -1: the guard found
// it blocked and killed it).
int endingSignal(pid_t pid) {
    const block_guard::Ending ending = block_guard::WaitGuarded(pid, nullptr);
    if (!ending.blocked.empty()) return -1;
    return WIFSIGNALED(ending.status) ? WTERMSIG(ending.status) : 0;
}

constexpr int kDeepFolders = 40;
constexpr std::uint32_t kLargeMemberMebibytes = 1024;

// Two SIGINTs 1 ms apart while the master unpacks an FMU whose resources nest 40 folders deep: the second
// ends the master by SIGINT, and nothing is left in the temporary folder (the first signal's
// clean-up or the second's removal took it). A member of zeros after the deep one keeps the unpacking going.
TEST(FmuMaster, ASecondSignalEndsTheMasterWhateverTheUnpackedFolderHolds) {
    const Scratch scratch;
    std::string deep = "resources";
    for (int level = 1; level <= kDeepFolders; ++level) deep += "/d" + std::to_string(level);
    const fs::path fmu = scratch.io() / "deep.fmu";
    writeRawZip(fmu, fixtureMembersAnd({{deep + "/f.txt", "deep\n"}, {"resources/zeros.bin", "", 128}}));
    const pid_t pid = startMaster({fmu.string(), "--stop", "1e8", "--step", "1"}, scratch.tmp(), scratch.root / "out.txt",
                                  scratch.root / "err.txt");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitUntil(pid, [&] { return !unpackedFile(scratch.tmp(), "resources/zeros.bin").empty(); }));
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGINT);
    EXPECT_EQ(endingSignal(pid), SIGINT) << readFile(scratch.root / "err.txt");
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
}

// The first SIGINT stops the unpacking also inside one large member (1 GiB of zeros, 1 MB deflated): the master
// ends by SIGINT, saying so, and the temporary folder is empty. The master stops itself once 64 MiB are out
// (stop_in_writing), and the signal comes while it is stopped there: a fast machine unpacks the whole member in
// under a second, sooner than a busy one may let the test look. The member never grows whole, which shows that
// the unpacking stopped at the signal however slow the machine.
TEST(FmuMaster, UnpackingStopsAtTheFirstSignalAlsoInsideALargeMember) {
    const Scratch scratch;
    constexpr std::uintmax_t kSignalAtBytes = std::uintmax_t(64) * kMebibyte;
    constexpr unsigned long long kDiskNeeded = 2ull * kLargeMemberMebibytes * kMebibyte;
    struct statvfs disk {};
    ASSERT_EQ(statvfs(scratch.tmp().c_str(), &disk), 0);
    if (static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kDiskNeeded)
        GTEST_SKIP() << "less than 2 GiB free for the unpacked member";
    const fs::path fmu = scratch.io() / "large.fmu";
    writeRawZip(fmu, fixtureMembersAnd({{"resources/zeros.bin", "", kLargeMemberMebibytes}}));
    std::vector<std::string> stopping = PreloadedWith(STOP_IN_WRITING, {"STOP_IN_WRITING_AFTER=" + std::to_string(kSignalAtBytes)});
    stopping.push_back(FMU_MASTER);
    const pid_t pid = startMaster({fmu.string(), "--stop", "0.1"}, scratch.tmp(), scratch.root / "out.txt", scratch.root / "err.txt",
                                  {}, stopping);
    ASSERT_GT(pid, 0);
    std::uintmax_t largest = 0;
    const auto unpackedBytes = [&] {
        std::error_code gone;
        const fs::path member = unpackedFile(scratch.tmp(), "resources/zeros.bin");
        const std::uintmax_t size = member.empty() ? 0 : fs::file_size(member, gone);
        if (!gone) largest = std::max(largest, size);
        return gone ? 0 : size;
    };
    EXPECT_TRUE(waitUntil(pid, [&] { return block_guard::Stopped(pid) || block_guard::Ended(pid); }) && block_guard::Stopped(pid))
        << "the master never stopped in its writing";
    kill(pid, SIGINT);
    kill(pid, SIGCONT);
    int status = 0;
    const bool ended = waitUntil(pid, [&] {
        unpackedBytes();
        return waitpid(pid, &status, WNOHANG) == pid;
    });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the block guard found the master blocked";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(readFile(scratch.root / "err.txt"), "fmu_master: interrupted while unpacking the FMU\n");
    EXPECT_LT(largest, std::uintmax_t(kLargeMemberMebibytes) * kMebibyte);
    EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
}

// A write past the file size limit (ulimit -f) fails with the system's reason and ends the master as a failure,
// not by SIGXFSZ: of the result (its rows so far kept in .partial, no staging file left), and of the unpacking
// (a member of 2 MiB). The unpacked FMU is removed either way.
TEST(FmuMaster, AFileSizeLimitFailsTheWriteWithTheSystemsReason) {
    const struct {
        const char* title;
        std::vector<std::string> args;
        std::vector<std::string> messages;  // each in standard error
    } cases[] = {
        {"the results", {FIXTURE_FMU, "--stop", "1e8", "--step", "1", "--output", "{io}/big.csv"},
         {"fmu_master: writing the results to '{io}/big.csv' failed: File too large\n",
          "fmu_master: the rows written up to the failure are in '{io}/big.csv.partial'"}},
        {"the unpacking", {"{io}/large.fmu", "--output", "{io}/big.csv"},
         {"fmu_master: {io}/large.fmu: resources/zeros.bin: cannot unpack it into '{tmp}/fmu_master.", "': File too large\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        writeRawZip(scratch.io() / "large.fmu", fixtureMembersAnd({{"resources/zeros.bin", "", 2}}));
        const auto fill = [&](const std::string& text) { return replaceAll(expand(text, scratch.io()), "{tmp}", scratch.tmp().string()); };
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(fill(arg));
        const MasterRun run = runMaster(args, scratch.tmp(), scratch.root, {},
                                        {"sh", "-c", "ulimit -f 1024; exec \"$0\" \"$@\"", FMU_MASTER});
        EXPECT_EQ(run.exitCode, 1) << "ended by signal " << run.signal << ": " << run.err;
        for (const std::string& message : c.messages)
            EXPECT_NE(run.err.find(fill(message)), std::string::npos) << "missing: " << fill(message) << "\nin: " << run.err;
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.io()))
            EXPECT_EQ(entry.path().filename().string().find(".partial."), std::string::npos) << "staging file left: " << entry.path();
    }
}

// Messages the user can act on: a damaged archive names the archive and the member and says what is wrong
// with it; a time is printed as %g prints it, not as the sum of steps the master computed.
TEST(FmuMaster, MessagesNameWhatIsWrong) {
    const struct {
        const char* title;
        std::vector<RawMember> members;  // the FMU {io}/test.fmu: the fixture's files, then these
        std::vector<std::string> options;
        int signal;  // the signal that ends the master; 0: it exits with 1
        std::string message;
    } cases[] = {
        {"a member twice", {{"modelDescription.xml", "<fmiModelDescription/>"}}, {}, 0,
         "fmu_master: {io}/test.fmu: modelDescription.xml: the archive is damaged: it holds two members of that name\n"},
        {"a symbolic link to a folder", {{"data/fixture-marker.txt", "marker"}, {"linked", "data", 0, true}, {"linked/more.txt", "more"}}, {}, 0,
         "fmu_master: {io}/test.fmu: linked: a symbolic link, which is not unpacked: an FMU holds files and folders only\n"},
        {"a file member that is also a folder", {{"resources/extra", "a file"}, {"resources/extra/table.txt", "a table"}}, {}, 0,
         "fmu_master: {io}/test.fmu: resources/extra/table.txt: the archive is damaged: its folder 'resources/extra' is also a file "
         "member of it\n"},
        {"the time of an interrupt", {}, {"--step", "0.01", "--set", "interruptAt=0.565"}, SIGINT,
         "fmu_master: interrupted at t=0.57\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Scratch scratch;
        const fs::path fmu = scratch.io() / "test.fmu";
        writeRawZip(fmu, fixtureMembersAnd(c.members));
        std::vector<std::string> args = {fmu.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const MasterRun run = runMaster(args, scratch.tmp(), scratch.root);
        EXPECT_EQ(run.signal, c.signal) << run.err;
        if (c.signal == 0) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, expand(c.message, scratch.io()));
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        EXPECT_TRUE(folderIsEmpty(scratch.tmp()));
    }
}

}  // namespace
