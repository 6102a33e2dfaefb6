// Reads an FMI 2.0 modelDescription.xml into plain records of its elements and their attribute texts: what
// the master and the description checker both start from. Meaning (numbers, keywords, rules) is theirs.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fmi2_description {

using Attributes = std::map<std::string, std::string, std::less<>>;

std::optional<std::string> attributeOf(const Attributes& attributes, std::string_view name);

struct Element {
    std::string name;
    Attributes attributes;
};

struct ScalarVariableElement {
    int index = 0;  // position in ModelVariables, from 1
    Attributes attributes;
    std::optional<Element> type;  // Real, Integer, Boolean, String or Enumeration; absent when missing
};

struct UnitElement {
    std::string name;
    std::optional<Attributes> baseUnit;  // exponents and factor/offset, as attribute texts
    std::vector<std::string> displayUnits;
};

struct SimpleTypeElement {
    std::string name;
    std::optional<Element> type;
};

// The index texts of one ModelStructure list.
using UnknownList = std::vector<std::string>;

struct DescriptionDocument {
    Attributes root;  // of fmiModelDescription
    std::optional<Attributes> coSimulation;
    std::optional<Attributes> defaultExperiment;
    std::vector<UnitElement> units;
    std::vector<SimpleTypeElement> types;
    std::vector<ScalarVariableElement> variables;
    std::optional<UnknownList> outputs, derivatives, initialUnknowns;

    // The first variable of that name; null when there is none.
    const ScalarVariableElement* variableNamed(std::string_view name) const;
    const UnitElement* unitNamed(std::string_view name) const;
};

// Thrown with "not readable XML: line N: ..." or "the root element is not fmiModelDescription". Where libxml2
// runs out of memory, the readers throw std::bad_alloc instead.
struct DescriptionReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

DescriptionDocument parseModelDescription(std::string_view xmlText);
DescriptionDocument readModelDescriptionFile(const std::filesystem::path& file);

}  // namespace fmi2_description
