// The test host's command line, run as a user runs it: the standard drive into a CSV file whose values
// follow the unit's rules, calibration files that tune the unit, and malformed ones that are refused before
// the unit is loaded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interrupted_run.h"

namespace {

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test works in a folder of its own below the test framework's temporary directory.
class TcuHostCommandLine : public ::testing::Test {
protected:
    std::filesystem::path folder;

    void SetUp() override {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "tcu_host_cli_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::string tempPath(const std::string& name) const { return (folder / name).string(); }
    // shellPrefix: shell commands run before the tool in the same shell (limits it inherits).
    ToolRun runTool(const std::vector<std::string>& arguments, const std::string& shellPrefix = "") const;
};

ToolRun TcuHostCommandLine::runTool(const std::vector<std::string>& arguments, const std::string& shellPrefix) const {
    const std::string outPath = tempPath("stdout.txt");
    const std::string errPath = tempPath("stderr.txt");
    std::string command = shellPrefix + quoted(TCU_HOST_PATH);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " >" + quoted(outPath) + " 2>" + quoted(errPath);
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// A CSV output file: its header and rows of fields.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    int column(const std::string& name) const {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    // The single written in a column at a row; the file's nine digits read back as the same single.
    float value(std::size_t row, const std::string& name) const {
        return std::strtof(rows.at(row).at(static_cast<std::size_t>(column(name))).c_str(), nullptr);
    }
};

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) result.push_back(field);
    return result;
}

Csv parseCsv(const std::string& text) {
    Csv csv;
    std::istringstream lines(text);
    std::string line;
    if (std::getline(lines, line)) csv.header = fields(line);
    while (std::getline(lines, line)) csv.rows.push_back(fields(line));
    return csv;
}

// Gear slots by their ratio and factor as built.
struct GearOutputs {
    float ratio;
    float factor;
};
const std::map<int, GearOutputs> kGearOutputs = {
    {0, {0.0F, 1.2F}},           {1, {15.942857F, 1.21714F}}, {4, {4.915315F, 1.24227F}},
    {5, {3.6056738F, 1.24378F}}, {7, {2.232406F, 1.26537F}},  {11, {-12.806557F, 1.2F}},
};

// The standard drive through the command line: one row per 0.01 s step from 0 to 260 s. The target gear shows
// on outputs 11 (ratio) and 3 (factor): neutral until 3 s, first gear at standstill, up through the gears
// on the shift lines at pedal 25 % (5 from 75.8 km/h, 6 from 97 km/h, reached at 90 km/h at 50 s), seventh in
// the cruise, fourth after the kickdown until the pedal lifts at 190 s, reverse from 238 s, neutral from 255 s.
// The starting device is open in neutral and closed in seventh; outputs 8 and 9 never change.
TEST_F(TcuHostCommandLine, StandardDriveWritesTheUnitsOutputs) {
    const std::string output = tempPath("standard.csv");
    const ToolRun run = runTool({"--drive", STANDARD_DRIVE_PATH, "--output", output, TCU_UNIT_PATH});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    const Csv csv = parseCsv(readFile(output));
    ASSERT_EQ(csv.header.size(), 22u);
    EXPECT_EQ(csv.header.front(), "time");
    ASSERT_EQ(csv.rows.size(), 26001u);
    EXPECT_EQ(csv.rows.front().front(), "0.00");
    EXPECT_EQ(csv.rows.back().front(), "260.00");

    const std::pair<double, int> gearAt[] = {{1.0, 0},   {4.0, 1}, {50.0, 5},   {130.0, 7},
                                             {185.0, 4}, {245.0, 11}, {259.0, 0}};
    for (const auto& [time, gear] : gearAt) {
        SCOPED_TRACE("at " + std::to_string(time) + " s");
        const std::size_t row = static_cast<std::size_t>(std::lround(time / 0.01));
        EXPECT_EQ(csv.value(row, "gearRatioOutput"), kGearOutputs.at(gear).ratio);
        EXPECT_EQ(csv.value(row, "gearFactorOutput"), kGearOutputs.at(gear).factor);
    }
    EXPECT_EQ(csv.value(100, "startingDeviceOpen"), 1.0F);
    EXPECT_EQ(csv.value(13000, "startingDeviceOpen"), 0.0F);
    const float fixedSpeed = 0.10471976F * -1000.0F;
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        ASSERT_EQ(csv.rows[row].size(), 22u) << row;
        ASSERT_EQ(csv.value(row, "engineTorqueLowerLimit"), -1000.0F) << row;
        ASSERT_EQ(csv.value(row, "fixedSpeedOutput"), fixedSpeed) << row;
        for (std::size_t k = 1; k < csv.rows[row].size(); ++k) {
            ASSERT_TRUE(std::isfinite(std::strtod(csv.rows[row][k].c_str(), nullptr))) << row << " " << csv.header[k];
        }
    }
}

// In neutral with the engine at 100 rad/s and the input shaft at half of it, output 10 is the capacity
// torque at speed ratio 0.5: factor x rpm x rpm / 1000000 (the clutch floor is 0 in neutral).
TEST_F(TcuHostCommandLine, CalibrationFileTunesTheUnit) {
    const std::string calibration = tempPath("capacity.cal");
    writeFile(calibration,
              "# capacity factor 1 + 0.5 i over the speed ratios 0, 0.1, ..., 2\n"
              "capacityFactor = 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6,\n"
              "                 6.5, 7, 7.5, 8, 8.5, 9, 9.5, 10, 10.5, 11\n");
    const std::vector<std::string> inputs = {"--steps",      "1",
                                             "--input",      "selector=0",
                                             "--input",      "engineSpeed=100",
                                             "--input",      "minimumEngineSpeed=100",
                                             "--input",      "inputShaftSpeed=50",
                                             "--input",      "temperature=353.15"};
    const float engineRpm = 9.549298F * 100.0F;
    const std::pair<bool, float> cases[] = {{false, 0.0F}, {true, 3.5F}};
    for (const auto& [calibrated, factor] : cases) {
        SCOPED_TRACE(calibrated ? "calibrated" : "compiled");
        std::vector<std::string> arguments = inputs;
        if (calibrated) arguments.insert(arguments.end(), {"--calibration", calibration});
        arguments.push_back(TCU_UNIT_PATH);
        const ToolRun run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const Csv csv = parseCsv(run.out);
        ASSERT_EQ(csv.rows.size(), 1u);
        EXPECT_EQ(csv.value(0, "startingDeviceTorque"), factor * engineRpm * engineRpm / 1000000.0F + 0.0F);
    }
}

// A malformed file stops the tool with its reason before the unit is loaded: the unit path given does not
// exist, so a tool that loaded first would report that instead.
TEST_F(TcuHostCommandLine, MalformedCalibrationIsRefusedBeforeTheUnitIsLoaded) {
    const std::pair<const char*, const char*> cases[] = {
        {"capacityfactor = 0\n", "1: unknown calibration entry 'capacityfactor' (a name such as capacityFactor, or an "
                                 "index 0 to 218)"},
        {"tempCurveA = 12.5 12.5 13\n", "1: entry 88 tempCurveA takes 8 values, the file gives 3"},
        {"vehicleMass = 1.5t\n", "1: entry 4 vehicleMass, value 0: '1.5t' is not a finite number"},
        {"directGear = 1.5\n",
         "1: entry 212 directGear, value 0: '1.5' is not an int16 (a whole number from -32768 to 32767)"},
    };
    const std::string missingUnit = tempPath("no_unit.so");
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const std::string calibration = tempPath("bad.cal");
        writeFile(calibration, text);
        const ToolRun run = runTool({"--calibration", calibration, "--steps", "1", missingUnit});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "tcu_host: " + calibration + ":" + reason + "\n");
        EXPECT_EQ(run.out, "");
    }
    const ToolRun missing = runTool({"--calibration", tempPath("absent.cal"), missingUnit});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(tempPath("absent.cal") + ": cannot open the calibration file"), std::string::npos)
        << missing.err;
}

// A command line the tool cannot run names the argument at fault on one line of standard error, then points
// at --help, and exits with 2 without loading the unit (the unit path given does not exist).
TEST_F(TcuHostCommandLine, BadCommandLineNamesTheArgumentAndPointsAtHelp) {
    const std::string unit = tempPath("no_unit.so");
    const std::string everyPort =
        "the ports are 0 to 15, by name reset, inputShaftSpeed, outputSpeed, actuatorSpeeds, temperature, pedalPosition, selector, "
        "vehicleSpeed, engineSpeed, minimumEngineSpeed, engineTorque, minimumEngineTorque";
    const struct {
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"--steps", "-1", unit}, "tcu_host: --steps -1: not a count of steps (0 to 100000000)"},
        {{"--steps", "12x", unit}, "tcu_host: --steps 12x: not a count of steps (0 to 100000000)"},
        {{"--steps", "100000001", unit}, "tcu_host: --steps 100000001: not a count of steps (0 to 100000000)"},
        {{"--reset-at", "-2", unit}, "tcu_host: --reset-at -2: not a step index (0 to 100000000)"},
        // --input names the part that is wrong: the port, with the nearest known name, or the value.
        {{"--input", "pedalPositon=10", unit},
         "tcu_host: --input pedalPositon=10: no input port 'pedalPositon' (the nearest name is pedalPosition)"},
        {{"--input", "EngineTorque[0]=1", unit},
         "tcu_host: --input EngineTorque[0]=1: no input port 'EngineTorque[0]' (the nearest name is engineTorque)"},
        {{"--input", "rset=1", unit}, "tcu_host: --input rset=1: no input port 'rset' (the nearest name is reset)"},
        // A name no role is near gets every port, not a role it has nothing in common with.
        {{"--input", "oilTemp=1", unit}, "tcu_host: --input oilTemp=1: no input port 'oilTemp' (no name is near it: " + everyPort + ")"},
        {{"--input", "oilViscosity=1", unit},
         "tcu_host: --input oilViscosity=1: no input port 'oilViscosity' (no name is near it: " + everyPort + ")"},
        {{"--input", "minEngineSpeed=1", unit},
         "tcu_host: --input minEngineSpeed=1: no input port 'minEngineSpeed' (no name is near it: " + everyPort + ")"},
        {{"--input", "pedal\nPosition=1", unit},
         "tcu_host: --input pedal\\nPosition=1: no input port 'pedal\\nPosition' (the nearest name is pedalPosition)"},
        {{"--input", "16=1", unit}, "tcu_host: --input 16=1: no input port '16' (the port numbers are 0 to 15)"},
        {{"--input", "actuatorSpeeds[one]=1", unit},
         "tcu_host: --input actuatorSpeeds[one]=1: no input port 'actuatorSpeeds[one]' (an element is named PORT[i], "
         "i a whole number from 0 to 2147483646)"},
        {{"--input", "pedalPosition=fast", unit}, "tcu_host: --input pedalPosition=fast: 'fast' is not a number"},
        {{"--input", "pedalPosition=nan", unit}, "tcu_host: --input pedalPosition=nan: 'nan' is not a finite number"},
        {{"--input", "pedalPosition", unit}, "tcu_host: --input pedalPosition: not PORT=VALUE"},
        {{"--stepz", "5", unit}, "tcu_host: unknown option --stepz"},
        {{unit, "--output"}, "tcu_host: --output needs a value"},
        {{"--output", "--steps", "3", unit}, "tcu_host: --output needs a value, but the next word is the option --steps"},
        {{"--drive", "--output", "x.csv", unit}, "tcu_host: --drive needs a value, but the next word is the option --output"},
        // An option that takes one value is given once; only --input may be repeated.
        {{"--drive", "a.csv", "--drive", "b.csv", unit}, "tcu_host: --drive given twice (a.csv, then b.csv); it takes one value"},
        {{"--calibration", "a.cal", "--calibration", "b.cal", unit},
         "tcu_host: --calibration given twice (a.cal, then b.cal); it takes one value"},
        {{"--steps", "3", unit, "--steps", "4"}, "tcu_host: --steps given twice (3, then 4); it takes one value"},
        {{"--reset-at", "1", "--reset-at", "2", unit}, "tcu_host: --reset-at given twice (1, then 2); it takes one value"},
        {{"--output", "a.csv", "--output", "b.csv", unit}, "tcu_host: --output given twice (a.csv, then b.csv); it takes one value"},
        {{"-o", "x.csv", unit}, "tcu_host: unknown option -o"},
        {{"-"}, "tcu_host: the unit cannot be standard input ('-'): name its shared library"},
        {{"--drive", "-", "--calibration", "-", unit}, "tcu_host: --drive and --calibration both standard input ('-'), which is read once"},
        {{unit, "second.so"}, "tcu_host: a second unit second.so (after " + unit + ")"},
        {{"--steps", "3"}, "tcu_host: no unit given (the control unit's shared library)"},
        {{"--output", "", unit}, "tcu_host: --output needs a file name ('-' for standard output), not an empty one"},
        {{"--output", tempPath(std::string(256, 'o')), unit},
         "tcu_host: cannot write the result file '" + tempPath(std::string(256, 'o')) + "': File name too long"},
    };
    for (const auto& [arguments, firstLine] : cases) {
        SCOPED_TRACE(firstLine);
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), firstLine);
        EXPECT_EQ(run.err, firstLine + "\ntcu_host: see tcu_host --help for the options\n");
        EXPECT_EQ(run.out, "");
    }
}

// An option's value is the next word, also where it begins with '-' ('-' for standard output, a file named
// -x.csv, a negative number, which --steps then refuses), but for an option: a word that begins with "--", or
// -h, means that the value was forgotten. Run in the test's folder, where a value taken for a file name would be
// created.
TEST_F(TcuHostCommandLine, AnOptionsValueIsTheNextWordUnlessItIsAnOption) {
    const std::string seeHelp = "tcu_host: see tcu_host --help for the options\n";
    const struct {
        std::vector<std::string> options;
        int status;
        std::string err;
        std::string file;  // the file the rows go to in the folder; empty: none
    } cases[] = {
        {{"--output", "-h"}, 2, "tcu_host: --output needs a value, but the next word is the option -h\n" + seeHelp, ""},
        {{"--drive", "--help"}, 2, "tcu_host: --drive needs a value, but the next word is the option --help\n" + seeHelp, ""},
        {{"--steps", "-1"}, 2, "tcu_host: --steps -1: not a count of steps (0 to 100000000)\n" + seeHelp, ""},
        {{"--output", "-x.csv"}, 0, "", "-x.csv"},
        {{"--output", "./-h"}, 0, "", "-h"},
        {{"--output", "-"}, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> arguments = {"--steps", "3"};
        if (c.options[0] == "--steps") arguments.clear();
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(TCU_UNIT_PATH);
        const ToolRun run = runTool(arguments, "cd " + quoted(folder.string()) + " && ");
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        const bool toStandardOutput = c.status == 0 && c.file.empty();
        EXPECT_EQ(parseCsv(run.out).rows.size(), toStandardOutput ? 3u : 0u);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
        }
        EXPECT_EQ(names, c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file});
        if (!c.file.empty()) {
            EXPECT_EQ(parseCsv(readFile(tempPath(c.file))).rows.size(), 3u);
            std::filesystem::remove(tempPath(c.file));
        }
    }
}

// A named pipe for the unit, whose open would wait for a writer for ever, is refused in one line without waiting,
// and so is a pipe (standard input from `|`, named /dev/stdin); the host runs under the block guard, which kills
// it should it wait. (The drive profile and the calibration
// file may be pipes: streams_test.cpp.)
TEST_F(TcuHostCommandLine, APipeOrANamedPipeIsRefusedInOneLineAtOnce) {
    const std::string pipe = tempPath("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string guarded = "exec " + quoted(BLOCK_GUARD_RUN) + " ";
    const struct {
        std::vector<std::string> arguments;
        std::string shellPrefix;
        std::string err;
    } cases[] = {
        {{"--steps", "1", pipe}, guarded,
         "tcu_host: " + pipe + ": the unit cannot be loaded: it is a named pipe; a regular file is needed\n"},
        {{"--steps", "1", "/dev/stdin"}, "echo | " + guarded,
         "tcu_host: /dev/stdin: the unit cannot be loaded: it is a pipe; a regular file is needed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const ToolRun run = runTool(c.arguments, c.shellPrefix);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// A unit replaced between its check and its load is never run: the loader maps what it finds by the name, and
// the host refuses it unless it is the file checked. The preloaded shim renames an equal copy over the unit at
// the first dlopen.
TEST_F(TcuHostCommandLine, AUnitReplacedAfterItsCheckIsNeverRun) {
    const std::string unit = tempPath("unit.so");
    const std::string copy = tempPath("copy.so");
    std::filesystem::copy_file(TCU_UNIT_PATH, unit);
    std::filesystem::copy_file(TCU_UNIT_PATH, copy);
    const char* given = std::getenv("ASAN_OPTIONS");
    // The shim comes before the sanitizer's runtime.
    const std::string sanitizerOptions = std::string("verify_asan_link_order=0") + (given ? std::string(":") + given : "");
    const ToolRun run = runTool({"--steps", "3", unit}, "LD_PRELOAD=" + quoted(SWAP_AT_DLOPEN) + " SWAP_AT_DLOPEN_REPLACEMENT=" +
                                                            quoted(copy) + " SWAP_AT_DLOPEN_TARGET=" + quoted(unit) +
                                                            " ASAN_OPTIONS=" + quoted(sanitizerOptions) + " ");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the unit was not replaced";
    EXPECT_EQ(run.err, "tcu_host: " + unit + ": the unit cannot be loaded: it was replaced after its check: the file at its name is "
                       "not the file that was checked\n");
}

// The exit status and what a run leaves of --output FILE: the outputs take FILE's place once the run has
// finished, so that a run that fails leaves an earlier FILE as it was (the rows it wrote go to FILE.partial),
// and FILE stays the file it was where a rename would cut its second name; FILE is never a file the run reads
// (the drive profile, the calibration file and the unit stay as they were); a failed write says why; a drive
// profile must start with a column named time and end within the run's limits. Status 0 for a finished run, 1
// when the unit cannot be loaded or the outputs not written, 2 for unusable options and files. The runs are
// in the test's folder, which holds a copy of the unit.
TEST_F(TcuHostCommandLine, ExitStatusAndOutputFile) {
    const std::string output = tempPath("outputs.csv");
    const std::string drive = tempPath("drive.csv");
    const std::string calibration = tempPath("unit.cal");
    const std::string unitName = std::filesystem::path(TCU_UNIT_PATH).filename().string();
    const std::string unitCopy = tempPath(unitName);
    std::filesystem::copy_file(TCU_UNIT_PATH, unitCopy);
    std::filesystem::copy_file(TCU_UNIT_PATH, tempPath("cut.so"));
    std::filesystem::resize_file(tempPath("cut.so"), 5000);
    const std::string unit = readFile(TCU_UNIT_PATH);
    const std::string earlier = "an earlier result\n";
    constexpr int kUntouched = -1;  // outputRows: the earlier file as it was
    const std::string keptRows = "the rows written up to the failure are in '" + output + ".partial'; '" + output +
                                 "' was left as it was";
    const std::string secondName = tempPath("second.csv");
    const struct {
        const char* title;
        std::string driveText = "";  // empty: no drive profile written
        std::vector<std::string> arguments;
        std::string shellPrefix = "";
        int status;
        std::string err = "";  // the whole of standard error; "*..." : a part of it
        int outputRows;   // rows after the header of FILE, or kUntouched
        int stdoutRows;   // rows after the header on standard output (-1: none)
        bool partial;     // FILE.partial holds rows
        bool earlierPartial = false;  // FILE.partial of an earlier failed run is there
        bool withSecondName = false;  // FILE has a second name, second.csv
        std::string calibrationText = "";  // empty: no calibration file written
    } cases[] = {
        {"a finished run replaces the earlier file", "", {"--steps", "3", "--output", output, TCU_UNIT_PATH}, "", 0, "", 3,
         -1, false},
        {"--output - is standard output", "", {"--steps", "3", "--output", "-", TCU_UNIT_PATH}, "", 0, "", kUntouched, 3,
         false},
        {"a drive profile with its time column after a byte-order mark and blanks", "\xEF\xBB\xBF time ,pedalPosition\n0,5\n0.02,5\n",
         {"--drive", drive, "--output", output, TCU_UNIT_PATH}, "", 0, "", 3, -1, false},
        {"a drive profile without a time column", "pedalPosition,selector\n0,1\n",
         {"--drive", drive, "--output", output, TCU_UNIT_PATH}, "", 2,
         "tcu_host: " + drive + ":1: the first column is named 'pedalPosition'; it must be named 'time'\n", kUntouched, -1, false},
        {"a drive profile whose first column is not named time", "t,pedalPosition\n0,1\n",
         {"--drive", drive, "--output", output, TCU_UNIT_PATH}, "", 2,
         "tcu_host: " + drive + ":1: the first column is named 't'; it must be named 'time'\n", kUntouched, -1, false},
        {"a drive profile with semicolons between its fields, as a spreadsheet exports it", "time;pedalPosition\n0;1\n",
         {"--drive", drive, "--output", output, TCU_UNIT_PATH}, "", 2,
         "tcu_host: " + drive + ":1: the first column is named 'time;pedalPosition'; it must be named 'time', and the fields "
         "must be separated by commas, not semicolons\n",
         kUntouched, -1, false},
        {"a drive profile with quoted names between semicolons, as a spreadsheet exports it",
         "\xEF\xBB\xBF\"time\";\"pedalPosition\"\r\n0;1\r\n", {"--drive", drive, "--output", output, TCU_UNIT_PATH}, "", 2,
         "tcu_host: " + drive + ":1: the first column is named '\"time\";\"pedalPosition\"'; it must be named 'time', and the "
         "fields must be separated by commas, not semicolons\n",
         kUntouched, -1, false},
        {"a drive profile's field that is no number, named by its column", "time,pedalPosition,selector\n0,5,1\n0.01,,1\n",
         {"--drive", drive, "--output", output, TCU_UNIT_PATH}, "", 2,
         "tcu_host: " + drive + ":3: column 'pedalPosition': '' is not a finite number\n", kUntouched, -1, false},
        {"a unit that cannot be loaded", "", {"--steps", "3", "--output", output, tempPath("no_unit.so")}, "", 1, "*tcu_host: ",
         kUntouched, -1, false},
        // The file size limit makes writing fail after some rows; the signal it would raise is ignored.
        {"outputs that cannot be written, and why", "", {"--steps", "2000", "--output", output, TCU_UNIT_PATH},
         "trap '' XFSZ; ulimit -f 64; ", 1,
         "tcu_host: writing the results to '" + output + "' failed: File too large; " + keptRows + "\n", kUntouched, -1, true},
        // Without the trap: the host itself keeps SIGXFSZ from ending it, and the write fails with the reason.
        {"outputs past the file size limit", "", {"--steps", "100000", "--output", output, TCU_UNIT_PATH}, "ulimit -f 1024; ", 1,
         "tcu_host: writing the results to '" + output + "' failed: File too large; " + keptRows + "\n", kUntouched, -1, true},
        {"--help", "", {"--help"}, "", 0, "", kUntouched, kUntouched, false},
        {"-h", "", {"-h"}, "", 0, "", kUntouched, kUntouched, false},
        {.title = "a finished run removes the rows an earlier failed run kept",
         .arguments = {"--steps", "3", "--output", output, TCU_UNIT_PATH}, .status = 0, .outputRows = 3,
         .stdoutRows = -1, .partial = false, .earlierPartial = true},
        {.title = "a file with a second name gets the outputs under both",
         .arguments = {"--steps", "3", "--output", output, TCU_UNIT_PATH}, .status = 0, .outputRows = 3,
         .stdoutRows = -1, .partial = false, .withSecondName = true},
        {.title = "a drive profile that ends before 0 s, its time as the profile gives it",
         .driveText = "time,pedalPosition\n-0.5,1\n", .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH},
         .status = 2, .err = "tcu_host: " + drive + ": the profile ends at -0.5 s; it must end at a time from 0 s to 1000000 s\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "--reset-at past the run's last step",
         .arguments = {"--steps", "5", "--reset-at", "100", "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: --reset-at 100: past the run's last step (steps 0 to 4)\n"
                "tcu_host: see tcu_host --help for the options\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "--reset-at the run's last step", .arguments = {"--steps", "5", "--reset-at", "4", "--output", output, TCU_UNIT_PATH},
         .status = 0, .outputRows = 5, .stdoutRows = -1, .partial = false},
        {.title = "an --input value its port cannot take",
         .arguments = {"--steps", "3", "--input", "selector=1.5", "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: --input selector=1.5: '1.5' is no int16 value\ntcu_host: see tcu_host --help for the options\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "--output is the drive profile", .driveText = "time,pedalPosition\n0,5\n0.02,5\n",
         .arguments = {"--drive", drive, "--output", drive, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: --output '" + drive + "' is the drive profile '" + drive + "': the results would replace it\n"
                "tcu_host: see tcu_host --help for the options\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "--output is the calibration file",
         .arguments = {"--steps", "3", "--calibration", calibration, "--output", calibration, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: --output '" + calibration + "' is the calibration file '" + calibration +
                "': the results would replace it\ntcu_host: see tcu_host --help for the options\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false, .calibrationText = "onValue = true\n"},
        {.title = "--output is the unit, by another name", .arguments = {"--steps", "3", "--output", unitCopy, "./" + unitName},
         .status = 2,
         .err = "tcu_host: --output '" + unitCopy + "' is the unit './" + unitName + "': the results would replace it\n"
                "tcu_host: see tcu_host --help for the options\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "a unit named without a slash is the file in the working folder",
         .arguments = {"--steps", "3", "--output", output, unitName}, .status = 0, .outputRows = 3, .stdoutRows = -1,
         .partial = false},
        {.title = "an element beyond its port gets the port's elements",
         .arguments = {"--steps", "3", "--input", "actuatorSpeeds[100000]=1", "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: --input actuatorSpeeds[100000]=1: input port 3 has 10 element(s): 0 to 9\n"
                "tcu_host: see tcu_host --help for the options\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        // A drive profile's value that its port cannot take is named by the file's line, as written.
        {.title = "a drive profile value its port cannot take", .driveText = "time,selector\n0,0\n\n0.01,1.5\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":4: column 'selector': '1.5' is no int16 value\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a drive profile value after a quoted field that spans lines in its row",
         .driveText = "time,pedalPosition,selector\n0,\"5\n\",1.5\n", .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH},
         .status = 2, .err = "tcu_host: " + drive + ":3: column 'selector': '1.5' is no int16 value\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        // The first bad value in the file's order, whatever its column; a column that names no port by the header's
        // line, its name shown as valid UTF-8.
        {.title = "a drive profile value before one of a column before it", .driveText = "time,selector,reset\n0,0,0\n0.01,0,2\n0.02,1.5,0\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":3: column 'reset': '2' is no boolean value\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a drive profile column that names no port", .driveText = "\ntime,pedal\xff" "Position\n0,5\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "*tcu_host: " + drive + ":2: column 'pedal\\xffPosition' names no input port (", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        // Two readings, each from the top. Before the unit is loaded, what the file and the ports' names tell: the
        // header, then each row as a whole, its time and its values as numbers, whether or not the unit loads.
        // Once it has started, what only its ports tell: a value its port's type cannot hold.
        {.title = "a column that names no port before a field that is no number", .driveText = "time,bogus\n0,1\n1,x\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "*tcu_host: " + drive + ":1: column 'bogus' names no input port (", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a column that names no port, and a unit that cannot be loaded", .driveText = "time,bogus\n0,1\n1,x\n",
         .arguments = {"--drive", drive, "--output", output, "no_unit.so"}, .status = 2,
         .err = "*tcu_host: " + drive + ":1: column 'bogus' names no input port (", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a column that names no port in a profile without rows", .driveText = "time,bogus\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "*tcu_host: " + drive + ":1: column 'bogus' names no input port (", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a drive profile that ends before 0 s, and a unit that cannot be loaded", .driveText = "time,selector\n-1,1\n",
         .arguments = {"--drive", drive, "--output", output, "no_unit.so"}, .status = 2,
         .err = "tcu_host: " + drive + ": the profile ends at -1 s; it must end at a time from 0 s to 1000000 s\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "a field that is no number, and a unit that cannot be loaded", .driveText = "time,pedalPosition\n0,1\n1,x\n",
         .arguments = {"--drive", drive, "--output", output, "no_unit.so"}, .status = 2,
         .err = "tcu_host: " + drive + ":3: column 'pedalPosition': 'x' is not a finite number\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a value its port cannot take, and a unit that cannot be loaded", .driveText = "time,selector\n0,70000\n",
         .arguments = {"--drive", drive, "--output", output, "no_unit.so"}, .status = 1,
         .err = "tcu_host: no_unit.so: the unit cannot be loaded: No such file or directory\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a field that is no number before a value its port cannot take", .driveText = "time,selector\n0,x\n1,70000\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":2: column 'selector': 'x' is not a finite number\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a field that is no number after a value its port cannot take", .driveText = "time,selector\n0,70000\n1,x\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":3: column 'selector': 'x' is not a finite number\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a time that goes back after a value its port cannot take",
         .driveText = "time,selector\n0,70000\n1,0\n0.5,0\n", .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH},
         .status = 2, .err = "tcu_host: " + drive + ":4: the time goes back from 1 (line 3) to 0.5\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "a time that goes back before a value its port cannot take",
         .driveText = "time,selector\n0,0\n1,0\n0.5,0\n2,70000\n", .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH},
         .status = 2, .err = "tcu_host: " + drive + ":4: the time goes back from 1 (line 3) to 0.5\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "a row of too many fields after a value its port cannot take", .driveText = "time,reset\n0,2\n1,1,1\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":3: 3 fields where the header has 2\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a drive profile whose time goes back", .driveText = "time,pedalPosition\n0,5\n0.02,5\n0.01,5\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":4: the time goes back from 0.02 (line 3) to 0.01\n", .outputRows = kUntouched,
         .stdoutRows = -1, .partial = false},
        {.title = "a drive profile with a malformed quoted field", .driveText = "time,pedalPosition\n0,\"5\"0\n",
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":2: column 'pedalPosition': malformed quoted field: text after its closing quote\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "a zero byte in the drive profile", .driveText = std::string("time,pedalPosition\n0,5\0junk\n", 28),
         .arguments = {"--drive", drive, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + drive + ":2: a zero byte (NUL) at character 4; the file must be text\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "a zero byte in the calibration file",
         .arguments = {"--steps", "3", "--calibration", calibration, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + calibration + ":1: a zero byte (NUL) at character 12; the file must be text\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false,
         .calibrationText = std::string("onValue = 1\0junk\n", 17)},
        {.title = "a UTF-16 calibration file",
         .arguments = {"--steps", "3", "--calibration", calibration, "--output", output, TCU_UNIT_PATH}, .status = 2,
         .err = "tcu_host: " + calibration + ":1: the file looks like UTF-16 text; save it as UTF-8\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false,
         .calibrationText = std::string("\xFF\xFEo\0n\0V\0a\0l\0u\0e\0", 16)},
        // A unit cut short is refused with one line before the loader maps it, where it ended with SIGBUS.
        {.title = "a unit cut to 5000 bytes",
         .arguments = {"--steps", "3", "--output", output, "cut.so"}, .status = 1,
         .err = "*tcu_host: cut.so: the unit cannot be loaded: it is cut short: 5000 bytes, but its ",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        // A bare name is a file in the working folder, never a library the loader finds on its search path.
        {.title = "a bare name not in the working folder, the unit on LD_LIBRARY_PATH",
         .arguments = {"--steps", "3", "--output", output, std::filesystem::path(TCU_UNIT_PATH).filename().string()},
         .shellPrefix = "mkdir -p elsewhere && cd elsewhere && LD_LIBRARY_PATH=" +
                        quoted(std::filesystem::path(TCU_UNIT_PATH).parent_path().string()) + " ",
         .status = 1,
         .err = "tcu_host: " + unitName + ": the unit cannot be loaded: No such file or directory\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "the C library by its bare name", .arguments = {"--steps", "3", "--output", output, "libc.so.6"},
         .status = 1, .err = "tcu_host: libc.so.6: the unit cannot be loaded: No such file or directory\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
        {.title = "a device that takes no rows", .arguments = {"--steps", "3", "--output", "/dev/full", TCU_UNIT_PATH},
         .status = 1, .err = "tcu_host: writing the results to '/dev/full' failed: No space left on device\n",
         .outputRows = kUntouched, .stdoutRows = -1, .partial = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeFile(output, earlier);
        std::filesystem::remove(output + ".partial");
        if (c.earlierPartial) writeFile(output + ".partial", earlier);
        if (c.withSecondName) std::filesystem::create_hard_link(output, secondName);
        if (!c.driveText.empty()) writeFile(drive, c.driveText);
        if (!c.calibrationText.empty()) writeFile(calibration, c.calibrationText);
        const ToolRun run = runTool(c.arguments, "cd " + quoted(folder.string()) + " && " + c.shellPrefix);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.err.starts_with("*")) {
            EXPECT_NE(run.err.find(c.err.substr(1)), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        if (c.outputRows == kUntouched) {
            EXPECT_EQ(readFile(output), earlier);
        } else {
            EXPECT_EQ(parseCsv(readFile(output)).rows.size(), static_cast<std::size_t>(c.outputRows));
        }
        if (c.stdoutRows >= 0) {
            EXPECT_EQ(parseCsv(run.out).rows.size(), static_cast<std::size_t>(c.stdoutRows));
        }
        EXPECT_EQ(std::filesystem::exists(output + ".partial"), c.partial);
        if (c.partial) {
            EXPECT_GT(parseCsv(readFile(output + ".partial")).rows.size(), 0u);
        }
        if (!c.driveText.empty()) {
            EXPECT_EQ(readFile(drive), c.driveText);
        }
        if (!c.calibrationText.empty()) {
            EXPECT_EQ(readFile(calibration), c.calibrationText);
        }
        EXPECT_TRUE(readFile(unitCopy) == unit) << "the unit's copy changed";
        if (c.withSecondName) {
            EXPECT_EQ(std::filesystem::hard_link_count(output), 2u);
            EXPECT_EQ(readFile(secondName), readFile(output));
            std::filesystem::remove(secondName);
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".partial."), std::string::npos) << "staging file left: " << name;
            EXPECT_NE(name, "-");
        }
    }
    const ToolRun help = runTool({"--help"});
    EXPECT_NE(help.out.find("Exit status: 0 when the run completed; 1 when"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("The first column must be named time"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  -h, --help "), std::string::npos) << help.out;
    EXPECT_EQ(runTool({"-h"}).out, help.out);
}

// SIGINT (Ctrl-C), SIGTERM and SIGHUP end a run between steps as fmu_master's: one message that names the time
// and where the rows are, the earlier FILE as it was, the rows so far in FILE.partial, no staging file left and
// nothing in the temporary folder; then the host ends by that signal, so that a shell sees it (130, 143, 129).
// The run is long enough to be going when the signal comes once it has written rows.
TEST_F(TcuHostCommandLine, AnInterruptedRunKeepsTheEarlierFileAndEndsByTheSignal) {
    const std::string output = tempPath("outputs.csv");
    const std::string errPath = tempPath("stderr.txt");
    const std::string tmp = tempPath("tmp");
    std::filesystem::create_directories(tmp);
    const std::string earlier = "an earlier result\n";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        writeFile(output, earlier);
        std::filesystem::remove(output + ".partial");
        const InterruptedRun run = interruptWhileWriting(
            {"/usr/bin/env", "TMPDIR=" + tmp, TCU_HOST_PATH, "--steps", "100000000", "--output", output, TCU_UNIT_PATH}, output,
            signal, errPath);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.stagingMode, 0600u) << "the rows are the user's alone until they are placed";
        const std::string& err = run.err;
        ASSERT_TRUE(WIFSIGNALED(run.waitStatus)) << err;
        EXPECT_EQ(WTERMSIG(run.waitStatus), signal) << err;
        const std::string kept = "; the rows written up to the failure are in '" + output + ".partial'; '" + output +
                                 "' was left as it was\n";
        EXPECT_TRUE(err.starts_with("tcu_host: interrupted at t=")) << err;
        EXPECT_TRUE(err.ends_with(" s" + kept)) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(readFile(output), earlier);
        EXPECT_FALSE(std::filesystem::exists(run.staging));
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
        const Csv rows = parseCsv(readFile(output + ".partial"));
        EXPECT_EQ(rows.header.front(), "time");
        EXPECT_GT(rows.rows.size(), 0u);
    }
}

// A reader that goes away (tcu_host ... | head -n 1) ends the run: the host ends by SIGPIPE without a message,
// and the pipeline's status is the host's (pipefail). The run would otherwise take 1e8 steps.
TEST_F(TcuHostCommandLine, AClosedOutputPipeEndsTheRun) {
    const std::string errPath = tempPath("stderr.txt");
    const std::string pipeline = "set -o pipefail; " + quoted(TCU_HOST_PATH) + " --steps 100000000 " + quoted(TCU_UNIT_PATH) +
                                 " 2>" + quoted(errPath) + " | head -n 1 >/dev/null";
    const std::string command = "bash -c " + quoted(pipeline);
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGPIPE);
    EXPECT_EQ(readFile(errPath), "");
}

// A target that is a stream the host holds open (/dev/stdout, /dev/fd/N), or the same file as its standard
// output, is written as it is, as --output - is: what the shell wrote before and after the run stays around
// the rows. Descriptor 3 is a second descriptor of standard output's file.
TEST_F(TcuHostCommandLine, AnOpenStreamIsWrittenAsItIs) {
    const std::string outPath = tempPath("stdout.txt");
    for (const std::string& target : {std::string("/dev/stdout"), std::string("/dev/fd/3"), outPath}) {
        SCOPED_TRACE(target);
        const std::string command = "{ echo before; " + quoted(TCU_HOST_PATH) + " --steps 3 --output " + quoted(target) + " " +
                                    quoted(TCU_UNIT_PATH) + "; echo after; } >" + quoted(outPath) + " 3>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string out = readFile(outPath);
        EXPECT_TRUE(out.starts_with("before\ntime,clutchTorques[0],")) << out;
        EXPECT_TRUE(out.ends_with("\nafter\n")) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;  // before, the header, three rows, after
    }
}

}  // namespace
