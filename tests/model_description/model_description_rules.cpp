/*
 * Checks a model description against FMI 2.0 rules and returns one message for each breach, so an
 * empty result means that none was found. The XML text is parsed, then condensed into a
 * Description, and the check functions read that without changing it. All of them append to one
 * shared list of problems, so a breach does not stop the later checks. Condensing must come first:
 * it reports the faults of single variables itself and settles the initial value that the
 * structure check builds on.
 */
#include "model_description_rules.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "fmi2_terms.h"
#include "fmi2_description_reader.h"

namespace {

using namespace fmi2_description;

// Causality and variability start at the values that hold when the attribute is absent, so reading
// only overwrites them.
struct Variable {
    int index = 0;  // position in ModelVariables, from 1
    std::string name;
    std::string type;  // element name: Real, Integer, Boolean, String, Enumeration
    // Kept as text: two references count as the same when their texts are equal.
    std::string valueReference;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    Initial initial = Initial::None;  // as given or by default
    bool hasStart = false;
    std::optional<std::string> derivative, declaredType;
};

// A Real that may name a unit: of a variable or of a type definition, with the name of its owner.
struct UnitUse {
    std::string owner;
    std::optional<std::string> unit, displayUnit;
};

// Filled once by readDescription. The variables stand in document order without gaps, so the
// variable with index i is variables[i - 1].
struct Description {
    std::vector<Variable> variables;
    std::map<std::string, std::set<std::string>> units;  // unit name -> its display units
    std::map<std::string, std::string> types;            // type name -> element name
    std::vector<UnitUse> unitUses;
    std::map<std::string, std::vector<std::string>> structure;  // list name -> index texts
    // In the order Outputs, Derivatives, InitialUnknowns. It tells an absent list from an empty
    // one, which look alike in the structure map.
    bool hasStructureList[3] = {};
};

using Problems = std::vector<std::string>;

std::string quoted(const Variable& v) { return "'" + v.name + "' (index " + std::to_string(v.index) + ")"; }

// Reads one variable and reports what is wrong with it alone. The early returns hand back a partly
// filled Variable rather than none, because the caller must store an entry for each element to
// keep the indices aligned.
Variable readVariable(const ScalarVariableElement& element, Description& d, Problems& problems) {
    Variable v;
    v.index = element.index;
    v.name = attributeOf(element.attributes, "name").value_or("");
    v.valueReference = attributeOf(element.attributes, "valueReference").value_or("");
    if (auto text = attributeOf(element.attributes, "causality")) {
        if (auto c = causalityNamed(*text)) v.causality = *c;
        else problems.push_back(quoted(v) + ": unknown causality '" + *text + "'");
    }
    if (auto text = attributeOf(element.attributes, "variability")) {
        if (auto c = variabilityNamed(*text)) v.variability = *c;
        else problems.push_back(quoted(v) + ": unknown variability '" + *text + "'");
    }
    if (!element.type) {
        problems.push_back(quoted(v) + ": no type element");
        return v;
    }
    const Attributes& type = element.type->attributes;
    v.type = element.type->name;
    v.hasStart = attributeOf(type, "start").has_value();
    v.derivative = attributeOf(type, "derivative");
    v.declaredType = attributeOf(type, "declaredType");
    // Recorded before the combination is judged, so the units of a variable with a forbidden
    // combination are still checked.
    if (v.type == "Real") d.unitUses.push_back({v.name, attributeOf(type, "unit"), attributeOf(type, "displayUnit")});

    // Without an entry there is neither a default nor a set of allowed initial values, so initial
    // stays None and the start value rules are skipped.
    const Combination* combination = combinationOf(v.causality, v.variability);
    if (!combination) {
        problems.push_back(quoted(v) + ": causality " + std::string(textOf(v.causality)) + " with variability " +
                           std::string(textOf(v.variability)) + " is not allowed");
        return v;
    }
    // The default holds unless the attribute names an allowed value. A refused one is reported and
    // the default kept, so the start value rules below judge by the default.
    v.initial = combination->defaultInitial;
    if (auto text = attributeOf(element.attributes, "initial")) {
        const std::optional<Initial> given = initialNamed(*text);
        if (!given || !(allowedInitialBit(*given) & combination->allowedInitials))
            problems.push_back(quoted(v) + ": initial=\"" + *text + "\" is not allowed for causality " +
                               std::string(textOf(v.causality)) + " with variability " +
                               std::string(textOf(v.variability)));
        else v.initial = *given;
    }
    // An input needs a start value whatever its initial is; the other variables need one only when
    // initial is exact or approx.
    const bool startRequired = v.initial == Initial::Exact || v.initial == Initial::Approx ||
                               v.causality == Causality::Input;
    const bool startForbidden = v.initial == Initial::Calculated || v.causality == Causality::Independent;
    if (startRequired && !v.hasStart) problems.push_back(quoted(v) + ": needs a start value");
    if (startForbidden && v.hasStart) problems.push_back(quoted(v) + ": must not have a start value");
    if (v.variability == Variability::Continuous && v.type != "Real")
        problems.push_back(quoted(v) + ": only Real variables can be continuous");
    return v;
}

// Gathers what the checks need, adding the problems seen on the way. Unit uses of type definitions
// and of variables land in one list, so checkUnits treats them alike.
Description readDescription(const DescriptionDocument& document, Problems& problems) {
    Description d;
    for (const UnitElement& unit : document.units) {
        if (d.units.count(unit.name)) problems.push_back("unit '" + unit.name + "' is defined twice");
        // The lookup creates the entry, so a unit without display units is known too. For a unit
        // defined twice the display units are merged.
        std::set<std::string>& displayUnits = d.units[unit.name];
        displayUnits.insert(unit.displayUnits.begin(), unit.displayUnits.end());
    }
    for (const SimpleTypeElement& type : document.types) {
        d.types[type.name] = type.type ? type.type->name : "";
        if (type.type && type.type->name == "Real")
            d.unitUses.push_back({type.name, attributeOf(type.type->attributes, "unit"),
                                  attributeOf(type.type->attributes, "displayUnit")});
    }
    for (const ScalarVariableElement& element : document.variables)
        d.variables.push_back(readVariable(element, d, problems));
    // The same k picks the list, its name and its flag, so the three orders must agree.
    const std::optional<UnknownList>* lists[3] = {&document.outputs, &document.derivatives, &document.initialUnknowns};
    const char* names[3] = {"Outputs", "Derivatives", "InitialUnknowns"};
    for (int k = 0; k < 3; ++k) {
        d.hasStructureList[k] = lists[k]->has_value();
        d.structure[names[k]] = lists[k]->value_or(UnknownList{});
    }
    return d;
}

// The 1-based variable index an attribute text names, or 0 when it names none.
int indexOf(const Description& d, const std::string& text) {
    // At most nine digits keeps the number at or below 999999999, which fits an int, so stoi
    // cannot throw. Signs, blanks and an empty text are refused here as well.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int index = std::stoi(text);
    return index >= 1 && index <= static_cast<int>(d.variables.size()) ? index : 0;
}

// The insertion fails from the second use of a name on, so a name used three times is reported
// twice. Having no independent variable is accepted.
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
        // Enumerations share the value references of Integers: an Integer and an Enumeration with
        // reference 0 fall into one group, a Real with reference 0 into another.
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
        // The test for 0 must come first, since the branches after it use target - 1 as a
        // position.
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
    // Both tests are needed: 3, 2 is not sorted, while 2, 3, 3 is sorted but has equal neighbours.
    if (!std::is_sorted(listed.begin(), listed.end()) || std::adjacent_find(listed.begin(), listed.end()) != listed.end())
        problems.push_back(std::string(name) + ": the indices are not in ascending order without repeats");
    // Order and repeats are judged above, so sets suffice here. With 3 and 6 expected and 3 and 4
    // listed, 6 is reported as missing and 4 as not belonging.
    const std::set<int> got(listed.begin(), listed.end());
    for (int index : expected)
        if (!got.count(index)) problems.push_back(std::string(name) + ": misses " + quoted(d.variables[index - 1]));
    for (int index : got)
        if (!expected.count(index)) problems.push_back(std::string(name) + ": must not list " + quoted(d.variables[index - 1]));
}

// Derives from the variables alone what each list must hold, then compares. A list that is absent
// though needed yields its own message and one more for each variable it misses, because it was
// stored as empty.
void checkStructure(const Description& d, Problems& problems) {
    std::set<int> outputs, derivatives, initialUnknowns;
    for (const Variable& v : d.variables) {
        const bool notExact = v.initial == Initial::Approx || v.initial == Initial::Calculated;
        if (v.causality == Causality::Output) {
            outputs.insert(v.index);
            if (notExact) initialUnknowns.insert(v.index);
        }
        if (v.causality == Causality::CalculatedParameter) initialUnknowns.insert(v.index);
        // A derivative attribute that names no variable is left to checkDerivatives. Leaving it
        // out also keeps the lookup of the state below within the vector.
        if (v.derivative && indexOf(d, *v.derivative) != 0) derivatives.insert(v.index);
    }
    for (int index : derivatives) {
        const Variable& derivative = d.variables[index - 1];
        const Variable& state = d.variables[indexOf(d, *derivative.derivative) - 1];
        // The state counts as well as its derivative: with an exact state at 2 and a calculated
        // derivative at 3 only 3 is added, with an approx state both are.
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
    for (const UnitUse& use : d.unitUses) {
        if (use.unit && !d.units.count(*use.unit))
            problems.push_back("'" + use.owner + "': unit '" + *use.unit + "' is not in UnitDefinitions");
        // A display unit needs a unit that is both named and defined. The order of the conditions
        // matters: at() is reached only once the unit is known to be in the map.
        if (use.displayUnit && (!use.unit || !d.units.count(*use.unit) || !d.units.at(*use.unit).count(*use.displayUnit)))
            problems.push_back("'" + use.owner + "': display unit '" + *use.displayUnit + "' is not one of its unit's");
    }
}

}  // namespace

// A text that cannot be parsed gives a single message, as no rule can be judged on it. Only the
// reader's own exception is turned into a message; others pass to the caller.
std::vector<std::string> modelDescriptionProblems(const std::string& xmlText) {
    DescriptionDocument document;
    try {
        document = parseModelDescription(xmlText);
    } catch (const DescriptionReadError&) {
        return {"not a readable model description"};
    }
    Problems problems;
    const Description d = readDescription(document, problems);
    checkNames(d, problems);
    checkValueReferences(d, problems);
    checkDerivatives(d, problems);
    checkStructure(d, problems);
    checkUnits(d, problems);
    return problems;
}

// A file that cannot be opened is reported as a problem, so callers handle it like a broken rule.
// Binary mode hands the parser the bytes as they are stored.
std::vector<std::string> modelDescriptionFileProblems(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::string("cannot read ") + path};
    std::ostringstream text;
    text << in.rdbuf();
    return modelDescriptionProblems(text.str());
}
