// Writes Pellidar's modelDescription.xml from the model's variable tables (interface tables for inputs,
// outputs and parameters; states, named locals and table matrices), with its GUID.
#include <stdio.h>

#include <string>
#include <vector>

#include "pellidar_identity.h"
#include "pellidar_variables.h"
#include "vek_value_reference.h"

namespace {

using namespace pellidar;

using vek::kFixedParameter;
using vek::kState;
using vek::kDerivative;
constexpr uint32_t kLocal = vek::kLocalReal;
constexpr uint32_t kInput = vek::kContinuousInput;
constexpr uint32_t kOutput = vek::kContinuousOutput;

uint32_t ValueReference(uint32_t category, int32_t index) {
    return vek::EncodeValueReference(category, static_cast<uint32_t>(index));
}

struct Variable {
    std::string name;
    std::string description;
    uint32_t valueReference;
    const char* causality;
    const char* variability;
    const char* initial; // null: none
    bool isString;
    double start;
    std::string text;       // start of a string
    bool hasStart;
    int derivativeOf = -1;  // position (from 0) of the state variable in the list
    bool isState = false;
};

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

Variable Calculated(const std::string& name, uint32_t vr, const char* causality, const std::string& description = "") {
    return {name, description, vr, causality, "continuous", "calculated", false, 0.0, "", false};
}

std::vector<Variable> Variables() {
    std::vector<Variable> list;
    int32_t reals = 0, strings = 0;
    for (const ParameterInfo& p : kParameterInfo) {
        if (p.type == VEK_PARAMETER_STRING)
            list.push_back({p.name, p.description, ValueReference(kFixedParameter, strings++), "parameter", "fixed",
                            "exact", true, 0.0, p.unitOrString, true});
        else
            list.push_back({p.name, p.description, ValueReference(kFixedParameter, reals++), "parameter", "fixed",
                            "exact", false, p.value, "", true});
    }
    for (const InputInfo& in : kInputInfo)
        list.push_back({in.name, in.description, ValueReference(kInput, in.index), "input", "continuous", nullptr,
                        false, in.start, "", true});
    for (const OutputInfo& out : kOutputInfo)
        list.push_back(Calculated(out.name, ValueReference(kOutput, out.index), "output", out.description));
    const int firstState = static_cast<int>(list.size());
    for (int32_t i = 0; i < kStates; ++i) {
        list.push_back(Calculated(kStateNames[i], ValueReference(kState, i), "local"));
        list.back().isState = true;
    }
    for (int32_t i = 0; i < kStates; ++i) {
        Variable derivative =
            Calculated(std::string("der(") + kStateNames[i] + ")", ValueReference(kDerivative, i), "local");
        derivative.derivativeOf = firstState + i;
        list.push_back(derivative);
    }
    for (const NamedLocal& local : kNamedLocals) list.push_back(Calculated(local.name, ValueReference(kLocal, local.index), "local"));
    for (const NamedMatrix& m : kNamedMatrices)
        for (int32_t r = 0; r < m.rows; ++r)
            for (int32_t c = 0; c < kTableColumns; ++c)
                list.push_back(Calculated(std::string(m.name) + "[" + std::to_string(r + 1) + "," + std::to_string(c + 1) + "]",
                                          ValueReference(kLocal, m.first + r * kTableColumns + c), "local"));
    return list;
}

void WriteVariable(FILE* out, const Variable& v) {
    fprintf(out, "    <ScalarVariable name=\"%s\" valueReference=\"%u\"", Escaped(v.name).c_str(), v.valueReference);
    if (!v.description.empty()) fprintf(out, " description=\"%s\"", Escaped(v.description).c_str());
    fprintf(out, " causality=\"%s\" variability=\"%s\"", v.causality, v.variability);
    if (v.initial) fprintf(out, " initial=\"%s\"", v.initial);
    fprintf(out, ">\n");
    if (v.isString)
        fprintf(out, "      <String start=\"%s\"/>\n", Escaped(v.text).c_str());
    else {
        fprintf(out, "      <Real");
        if (v.derivativeOf >= 0) fprintf(out, " derivative=\"%d\"", v.derivativeOf + 1);
        if (v.hasStart) fprintf(out, " start=\"%.17g\"", v.start);
        fprintf(out, "/>\n");
    }
    fprintf(out, "    </ScalarVariable>\n");
}

bool IsOutput(const Variable& v) { return std::string(v.causality) == "output"; }
bool IsDerivative(const Variable& v) { return v.derivativeOf >= 0; }
// Every output, state and derivative here is initial="calculated".
bool IsInitialUnknown(const Variable& v) { return IsOutput(v) || v.isState || IsDerivative(v); }

// The list is in the order of the model variables, so the indices come out ascending.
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
            "  description=\"Thermal network of the transmission: four heat capacities, seven thermal resistances, "
            "a speed-dependent resistance to the air and an oil cooler\"\n"
            "  generationTool=\"Qorva\" variableNamingConvention=\"structured\" numberOfEventIndicators=\"0\">\n"
            "  <CoSimulation modelIdentifier=\"%s\" canHandleVariableCommunicationStepSize=\"true\"\n"
            "    canInterpolateInputs=\"true\" maxOutputDerivativeOrder=\"0\" canGetAndSetFMUstate=\"true\"\n"
            "    canSerializeFMUstate=\"true\" providesDirectionalDerivative=\"false\"/>\n"
            "  <DefaultExperiment startTime=\"0\" stopTime=\"100\" stepSize=\"0.1\"/>\n"
            "  <ModelVariables>\n",
            kModelName, kGuid, kModelName);
    for (const Variable& v : list) WriteVariable(out, v);
    fprintf(out, "  </ModelVariables>\n  <ModelStructure>\n");
    WriteUnknowns(out, list, "Outputs", IsOutput);
    WriteUnknowns(out, list, "Derivatives", IsDerivative);
    WriteUnknowns(out, list, "InitialUnknowns", IsInitialUnknown);
    fprintf(out, "  </ModelStructure>\n</fmiModelDescription>\n");
    return fclose(out) == 0 ? 0 : 1;
}
