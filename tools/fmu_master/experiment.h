// The run's start and stop time, communication step size and tolerance: each as the command line gives it,
// else as the model's DefaultExperiment declares it, else the master's own default.
#pragma once

#include <optional>
#include <string>

#include "command_line.h"
#include "model_description.h"

enum class Origin { CommandLine, DefaultExperiment, Master };

struct ExperimentValue {
    double value = 0.0;
    Origin origin = Origin::Master;
};

struct Experiment {
    ExperimentValue start, stop, step;
    std::optional<ExperimentValue> tolerance;  // none: the model's own
};

// Throws std::runtime_error, naming where each value came from, when the stop time is before the start time
// or the run would take more than 1e9 communication steps, and with the model description's problem when a
// DefaultExperiment attribute the run takes is invalid (one an option replaces is never looked at).
Experiment chooseExperiment(const MasterOptions& options, const DeclaredExperiment& declared);

// For a message: the value and where it came from, e.g. "--step 0.1" or "the DefaultExperiment's stopTime 60".
std::string describeStart(const ExperimentValue& value);
std::string describeStop(const ExperimentValue& value);
std::string describeStep(const ExperimentValue& value);

// A time or step size for a reader: six significant digits, not the digits that read back exactly.
std::string readable(double value);
