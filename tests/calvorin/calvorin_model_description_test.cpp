// Calvorin's model description: its identity, the interface it lists (inputs, outputs, parameters, states,
// derivatives, named locals), and that every variable it lists can be read from the library by its value
// reference.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_instance.h"

namespace calvorin_test {
namespace {

// One ScalarVariable of the description, with the attributes of its type element merged in under a
// "type." prefix, so that a start value is found as "type.start" and cannot collide with an
// attribute of the variable itself. The position is what the model structure and the derivative
// attribute refer to, so entries must stay in the order of the XML.
struct Listed {
    std::map<std::string, std::string> attributes; // of the ScalarVariable and of its type element
    std::string type;                             // Real, Integer or String
    size_t position;                              // 1-based
};

// Reads the whole file named by the CALVORIN_MODEL_DESCRIPTION macro into one string. A file that
// cannot be opened raises no error here: the result is an empty string, the variable list is empty
// too, and the tests that expect certain counts or names fail.
std::string ModelDescription() {
    std::ifstream file(CALVORIN_MODEL_DESCRIPTION);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The name="value" pairs of one tag's text.
std::map<std::string, std::string> Attributes(const std::string& tag) {
    std::map<std::string, std::string> attributes;
    // Each match is the equals sign and opening quote of one pair. For the tag text Real start="0"
    // the match is at 10, the name runs from 5 to 9 and the value is the single character at 12.
    // Values are kept as raw text: XML entities are not decoded.
    for (size_t at = tag.find("=\""); at != std::string::npos; at = tag.find("=\"", at + 1)) {
        // In a tag text that has no whitespace before the name, find_last_of gives npos, and npos
        // + 1 wraps to 0, the start of the text.
        const size_t nameStart = tag.find_last_of(" \n\t", at) + 1;
        const size_t valueEnd = tag.find('"', at + 2);
        attributes[tag.substr(nameStart, at - nameStart)] = tag.substr(at + 2, valueEnd - at - 2);
        // Continuing behind the closing quote keeps a value that ends in an equals sign from being
        // taken for the start of another pair.
        at = valueEnd;
    }
    return attributes;
}

// The text of the next tag <name ...> at or after from, without the brackets; empty when there is none.
std::string NextTag(const std::string& xml, const std::string& name, size_t& from) {
    // Callers pass the name with a trailing space, so that only a tag of exactly that name with
    // attributes matches, not one whose name merely begins the same way.
    const size_t start = xml.find("<" + name, from);
    if (start == std::string::npos) return "";
    const size_t end = xml.find('>', start);
    // The cursor is left on the closing bracket, which lets Variables look for the type element
    // from there. When no tag is found it stays unchanged.
    from = end;
    return xml.substr(start + 1, end - start - 1);
}

// Lists the variables in document order. Each ScalarVariable tag is expected to be followed
// directly by its type element, since the next opening bracket after it is taken as that element.
std::vector<Listed> Variables(const std::string& xml) {
    std::vector<Listed> list;
    size_t at = 0;
    for (std::string tag; !(tag = NextTag(xml, "ScalarVariable ", at)).empty();) {
        // The size is read before the entry is added, so the first variable gets position 1, as
        // FMI counts them.
        Listed v{Attributes(tag), "", list.size() + 1};
        const size_t typeStart = xml.find('<', at) + 1;
        const size_t typeEnd = xml.find('>', typeStart);
        const std::string typeTag = xml.substr(typeStart, typeEnd - typeStart);
        // Cutting at a space or a slash handles both a type element with attributes and an empty
        // one: "Real/" gives "Real".
        v.type = typeTag.substr(0, typeTag.find_first_of(" /"));
        for (const auto& [key, value] : Attributes(typeTag)) v.attributes["type." + key] = value;
        list.push_back(v);
    }
    return list;
}

// The variable positions listed in one section of the model structure, such as Outputs, in the
// order they stand there. A section that is absent, or written as a single empty tag, gives an
// empty list.
std::vector<int> Unknowns(const std::string& xml, const std::string& element) {
    std::vector<int> indices;
    size_t from = xml.find("<" + element + ">");
    const size_t to = xml.find("</" + element + ">");
    if (from == std::string::npos || to == std::string::npos) return indices;
    // NextTag has to run before the comparison because it moves from: the first Unknown found
    // behind the section's closing tag makes from exceed to and ends the loop, so the entries of
    // later sections are not mixed in.
    for (std::string tag; !(tag = NextTag(xml, "Unknown ", from)).empty() && from < to;)
        indices.push_back(std::stoi(Attributes(tag).at("index")));
    return indices;
}

// A value reference holds the variable's category in its upper bits and its index within that
// category in the lower ones. Both helpers throw, and so fail the test, when the attribute is
// absent.
uint32_t Category(const Listed& v) { return std::stoul(v.attributes.at("valueReference")) >> vek::kCategoryShift; }
uint32_t Index(const Listed& v) { return std::stoul(v.attributes.at("valueReference")) & vek::kIndexMask; }

// Parses the description afresh for each test. The pointers that Find and WithCategory return
// point into the variables member and are valid as long as the fixture is.
class CalvorinModelDescription : public ::testing::Test {
protected:
    // Must be declared before variables, which is initialized from it: members are initialized in
    // the order of their declaration.
    const std::string xml = ModelDescription();
    const std::vector<Listed> variables = Variables(xml);

    const Listed* Find(const std::string& name) const {
        for (const Listed& v : variables)
            if (v.attributes.at("name") == name) return &v;
        return nullptr;
    }
    // Keeps the list order, which the comparison with the Derivatives section depends on.
    std::vector<const Listed*> WithCategory(uint32_t category) const {
        std::vector<const Listed*> found;
        for (const Listed& v : variables)
            if (Category(v) == category) found.push_back(&v);
        return found;
    }
};

TEST_F(CalvorinModelDescription, NamesTheLibrary) {
    // The closing quote is part of the search text, so the whole value has to match and not just
    // its beginning.
    EXPECT_NE(xml.find(std::string("guid=\"") + kGuid + "\""), std::string::npos);
    EXPECT_NE(xml.find("modelIdentifier=\"Calvorin\""), std::string::npos);
    EXPECT_NE(xml.find("modelName=\"Calvorin\""), std::string::npos);
}

TEST_F(CalvorinModelDescription, ListsTheInputs) {
    const struct {
        const char* name;
        uint32_t category;
        unsigned index;
        const char* description;
    } inputs[] = {
        {"wInSD", vek::kContinuousInput, 0, "Rot. Velocity Signal Input"},
        {"wInDS", vek::kContinuousInput, 1, "Rot. Velocity Signal Input"},
        {"nuIn", vek::kContinuousInput, 2, "Control Signal Input"},
        {"tauCapIn", vek::kContinuousInput, 3, "Control Signal Input"},
        {"P1In", vek::kContinuousInput, 4, "Control Signal Input"},
        {"EopActV1", vek::kContinuousInput, 5, "Control Signal Input"},
        {"EopI1", vek::kContinuousInput, 6, "Control Signal Input"},
        {"EActuatorI1", vek::kContinuousInput, 7, "Control Signal Input"},
        {"nGear", vek::kDiscreteInput, 0, "'input Integer' as connector"},
        {"Shift", vek::kDiscreteInput, 1, "'input Integer' as connector"},
        {"u", vek::kDiscreteInput, 2, "'input Integer' as connector"},
    };
    size_t listed = 0;
    // Adds 1 for each input, so an input missing from the table above is noticed as well. Because
    // at() throws on an absent key, every variable must state its causality, even where FMI would
    // allow a default.
    for (const Listed& v : variables) listed += v.attributes.at("causality") == "input";
    EXPECT_EQ(listed, 11u);
    for (const auto& in : inputs) {
        const Listed* v = Find(in.name);
        ASSERT_NE(v, nullptr) << in.name;
        EXPECT_EQ(v->attributes.at("causality"), "input");
        EXPECT_EQ(Category(*v), in.category) << in.name;
        EXPECT_EQ(Index(*v), in.index) << in.name;
        EXPECT_EQ(v->attributes.at("description"), in.description);
        EXPECT_EQ(v->type, in.category == vek::kContinuousInput ? "Real" : "Integer");
        // Start values are compared as text: "0.0" would fail here.
        EXPECT_EQ(v->attributes.at("type.start"), "0");
    }
}

TEST_F(CalvorinModelDescription, ListsTheOutputsWithTheirUnits) {
    const char* names[] = {"tauOutToFW", "tauOutDS", "tauOutSD", "tauStoG",      "tauFtoD", "tauGtoF",
                           "tauOutEop",  "wGtoS",    "wFtoG",    "wDtoF",        "GearRatioOut", "QfSD",
                           "QfGB",       "QfQuorrel", "QfEop",   "QfActuator"};
    // Collected by output index, so the Outputs section must list exactly these 16 variables in
    // index order, wherever they stand in the variable list.
    std::vector<int> positions;
    for (unsigned i = 0; i < 16; ++i) {
        const Listed* v = Find(names[i]);
        ASSERT_NE(v, nullptr) << names[i];
        EXPECT_EQ(v->attributes.at("causality"), "output");
        EXPECT_EQ(Category(*v), vek::kContinuousOutput);
        EXPECT_EQ(Index(*v), i);
        // The unit follows from the index: 0 to 6 are the torques, 7 to 9 the speeds, and 10 to 15
        // the gear ratio and the Qf outputs, which carry "-".
        EXPECT_EQ(v->attributes.at("type.unit"), i < 7 ? "Nm" : i < 10 ? "rad/s" : "-") << names[i];
        positions.push_back(static_cast<int>(v->position));
    }
    EXPECT_EQ(Unknowns(xml, "Outputs"), positions);
}

TEST_F(CalvorinModelDescription, ListsTheParametersWithTheirDefaults) {
    const std::vector<const Listed*> parameters = WithCategory(vek::kFixedParameter);
    ASSERT_EQ(parameters.size(), 97u);
    for (const Listed* p : parameters) {
        EXPECT_EQ(p->attributes.at("causality"), "parameter");
        EXPECT_EQ(p->attributes.at("variability"), "fixed");
    }
    // A sample of the 97 parameters. Real, Integer and String parameters share one category but
    // count their indices separately: fAdaptor, nGears1[1] and fileName1 all have index 0, so only
    // the type together with the reference identifies a parameter.
    const struct {
        const char* name;
        const char* type;
        unsigned index;
        const char* start;
        const char* unit;
        const char* description;
    } expected[] = {
        {"fAdaptor", "Real", 0, "1000", "Hz", "TauOut_32adaptor_s_32cutoff_32freq__0"},
        {"fileName1", "String", 0, "fmu://resources/lossClutchDrag0.txt", nullptr,
         "FileName(dragTorqueMap) (startingDevices1)"},
        {"nu1[5]", "Real", 5, "70", "-", "Kinematic Viscosity(dragTorqueMap) (startingDevices1)"},
        {"J1", "Real", 7, "0.01", "kgm2", "Inertia (startingDevices1)"},
        {"nGears1[1]", "Integer", 0, "1", nullptr, "numbers of Shift Gears (lossTauDependent) (gearBox1)"},
        {"nGears1[21]", "Integer", 20, "21", nullptr, "numbers of Shift Gears (lossTauDependent) (gearBox1)"},
        {"table1[1,2]", "Real", 16, "-3.857", "-", "Table (e.g. {GearNumber,GearRatio}) (gearRatioTable) (gearBox1)"},
        {"table2[9,2]", "Real", 50, "0.015", "-", "Table (e.g. {GearNumber,Inertia})  (intertiaTable) (gearBox1)"},
        {"d2", "Real", 14, "0.34", "Nms/rad", "Damping constant (shaftK) (gearBox1)"},
        {"ratio1", "Real", 60, "4.3", "-", "Gear Ratio(finalDrive) (finalDrive1)"},
        {"tableName4", "String", 7, "lossQuorrel", nullptr, "TableName (lossQuorrelTable)"},
        {"kDummyAll", "Real", 67, "1", "-", "Dummy(Fo not Change)"},
    };
    for (const auto& e : expected) {
        const Listed* v = Find(e.name);
        ASSERT_NE(v, nullptr) << e.name;
        EXPECT_EQ(v->type, e.type) << e.name;
        EXPECT_EQ(Category(*v), vek::kFixedParameter);
        EXPECT_EQ(Index(*v), e.index) << e.name;
        EXPECT_EQ(v->attributes.at("type.start"), e.start) << e.name;
        // A null unit in the table means that the attribute must be absent. Both sides then become
        // an empty string, which also avoids comparing a string with a null pointer.
        EXPECT_EQ(v->attributes.count("type.unit") ? v->attributes.at("type.unit") : "", e.unit ? e.unit : "");
        EXPECT_EQ(v->attributes.at("description"), e.description);
    }
}

TEST_F(CalvorinModelDescription, ListsTheStatesWithTheirDerivatives) {
    const std::vector<const Listed*> states = WithCategory(vek::kState);
    const std::vector<const Listed*> derivatives = WithCategory(vek::kDerivative);
    ASSERT_EQ(states.size(), 22u);
    ASSERT_EQ(derivatives.size(), 22u);
    // Ten of the 22 states are pinned by name and index; the others are checked only through their
    // derivatives below.
    const std::map<unsigned, std::string> named = {
        {0, "strevonAdaptorSpeed"},   {3, "clutchRelativeSpeed"},  {9, "gearBox1.gearFilter.x[1]"},
        {11, "strevonAdaptorAngle"},  {13, "finalDriveAdaptorAngle"}, {14, "gearBox1.ineartia.phi"},
        {15, "gearBoxOutputAdaptorAngle"}, {18, "clutchDissipatedEnergy"}, {19, "gearBoxInputAdaptorAngle"},
        {21, "outputSpringRelativeAngle"}};
    for (const auto& [index, name] : named) {
        const Listed* v = Find(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(Category(*v), vek::kState);
        EXPECT_EQ(Index(*v), index);
    }
    std::vector<int> positions;
    for (const Listed* d : derivatives) {
        // The derivative attribute holds the 1-based position of the state, hence the subtraction:
        // 5 means variables[4]. A value outside the list makes at() throw.
        const Listed& state = variables.at(std::stoul(d->attributes.at("type.derivative")) - 1);
        EXPECT_EQ(Category(state), vek::kState);
        EXPECT_EQ(Index(state), Index(*d));
        EXPECT_EQ(d->attributes.at("name"), "der(" + state.attributes.at("name") + ")");
        positions.push_back(static_cast<int>(d->position));
    }
    EXPECT_EQ(Unknowns(xml, "Derivatives"), positions);
}

TEST_F(CalvorinModelDescription, ListsTheNamedLocalsAndDiscreteIntegers) {
    // Names are matched as exact text, so an unusual spelling such as "ineartia" has to stay the
    // same here and in the description.
    const struct {
        const char* name;
        uint32_t category;
        unsigned index;
    } locals[] = {
        {"startingDevices1.inertia2.w", vek::kLocalReal, 1107}, {"startingDevices1.inertia1.w", vek::kLocalReal, 1106},
        {"inputAdaptorSpeed", vek::kLocalReal, 1108},           {"strevon1.inertiaDS.w", vek::kLocalReal, 1095},
        {"gearRatioGuarded", vek::kLocalReal, 108},             {"gearBoxInputSpeed", vek::kLocalReal, 1100},
        {"gearBox1.ineartia.w", vek::kLocalReal, 1101},         {"outputSpringTorque", vek::kLocalReal, 232},
        {"inputSpringTorque", vek::kLocalReal, 226},            {"gearBoxDriveTorque", vek::kLocalReal, 113},
        {"shaftKTorque", vek::kLocalReal, 143},                 {"springDamperDSTorque", vek::kLocalReal, 45},
        {"clutchTorqueLimit", vek::kLocalReal, 172},            {"clutchTorque", vek::kLocalReal, 181},
        {"clutchFree", vek::kDiscreteLocal, 31},                {"dragMapSelector", vek::kDiscreteLocal, 42},
        {"lossMapGearIndexW", vek::kDiscreteLocal, 27},         {"lossMapGearIndexTau", vek::kDiscreteLocal, 25},
        {"clutchMode", vek::kDiscreteState, 0},                 {"backwardStart", vek::kDiscreteState, 1},
        {"forwardStart", vek::kDiscreteState, 2},
    };
    for (const auto& l : locals) {
        const Listed* v = Find(l.name);
        ASSERT_NE(v, nullptr) << l.name;
        EXPECT_EQ(Category(*v), l.category) << l.name;
        EXPECT_EQ(Index(*v), l.index) << l.name;
        EXPECT_EQ(v->type, l.category == vek::kLocalReal ? "Real" : "Integer") << l.name;
    }
}

// The initial unknowns are the outputs, the states and the derivatives (all calculated), in list order; every
// other variable is known at initialization (parameters and inputs with a start value).
TEST_F(CalvorinModelDescription, InitialUnknownsAreComplete) {
    std::vector<int> expected;
    for (const Listed& v : variables) {
        const std::string causality = v.attributes.at("causality");
        const uint32_t category = Category(v);
        // Outputs are recognized by causality, states and derivatives by category. Walking the
        // list in order makes the expected positions ascending, and the section must have the same
        // order.
        const bool unknown = causality == "output" || category == vek::kState || category == vek::kDerivative;
        if (unknown) {
            expected.push_back(static_cast<int>(v.position));
            EXPECT_EQ(v.attributes.at("initial"), "calculated") << v.attributes.at("name");
            // In FMI 2.0 a variable whose initial attribute is "calculated" must not have a start
            // value.
            EXPECT_EQ(v.attributes.count("type.start"), 0u) << v.attributes.at("name");
        }
        if (causality == "parameter" || causality == "input") {
            EXPECT_EQ(v.attributes.count("type.start"), 1u) << v.attributes.at("name");
        }
    }
    // 60 entries: 16 outputs, 22 states and 22 derivatives.
    EXPECT_EQ(expected.size(), 16u + 22u + 22u);
    EXPECT_EQ(Unknowns(xml, "InitialUnknowns"), expected);
}

// Every listed variable is reachable through its value reference, with the type the description gives it.
TEST_F(CalvorinModelDescription, EveryVariableCanBeReadFromTheLibrary) {
    Instance instance;
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    std::map<std::string, int> names;
    for (const Listed& v : variables) {
        // The counter reaches 2 at a repeated name. Find returns only the first match, so a
        // duplicate would otherwise go unnoticed.
        EXPECT_EQ(++names[v.attributes.at("name")], 1) << "name listed twice: " << v.attributes.at("name");
        const fmi2ValueReference vr = std::stoul(v.attributes.at("valueReference"));
        if (v.type == "Real") {
            double value = 0;
            EXPECT_EQ(instance.fmi.fmi2GetReal(instance.component, &vr, 1, &value), fmi2OK) << v.attributes.at("name");
        } else if (v.type == "Integer") {
            fmi2Integer value = 0;
            EXPECT_EQ(instance.fmi.fmi2GetInteger(instance.component, &vr, 1, &value), fmi2OK) << v.attributes.at("name");
        } else {
            // Whatever is neither Real nor Integer is read as a String.
            fmi2String value = nullptr;
            EXPECT_EQ(instance.fmi.fmi2GetString(instance.component, &vr, 1, &value), fmi2OK) << v.attributes.at("name");
            if (value) {
                // No string has been set by this test, so the library must return the start value
                // exactly as the description writes it, including a resource URI that has not been
                // resolved to a path. Numbers are checked only for being readable.
                EXPECT_EQ(value, v.attributes.at("type.start"));
            }
        }
    }
}

} // namespace
} // namespace calvorin_test
