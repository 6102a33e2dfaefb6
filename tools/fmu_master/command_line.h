// The master's command line: what to simulate, how, and where the results go.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One --set: the key is a variable name or the value reference of a Real variable.
struct ValueSetting {
    std::string key;
    std::string value;
};

// What the command line does not give comes from the model's DefaultExperiment, else the master's defaults
// (see experiment.h).
struct MasterOptions {
    std::string fmuPath;  // .fmu archive or unpacked folder
    std::optional<double> startTime;
    std::optional<double> stopTime;
    std::optional<double> stepSize;
    std::optional<double> tolerance;
    std::vector<ValueSetting> settings;
    std::string inputsPath;   // empty: no input signals
    bool holdInputs = false;  // no input derivatives even when the model takes them
    std::string outputPath = "-";  // "-": standard output
    std::vector<std::string> recordNames;  // empty: every output variable
    bool showHelp = false;
};

// Throws std::runtime_error with a message for the user when the command line is not usable.
MasterOptions parseCommandLine(int argc, const char* const argv[]);

const char* usageText();
