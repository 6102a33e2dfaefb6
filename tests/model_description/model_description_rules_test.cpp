// The model-description rules on small descriptions, each broken in one way (the packed FMUs' descriptions
// are checked by model_description_check, registered with each FMU).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_description_rules.h"

namespace {

// A small valid description: a state with its derivative, an input, two parameters, an output and a unit.
constexpr const char* kValid = R"md(<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="m" guid="{0}">
  <CoSimulation modelIdentifier="m"/>
  <UnitDefinitions><Unit name="K"><DisplayUnit name="degC" offset="-273.15"/></Unit></UnitDefinitions>
  <TypeDefinitions><SimpleType name="Temperature"><Real unit="K"/></SimpleType></TypeDefinitions>
  <ModelVariables>
    <ScalarVariable name="time" valueReference="0" causality="independent" variability="continuous"><Real/></ScalarVariable>
    <ScalarVariable name="x" valueReference="1" causality="local" variability="continuous" initial="calculated"><Real declaredType="Temperature"/></ScalarVariable>
    <ScalarVariable name="der(x)" valueReference="2" causality="local" variability="continuous" initial="calculated"><Real derivative="2"/></ScalarVariable>
    <ScalarVariable name="u" valueReference="3" causality="input" variability="continuous"><Real start="1" unit="K" displayUnit="degC"/></ScalarVariable>
    <ScalarVariable name="k" valueReference="4" causality="parameter" variability="fixed" initial="exact"><Real start="2"/></ScalarVariable>
    <ScalarVariable name="y" valueReference="5" causality="output" variability="continuous" initial="approx"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="file" valueReference="0" causality="parameter" variability="fixed"><String start="DISABLED"/></ScalarVariable>
    <ScalarVariable name="count" valueReference="0" causality="local" variability="discrete" initial="exact"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="yAlias" valueReference="5" causality="local" variability="continuous"><Real/></ScalarVariable>
  </ModelVariables>
  <ModelStructure>
    <Outputs><Unknown index="6"/></Outputs>
    <Derivatives><Unknown index="3"/></Derivatives>
    <InitialUnknowns><Unknown index="2"/><Unknown index="3"/><Unknown index="6"/></InitialUnknowns>
  </ModelStructure>
</fmiModelDescription>
)md";

// Takes the text by value, so the edit is made on a copy and the constant fixture stays as it was.
// Only the first match is changed, so the search text must be long enough to hit the intended
// place, or the intended place must come first: variability="continuous"><Real/> stands in both
// 'time' and 'yAlias', and the edit reaches 'time' because it is declared earlier.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // A fixture reworded without its cases would otherwise go through unedited. The failure is
    // recorded without leaving the function, which still has to return a string; the caller then
    // gets the valid text back and its search for the expected problem fails as well.
    if (at == std::string::npos) ADD_FAILURE() << "fixture text not found: " << from;
    else text.replace(at, from.size(), to);
    return text;
}

// The baseline for the broken cases: they look for one expected text among the reported ones, so
// they would not notice a fixture that already breaks some other rule. It also pins down what is
// allowed: value reference 0 is shared by a Real, a String and an Integer, and 'y' and 'yAlias'
// share Real reference 5 with a start value on 'y' alone.
TEST(ModelDescriptionRules, TheValidFixtureKeepsEveryRule) {
    EXPECT_EQ(modelDescriptionProblems(kValid), std::vector<std::string>{});
}

// One edit of the valid fixture and its expected consequence. The search text has to match the
// fixture character for character, spaces and attribute order included.
struct Broken {
    const char* what;
    std::string from, to;
    const char* problem;  // a problem the checker must report
};

// Each row makes a single edit, traced here for the value reference row: 'k' goes from reference 4
// to 3, which 'u' already holds, both are Real and both have a start value, so the pair is
// reported with their indices 4 and 5.
TEST(ModelDescriptionRules, EveryBrokenRuleIsReported) {
    // Indices count the ScalarVariable elements from 1, so 'time' is 1, 'u' is 4 and 'yAlias' is
    // 9, which makes 10 the first index out of range. Inserting or moving a variable in the
    // fixture shifts the numbers in these texts as well as the fixture's own derivative attribute
    // and ModelStructure lists; appending one makes index 10 valid.
    const Broken cases[] = {
        {"state missing from InitialUnknowns", R"(<InitialUnknowns><Unknown index="2"/>)", "<InitialUnknowns>",
         "InitialUnknowns: misses 'x' (index 2)"},
        {"derivative missing from InitialUnknowns", R"(<Unknown index="3"/><Unknown index="6"/>)", R"(<Unknown index="6"/>)",
         "InitialUnknowns: misses 'der(x)' (index 3)"},
        {"an exact output listed as initial unknown", R"(initial="approx"><Real start="0"/>)", R"(initial="exact"><Real start="0"/>)",
         "InitialUnknowns: must not list 'y' (index 6)"},
        {"InitialUnknowns out of order", R"(<Unknown index="2"/><Unknown index="3"/>)", R"(<Unknown index="3"/><Unknown index="2"/>)",
         "InitialUnknowns: the indices are not in ascending order without repeats"},
        {"output missing from Outputs", R"(<Outputs><Unknown index="6"/></Outputs>)", "<Outputs></Outputs>",
         "Outputs: misses 'y' (index 6)"},
        {"index beyond the variables", R"(<Derivatives><Unknown index="3"/>)", R"(<Derivatives><Unknown index="3"/><Unknown index="10"/>)",
         "Derivatives: index \"10\" is no variable index"},
        {"duplicate value reference", R"(name="k" valueReference="4")", R"(name="k" valueReference="3")",
         "Real value reference 3 is used by 'u' (index 4), 'k' (index 5), which are not aliases of each other"},
        {"duplicate name", R"(name="yAlias")", R"(name="y")", "'y' (index 9): the name is used twice"},
        {"forbidden causality/variability pair", R"(causality="parameter" variability="fixed" initial="exact")",
         R"(causality="parameter" variability="continuous")",
         "'k' (index 5): causality parameter with variability continuous is not allowed"},
        {"initial on an input", R"(causality="input" variability="continuous")",
         R"(causality="input" variability="continuous" initial="exact")",
         "'u' (index 4): initial=\"exact\" is not allowed for causality input with variability continuous"},
        {"calculated parameter as exact", R"(causality="parameter" variability="fixed" initial="exact")",
         R"(causality="calculatedParameter" variability="fixed" initial="exact")",
         "'k' (index 5): initial=\"exact\" is not allowed for causality calculatedParameter with variability fixed"},
        {"start on a calculated variable", R"(initial="calculated"><Real declaredType)",
         R"(initial="calculated"><Real start="300" declaredType)", "'x' (index 2): must not have a start value"},
        {"exact without start", R"(<Integer start="0"/>)", "<Integer/>", "'count' (index 8): needs a start value"},
        {"input without start", R"(<Real start="1" unit="K")", R"(<Real unit="K")", "'u' (index 4): needs a start value"},
        {"start on the independent variable", R"(variability="continuous"><Real/>)", R"(variability="continuous"><Real start="0"/>)",
         "'time' (index 1): must not have a start value"},
        {"continuous Integer", R"(variability="discrete" initial="exact"><Integer)", R"(variability="continuous" initial="exact"><Integer)",
         "'count' (index 8): only Real variables can be continuous"},
        {"derivative of a String", R"(derivative="2")", R"(derivative="7")",
         "'der(x)' (index 3): derivative points at 'file' (index 7), which is not Real"},
        {"unit not defined", R"(unit="K" displayUnit)", R"(unit="kelvin" displayUnit)",
         "'u': unit 'kelvin' is not in UnitDefinitions"},
        {"display unit not of its unit", R"(displayUnit="degC")", R"(displayUnit="degF")",
         "'u': display unit 'degF' is not one of its unit's"},
        {"unit defined twice", "</Unit></UnitDefinitions>", R"(</Unit><Unit name="K"/></UnitDefinitions>)",
         "unit 'K' is defined twice"},
        {"declared type not defined", R"(declaredType="Temperature")", R"(declaredType="Pressure")",
         "'x' (index 2): declared type 'Pressure' is not defined"},
    };
    for (const Broken& c : cases) {
        // Every case starts again from the valid text, so edits do not add up and the order of the
        // rows does not matter.
        const std::vector<std::string> problems = modelDescriptionProblems(replaced(kValid, c.from, c.to));
        std::string all;
        // Gathered only for the failure message, to show what was reported in place of the
        // expected text.
        for (const std::string& p : problems) all += "\n  " + p;
        // The whole problem text must be equal, not just a part of it, so rewording a message in
        // the checker means changing its row here. Further problems are tolerated, since one edit
        // may break more than one rule. A miss does not stop the loop, and the case's description
        // tells which row failed.
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end()) << c.what << ":" << all;
    }
}

TEST(ModelDescriptionRules, UnreadableTextIsReported) {
    // The start tag is never closed, so there is no document to apply the rules to. The comparison
    // covers the full list: exactly one entry, with no rule problems beside it. An empty list
    // would not do, because that is the answer for a valid description.
    EXPECT_EQ(modelDescriptionProblems("<fmiModelDescription"), std::vector<std::string>{"not a readable model description"});
}

}  // namespace
