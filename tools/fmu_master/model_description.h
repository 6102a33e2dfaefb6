// What the master needs of an FMU's modelDescription.xml.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fmi2/fmi2.h"
#include "fmi2_terms.h"

enum class VariableType { Real, Integer, Boolean, String };
using Causality = fmi2_description::Causality;
using Variability = fmi2_description::Variability;
using Initial = fmi2_description::Initial;

struct ScalarVariable {
    std::string name;
    fmi2ValueReference valueReference = 0;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    VariableType type = VariableType::Real;
    Initial initial = Initial::None;  // as declared; None where absent (or a word FMI 2.0 does not know)
    std::optional<std::string> start;
};

// One attribute of DefaultExperiment: its value, unset where it is not declared or not valid; an invalid one
// keeps why (naming the model description), for the run that takes it rather than an option.
struct DeclaredValue {
    std::optional<double> value;
    std::string problem;  // empty: declared validly, or not declared
};

// The run the model suggests when the master is given none (FMI 2.0 DefaultExperiment).
struct DeclaredExperiment {
    DeclaredValue startTime;
    DeclaredValue stopTime;
    DeclaredValue stepSize;   // greater than 0
    DeclaredValue tolerance;  // greater than 0
};

struct ModelDescription {
    std::string guid;
    std::string modelIdentifier;  // of the CoSimulation element
    bool canInterpolateInputs = false;  // of the CoSimulation element: takes input derivatives
    std::vector<ScalarVariable> variables;
    DeclaredExperiment experiment;
};

// Throws std::runtime_error naming the file (as shownName, where given: the FMU the user named and the
// member) and the problem when it is unreadable or not an FMI 2.0 co-simulation description.
ModelDescription readModelDescription(const std::filesystem::path& file, const std::string& shownName = "");

const ScalarVariable* findVariable(const ModelDescription& model, std::string_view name);

const char* variableTypeName(VariableType type);
