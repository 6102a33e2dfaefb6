#include "model_description.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <stdexcept>

#include "text_values.h"

namespace {

template <typename Value>
struct Keyword {
    std::string_view text;
    Value value;
};

constexpr Keyword<Causality> kCausalities[] = {
    {"parameter", Causality::Parameter}, {"calculatedParameter", Causality::CalculatedParameter},
    {"input", Causality::Input},         {"output", Causality::Output},
    {"local", Causality::Local},         {"independent", Causality::Independent}};

constexpr Keyword<Variability> kVariabilities[] = {
    {"constant", Variability::Constant}, {"fixed", Variability::Fixed},          {"tunable", Variability::Tunable},
    {"discrete", Variability::Discrete}, {"continuous", Variability::Continuous}};

// Enumerations travel through the Integer functions.
constexpr Keyword<VariableType> kTypes[] = {{"Real", VariableType::Real},
                                            {"Integer", VariableType::Integer},
                                            {"Boolean", VariableType::Boolean},
                                            {"String", VariableType::String},
                                            {"Enumeration", VariableType::Integer}};

struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

struct ParseProblem {
    std::string file;
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(file + ": " + what); }
};

std::string_view elementName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

const xmlNode* firstChild(const xmlNode* parent, std::string_view name) {
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && elementName(child) == name) return child;
    return nullptr;
}

template <typename Value, std::size_t N>
Value keyword(const Keyword<Value> (&table)[N], const std::optional<std::string>& text, Value fallback,
              const ParseProblem& problem, const std::string& what) {
    if (!text) return fallback;
    for (const Keyword<Value>& entry : table)
        if (entry.text == *text) return entry.value;
    problem.fail("unknown " + what + " '" + *text + "'");
}

ScalarVariable readVariable(const xmlNode* node, const ParseProblem& problem) {
    ScalarVariable variable;
    const std::optional<std::string> name = attribute(node, "name");
    if (!name || name->empty()) problem.fail("a ScalarVariable has no name");
    variable.name = *name;
    const std::optional<std::string> reference = attribute(node, "valueReference");
    if (!reference || !parseValueReference(*reference, variable.valueReference))
        problem.fail("variable '" + variable.name + "' has no valid valueReference");
    variable.causality = keyword(kCausalities, attribute(node, "causality"), Causality::Local, problem, "causality");
    variable.variability = keyword(kVariabilities, attribute(node, "variability"), Variability::Continuous, problem, "variability");
    const xmlNode* typeNode = nullptr;
    for (const xmlNode* child = node->children; child && !typeNode; child = child->next)
        if (child->type == XML_ELEMENT_NODE) typeNode = child;
    if (!typeNode) problem.fail("variable '" + variable.name + "' has no type element");
    variable.type = keyword(kTypes, std::optional<std::string>(std::string(elementName(typeNode))), VariableType::Real,
                            problem, "type of variable '" + variable.name + "':");
    variable.start = attribute(typeNode, "start");
    return variable;
}

// A model identifier becomes a file name; only a C identifier (what FMI 2.0 demands of it) is accepted.
bool isIdentifier(std::string_view text) {
    if (text.empty() || (text.front() >= '0' && text.front() <= '9')) return false;
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

void ignoreXmlError(void*, xmlError*) {}

}  // namespace

ModelDescription readModelDescription(const std::filesystem::path& file) {
    const ParseProblem problem{file.string()};
    // Parse errors are reported through the exception below instead of libxml2's own printing.
    xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    std::unique_ptr<xmlDoc, DocumentFreer> document(xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET));
    if (!document) {
        const xmlError* error = xmlGetLastError();
        problem.fail(error && error->message ? "not readable XML: line " + std::to_string(error->line) + ": " +
                                                   std::string(trimBlanks(error->message))
                                             : std::string("not readable XML"));
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || elementName(root) != "fmiModelDescription") problem.fail("the root element is not fmiModelDescription");
    if (attribute(root, "fmiVersion") != std::optional<std::string>("2.0"))
        problem.fail("fmiVersion is not 2.0; only FMI 2.0 is supported");

    ModelDescription model;
    model.guid = attribute(root, "guid").value_or("");
    if (model.guid.empty()) problem.fail("no guid");
    const xmlNode* coSimulation = firstChild(root, "CoSimulation");
    if (!coSimulation) problem.fail("the model library does not support co-simulation (no CoSimulation element)");
    model.modelIdentifier = attribute(coSimulation, "modelIdentifier").value_or("");
    if (!isIdentifier(model.modelIdentifier))
        problem.fail("the modelIdentifier '" + model.modelIdentifier + "' is not a C identifier");
    bool interpolates = false;
    if (const std::optional<std::string> flag = attribute(coSimulation, "canInterpolateInputs"))
        if (!parseBoolean(*flag, interpolates)) problem.fail("canInterpolateInputs is not a Boolean: '" + *flag + "'");
    model.canInterpolateInputs = interpolates;
    if (const xmlNode* variables = firstChild(root, "ModelVariables")) {
        for (const xmlNode* node = variables->children; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE && elementName(node) == "ScalarVariable")
                model.variables.push_back(readVariable(node, problem));
    }
    return model;
}

const ScalarVariable* findVariable(const ModelDescription& model, std::string_view name) {
    for (const ScalarVariable& variable : model.variables)
        if (variable.name == name) return &variable;
    return nullptr;
}

const ScalarVariable* findRealVariable(const ModelDescription& model, fmi2ValueReference valueReference) {
    for (const ScalarVariable& variable : model.variables)
        if (variable.type == VariableType::Real && variable.valueReference == valueReference) return &variable;
    return nullptr;
}

const char* variableTypeName(VariableType type) {
    for (const Keyword<VariableType>& entry : kTypes)
        if (entry.value == type) return entry.text.data();
    return "?";
}
