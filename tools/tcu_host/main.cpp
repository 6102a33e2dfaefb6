// Command-line test host: runs the control unit for a number of 0.01 s steps, with constant inputs or a drive
// profile, and writes its outputs as CSV.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <map>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "input_file.h"
#include "interrupts.h"
#include "option_words.h"
#include "out_of_memory.h"
#include "staged_file.h"
#include "tcu_calibration_file.h"
#include "tcu_drive.h"
#include "tcu_host.h"
#include "tcu_output_csv.h"
#include "text_values.h"

namespace {

void usage(std::FILE* stream) {
    std::fputs(
        "usage: tcu_host [options] QORVA_DCT_AT_msf.so\n"
        "Runs the control unit through sizes, set-up, start and system initialise, then one step of outputs and\n"
        "update every 0.01 s, then terminate and clean-up, and writes the outputs as CSV: a header row (time,\n"
        "then every output element by its role name, e.g. clutchTorques[0], gearRatioOutput), then one row per\n"
        "step with the step's time in seconds. A unit named without a slash is the file of that name in the\n"
        "working folder, never a library on the loader's search path. A damaged unit (cut short, no shared\n"
        "object for this machine) is refused before it is loaded.\n"
        "\n"
        "options:\n"
        "  --drive FILE        input signals from a drive profile (CSV, below); the run covers the profile\n"
        "                      from 0 s to its last time, both included, unless --steps is given\n"
        "  --steps N           number of steps (default 10, or the length of the drive profile)\n"
        "  --input PORT=VALUE  holds an input at a constant value (applied before the drive profile, which\n"
        "                      overrides the inputs it names); repeatable\n"
        "  --reset-at STEP     system reset of the unit before the step with this index (0 = the first; a\n"
        "                      step past the run's last is refused)\n"
        "  --calibration FILE  calibration values (below) that the host delivers when the unit fetches its\n"
        "                      parameters at start; entries the file does not name keep their compiled values\n"
        "  --output FILE       write the CSV to FILE instead of standard output (- is standard output). A FILE\n"
        "                      the user may not write, and one that is the drive profile, the calibration\n"
        "                      file or the unit, is refused before the run. FILE gets the rows when the run\n"
        "                      has finished and stays the same file (its links, owner, group and\n"
        "                      permissions); a run that fails or is interrupted (Ctrl-C) leaves FILE as it\n"
        "                      was and keeps the rows it wrote in FILE.partial. /dev/stdout, /dev/fd/N and a\n"
        "                      file that is standard output are written as they are, like -\n"
        "  -h, --help          this text\n"
        "Every option but --input is given at most once. An option's value that begins with --, or is -h, is\n"
        "taken for a forgotten value (the option after it); any other word is the value, such as - or -x.csv.\n"
        "An argument that begins with - is taken for an option. The drive profile and the calibration file may\n"
        "be pipes or named pipes, and either (not both) - for standard input, read from where the shell left\n"
        "it (also named /dev/stdin).\n"
        "\n"
        "PORT is an input port number 0..15 or its role name: reset, inputShaftSpeed, outputSpeed,\n"
        "actuatorSpeeds, temperature, pedalPosition, selector, vehicleSpeed, engineSpeed,\n"
        "minimumEngineSpeed, engineTorque, minimumEngineTorque (ports 5, 9, 13 and 15 are not read by the\n"
        "unit and go by number). PORT[i] names element i of a vector port (actuatorSpeeds[3]); without it the\n"
        "value goes to every element. Speeds are in rad/s (vehicleSpeed in m/s), the pedal in %, the\n"
        "temperature in K; selector -1 asks for reverse, 0 for neutral, other values drive; reset is 0 or 1.\n"
        "\n"
        "Drive profile: a header row 'time,PORT,PORT,...' and rows of numbers, the time in seconds and not\n"
        "decreasing. The first column must be named time (a profile without it is refused; blanks around a\n"
        "name and a UTF-8 byte-order mark at the start of the file are ignored). Single-precision inputs are\n"
        "interpolated linearly between rows; int16 and boolean inputs (selector, reset) are held from the last\n"
        "row at or before the step's time. Two rows with the same time make a jump: the later row applies from\n"
        "that time on. Before the first row its values apply; after the last row the last values stay. Inputs\n"
        "that no column names keep their --input value, else 0.\n"
        "\n"
        "Calibration file: one entry per line as NAME = VALUES, NAME the entry's name (capacityFactor) or index\n"
        "(80), VALUES its elements in storage order, separated by spaces or commas; the values may go on over\n"
        "the following lines without '='. '#' starts a comment. Each value must fit the entry's type (double,\n"
        "single, int16, or boolean 0, 1, true, false) and an entry needs exactly its number of elements; a file\n"
        "that does not is refused before the unit is loaded.\n"
        "\n"
        "Exit status: 0 when the run completed; 1 when the unit cannot be loaded or started or the outputs\n"
        "cannot be written; 2 when an option, the drive profile, the calibration file or an --input value is\n"
        "unusable (nothing is run and no output file is written). A run stopped by SIGINT (Ctrl-C), SIGTERM or\n"
        "SIGHUP ends, after its clean-up, by that signal (a shell shows 130, 143 or 129); one whose standard\n"
        "output is a pipe that its reader closed ends by SIGPIPE, without a message.\n",
        stream);
}

// The most steps a run takes: a million seconds of 0.01 s steps (as a drive profile may last).
constexpr long kMaxStepCount = 100000000L;
const std::string kCountRange = "0 to " + std::to_string(kMaxStepCount);

bool parseCount(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && errno == 0 && value >= 0 && value <= kMaxStepCount;
}

struct InputSetting {
    TcuPortElement target;
    double value = 0.0;
    std::string text;       // PORT=VALUE as given
    std::string valueText;  // VALUE as given
};

// False with the part of PORT=VALUE that is wrong.
bool parseInput(const std::string& text, InputSetting& setting, std::string& problem) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        problem = "not PORT=VALUE";
        return false;
    }
    const std::string port = text.substr(0, equals);
    setting.text = text;
    setting.valueText = text.substr(equals + 1);
    if (!tcuParseInputName(port, setting.target)) {
        problem = "no input port '" + shownText(port) + "' (" + tcuInputNameHint(port) + ")";
        return false;
    }
    const bool number = parseReal(setting.valueText, setting.value);
    if (!number || !std::isfinite(setting.value)) {
        problem = "'" + shownText(setting.valueText) + "' is not " + (number ? "a finite number" : "a number");
        return false;
    }
    return true;
}

struct Options {
    long steps = 10;
    bool stepsGiven = false;
    long resetAt = -1;
    const char* resetAtText = nullptr;  // as given
    std::vector<InputSetting> inputs;
    const char* drivePath = nullptr;
    const char* calibrationPath = nullptr;
    std::string outputPath = kStandardOutputName;
    const char* unitPath = nullptr;
};

// A command line that cannot run: the problem on one line, then where the options are described. Exit
// status 2.
int refuse(const std::string& problem) {
    std::fprintf(stderr, "tcu_host: %s\ntcu_host: see tcu_host --help for the options\n", problem.c_str());
    return 2;
}

// 0 to run, -1 when the usage was asked for, else the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    std::map<std::string, std::string> given;  // each single-value option given, with its value
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool takesValue = option == "--steps" || option == "--reset-at" || option == "--input" ||
                                option == "--drive" || option == "--calibration" || option == "--output";
        if (asksForHelp(option)) {
            usage(stdout);
            return -1;
        }
        std::string_view word;
        std::string problem;
        if (takesValue && !takeOptionValue(option, i, argc, argv, word, problem)) return refuse(problem);
        const char* value = word.data();  // a whole argument
        // --input is repeatable; every other option takes one value.
        if (takesValue && option != "--input" && !given.emplace(option, value).second)
            return refuse(option + " given twice (" + given[option] + ", then " + value + "); it takes one value");
        if (option == "--steps") {
            if (!parseCount(value, options.steps))
                return refuse("--steps " + std::string(value) + ": not a count of steps (" + kCountRange + ")");
            options.stepsGiven = true;
        } else if (option == "--reset-at") {
            if (!parseCount(value, options.resetAt))
                return refuse("--reset-at " + std::string(value) + ": not a step index (" + kCountRange + ")");
            options.resetAtText = value;
        } else if (option == "--input") {
            InputSetting setting;
            std::string problem;
            if (!parseInput(value, setting, problem)) return refuse("--input " + shownText(value) + ": " + problem);
            options.inputs.push_back(setting);
        } else if (option == "--drive") {
            options.drivePath = value;
        } else if (option == "--calibration") {
            options.calibrationPath = value;
        } else if (option == "--output") {
            options.outputPath = value;
        } else if (option == kStandardInputName) {
            return refuse("the unit cannot be standard input ('-'): name its shared library");
        } else if (option[0] == '-') {
            return refuse("unknown option " + option);
        } else if (options.unitPath) {
            return refuse("a second unit " + option + " (after " + options.unitPath + ")");
        } else {
            options.unitPath = argv[i];
        }
    }
    if (!options.unitPath) return refuse("no unit given (the control unit's shared library)");
    const NamedInput read[] = {{"--drive", options.drivePath}, {"--calibration", options.calibrationPath}, {"the unit", options.unitPath}};
    if (const std::string twice = refuseStandardInputReadTwice(read); !twice.empty()) return refuse(twice);
    const RunInput inputs[] = {{"the drive profile", options.drivePath ? options.drivePath : ""},
                               {"the calibration file", options.calibrationPath ? options.calibrationPath : ""},
                               {"the unit", options.unitPath}};
    std::string problem;
    return checkResultTarget(options.outputPath, inputs, problem) ? 0 : refuse(problem);
}

int fail(std::string_view message, int status) {
    std::fprintf(stderr, "tcu_host: %.*s\n", static_cast<int>(message.size()), message.data());
    return status;
}

// Holds the --input values in the started unit's ports; 0, or the exit status of a value the port refuses.
int holdInputs(SimHost& host, const std::vector<InputSetting>& inputs) {
    for (const InputSetting& setting : inputs) {
        std::string problem;
        if (!tcuCheckInputTarget(host, setting.target, problem))
            return refuse("--input " + shownText(setting.text) + ": " + problem);
        const int dataTypeId = host.inputs[static_cast<std::size_t>(setting.target.port)].dataTypeId;
        if (!tcuSetInput(host, setting.target, setting.value))
            return refuse("--input " + shownText(setting.text) + ": '" + shownText(setting.valueText) + "' is no " +
                          tcuInputTypeName(dataTypeId) + " value");
    }
    return 0;
}

std::string stepTimeText(long step) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", tcuStepTime(step));
    return text;
}

// The step's drive inputs, the step and its row of outputs; false where memory ran out (SimHost::memoryRanOut),
// with the row not written.
bool stepWithRow(TcuSession& session, const Options& options, const TcuDrive* drive, long step, std::FILE* out,
                 bool& written) {
    SimHost& host = *session.host;
    try {
        if (step == options.resetAt) tcuSystemReset(session);
        if (drive) tcuApplyDrive(host, *drive, tcuStepTime(step));
        tcuStep(session);
        host.signalWrites.clear();  // the logged values are not written out; keeps long runs small
        if (host.memoryRanOut) return false;
        written = tcuWriteOutputRow(out, host, tcuStepTime(step));
        return true;
    } catch (const std::bad_alloc&) {
        host.memoryRanOut = true;
        return false;
    }
}

// Inputs, drive profile and output file of a started unit; then the steps, up to an interrupt or memory that
// runs out. Returns the exit status.
int run(TcuSession& session, const Options& options, InputTable* table, long steps) {
    SimHost& host = *session.host;
    if (const int status = holdInputs(host, options.inputs)) return status;
    TcuDrive drive;
    std::string error;
    if (table && !tcuBindDrive(host, std::move(*table), options.drivePath, drive, error)) return fail(error, 2);
    if (options.resetAt >= steps) {
        return refuse("--reset-at " + std::string(options.resetAtText) + ": past the run's last step (" +
                      (steps > 0 ? "steps 0 to " + std::to_string(steps - 1) : std::string("the run has no steps")) + ")");
    }
    StagedFile output;
    if (!openStagedFile(output, options.outputPath, error)) return fail(error, 1);
    std::FILE* out = output.stream;
    bool written = tcuWriteOutputHeader(out, host);
    long rows = 0;
    long step = 0;
    for (; written && step < steps && !interruptRequested(); ++step) {
        if (!stepWithRow(session, options, table ? &drive : nullptr, step, out, written)) break;
        rows += written ? 1 : 0;
    }
    const bool ranOut = host.memoryRanOut;
    bool interrupted = written && !ranOut && step < steps;
    // A failed write is reported by finishing, with the system's reason.
    if (!interrupted && !ranOut && finishStagedFile(output, error)) return 0;
    // A write into a pipe that waited for its reader, stopped by Ctrl-C (staged_file.h), is no write error.
    interrupted = interrupted || (output.sink.writeError == EINTR && interruptRequested());
    // A reader that went away reads no message: the host ends by SIGPIPE, as a pipeline expects.
    if (output.sink.writeError == EPIPE && noteClosedPipe()) {
        abandonStagedFile(output, false);
        return 1;
    }
    const std::string kept = describeKeptRows(output, abandonStagedFile(output, rows > 0));
    const std::string failure = ranOut        ? "cannot run the step at t=" + stepTimeText(step) + " s: " + outOfMemoryReason()
                                : interrupted ? "interrupted at t=" + stepTimeText(step) + " s"
                                              : error;
    return fail(failure + (kept.empty() ? "" : "; " + kept), 1);
}

// Terminate and clean-up. Memory that runs out there first, after the run and its results, is said and leaves
// the exit status as the run made it, as the unit's error status does.
void shutDown(TcuSession& session) {
    SimHost& host = *session.host;
    const bool ranOutBefore = host.memoryRanOut;
    try {
        tcuShutDown(session);
    } catch (const std::bad_alloc&) {
        host.memoryRanOut = true;
    }
    if (host.memoryRanOut && !ranOutBefore) std::fprintf(stderr, "tcu_host: cannot terminate the unit: %s\n", outOfMemoryReason());
}

// Reads the files, loads and runs the unit; the exit status.
int runHost(const Options& options) {
    InputTable table;
    long steps = options.steps;
    std::string error;
    if (options.drivePath) {
        try {
            table = tcuReadDriveTable(options.drivePath);
        } catch (const std::bad_alloc&) {
            throw;  // memory that ran out beyond the file's own message: the tool's (out_of_memory.h)
        } catch (const std::exception& problem) {
            return fail(problem.what(), 2);
        }
        // Where the profile ends needs no unit either: judged with the rest of the file.
        if (!options.stepsGiven && !tcuDriveStepCount(table, steps, error))
            return fail(std::string(options.drivePath) + ": " + error, 2);
    }

    TcuCalibrationValues calibration;
    if (options.calibrationPath && !tcuReadCalibrationFile(options.calibrationPath, calibration, error)) {
        return fail(error, 2);
    }

    TcuSession session;
    if (!tcuUnitLoad(options.unitPath, false, session.unit, error)) return fail(error, 1);
    SimHostConfig config;
    config.sfunctionName = kTcuSFunctionName;
    session.host = simHostCreate(config);
    session.host->parameters = std::move(calibration);
    int status = 0;
    if (!tcuStartUp(session)) {
        status = session.host->memoryRanOut
                     ? fail(std::string(options.unitPath) + ": the unit cannot be started: " + outOfMemoryReason(), 1)
                     : fail("the unit registered ports or data work this host cannot allocate", 1);
    } else {
        status = run(session, options, options.drivePath ? &table : nullptr, steps);
        shutDown(session);
        if (session.host->S.errorStatus) std::fprintf(stderr, "tcu_host: %s\n", session.host->S.errorStatus);
    }
    session.host.reset();
    tcuUnitUnload(session.unit);
    return status;
}

// The options, then the run; the exit status.
int hostMain(int argc, char** argv) {
    Options options;
    if (const int status = parseOptions(argc, argv, options)) return status < 0 ? 0 : status;
    catchInterrupts();
    const int status = runHost(options);
    // The run had finished and its rows were in place when the signal came: it still ends by the signal, so
    // that a script that runs it stops too, and says that the results are whole.
    if (status == 0 && interruptRequested())
        std::fprintf(stderr, "tcu_host: interrupted after the run had finished; %s\n", describePlacedResults(options.outputPath).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = runWithMemoryReserve("tcu_host", [&] { return hostMain(argc, argv); });
    endByNotedSignal();
    return status;
}
