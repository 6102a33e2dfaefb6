#include "command_line.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "text_values.h"

namespace {

const char kUsage[] =
    "usage: fmu_master <model.fmu | unpacked FMU folder> [options]\n"
    "\n"
    "Co-simulates an FMI 2.0 co-simulation model library and writes a CSV file with the time and the\n"
    "recorded variables at the start time and after every communication step.\n"
    "\n"
    "options:\n"
    "  --start <t>             start time\n"
    "  --stop <t>              stop time; the last step is shortened to end there\n"
    "  --step <h>              communication step size\n"
    "  --tolerance <tol>       relative tolerance handed to fmi2SetupExperiment\n"
    "                          Each of the four the command line does not give is the model's\n"
    "                          DefaultExperiment value (startTime, stopTime, stepSize, tolerance), where\n"
    "                          its model description declares one; else start 0, stop 1, step 0.01 and\n"
    "                          no tolerance\n"
    "  --set <name>=<value>    sets a parameter or an input before initialization; repeatable\n"
    "  --set <vr>=<value>      the same for the Real variable with value reference <vr>\n"
    "                          (a key is taken as a name first; Real values must be finite; Boolean\n"
    "                          values: true, false, 1, 0); an input that --inputs also gives takes the\n"
    "                          file's values from then on\n"
    "  --inputs <file.csv>     input signals: the header row names the columns; the first must be named\n"
    "                          time (a file without it is refused; blanks around a name and a UTF-8\n"
    "                          byte-order mark at the start of the file are ignored), the others are\n"
    "                          input variables; times must not decrease. Before initialization ends and\n"
    "                          before every step the inputs take their values at the communication point:\n"
    "                          Real inputs linearly interpolated between rows, Integer and Boolean inputs\n"
    "                          held from the last row at or before that time; before the first row the\n"
    "                          first row applies, after the last row the last row is held.\n"
    "                          When the model can interpolate inputs (canInterpolateInputs), each\n"
    "                          continuous Real input also gets its slope over the coming step\n"
    "                          (fmi2SetRealInputDerivatives, order 1): the model sees the straight line\n"
    "                          from the file's value at the step's start to its value just before the\n"
    "                          step's end. Where the file's signal is linear over a step, that is the\n"
    "                          file's line; a kink or jump inside a step becomes this secant, and a jump\n"
    "                          at a communication point comes with the value set there. Values --set\n"
    "                          gives are constants.\n"
    "  --hold-inputs           no slopes: every input is held over each step at its value at the step's\n"
    "                          start\n"
    "  --output <file.csv>     result file (default, and with -: standard output). A file the user may\n"
    "                          not write, a name too long for its folder, one that is the inputs file,\n"
    "                          the FMU or a file of an unpacked FMU, and one inside it, is refused\n"
    "                          before the run. <file.csv> gets the rows when the run has finished and\n"
    "                          stays the same file (its links, owner, group and permissions); a failed\n"
    "                          or interrupted run leaves it as it was and keeps the rows it wrote in\n"
    "                          <file.csv>.partial (none when it failed before its first communication\n"
    "                          point). /dev/stdout, /dev/fd/N and a file that is standard output are\n"
    "                          written as they are, like -\n"
    "  --record <name>,...     variables to record (default: every variable with causality output);\n"
    "                          Real, Integer and Boolean (written as 1 or 0) variables can be recorded\n"
    "  --help                  this text\n"
    "\n"
    "Messages of the model library are printed to standard error as \"[status] category: message\".\n"
    "When a communication step fails, a line names its size and start time.\n"
    "Exit status: 0 when the run completed or the model ended it early with fmi2Discard (a note says so),\n"
    "1 when the run failed (fmi2Error or fmi2Fatal) or could not start (unusable files or options, a\n"
    "damaged model library). A run stopped by SIGINT (Ctrl-C), SIGTERM or SIGHUP ends, after its clean-up,\n"
    "by that signal (a shell shows 130, 143 or 129); one whose standard output is a pipe that its reader\n"
    "closed ends by SIGPIPE, without a message.\n";

bool isValueOption(std::string_view arg) {
    static constexpr std::string_view kOptions[] = {"--start", "--stop",   "--step",   "--tolerance",
                                                    "--set",   "--inputs", "--output", "--record"};
    for (const std::string_view option : kOptions)
        if (arg == option) return true;
    return false;
}

double parseTimeOption(std::string_view option, std::string_view text) {
    double value = 0.0;
    if (!parseReal(text, value) || !std::isfinite(value))
        throw std::runtime_error(std::string(option) + " needs a finite number, not '" + std::string(text) + "'");
    return value;
}

std::vector<std::string> splitNames(std::string_view list) {
    std::vector<std::string> names;
    if (!splitCsvLine(list, names))
        throw std::runtime_error("--record needs a comma-separated list of names, not '" + std::string(list) + "'");
    for (const std::string& name : names)
        if (name.empty()) throw std::runtime_error("--record has an empty name in '" + std::string(list) + "'");
    return names;
}

ValueSetting splitSetting(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        throw std::runtime_error("--set needs <name>=<value> or <vr>=<value>, not '" + std::string(text) + "'");
    return ValueSetting{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// What the command line alone can tell; the start, stop and step together are checked once the model's
// DefaultExperiment has filled in what it does not give (chooseExperiment).
void checkOptions(const MasterOptions& options) {
    if (options.fmuPath.empty()) throw std::runtime_error("no FMU given (see --help)");
    if (options.stepSize && !(*options.stepSize > 0.0)) throw std::runtime_error("--step must be greater than 0");
    if (options.tolerance && !(*options.tolerance > 0.0)) throw std::runtime_error("--tolerance must be greater than 0");
}

}  // namespace

const char* usageText() { return kUsage; }

MasterOptions parseCommandLine(int argc, const char* const argv[]) {
    MasterOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
            return options;
        }
        if (!arg.starts_with("--")) {
            if (!options.fmuPath.empty())
                throw std::runtime_error("more than one FMU given: '" + options.fmuPath + "' and '" + std::string(arg) + "'");
            options.fmuPath = std::string(arg);
            continue;
        }
        if (arg == "--hold-inputs") {
            options.holdInputs = true;
            continue;
        }
        if (!isValueOption(arg)) throw std::runtime_error("unknown option " + std::string(arg) + " (see --help)");
        if (i + 1 >= argc) throw std::runtime_error(std::string(arg) + " needs a value");
        const std::string_view value = argv[++i];
        if (arg == "--start") options.startTime = parseTimeOption(arg, value);
        else if (arg == "--stop") options.stopTime = parseTimeOption(arg, value);
        else if (arg == "--step") options.stepSize = parseTimeOption(arg, value);
        else if (arg == "--tolerance") options.tolerance = parseTimeOption(arg, value);
        else if (arg == "--set") options.settings.push_back(splitSetting(value));
        else if (arg == "--inputs") options.inputsPath = std::string(value);
        else if (arg == "--output") options.outputPath = std::string(value);
        else options.recordNames = splitNames(value);
    }
    checkOptions(options);
    return options;
}
