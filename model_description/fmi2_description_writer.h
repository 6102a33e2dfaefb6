// Writes an FMI 2.0 co-simulation modelDescription.xml from a list of variables in the order of the model
// variables. Each runtime turns its model's variable tables into that list; this writes the document, the
// unit definitions of the units used and the ModelStructure lists that follow from the variables.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fmi2_terms.h"

namespace fmi2_description {

enum class VariableType { Real, Integer, String };

struct DescribedVariable {
    std::string name;
    std::string description;  // "" for none
    uint32_t valueReference = 0;
    VariableType type = VariableType::Real;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    Initial initial = Initial::None;
    std::optional<std::string> start;  // the attribute text
    std::string unit;                  // of a Real; "" for none
    int derivativeOf = 0;              // position (from 1) of the state whose derivative this is; 0 for none
};

struct DefaultExperiment {
    const char* startTime;
    const char* stopTime;
    const char* stepSize;
};

// A category the library logs under and that fmi2SetDebugLogging switches.
struct LogCategory {
    const char* name;
    const char* description;
};

struct DescriptionHeader {
    const char* modelName;  // also the model identifier
    const char* description;
    const char* guid;
    bool structuredNames;  // variableNamingConvention="structured"; else flat
    int eventIndicators;
    bool canInterpolateInputs;
    std::optional<DefaultExperiment> experiment;
    std::span<const LogCategory> logCategories = {};
};

// The shortest text that reads back as the same double; NaN and infinities as XML writes them.
std::string realText(double value);

// Throws std::runtime_error naming the variable when it uses a unit without a definition.
void writeModelDescription(std::FILE* out, const DescriptionHeader& header, std::span<const DescribedVariable> list);

// main() of a writer program: writes the description to the file named by its one argument.
int writeModelDescriptionFile(int argc, char** argv, const DescriptionHeader& header,
                              std::span<const DescribedVariable> list);

}  // namespace fmi2_description
