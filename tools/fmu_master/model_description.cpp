/*
 * Turns a model description's text into the ModelDescription that the master works with, and looks
 * variables up in it by name. readModelDescription loads the file, has the fmi2_description reader
 * parse it, and then checks and converts the root attributes, the CoSimulation element, the
 * variables and the default experiment in turn. One ParseProblem is passed through the helpers, so
 * that what they refuse is thrown as a std::runtime_error that begins with the file's name. A bad
 * DefaultExperiment value is instead stored with its reason, and reading goes on.
 */
#include "model_description.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "input_file.h"
#include "fmi2_description_reader.h"
#include "text_values.h"

namespace {

using fmi2_description::attributeOf;

// Order matters in the table below: variableTypeName takes the first entry with a given value, so
// VariableType::Integer reads back as "Integer" and not as "Enumeration".
struct TypeName {
    std::string_view text;
    VariableType value;
};

// Enumerations travel through the Integer functions.
constexpr TypeName kTypes[] = {{"Real", VariableType::Real},
                               {"Integer", VariableType::Integer},
                               {"Boolean", VariableType::Boolean},
                               {"String", VariableType::String},
                               {"Enumeration", VariableType::Integer}};

// fail never returns, which is why keyword and typeNamed can end with it instead of a return
// value.
struct ParseProblem {
    std::string file;
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(file + ": " + what); }
};

// The fallback stands in for an absent attribute only; a word that named does not know throws, so
// a misspelt causality is not quietly taken as local.
template <typename Value>
Value keyword(std::optional<Value> (*named)(std::string_view), const std::optional<std::string>& text, Value fallback,
              const ParseProblem& problem, const std::string& what) {
    if (!text) return fallback;
    if (const std::optional<Value> value = named(*text)) return *value;
    problem.fail("unknown " + what + " '" + *text + "'");
}

VariableType typeNamed(const std::string& element, const std::string& variable, const ParseProblem& problem) {
    for (const TypeName& entry : kTypes)
        if (entry.text == element) return entry.value;
    problem.fail("unknown type of variable '" + variable + "': '" + element + "'");
}

// The name is read first because the later messages quote it. The first problem found throws, so a
// variable is returned complete or not at all.
ScalarVariable readVariable(const fmi2_description::ScalarVariableElement& element, const ParseProblem& problem) {
    ScalarVariable variable;
    const std::optional<std::string> name = attributeOf(element.attributes, "name");
    if (!name || name->empty()) problem.fail("a ScalarVariable has no name");
    variable.name = *name;
    const std::optional<std::string> reference = attributeOf(element.attributes, "valueReference");
    if (!reference || !parseValueReference(*reference, variable.valueReference))
        problem.fail("variable '" + variable.name + "' has no valid valueReference");
    variable.causality = keyword(fmi2_description::causalityNamed, attributeOf(element.attributes, "causality"),
                                 Causality::Local, problem, "causality");
    variable.variability = keyword(fmi2_description::variabilityNamed, attributeOf(element.attributes, "variability"),
                                   Variability::Continuous, problem, "variability");
    // Only --set asks for it: an initial FMI 2.0 does not know is taken as absent, so that a run that sets
    // nothing goes on as it always did.
    const std::optional<std::string> initial = attributeOf(element.attributes, "initial");
    variable.initial = fmi2_description::initialNamed(initial.value_or("")).value_or(Initial::None);
    // Must come before the two lines below, which dereference element.type.
    if (!element.type) problem.fail("variable '" + variable.name + "' has no type element");
    variable.type = typeNamed(element.type->name, variable.name, problem);
    // The start value belongs to the type element, not to ScalarVariable. It is kept as text and
    // not compared with the variable's type here.
    variable.start = attributeOf(element.type->attributes, "start");
    return variable;
}

// A model identifier becomes a file name; only a C identifier (what FMI 2.0 demands of it) is accepted.
bool isIdentifier(std::string_view text) {
    // The empty test comes first because front() needs at least one character. "_tank2" passes,
    // "2tank" fails here on its leading digit, and "../tank" fails in the loop on its '.'.
    if (text.empty() || (text.front() >= '0' && text.front() <= '9')) return false;
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

// An attribute of DefaultExperiment: a finite number, greater than 0 where positive. An invalid one is an error
// only for a run that takes it, so it is kept with its reason.
DeclaredValue experimentValue(const fmi2_description::Attributes& attributes, std::string_view name, bool positive,
                              const ParseProblem& problem) {
    // Three outcomes: not declared gives neither value nor problem, invalid gives only a problem,
    // valid gives only a value. A startTime of "0" is therefore a value, while a stepSize of "0"
    // becomes a problem because it must be positive.
    const std::optional<std::string> text = attributeOf(attributes, name);
    if (!text) return {};
    double value = 0.0;
    if (!parseReal(*text, value) || !std::isfinite(value) || (positive && !(value > 0.0)))
        return {std::nullopt, problem.file + ": DefaultExperiment " + std::string(name) + " is not a " +
                                  (positive ? "number greater than 0" : "finite number") + ": '" + *text + "'"};
    return {value, ""};
}

// The file's text, read here so that a file that cannot be read says why.
std::string descriptionText(const std::filesystem::path& file, const ParseProblem& problem) {
    std::string text;
    std::string reason;
    // readFileText returns the step that failed as a word that fits after "cannot", or nothing on
    // success; the system's reason comes back separately.
    const std::string failure = readFileText(file, text, reason);
    if (!failure.empty()) problem.fail("cannot " + failure + " it: " + reason);
    return text;
}

DeclaredExperiment readExperiment(const std::optional<fmi2_description::Attributes>& element, const ParseProblem& problem) {
    if (!element) return {};
    // The order must follow the fields of DeclaredExperiment. All four have the same type, so two
    // swapped entries would still compile.
    return {experimentValue(*element, "startTime", false, problem), experimentValue(*element, "stopTime", false, problem),
            experimentValue(*element, "stepSize", true, problem), experimentValue(*element, "tolerance", true, problem)};
}

}  // namespace

ModelDescription readModelDescription(const std::filesystem::path& file, const std::string& shownName) {
    // Made before the file is touched, so that even a failure to read it carries the name the user
    // knows.
    const ParseProblem problem{shownName.empty() ? file.string() : shownName};
    fmi2_description::DescriptionDocument document;
    const std::string text = descriptionText(file, problem);
    try {
        // Only the reader's own error is reworded with the file's name; others, such as
        // std::bad_alloc, pass through unchanged.
        document = fmi2_description::parseModelDescription(text);
    } catch (const fmi2_description::DescriptionReadError& e) {
        problem.fail(e.what());
    }
    // A missing fmiVersion compares unequal as well, so it is refused with the same message.
    if (attributeOf(document.root, "fmiVersion") != std::optional<std::string>("2.0"))
        problem.fail("fmiVersion is not 2.0; only FMI 2.0 is supported");

    ModelDescription model;
    model.guid = attributeOf(document.root, "guid").value_or("");
    if (model.guid.empty()) problem.fail("no guid");
    // Guards the dereferences of document.coSimulation below.
    if (!document.coSimulation)
        problem.fail("the model library does not support co-simulation (no CoSimulation element)");
    model.modelIdentifier = attributeOf(*document.coSimulation, "modelIdentifier").value_or("");
    if (!isIdentifier(model.modelIdentifier))
        problem.fail("the modelIdentifier '" + model.modelIdentifier + "' is not a C identifier");
    // An absent flag leaves this false; a flag that is present but not a Boolean is an error.
    bool interpolates = false;
    if (const std::optional<std::string> flag = attributeOf(*document.coSimulation, "canInterpolateInputs"))
        if (!parseBoolean(*flag, interpolates)) problem.fail("canInterpolateInputs is not a Boolean: '" + *flag + "'");
    model.canInterpolateInputs = interpolates;
    for (const fmi2_description::ScalarVariableElement& element : document.variables)
        model.variables.push_back(readVariable(element, problem));
    model.experiment = readExperiment(document.defaultExperiment, problem);
    return model;
}

// Exact, case-sensitive match in declaration order. The pointer refers into model.variables, so it
// holds only while the model lives and that vector is not changed.
const ScalarVariable* findVariable(const ModelDescription& model, std::string_view name) {
    for (const ScalarVariable& variable : model.variables)
        if (variable.name == name) return &variable;
    return nullptr;
}

// The texts in kTypes come from string literals, so data() ends with a null character and stays
// valid for the whole run.
const char* variableTypeName(VariableType type) {
    for (const TypeName& entry : kTypes)
        if (entry.value == type) return entry.text.data();
    return "?";
}
