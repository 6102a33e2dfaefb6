// The unit of one variable of each packed FMU, read from the archive's modelDescription.xml as a master
// reads it: the variable names the unit, and UnitDefinitions relate it to the SI base units. Each FMU also
// declares the experiment of its demo run as its default.
#include <zip.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fmi2_description_reader.h"

namespace {

using fmi2_description::Attributes;
using fmi2_description::attributeOf;

// Model identifier -> its packed .fmu, from the build's list "name=file|...".
std::map<std::string, std::string> packedFmus() {
    std::map<std::string, std::string> fmus;
    std::istringstream list(PACKED_FMU_FILES);
    for (std::string entry; std::getline(list, entry, '|');)
        if (const size_t at = entry.find('='); at != std::string::npos) fmus[entry.substr(0, at)] = entry.substr(at + 1);
    return fmus;
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

std::string modelDescriptionIn(const std::string& fmu) {
    int error = 0;
    const std::unique_ptr<zip_t, ZipCloser> archive(zip_open(fmu.c_str(), ZIP_RDONLY, &error));
    if (!archive) return "";
    const std::unique_ptr<zip_file_t, ZipEntryCloser> entry(zip_fopen(archive.get(), "modelDescription.xml", 0));
    if (!entry) return "";
    std::string text;
    char buffer[4096];
    for (zip_int64_t n; (n = zip_fread(entry.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Exponents of the SI base units (and rad) as a BaseUnit writes them; absent ones are 0.
using Exponents = std::map<std::string, int>;

struct ExpectedUnit {
    const char* fmu;
    const char* variable;
    const char* unit;
    Exponents base;
    const char* stopTime;
    const char* stepSize;
};

const ExpectedUnit kExpected[] = {
    {"Calvorin", "tauOutSD", "Nm", {{"kg", 1}, {"m", 2}, {"s", -2}}, "60", "0.01"},
    {"Pellidar", "R1", "K/W", {{"kg", -1}, {"m", -2}, {"s", 3}, {"K", 1}}, "60", "0.5"},
    {"Ruvesk", "inputShaft1.w", "rad/s", {{"s", -1}, {"rad", 1}}, "2", "0.01"},
    {"Quorrel", "viscosity", "m2/s", {{"m", 2}, {"s", -1}}, "1", "0.01"},
    {"Strevon", "tau_shaft", "N.m", {{"kg", 1}, {"m", 2}, {"s", -2}}, "2", "0.01"},
};

TEST(PackedFmuDescriptions, OneVariableOfEachCarriesItsDefinedUnitAndTheDemoRunIsTheDefaultExperiment) {
    const std::map<std::string, std::string> fmus = packedFmus();
    for (const ExpectedUnit& e : kExpected) {
        SCOPED_TRACE(std::string(e.fmu) + " " + e.variable);
        ASSERT_TRUE(fmus.count(e.fmu));
        const fmi2_description::DescriptionDocument document =
            fmi2_description::parseModelDescription(modelDescriptionIn(fmus.at(e.fmu)));
        const fmi2_description::ScalarVariableElement* variable = document.variableNamed(e.variable);
        ASSERT_NE(variable, nullptr);
        ASSERT_TRUE(variable->type.has_value());
        EXPECT_EQ(variable->type->name, "Real");
        EXPECT_EQ(attributeOf(variable->type->attributes, "unit"), std::optional<std::string>(e.unit));
        const fmi2_description::UnitElement* unit = document.unitNamed(e.unit);
        ASSERT_NE(unit, nullptr);
        ASSERT_TRUE(unit->baseUnit.has_value());
        Exponents written;
        for (const auto& [name, value] : *unit->baseUnit)
            if (name != "factor" && name != "offset") written[name] = std::stoi(value);
        EXPECT_EQ(written, e.base);
        EXPECT_EQ(attributeOf(*unit->baseUnit, "factor").value_or("1"), "1");
        ASSERT_TRUE(document.defaultExperiment.has_value());
        EXPECT_EQ(*document.defaultExperiment,
                  (Attributes{{"startTime", "0"}, {"stopTime", e.stopTime}, {"stepSize", e.stepSize}}));
    }
}

}  // namespace
