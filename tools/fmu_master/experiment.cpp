#include "experiment.h"

#include <cstdio>
#include <stdexcept>

namespace {

// The master's defaults where neither the command line nor the model gives a value.
constexpr double kDefaultStartTime = 0.0;
constexpr double kDefaultStopTime = 1.0;
constexpr double kDefaultStepSize = 0.01;
// Steps beyond this make no sense for a CSV result and would overflow the step counter's double math.
constexpr double kMaxCommunicationSteps = 1e9;

ExperimentValue choose(const std::optional<double>& given, const std::optional<double>& declared, double fallback) {
    if (given) return {*given, Origin::CommandLine};
    if (declared) return {*declared, Origin::DefaultExperiment};
    return {fallback, Origin::Master};
}

// The names of one value: its option, its DefaultExperiment attribute, and the master's default.
struct ValueNames {
    const char* option;
    const char* attribute;
    const char* fallback;
};

std::string describe(const ExperimentValue& value, const ValueNames& names) {
    const std::string number = readable(value.value);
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
    if (options.tolerance) experiment.tolerance = ExperimentValue{*options.tolerance, Origin::CommandLine};
    else if (declared.tolerance) experiment.tolerance = ExperimentValue{*declared.tolerance, Origin::DefaultExperiment};
    if (experiment.stop.value < experiment.start.value)
        throw std::runtime_error("the stop time (" + describeStop(experiment.stop) + ") is before the start time (" +
                                 describeStart(experiment.start) + ")");
    const double steps = (experiment.stop.value - experiment.start.value) / experiment.step.value;
    if (!(steps <= kMaxCommunicationSteps))
        throw std::runtime_error("more than 1e9 communication steps from " + describeStart(experiment.start) + " to " +
                                 describeStop(experiment.stop) + " in steps of " + describeStep(experiment.step));
    return experiment;
}
