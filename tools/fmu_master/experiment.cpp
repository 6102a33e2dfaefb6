/*
 * Settles the start, stop, step and tolerance of a run, each on its own: the command line wins
 * over the model's DefaultExperiment, which wins over the master's default. choose keeps the
 * origin beside the number, so that describe can say in a message where a value came from.
 * chooseExperiment then checks the times and the step against each other.
 */
#include "experiment.h"

#include <cstdio>
#include <stdexcept>

#include "text_values.h"

namespace {

// The master's defaults where neither the command line nor the model gives a value.
constexpr double kDefaultStartTime = 0.0;
// Applies whatever the start is: --start 5 with no stop given or declared meets this 1 and is
// refused as a stop before the start.
constexpr double kDefaultStopTime = 1.0;
constexpr double kDefaultStepSize = 0.01;
// Steps beyond this make no sense for a CSV result and would overflow the step counter's double math.
constexpr double kMaxCommunicationSteps = 1e9;

ExperimentValue choose(const std::optional<double>& given, const DeclaredValue& declared, double fallback) {
    if (given) return {*given, Origin::CommandLine};
    // Reached just when the command line gives no value, so an option lets a run go past an
    // attribute that has a problem.
    if (!declared.problem.empty()) throw std::runtime_error(declared.problem);
    if (declared.value) return {*declared.value, Origin::DefaultExperiment};
    return {fallback, Origin::Master};
}

// The names of one value: its option, its DefaultExperiment attribute, and the master's default.
struct ValueNames {
    const char* option;
    const char* attribute;
    const char* fallback;
};

// exact: every digit that tells the value from its neighbours, for two times compared in one message.
std::string describe(const ExperimentValue& value, const ValueNames& names, bool exact = false) {
    const std::string number = exact ? formatReal(value.value) : readable(value.value);
    switch (value.origin) {
        case Origin::CommandLine: return std::string(names.option) + " " + number;
        case Origin::DefaultExperiment: return "the DefaultExperiment's " + std::string(names.attribute) + " " + number;
        case Origin::Master: break;
    }
    return "the default " + std::string(names.fallback) + " " + number;
}

constexpr ValueNames kStartNames = {"--start", "startTime", "start time"};
constexpr ValueNames kStopNames = {"--stop", "stopTime", "stop time"};
constexpr ValueNames kStepNames = {"--step", "stepSize", "step size"};

}  // namespace

std::string readable(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string describeStart(const ExperimentValue& value) { return describe(value, kStartNames); }
std::string describeStop(const ExperimentValue& value) { return describe(value, kStopNames); }
std::string describeStep(const ExperimentValue& value) { return describe(value, kStepNames); }

Experiment chooseExperiment(const MasterOptions& options, const DeclaredExperiment& declared) {
    Experiment experiment{choose(options.startTime, declared.startTime, kDefaultStartTime),
                          choose(options.stopTime, declared.stopTime, kDefaultStopTime),
                          choose(options.stepSize, declared.stepSize, kDefaultStepSize), std::nullopt};
    // Without a source the tolerance stays empty, as the master has no default for it. A declared
    // problem also enters, so that choose throws it; the fallback 0.0 is not reached.
    if (options.tolerance || declared.tolerance.value || !declared.tolerance.problem.empty())
        experiment.tolerance = choose(options.tolerance, declared.tolerance, 0.0);
    if (experiment.stop.value < experiment.start.value) {
        // Six digits can hide the difference: 1.0000001 and 1 both read as 1, so such a pair is
        // written out in full.
        const bool exact = readable(experiment.stop.value) == readable(experiment.start.value);
        throw std::runtime_error("the stop time (" + describe(experiment.stop, kStopNames, exact) +
                                 ") is before the start time (" + describe(experiment.start, kStartNames, exact) + ")");
    }
    const double steps = (experiment.stop.value - experiment.start.value) / experiment.step.value;
    // Written this way round, the test also refuses NaN, such as 0/0, and infinity. 1 / 0.01
    // passes as about 100 steps.
    if (!(steps <= kMaxCommunicationSteps))
        throw std::runtime_error("more than 1e9 communication steps from " + describeStart(experiment.start) + " to " +
                                 describeStop(experiment.stop) + " in steps of " + describeStep(experiment.step));
    return experiment;
}
