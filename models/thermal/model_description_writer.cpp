// Writes Pellidar's modelDescription.xml from the model's own tables (inputs, outputs, parameters), its
// states and its named local variables, with its GUID.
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
};

struct Named {
    int32_t index;
    const char* name;
};

// Named local real variables (the copies of the outputs and the state derivatives are listed as outputs and
// derivatives).
constexpr Named kLocals[] = {
    {32, "caseHousing.c2"}, {33, "caseHousing.R2"}, {34, "caseHousing.R3"}, {35, "caseHousing.R4"},
    {36, "caseHousing.R5"}, {37, "caseHousing.T1"},
    {39, "caseHousing.RtoEngine.R"}, {40, "caseHousing.RtoEngine.dT"}, {41, "caseHousing.RtoEngine.port_a.Q_flow"},
    {48, "caseHousing.RtoGear.R"}, {49, "caseHousing.RtoGear.dT"}, {50, "caseHousing.RtoGear.port_a.Q_flow"},
    {57, "caseHousing.RtoOil.R"}, {58, "caseHousing.RtoOil.dT"}, {59, "caseHousing.RtoOil.port_a.Q_flow"},
    {66, "caseHousing.RtoStartingDevice.R"}, {67, "caseHousing.RtoStartingDevice.dT"},
    {68, "caseHousing.RtoStartingDevice.port_a.Q_flow"},
    {75, "caseHousing.caseHousingHeatCapacity.C"}, {77, "caseHousing.caseHousingHeatCapacity.T_start"},
    {78, "caseHousing.caseHousingHeatCapacity.port.Q_flow"},
    {119, "caseHousing.RtoEngine.port_b.Q_flow"},
    {129, "caseHousing.thQfOut9.heatFlowSensor4.port_a.Q_flow"},
    {142, "caseHousing.thQfOut9.heatFlowSensor4.port_b.Q_flow"},
    {143, "caseHousing.dTAir"}, {150, "caseHousing.thermalRVsVehicleVTable.tableOnFileRead"},
    {189, "gear.c3"}, {190, "gear.T2"}, {195, "gear.gearHeatCapacity.C"}, {197, "gear.gearHeatCapacity.T_start"},
    {198, "gear.gearHeatCapacity.port.Q_flow"}, {200, "caseHousing.RtoGear.port_b.Q_flow"},
    {211, "oil.RtoGear.port_b.Q_flow"},
    {222, "oil.c4"}, {223, "oil.R6"}, {224, "oil.R7"}, {225, "oil.T3"}, {227, "oil.etaTable.y"}, {228, "oil.nu"},
    {232, "oil.RtoGear.R"}, {233, "oil.RtoGear.dT"}, {234, "oil.RtoGear.port_a.Q_flow"},
    {241, "oil.RtoStartingDevice.R"}, {242, "oil.RtoStartingDevice.dT"}, {243, "oil.RtoStartingDevice.port_a.Q_flow"},
    {250, "oil.etaTable.tableOnFileRead"}, {251, "oil.nuTable.tableOnFileRead"}, {252, "oil.oilHeatCapacity.C"},
    {254, "oil.oilHeatCapacity.T_start"}, {255, "oil.oilHeatCapacity.port.Q_flow"},
    {285, "caseHousing.RtoOil.port_b.Q_flow"}, {299, "oilCooler.port_b.Q_flow"},
    {307, "oilCooler.QfToWaterTable.tableOnFileRead"}, {308, "oilCooler.QfToWaterTable.y"}, {309, "oilCooler.dT"},
    {310, "oilCooler.port_a.Q_flow"}, {311, "oilCooler.QfToWaterTable.u1"}, {312, "oilCooler.QfToWaterTable.u2"},
    {313, "startDevice.c1"}, {314, "startDevice.R1"}, {315, "startDevice.T0"},
    {320, "startDevice.RtoEngine.R"}, {321, "startDevice.RtoEngine.dT"}, {322, "startDevice.RtoEngine.port_a.Q_flow"},
    {329, "startDevice.startDeviceHeatCapacity.C"}, {331, "startDevice.startDeviceHeatCapacity.T_start"},
    {332, "startDevice.startDeviceHeatCapacity.port.Q_flow"}, {337, "startDevice.RtoEngine.port_b.Q_flow"},
    {347, "caseHousing.RtoStartingDevice.port_b.Q_flow"}, {358, "oil.RtoStartingDevice.port_b.Q_flow"},
    {369, "caseHousing.thermalRVsVehicleVTable.u"}, {370, "caseHousing.thermalRVsVehicleVTable.y"},
    {371, "oil.nuTable.y"}, {372, "oil.T_degC"},
};

struct NamedMatrix {
    int32_t first;
    int32_t rows;
    const char* name;
};

constexpr NamedMatrix kMatrices[] = {
    {var::speedTable, kSpeedTableRows, "caseHousing.thermalRVsVehicleVTable.table"},
    {var::etaTable, kOilTableRows, "oil.etaTable.table"},
    {var::nuTable, kOilTableRows, "oil.nuTable.table"},
    {var::chTable1, kSpeedTableRows, "caseHousing.table1"},
    {var::oilEtaTable1, kOilTableRows, "oil.EtaTable1"},
    {var::oilNutable1, kOilTableRows, "oil.Nutable1"},
};

constexpr const char* kStateNames[kStates] = {"caseHousing.caseHousingHeatCapacity.T", "gear.gearHeatCapacity.T",
                                              "oil.oilHeatCapacity.T", "startDevice.startDeviceHeatCapacity.T"};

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
    for (int32_t i = 0; i < kStates; ++i) list.push_back(Calculated(kStateNames[i], ValueReference(kState, i), "local"));
    for (int32_t i = 0; i < kStates; ++i) {
        Variable derivative =
            Calculated(std::string("der(") + kStateNames[i] + ")", ValueReference(kDerivative, i), "local");
        derivative.derivativeOf = firstState + i;
        list.push_back(derivative);
    }
    for (const Named& local : kLocals) list.push_back(Calculated(local.name, ValueReference(kLocal, local.index), "local"));
    for (const NamedMatrix& m : kMatrices)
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

void WriteUnknowns(FILE* out, const std::vector<Variable>& list, const char* element, bool outputs, bool derivatives) {
    fprintf(out, "    <%s>\n", element);
    for (size_t i = 0; i < list.size(); ++i) {
        const bool isOutput = std::string(list[i].causality) == "output";
        const bool isDerivative = list[i].derivativeOf >= 0;
        if ((outputs && isOutput) || (derivatives && isDerivative)) fprintf(out, "      <Unknown index=\"%zu\"/>\n", i + 1);
    }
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
    WriteUnknowns(out, list, "Outputs", true, false);
    WriteUnknowns(out, list, "Derivatives", false, true);
    WriteUnknowns(out, list, "InitialUnknowns", true, true);
    fprintf(out, "  </ModelStructure>\n</fmiModelDescription>\n");
    return fclose(out) == 0 ? 0 : 1;
}
