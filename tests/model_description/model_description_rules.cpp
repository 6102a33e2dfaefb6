#include "model_description_rules.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace {

enum class Causality { Parameter, CalculatedParameter, Input, Output, Local, Independent };
enum class Variability { Constant, Fixed, Tunable, Discrete, Continuous };
enum class Initial { None = 0, Exact = 1, Approx = 2, Calculated = 4 };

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
constexpr Keyword<Initial> kInitials[] = {
    {"exact", Initial::Exact}, {"approx", Initial::Approx}, {"calculated", Initial::Calculated}};

constexpr unsigned kExact = 1, kApprox = 2, kCalculated = 4, kNoInitial = 0;

// The causality/variability pairs FMI 2.0 allows, with the initial each takes when none is given and the
// initial values it accepts. Every pair not listed is forbidden; kNoInitial: the attribute is not allowed.
struct Combination {
    Causality causality;
    Variability variability;
    Initial defaultInitial;
    unsigned allowedInitials;
};

constexpr Combination kCombinations[] = {
    {Causality::Parameter, Variability::Fixed, Initial::Exact, kExact | kApprox},
    {Causality::Parameter, Variability::Tunable, Initial::Exact, kExact | kApprox},
    {Causality::CalculatedParameter, Variability::Fixed, Initial::Calculated, kApprox | kCalculated},
    {Causality::CalculatedParameter, Variability::Tunable, Initial::Calculated, kApprox | kCalculated},
    {Causality::Input, Variability::Discrete, Initial::None, kNoInitial},
    {Causality::Input, Variability::Continuous, Initial::None, kNoInitial},
    {Causality::Output, Variability::Constant, Initial::Exact, kExact},
    {Causality::Output, Variability::Discrete, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Output, Variability::Continuous, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Local, Variability::Constant, Initial::Exact, kExact},
    {Causality::Local, Variability::Fixed, Initial::Calculated, kApprox | kCalculated},
    {Causality::Local, Variability::Tunable, Initial::Calculated, kApprox | kCalculated},
    {Causality::Local, Variability::Discrete, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Local, Variability::Continuous, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Independent, Variability::Continuous, Initial::None, kNoInitial},
};

struct Variable {
    int index = 0;  // position in ModelVariables, from 1
    std::string name;
    std::string type;  // element name: Real, Integer, Boolean, String, Enumeration
    std::string valueReference;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    Initial initial = Initial::None;  // as given or by default
    bool hasStart = false;
    std::optional<std::string> derivative, unit, displayUnit, declaredType;
};

struct Description {
    std::vector<Variable> variables;
    std::map<std::string, std::set<std::string>> units;  // unit name -> its display units
    std::map<std::string, std::string> types;            // type name -> element name
    std::vector<const xmlNode*> reals;                   // every Real element that may name a unit
    std::map<std::string, std::vector<std::string>> structure;  // list name -> indices as written
    bool hasStructureList[3] = {};
};

using Problems = std::vector<std::string>;

std::string_view elementName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::vector<const xmlNode*> children(const xmlNode* parent, std::string_view name = {}) {
    std::vector<const xmlNode*> found;
    if (!parent) return found;
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && (name.empty() || elementName(child) == name)) found.push_back(child);
    return found;
}

const xmlNode* child(const xmlNode* parent, std::string_view name) {
    const std::vector<const xmlNode*> found = children(parent, name);
    return found.empty() ? nullptr : found.front();
}

template <typename Value, std::size_t N>
std::optional<Value> keyword(const Keyword<Value> (&table)[N], const std::string& text) {
    for (const Keyword<Value>& entry : table)
        if (entry.text == text) return entry.value;
    return std::nullopt;
}

template <typename Value, std::size_t N>
std::string_view textOf(const Keyword<Value> (&table)[N], Value value) {
    for (const Keyword<Value>& entry : table)
        if (entry.value == value) return entry.text;
    return "none";
}

std::string quoted(const Variable& v) { return "'" + v.name + "' (index " + std::to_string(v.index) + ")"; }

const Combination* combinationOf(const Variable& v) {
    for (const Combination& c : kCombinations)
        if (c.causality == v.causality && c.variability == v.variability) return &c;
    return nullptr;
}

Variable readVariable(const xmlNode* node, int index, Description& d, Problems& problems) {
    Variable v;
    v.index = index;
    v.name = attribute(node, "name").value_or("");
    v.valueReference = attribute(node, "valueReference").value_or("");
    if (auto text = attribute(node, "causality")) {
        if (auto c = keyword(kCausalities, *text)) v.causality = *c;
        else problems.push_back(quoted(v) + ": unknown causality '" + *text + "'");
    }
    if (auto text = attribute(node, "variability")) {
        if (auto c = keyword(kVariabilities, *text)) v.variability = *c;
        else problems.push_back(quoted(v) + ": unknown variability '" + *text + "'");
    }
    const xmlNode* typeNode = child(node, {});
    if (!typeNode) {
        problems.push_back(quoted(v) + ": no type element");
        return v;
    }
    v.type = std::string(elementName(typeNode));
    v.hasStart = attribute(typeNode, "start").has_value();
    v.derivative = attribute(typeNode, "derivative");
    v.unit = attribute(typeNode, "unit");
    v.displayUnit = attribute(typeNode, "displayUnit");
    v.declaredType = attribute(typeNode, "declaredType");
    if (v.type == "Real") d.reals.push_back(typeNode);

    const Combination* combination = combinationOf(v);
    if (!combination) {
        problems.push_back(quoted(v) + ": causality " + std::string(textOf(kCausalities, v.causality)) +
                           " with variability " + std::string(textOf(kVariabilities, v.variability)) +
                           " is not allowed");
        return v;
    }
    v.initial = combination->defaultInitial;
    if (auto text = attribute(node, "initial")) {
        const std::optional<Initial> given = keyword(kInitials, *text);
        if (!given || !(static_cast<unsigned>(*given) & combination->allowedInitials))
            problems.push_back(quoted(v) + ": initial=\"" + *text + "\" is not allowed for causality " +
                               std::string(textOf(kCausalities, v.causality)) + " with variability " +
                               std::string(textOf(kVariabilities, v.variability)));
        else v.initial = *given;
    }
    const bool startRequired = v.initial == Initial::Exact || v.initial == Initial::Approx ||
                               v.causality == Causality::Input;
    const bool startForbidden = v.initial == Initial::Calculated || v.causality == Causality::Independent;
    if (startRequired && !v.hasStart) problems.push_back(quoted(v) + ": needs a start value");
    if (startForbidden && v.hasStart) problems.push_back(quoted(v) + ": must not have a start value");
    if (v.variability == Variability::Continuous && v.type != "Real")
        problems.push_back(quoted(v) + ": only Real variables can be continuous");
    return v;
}

void readDescription(const xmlNode* root, Description& d, Problems& problems) {
    for (const xmlNode* unit : children(child(root, "UnitDefinitions"), "Unit")) {
        std::set<std::string>& displayUnits = d.units[attribute(unit, "name").value_or("")];
        for (const xmlNode* display : children(unit, "DisplayUnit"))
            displayUnits.insert(attribute(display, "name").value_or(""));
    }
    for (const xmlNode* type : children(child(root, "TypeDefinitions"), "SimpleType")) {
        const xmlNode* element = child(type, {});
        d.types[attribute(type, "name").value_or("")] = element ? std::string(elementName(element)) : "";
        if (element && elementName(element) == "Real") d.reals.push_back(element);
    }
    int index = 0;
    for (const xmlNode* node : children(child(root, "ModelVariables"), "ScalarVariable"))
        d.variables.push_back(readVariable(node, ++index, d, problems));
    const xmlNode* structure = child(root, "ModelStructure");
    const char* lists[3] = {"Outputs", "Derivatives", "InitialUnknowns"};
    for (int k = 0; k < 3; ++k) {
        const xmlNode* list = child(structure, lists[k]);
        d.hasStructureList[k] = list != nullptr;
        std::vector<std::string>& indices = d.structure[lists[k]];
        for (const xmlNode* unknown : children(list, "Unknown")) indices.push_back(attribute(unknown, "index").value_or(""));
    }
}

// A 1-based variable index as written, or 0 when it is not one.
int indexOf(const Description& d, const std::string& text) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int index = std::stoi(text);
    return index >= 1 && index <= static_cast<int>(d.variables.size()) ? index : 0;
}

void checkNames(const Description& d, Problems& problems) {
    std::set<std::string> seen;
    for (const Variable& v : d.variables)
        if (!seen.insert(v.name).second) problems.push_back(quoted(v) + ": the name is used twice");
    const auto independents = std::count_if(d.variables.begin(), d.variables.end(),
                                            [](const Variable& v) { return v.causality == Causality::Independent; });
    if (independents > 1) problems.push_back("more than one independent variable");
    for (const Variable& v : d.variables)
        if (v.causality == Causality::Independent && v.type != "Real") problems.push_back(quoted(v) + ": the independent variable must be Real");
}

// Variables of one base type sharing a value reference are aliases: one variability, at most one start value.
void checkValueReferences(const Description& d, Problems& problems) {
    std::map<std::pair<std::string, std::string>, std::vector<const Variable*>> sharing;
    for (const Variable& v : d.variables) {
        const std::string base = v.type == "Enumeration" ? "Integer" : v.type;
        sharing[{base, v.valueReference}].push_back(&v);
    }
    for (const auto& [key, group] : sharing) {
        if (group.size() < 2) continue;
        const bool oneVariability = std::all_of(group.begin(), group.end(), [&](const Variable* v) {
            return v->variability == group.front()->variability;
        });
        const auto starts = std::count_if(group.begin(), group.end(), [](const Variable* v) { return v->hasStart; });
        if (oneVariability && starts <= 1) continue;
        std::string names;
        for (const Variable* v : group) names += (names.empty() ? "" : ", ") + quoted(*v);
        problems.push_back(key.first + " value reference " + key.second + " is used by " + names +
                           ", which are not aliases of each other");
    }
}

void checkDerivatives(const Description& d, Problems& problems) {
    for (const Variable& v : d.variables) {
        if (!v.derivative) continue;
        const int target = indexOf(d, *v.derivative);
        if (target == 0) problems.push_back(quoted(v) + ": derivative=\"" + *v.derivative + "\" is no variable index");
        else if (d.variables[target - 1].type != "Real")
            problems.push_back(quoted(v) + ": derivative points at " + quoted(d.variables[target - 1]) + ", which is not Real");
        else if (target == v.index) problems.push_back(quoted(v) + ": is declared the derivative of itself");
    }
}

// One ModelStructure list against the set it must hold, in ascending order without repeats.
void checkList(const Description& d, const char* name, const std::set<int>& expected, Problems& problems) {
    std::vector<int> listed;
    for (const std::string& text : d.structure.at(name)) {
        const int index = indexOf(d, text);
        if (index == 0) problems.push_back(std::string(name) + ": index \"" + text + "\" is no variable index");
        else listed.push_back(index);
    }
    if (!std::is_sorted(listed.begin(), listed.end()) || std::adjacent_find(listed.begin(), listed.end()) != listed.end())
        problems.push_back(std::string(name) + ": the indices are not in ascending order without repeats");
    const std::set<int> got(listed.begin(), listed.end());
    for (int index : expected)
        if (!got.count(index)) problems.push_back(std::string(name) + ": misses " + quoted(d.variables[index - 1]));
    for (int index : got)
        if (!expected.count(index)) problems.push_back(std::string(name) + ": must not list " + quoted(d.variables[index - 1]));
}

void checkStructure(const Description& d, Problems& problems) {
    std::set<int> outputs, derivatives, initialUnknowns;
    for (const Variable& v : d.variables) {
        const bool notExact = v.initial == Initial::Approx || v.initial == Initial::Calculated;
        if (v.causality == Causality::Output) {
            outputs.insert(v.index);
            if (notExact) initialUnknowns.insert(v.index);
        }
        if (v.causality == Causality::CalculatedParameter) initialUnknowns.insert(v.index);
        if (v.derivative && indexOf(d, *v.derivative) != 0) derivatives.insert(v.index);
    }
    for (int index : derivatives) {
        const Variable& derivative = d.variables[index - 1];
        const Variable& state = d.variables[indexOf(d, *derivative.derivative) - 1];
        for (const Variable* v : {&derivative, &state})
            if (v->initial == Initial::Approx || v->initial == Initial::Calculated) initialUnknowns.insert(v->index);
    }
    if (!outputs.empty() && !d.hasStructureList[0]) problems.push_back("ModelStructure has no Outputs list");
    if (!derivatives.empty() && !d.hasStructureList[1]) problems.push_back("ModelStructure has no Derivatives list");
    if (!initialUnknowns.empty() && !d.hasStructureList[2]) problems.push_back("ModelStructure has no InitialUnknowns list");
    checkList(d, "Outputs", outputs, problems);
    checkList(d, "Derivatives", derivatives, problems);
    checkList(d, "InitialUnknowns", initialUnknowns, problems);
}

void checkUnits(const Description& d, Problems& problems) {
    for (const Variable& v : d.variables) {
        if (!v.declaredType) continue;
        const auto type = d.types.find(*v.declaredType);
        if (type == d.types.end()) problems.push_back(quoted(v) + ": declared type '" + *v.declaredType + "' is not defined");
        else if (type->second != v.type)
            problems.push_back(quoted(v) + ": declared type '" + *v.declaredType + "' is no " + v.type + " type");
    }
    for (const xmlNode* real : d.reals) {
        const std::optional<std::string> unit = attribute(real, "unit"), displayUnit = attribute(real, "displayUnit");
        const std::string where = real->parent ? attribute(real->parent, "name").value_or("?") : "?";
        if (unit && !d.units.count(*unit)) problems.push_back("'" + where + "': unit '" + *unit + "' is not in UnitDefinitions");
        if (displayUnit && (!unit || !d.units.count(*unit) || !d.units.at(*unit).count(*displayUnit)))
            problems.push_back("'" + where + "': display unit '" + *displayUnit + "' is not one of its unit's");
    }
}

void ignoreXmlError(void*, xmlError*) {}

struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

}  // namespace

std::vector<std::string> modelDescriptionProblems(const std::string& xmlText) {
    xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    std::unique_ptr<xmlDoc, DocumentFreer> document(
        xmlReadMemory(xmlText.data(), static_cast<int>(xmlText.size()), "modelDescription.xml", nullptr, XML_PARSE_NONET));
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root || elementName(root) != "fmiModelDescription") return {"not a readable model description"};
    Problems problems;
    Description d;
    readDescription(root, d, problems);
    checkNames(d, problems);
    checkValueReferences(d, problems);
    checkDerivatives(d, problems);
    checkStructure(d, problems);
    checkUnits(d, problems);
    return problems;
}

std::vector<std::string> modelDescriptionFileProblems(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::string("cannot read ") + path};
    std::ostringstream text;
    text << in.rdbuf();
    return modelDescriptionProblems(text.str());
}
