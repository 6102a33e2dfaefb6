/*
 * Turns the words of argv into a MasterOptions, or stops at the first unusable one with a
 * std::runtime_error whose text is meant for the user. parseCommandLine goes through the words
 * once, from left to right, sorts them into help, the switch, the FMU path or an option with its
 * value, and converts a value as soon as it is taken. Checks on the finished set of options wait
 * for checkOptions after the loop. Start and stop are not compared here, because the model may
 * still supply one of them.
 */
#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string_view>

#include "input_file.h"
#include "input_table.h"
#include "option_words.h"
#include "text_values.h"

namespace {

// The text repeats facts that code elsewhere decides, so both must change together: the defaults
// 0, 1 and 0.01 are constants in experiment.cpp, the Integer range and the Boolean forms are also
// worded in text_values.h, and the option names are those of kValueOptions and kSwitchOption.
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
    "  --set <name>=<value>    sets a start value after instantiation, before fmi2SetupExperiment (the\n"
    "                          compact libraries' recordingFileName takes effect there), as FMI 2.0 lets\n"
    "                          a master: of an input, a parameter, or any variable that is not a\n"
    "                          constant and has initial exact or approx (such as a state the model\n"
    "                          starts from); one the model calculates is refused; repeatable\n"
    "  --set <vr>=<value>      the same for the Real variable with value reference <vr>\n"
    "                          (a key is taken as a name first; Real values must be finite; Integer\n"
    "                          values: a whole number from -2147483648 to 2147483647, written as any\n"
    "                          number, such as 3, 3.0 or 3e0; Boolean values: true, false or a number\n"
    "                          that is 1 or 0); an input that --inputs also gives takes the file's\n"
    "                          values from then on. A recordingFileName that is a file the run reads or\n"
    "                          writes (the inputs, the FMU, the result), or the pipe the results go\n"
    "                          into, is refused\n"
    "  --inputs <file.csv>     input signals (a file, a pipe or named pipe, or - for standard input): the\n"
    "                          header row names the columns; the first must be named\n"
    "                          time (a file without it is refused; blanks around a name and a UTF-8\n"
    "                          byte-order mark at the start of the file are ignored), the others are\n"
    "                          input variables; times must not decrease. Before initialization ends and\n"
    "                          before every step the inputs take their values at the communication point:\n"
    "                          continuous Real inputs linearly interpolated between rows, discrete Real,\n"
    "                          Integer, Boolean and String inputs (a String column is text) held from\n"
    "                          the last row at or before that time; before the first row the first row\n"
    "                          applies, after the last row the last row is held. A Boolean or Integer\n"
    "                          column takes what --set takes; fields are separated by commas, and a\n"
    "                          quoted field may span lines, as the results quote a String.\n"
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
    "  --record <name>,...     variables to record, each named once and not time, the first column of\n"
    "                          every result (default: every variable with causality output);\n"
    "                          Real, Integer, Boolean (written as 1 or 0) and String (in double quotes,\n"
    "                          inner quotes doubled, where it holds a comma, a quote or a line break, is\n"
    "                          empty or has blanks at either end)\n"
    "  -h, --help              this text\n"
    "Every option but --set is given at most once, --hold-inputs too. An option's value that begins with --,\n"
    "or is -h, is taken for a forgotten value (the option after it); any other word is the value, such as\n"
    "-, -0.5 or -x.csv. An argument that begins with - is taken for an option.\n"
    "\n"
    "Messages of the model library are printed to standard error as \"[status] category: message\".\n"
    "When a communication step fails, a line names its size and start time.\n"
    "Exit status: 0 when the run completed or the model ended it early with fmi2Discard (a note says so),\n"
    "1 when the run failed (fmi2Error or fmi2Fatal) or could not start (unusable files or options, a\n"
    "damaged model library). A run stopped by SIGINT (Ctrl-C), SIGTERM or SIGHUP ends, after its clean-up,\n"
    "by that signal (a shell shows 130, 143 or 129); one whose standard output is a pipe that its reader\n"
    "closed ends by SIGPIPE, without a message.\n";

// The options that take a value; each but --set takes one, given once.
constexpr std::string_view kValueOptions[] = {"--start", "--stop", "--step", "--tolerance", "--set", "--inputs", "--output", "--record"};
// Exempt from the check for a repeat in parseCommandLine. It must also stand in kValueOptions, or
// the loop would refuse it as unknown first.
constexpr std::string_view kRepeatableOption = "--set";
// The one option without a value; given at most once, as the others.
constexpr std::string_view kSwitchOption = "--hold-inputs";

// Compares whole words, so a joined form such as --start=1 matches nothing here and
// parseCommandLine refuses it as an unknown option.
bool isValueOption(std::string_view arg) {
    for (const std::string_view option : kValueOptions)
        if (arg == option) return true;
    return false;
}

// A word the user meant as an option, not as a value or the FMU: "-o", "--stop". A lone "-" and negative
// numbers ("-1", "-.5") are values.
bool looksLikeOption(std::string_view word) {
    // The length test comes first because word[1] is read after it. -5 and -.5 are values by their
    // second character, while -x.csv and -inf count as options.
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9') && word[1] != '.';
}

// An option's value (takeOptionValue); a forgotten one is refused.
std::string_view optionValue(std::string_view option, int& i, int argc, const char* const argv[]) {
    // i is a reference because the value is the argument after the option: the loop in
    // parseCommandLine has to go on behind it, or it would read the value again as a word of its
    // own.
    std::string_view value;
    std::string problem;
    if (!takeOptionValue(option, i, argc, argv, value, problem)) throw std::runtime_error(problem);
    return value;
}

// Serves --step and --tolerance as well as the two times. parseReal goes through strtod, which
// also reads inf and nan, hence the separate test for a finite number; 1e-2 and 0x10 (16) pass.
// The sign is not looked at here: a start time may be negative, and checkOptions refuses a step or
// tolerance that is not positive.
double parseTimeOption(std::string_view option, std::string_view text) {
    double value = 0.0;
    if (!parseReal(text, value) || !std::isfinite(value))
        throw std::runtime_error(std::string(option) + " needs a finite number, not '" + shownText(text) + "'");
    return value;
}

// The list is read as one CSV line, so a name that holds a comma can be given in double quotes:
// "a,b",c yields the two names a,b and c. Blanks around a name are dropped.
std::vector<std::string> splitNames(std::string_view list) {
    std::vector<std::string> names;
    if (!splitCsvLine(list, names))
        throw std::runtime_error("--record needs a comma-separated list of names, not '" + shownText(list) + "'");
    // The time is the first column of every result: a column of the same name, or a name given twice, would
    // make a result that readers keyed by name (--inputs among them) refuse or read wrongly.
    for (auto name = names.begin(); name != names.end(); ++name) {
        // An empty list arrives as one empty field, not as no field, so it ends here too. That
        // matters because an empty recordNames means every output variable. a,,b and a trailing
        // comma are refused the same way.
        if (name->empty()) throw std::runtime_error("--record has an empty name in '" + shownText(list) + "'");
        if (*name == kTimeColumnName)
            throw std::runtime_error("--record: the time is the first column of every result; leave 'time' out of the list");
        // Searches just the names before this one; find returns name itself where there is no
        // match. In a,b,a the first a passes and the third name finds it.
        if (std::find(names.begin(), name, *name) != name)
            throw std::runtime_error("--record names '" + shownText(*name) + "' twice; each variable is one column");
    }
    return names;
}

// Splits at the first equals sign, so the value may hold more of them: s=a=b gives key s and value
// a=b. Blanks are kept on both sides, and s= gives an empty value. Whether the key is a name or a
// value reference is not decided here.
ValueSetting splitSetting(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        throw std::runtime_error("--set needs <name>=<value> or <vr>=<value>, not '" + shownText(text) + "'");
    return ValueSetting{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// What the command line alone can tell; the start, stop and step together are checked once the model's
// DefaultExperiment has filled in what it does not give (chooseExperiment).
void checkOptions(const MasterOptions& options) {
    if (options.fmuPath.empty()) throw std::runtime_error("no FMU given (see --help)");
    // An option that was not given passes, as its value is chosen later. The negated comparison
    // refuses 0 and negative numbers, and would refuse NaN too.
    if (options.stepSize && !(*options.stepSize > 0.0)) throw std::runtime_error("--step must be greater than 0");
    if (options.tolerance && !(*options.tolerance > 0.0)) throw std::runtime_error("--tolerance must be greater than 0");
    // A null path stands for no --inputs. The entries borrow the strings of options, which outlive
    // the call.
    const NamedInput read[] = {{"the FMU", options.fmuPath.c_str()},
                               {"--inputs", options.inputsPath.empty() ? nullptr : options.inputsPath.c_str()}};
    if (const std::string twice = refuseStandardInputReadTwice(read); !twice.empty()) throw std::runtime_error(twice);
}

}  // namespace

const char* usageText() { return kUsage; }

// The order of the tests in the loop matters: help, the switch, words that are no option, then
// options with a value. A request for help returns at once without checkOptions, so showHelp has
// to be looked at before the other fields: fmuPath may be empty then. Words before it have been
// judged already, so an unknown option ahead of it still throws.
MasterOptions parseCommandLine(int argc, const char* const argv[]) {
    MasterOptions options;
    std::map<std::string_view, std::string_view> given;  // each single-value option given, with its value
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (asksForHelp(arg)) {
            options.showHelp = true;
            return options;
        }
        // Tested before the value options, since it is not among them and would be refused as
        // unknown. holdInputs itself records that the switch was seen.
        if (arg == kSwitchOption) {
            if (options.holdInputs) throw std::runtime_error(std::string(arg) + " given twice; it is given at most once");
            options.holdInputs = true;
            continue;
        }
        if (!looksLikeOption(arg)) {
            if (arg == kStandardInputName)
                throw std::runtime_error("the FMU cannot be standard input ('-'): name its archive or unpacked folder");
            if (!options.fmuPath.empty())
                throw std::runtime_error("more than one FMU given: '" + options.fmuPath + "' and '" + std::string(arg) + "'");
            options.fmuPath = std::string(arg);
            continue;
        }
        if (!isValueOption(arg)) throw std::runtime_error("unknown option " + std::string(arg) + " (see --help)");
        const std::string_view value = optionValue(arg, i, argc, argv);
        // A repeat is refused even with the same value: --step 1 --step 1 throws. --set skips
        // this, and its settings are kept in the order given.
        if (arg != kRepeatableOption) {
            if (const auto first = given.find(arg); first != given.end())
                throw std::runtime_error(std::string(arg) + " given twice ('" + std::string(first->second) + "', then '" +
                                         std::string(value) + "'); it takes one value");
            given.emplace(arg, value);
        }
        // The final else stands for --record, relying on isValueOption to let through nothing
        // outside kValueOptions. A new option in that list needs its own branch here, or its value
        // would be split as a list of names.
        if (arg == "--start") options.startTime = parseTimeOption(arg, value);
        else if (arg == "--stop") options.stopTime = parseTimeOption(arg, value);
        else if (arg == "--step") options.stepSize = parseTimeOption(arg, value);
        else if (arg == "--tolerance") options.tolerance = parseTimeOption(arg, value);
        else if (arg == "--set") options.settings.push_back(splitSetting(value));
        else if (arg == "--inputs") options.inputsPath = std::string(value);
        else if (arg == "--output") options.outputPath = std::string(value);
        else options.recordNames = splitNames(value);
    }
    // Runs after the loop because the FMU path and the options may come in any order.
    checkOptions(options);
    return options;
}
