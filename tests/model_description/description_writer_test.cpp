// The model-description writer on a small list: what it declares of the units used, the ModelStructure it
// derives, the texts it escapes, and the list it refuses.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fmi2_description_reader.h"
#include "fmi2_description_writer.h"
#include "model_description_rules.h"

namespace {

using namespace fmi2_description;

// As the deleter of a unique_ptr it closes the temporary file on every way out, also when the
// writer throws, as it does in the refusal test.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Returns the writer's output as text by way of a temporary file. The rewind is needed twice over:
// writing leaves the position at the end, and C streams demand a repositioning between writing and
// reading. An exception from the writer passes through to the caller, which the refusal test
// relies on.
std::string written(const DescriptionHeader& header, const std::vector<DescribedVariable>& list) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    writeModelDescription(file.get(), header, list);
    std::rewind(file.get());
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, n);
    return text;
}

const LogCategory kLogCategories[] = {{"logEvents", "events & their \"<causes>\""}, {"logAll", "every message"}};

// The description holds quotes, an ampersand and angle brackets, so reading it back unchanged
// shows that attribute texts are escaped.
const DescriptionHeader kHeader{"m", "a \"small\" model & its <state>", "{0}", true, 0, true,
                                DefaultExperiment{"0", "2", "0.01"}, kLogCategories};

// time, a state in rad with its derivative, an input in N.m, a parameter whose unit the table leaves open
// ("-"), an output without unit and an Integer.
std::vector<DescribedVariable> smallModel() {
    // Positions and value references differ on purpose: phi is the second entry but has value
    // reference 1, and the trailing 2 of der(phi) is phi's position counted from 1. The Integer n
    // may reuse value reference 0 of time, as each base type numbers its own.
    return {
        {"time", "", 0, VariableType::Real, Causality::Independent, Variability::Continuous, Initial::None, {}, "s"},
        {"phi", "", 1, VariableType::Real, Causality::Local, Variability::Continuous, Initial::Exact, "0", "rad"},
        {"der(phi)", "", 2, VariableType::Real, Causality::Local, Variability::Continuous, Initial::Calculated, {}, "", 2},
        {"tau", "", 3, VariableType::Real, Causality::Input, Variability::Continuous, Initial::None, realText(-0.0), "N.m"},
        {"k", "", 4, VariableType::Real, Causality::Parameter, Variability::Fixed, Initial::Exact, realText(0.1), "-"},
        {"y", "", 5, VariableType::Real, Causality::Output, Variability::Continuous, Initial::Calculated, {}, ""},
        {"n", "", 0, VariableType::Integer, Causality::Local, Variability::Discrete, Initial::Approx, "3", ""},
    };
}

TEST(DescriptionWriter, WritesAValidDescriptionWithItsUnitsDefined) {
    const std::string xml = written(kHeader, smallModel());
    EXPECT_EQ(modelDescriptionProblems(xml), std::vector<std::string>{});
    const DescriptionDocument d = parseModelDescription(xml);
    EXPECT_EQ(attributeOf(d.root, "description"), std::optional<std::string>("a \"small\" model & its <state>"));
    ASSERT_TRUE(d.defaultExperiment);
    EXPECT_EQ(attributeOf(*d.defaultExperiment, "stopTime"), std::optional<std::string>("2"));

    // The three variables with an empty unit, der(phi), y and n, add no entry.
    ASSERT_EQ(d.units.size(), 4u) << "s, rad, N.m and -; none for the variables without unit";
    const UnitElement* torque = d.unitNamed("N.m");
    ASSERT_NE(torque, nullptr);
    ASSERT_TRUE(torque->baseUnit);
    // 1 N.m is 1 kg.m2.s-2, hence the exponents 1, 2 and -2.
    EXPECT_EQ(*torque->baseUnit, (Attributes{{"kg", "1"}, {"m", "2"}, {"s", "-2"}}));
    const UnitElement* open = d.unitNamed("-");
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->baseUnit) << "a unit the table leaves open claims no relation to SI";

    // The lists hold positions from 1: y is sixth and der(phi) third. Both are calculated, so both
    // are initial unknowns; n is approx but neither output, state nor derivative, so it is not
    // listed.
    EXPECT_EQ(d.outputs, std::optional<UnknownList>({"6"}));
    EXPECT_EQ(d.derivatives, std::optional<UnknownList>({"3"}));
    EXPECT_EQ(d.initialUnknowns, std::optional<UnknownList>({"3", "6"})) << "the exact state is known";
    // Entry 3 counted from 0 is tau; its start keeps the sign of the negative zero.
    EXPECT_EQ(attributeOf(d.variables[3].type->attributes, "start"), std::optional<std::string>("-0"));

    // The log categories in the place the schema gives them, between the unit definitions and the experiment.
    const size_t categories = xml.find("  <LogCategories>\n"
                                       "    <Category name=\"logEvents\" description=\"events &amp; their "
                                       "&quot;&lt;causes&gt;&quot;\"/>\n"
                                       "    <Category name=\"logAll\" description=\"every message\"/>\n"
                                       "  </LogCategories>\n");
    ASSERT_NE(categories, std::string::npos) << xml;
    EXPECT_LT(xml.find("</UnitDefinitions>"), categories);
    EXPECT_GT(xml.find("<DefaultExperiment"), categories);
}

// Each case spoils one entry of a fresh list: tau gets a unit without a definition, and der(phi)
// points at position 8 of a list of seven.
TEST(DescriptionWriter, RefusesAListItCannotDescribe) {
    std::vector<DescribedVariable> unknownUnit = smallModel();
    unknownUnit[3].unit = "furlong";
    EXPECT_THROW(written(kHeader, unknownUnit), std::runtime_error);
    std::vector<DescribedVariable> strayDerivative = smallModel();
    strayDerivative[2].derivativeOf = 8;
    EXPECT_THROW(written(kHeader, strayDerivative), std::runtime_error);
}

// The values include 5e-324, the smallest positive double. The non-finite ones are compared as
// texts, since NaN equals nothing, not even itself.
TEST(DescriptionWriter, WritesEveryDoubleSoThatItReadsBack) {
    const double values[] = {0.1, -0.0, 298.15, 8.4e-05, 6.404456149000001e-10, 1e300, 5e-324};
    for (double v : values) EXPECT_EQ(std::strtod(realText(v).c_str(), nullptr), v) << realText(v);
    EXPECT_EQ(realText(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(realText(-std::numeric_limits<double>::infinity()), "-INF");
    EXPECT_EQ(realText(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

}  // namespace
