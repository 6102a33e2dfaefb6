// Writes Calvorin's modelDescription.xml from the model's own tables: its parameters, inputs and outputs as the
// library binds them, its states with their derivatives, its named locals and discrete integers, and its GUID.
#include <stdio.h>

#include <charconv>
#include <set>
#include <string>
#include <vector>

#include "calvorin_identity.h"
#include "calvorin_variables.h"

namespace {

using namespace calvorin;

enum class Type { Real, Integer, String };

struct Variable {
    std::string name;
    std::string description;
    uint32_t valueReference;
    Type type;
    const char* causality;
    const char* variability;
    const char* initial;   // null: none
    std::string start;     // empty: no start attribute (strings always carry one)
    std::string unit;
    int derivativeOf = -1; // 1-based position of the state in the list
};

uint32_t ValueReference(uint32_t category, int32_t index) {
    return vek::EncodeValueReference(category, static_cast<uint32_t>(index));
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string Escaped(const std::string& text) {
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

void AddParameters(std::vector<Variable>& list) {
    int32_t position[3] = {0, 0, 0}; // next index in the integer, real and string parameter vectors
    for (const ParameterInfo& p : kParameterInfo) {
        Variable v{p.name, p.description, ValueReference(vek::kFixedParameter, position[p.type]++), Type::Real,
                   "parameter", "fixed", "exact", Number(p.value), p.unitOrString};
        if (p.type == VEK_PARAMETER_INTEGER) {
            v.type = Type::Integer;
            v.start = std::to_string(static_cast<int32_t>(p.value));
            v.unit.clear();
        } else if (p.type == VEK_PARAMETER_STRING) {
            v.type = Type::String;
            v.start = p.unitOrString;
            v.unit.clear();
        }
        list.push_back(v);
    }
}

void AddInputs(std::vector<Variable>& list) {
    for (const InputInfo& in : kInputInfo) {
        const bool real = in.type == VEK_PARAMETER_REAL;
        list.push_back({in.name, in.description,
                        ValueReference(real ? vek::kContinuousInput : vek::kDiscreteInput, in.index),
                        real ? Type::Real : Type::Integer, "input", real ? "continuous" : "discrete", nullptr,
                        real ? Number(in.start) : std::to_string(static_cast<int32_t>(in.start)), in.unit});
    }
}

void AddOutputs(std::vector<Variable>& list) {
    for (const OutputInfo& out : kOutputInfo)
        list.push_back({out.name, out.description, ValueReference(vek::kContinuousOutput, out.index), Type::Real,
                        "output", "continuous", "calculated", "", out.unit});
}

Variable Calculated(const NamedVariable& n) {
    const bool real = n.category == vek::kLocalReal || n.category == vek::kState || n.category == vek::kDerivative;
    return {n.name, n.description, ValueReference(n.category, n.index), real ? Type::Real : Type::Integer, "local",
            real ? "continuous" : "discrete", "calculated", "", n.unit};
}

void AddStates(std::vector<Variable>& list) {
    const int firstState = static_cast<int>(list.size()) + 1;
    for (const NamedVariable& state : kStateVariables) list.push_back(Calculated(state));
    for (const NamedVariable& state : kStateVariables) {
        Variable derivative = Calculated(state);
        derivative.name = std::string("der(") + state.name + ")";
        derivative.description = std::string("Derivative of ") + state.name;
        derivative.valueReference = ValueReference(vek::kDerivative, state.index);
        derivative.unit.clear();
        derivative.derivativeOf = firstState + state.index;
        list.push_back(derivative);
    }
}

std::vector<Variable> Variables() {
    std::vector<Variable> list;
    AddParameters(list);
    AddInputs(list);
    AddOutputs(list);
    AddStates(list);
    for (const NamedVariable& local : NamedLocals()) list.push_back(Calculated(local));
    return list;
}

void WriteUnitDefinitions(FILE* out, const std::vector<Variable>& list) {
    std::set<std::string> units;
    for (const Variable& v : list)
        if (v.type == Type::Real && !v.unit.empty()) units.insert(v.unit);
    fprintf(out, "  <UnitDefinitions>\n");
    for (const std::string& unit : units) fprintf(out, "    <Unit name=\"%s\"/>\n", Escaped(unit).c_str());
    fprintf(out, "  </UnitDefinitions>\n");
}

void WriteVariable(FILE* out, const Variable& v) {
    fprintf(out, "    <ScalarVariable name=\"%s\" valueReference=\"%u\"", Escaped(v.name).c_str(), v.valueReference);
    if (!v.description.empty()) fprintf(out, " description=\"%s\"", Escaped(v.description).c_str());
    fprintf(out, " causality=\"%s\" variability=\"%s\"", v.causality, v.variability);
    if (v.initial) fprintf(out, " initial=\"%s\"", v.initial);
    fprintf(out, ">\n");
    switch (v.type) {
    case Type::String: fprintf(out, "      <String start=\"%s\"/>\n", Escaped(v.start).c_str()); break;
    case Type::Integer:
        fprintf(out, "      <Integer");
        if (!v.start.empty()) fprintf(out, " start=\"%s\"", v.start.c_str());
        fprintf(out, "/>\n");
        break;
    case Type::Real:
        fprintf(out, "      <Real");
        if (!v.unit.empty()) fprintf(out, " unit=\"%s\"", Escaped(v.unit).c_str());
        if (v.derivativeOf > 0) fprintf(out, " derivative=\"%d\"", v.derivativeOf);
        if (!v.start.empty()) fprintf(out, " start=\"%s\"", v.start.c_str());
        fprintf(out, "/>\n");
        break;
    }
    fprintf(out, "    </ScalarVariable>\n");
}

bool IsOutput(const Variable& v) { return std::string(v.causality) == "output"; }
bool IsDerivative(const Variable& v) { return v.derivativeOf > 0; }
bool IsState(const Variable& v) { return v.valueReference >> vek::kCategoryShift == vek::kState; }
// Outputs, states and derivatives are all calculated; no parameter is.
bool IsInitialUnknown(const Variable& v) { return IsOutput(v) || IsState(v) || IsDerivative(v); }

void WriteUnknowns(FILE* out, const std::vector<Variable>& list, const char* element, bool (*selected)(const Variable&)) {
    fprintf(out, "    <%s>\n", element);
    for (size_t i = 0; i < list.size(); ++i)
        if (selected(list[i])) fprintf(out, "      <Unknown index=\"%zu\"/>\n", i + 1);
    fprintf(out, "    </%s>\n", element);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <modelDescription.xml>\n", argv[0]);
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    const std::vector<Variable> list = Variables();
    fprintf(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"%s\" guid=\"%s\"\n"
            "  description=\"Drivetrain of the transmission: starting device with clutch and drag-torque map, "
            "gearbox with loss maps, final drive, drive shaft and oil-pump losses\"\n"
            "  generationTool=\"Qorva\" variableNamingConvention=\"structured\" numberOfEventIndicators=\"%d\">\n"
            "  <CoSimulation modelIdentifier=\"%s\" canHandleVariableCommunicationStepSize=\"true\"\n"
            "    canInterpolateInputs=\"true\" maxOutputDerivativeOrder=\"0\" canGetAndSetFMUstate=\"true\"\n"
            "    canSerializeFMUstate=\"true\" providesDirectionalDerivative=\"false\"/>\n",
            kModelName, kGuid, kZeroFunctions, kModelName);
    WriteUnitDefinitions(out, list);
    fprintf(out, "  <ModelVariables>\n");
    for (const Variable& v : list) WriteVariable(out, v);
    fprintf(out, "  </ModelVariables>\n  <ModelStructure>\n");
    WriteUnknowns(out, list, "Outputs", IsOutput);
    WriteUnknowns(out, list, "Derivatives", IsDerivative);
    WriteUnknowns(out, list, "InitialUnknowns", IsInitialUnknown);
    fprintf(out, "  </ModelStructure>\n</fmiModelDescription>\n");
    return fclose(out) == 0 ? 0 : 1;
}
