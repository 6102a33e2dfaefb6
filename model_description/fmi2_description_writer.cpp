/*
 * Writes an FMI 2.0 co-simulation model description as text straight to a FILE.
 * writeModelDescription checks the derivative references, then writes the sections one after
 * another from the header and the variable list. A variable is known by its place in that list,
 * counted from 1: derivativeOf holds such a number, and the Unknown entries print it. Bad content
 * is thrown, in part after text has gone out; writeModelDescriptionFile then removes the file and
 * returns an exit code.
 */
#include "fmi2_description_writer.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>

#include "fmi2_units.h"

namespace fmi2_description {

namespace {

// One pass over the input, so the ampersand of an escape is not escaped again. An apostrophe may
// stay, because attribute puts its text in double quotes.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The attribute name="text", escaped, with its leading blank.
std::string attribute(const char* name, std::string_view text) {
    return std::string(" ") + name + "=\"" + escaped(text) + "\"";
}

void writeHeader(std::FILE* out, const DescriptionHeader& h) {
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fmiModelDescription fmiVersion=\"2.0\"%s%s\n ",
                 attribute("modelName", h.modelName).c_str(), attribute("guid", h.guid).c_str());
    std::fprintf(out, "%s\n  generationTool=\"Qorva\" variableNamingConvention=\"%s\" numberOfEventIndicators=\"%d\">\n",
                 attribute("description", h.description).c_str(), h.structuredNames ? "structured" : "flat",
                 h.eventIndicators);
    // modelName also serves as modelIdentifier, by which FMI names the shared library, so the two
    // have to agree.
    std::fprintf(out,
                 "  <CoSimulation%s canHandleVariableCommunicationStepSize=\"true\"\n"
                 "    canInterpolateInputs=\"%s\" maxOutputDerivativeOrder=\"0\" canGetAndSetFMUstate=\"true\"\n"
                 "    canSerializeFMUstate=\"true\" providesDirectionalDerivative=\"false\"/>\n",
                 attribute("modelIdentifier", h.modelName).c_str(), h.canInterpolateInputs ? "true" : "false");
}

// Leaves out what equals FMI's default, an exponent of 0 and a factor of 1: kg 1, m 2, s -2 with
// factor 1 gives just those three attributes.
void writeBaseUnit(std::FILE* out, const BaseUnit& b) {
    const struct {
        const char* name;
        int exponent;
    } exponents[] = {{"kg", b.kg}, {"m", b.m},     {"s", b.s},   {"A", b.A},
                     {"K", b.K},   {"mol", b.mol}, {"cd", b.cd}, {"rad", b.rad}};
    std::fprintf(out, "      <BaseUnit");
    for (const auto& e : exponents)
        if (e.exponent != 0) std::fprintf(out, " %s=\"%d\"", e.name, e.exponent);
    if (b.factor != 1.0) std::fprintf(out, " factor=\"%s\"", realText(b.factor).c_str());
    std::fprintf(out, "/>\n");
}

void writeLogCategories(std::FILE* out, std::span<const LogCategory> categories) {
    if (categories.empty()) return;
    std::fprintf(out, "  <LogCategories>\n");
    for (const LogCategory& c : categories)
        std::fprintf(out, "    <Category%s%s/>\n", attribute("name", c.name).c_str(),
                     attribute("description", c.description).c_str());
    std::fprintf(out, "  </LogCategories>\n");
}

// The first pass collects units under the condition by which writeVariable writes them, Real and
// not empty, so each unit named there is defined here. The set drops duplicates and sorts the
// names, so the variables' order does not matter.
void writeUnitDefinitions(std::FILE* out, std::span<const DescribedVariable> list) {
    std::set<std::string> used;
    for (const DescribedVariable& v : list) {
        if (v.type != VariableType::Real || v.unit.empty()) continue;
        if (!unitDefinition(v.unit)) throw std::runtime_error("variable '" + v.name + "': unit '" + v.unit + "' has no definition");
        used.insert(v.unit);
    }
    if (used.empty()) return;
    std::fprintf(out, "  <UnitDefinitions>\n");
    for (const std::string& name : used) {
        const UnitDefinition& unit = *unitDefinition(name);
        if (!unit.related) {
            std::fprintf(out, "    <Unit%s/>\n", attribute("name", name).c_str());
            continue;
        }
        std::fprintf(out, "    <Unit%s>\n", attribute("name", name).c_str());
        writeBaseUnit(out, unit.base);
        std::fprintf(out, "    </Unit>\n");
    }
    std::fprintf(out, "  </UnitDefinitions>\n");
}

const char* typeElement(VariableType type) {
    switch (type) {
    case VariableType::Integer: return "Integer";
    case VariableType::String: return "String";
    default: return "Real";
    }
}

// The results of textOf are printed through data(), so they have to end in a null character. A
// derivativeOf of 0 stands for no derivative.
void writeVariable(std::FILE* out, const DescribedVariable& v) {
    std::fprintf(out, "    <ScalarVariable%s valueReference=\"%u\"", attribute("name", v.name).c_str(), v.valueReference);
    if (!v.description.empty()) std::fprintf(out, "%s", attribute("description", v.description).c_str());
    std::fprintf(out, " causality=\"%s\" variability=\"%s\"", textOf(v.causality).data(), textOf(v.variability).data());
    if (v.initial != Initial::None) std::fprintf(out, " initial=\"%s\"", textOf(v.initial).data());
    std::fprintf(out, ">\n      <%s", typeElement(v.type));
    if (v.type == VariableType::Real && !v.unit.empty()) std::fprintf(out, "%s", attribute("unit", v.unit).c_str());
    if (v.derivativeOf > 0) std::fprintf(out, " derivative=\"%d\"", v.derivativeOf);
    if (v.start) std::fprintf(out, "%s", attribute("start", *v.start).c_str());
    std::fprintf(out, "/>\n    </ScalarVariable>\n");
}

bool isOutput(std::span<const DescribedVariable>, const DescribedVariable& v) { return v.causality == Causality::Output; }
bool isDerivative(std::span<const DescribedVariable>, const DescribedVariable& v) { return v.derivativeOf > 0; }
// Compares addresses, so v must be an element of list and not a copy. A derivativeOf of 3 makes
// list[2] a state; the subscript stays in range because writeModelDescription checked the numbers
// first.
bool isState(std::span<const DescribedVariable> list, const DescribedVariable& v) {
    for (const DescribedVariable& other : list)
        if (other.derivativeOf > 0 && &list[static_cast<size_t>(other.derivativeOf - 1)] == &v) return true;
    return false;
}
// Outputs, states and derivatives whose initial value the model computes (approx or calculated).
bool isInitialUnknown(std::span<const DescribedVariable> list, const DescribedVariable& v) {
    const Initial initial = effectiveInitial(v.causality, v.variability, v.initial);
    const bool computed = initial == Initial::Approx || initial == Initial::Calculated;
    return computed && (isOutput(list, v) || isDerivative(list, v) || isState(list, v));
}

// The list is in the order of the model variables, so the indices come out ascending.
void writeUnknowns(std::FILE* out, std::span<const DescribedVariable> list, const char* element,
                   bool (*selected)(std::span<const DescribedVariable>, const DescribedVariable&)) {
    // Written even when nothing is selected, so a reader finds an empty list and not a missing
    // one.
    std::fprintf(out, "    <%s>\n", element);
    for (size_t i = 0; i < list.size(); ++i)
        if (selected(list, list[i])) std::fprintf(out, "      <Unknown index=\"%zu\"/>\n", i + 1);
    std::fprintf(out, "    </%s>\n", element);
}

}  // namespace

// Without a precision, to_chars gives the shortest text that reads back as the same double, in any
// locale. NaN and the infinities are spelled as XML Schema wants them, which to_chars would not
// do.
std::string realText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char text[32];
    // The shortest form takes at most 24 characters, as in -2.2250738585072014e-308, so it fits.
    // to_chars adds no null character, hence the string from two pointers.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void writeModelDescription(std::FILE* out, const DescriptionHeader& header, std::span<const DescribedVariable> list) {
    // Runs before any output and before isState subscripts with these numbers: in a list of 5, 0
    // to 5 pass, -1 and 6 throw.
    for (const DescribedVariable& v : list)
        if (v.derivativeOf < 0 || v.derivativeOf > static_cast<int>(list.size()))
            throw std::runtime_error("variable '" + v.name + "': the derivative's state is no variable of the list");
    // FMI's schema fixes the order of the sections, so these calls cannot be swapped.
    writeHeader(out, header);
    writeUnitDefinitions(out, list);
    writeLogCategories(out, header.logCategories);
    if (const auto& e = header.experiment)
        std::fprintf(out, "  <DefaultExperiment startTime=\"%s\" stopTime=\"%s\" stepSize=\"%s\"/>\n", e->startTime,
                     e->stopTime, e->stepSize);
    std::fprintf(out, "  <ModelVariables>\n");
    for (const DescribedVariable& v : list) writeVariable(out, v);
    std::fprintf(out, "  </ModelVariables>\n  <ModelStructure>\n");
    writeUnknowns(out, list, "Outputs", isOutput);
    writeUnknowns(out, list, "Derivatives", isDerivative);
    writeUnknowns(out, list, "InitialUnknowns", isInitialUnknown);
    std::fprintf(out, "  </ModelStructure>\n</fmiModelDescription>\n");
}

int writeModelDescriptionFile(int argc, char** argv, const DescriptionHeader& header,
                              std::span<const DescribedVariable> list) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <modelDescription.xml>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    try {
        writeModelDescription(out, header, list);
    } catch (const std::exception& e) {
        // Closed first, as Windows does not remove an open file; removed, so that no half-written
        // description is taken for a finished one.
        std::fclose(out);
        std::remove(argv[1]);
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    // Buffered text may be written only now, so a full disk can first show in fclose, whose result
    // decides the exit code.
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace fmi2_description
