// The heat paths of Pellidar's network and the net flows into its nodes (see pellidar_network.h).
#include "pellidar_network.h"

#include "model_tables.h"

namespace pellidar {

namespace {

// A temperature at one end of a heat path: a node (a state) or a boundary temperature (an input).
struct Temperature {
    bool boundary;
    int32_t index;
};
constexpr Temperature NodeTemperature(State node) { return {false, node}; }
constexpr Temperature BoundaryTemperature(Input input) { return {true, input}; }

// Indexed by HeatPath: the difference from - to, and the heat flows at ports a and b.
struct HeatPathVariables {
    HeatPath id;
    int32_t difference;
    Temperature from, to;
    int32_t flowAtA, flowAtB;
};
constexpr HeatPathVariables kPaths[kHeatPaths] = {
    {HeatPath::sdEngine, var::sdEngineDT, NodeTemperature(kStartDevice), BoundaryTemperature(kTinENtoSD),
     var::sdEngineQ, var::sdEngineQb},
    {HeatPath::cooler, var::coolerDT, NodeTemperature(kOil), BoundaryTemperature(kTinTStoOC), var::coolerQ,
     var::coolerQb},
    {HeatPath::oilSd, var::oilSdDT, NodeTemperature(kOil), NodeTemperature(kStartDevice), var::oilSdQ, var::oilSdQb},
    {HeatPath::oilGear, var::oilGearDT, NodeTemperature(kOil), NodeTemperature(kGear), var::oilGearQ, var::oilGearQb},
    {HeatPath::chAir, var::chDTAir, BoundaryTemperature(kTinAirtoCH), NodeTemperature(kCaseHousing), var::chAirQ,
     var::chAirQb},
    {HeatPath::chSd, var::chSdDT, NodeTemperature(kCaseHousing), NodeTemperature(kStartDevice), var::chSdQ,
     var::chSdQb},
    {HeatPath::chOil, var::chOilDT, NodeTemperature(kCaseHousing), NodeTemperature(kOil), var::chOilQ, var::chOilQb},
    {HeatPath::chGear, var::chGearDT, NodeTemperature(kCaseHousing), NodeTemperature(kGear), var::chGearQ,
     var::chGearQb},
    {HeatPath::chEngine, var::chEngineDT, NodeTemperature(kCaseHousing), BoundaryTemperature(kTinENtoCH),
     var::chEngineQ, var::chEngineQb},
};
static_assert(vek_model::RowsInEnumOrder(kPaths));

const HeatPathVariables& VariablesOf(HeatPath path) { return kPaths[static_cast<int32_t>(path)]; }

double TemperatureOf(const ModelContext* sd, Temperature t) {
    return t.boundary ? sd->realInputs[t.index] : sd->x[t.index];
}

} // namespace

void ComputeTemperatureDifference(ModelContext* sd, HeatPath path) {
    const HeatPathVariables& p = VariablesOf(path);
    sd->realVars[p.difference] = TemperatureOf(sd, p.from) - TemperatureOf(sd, p.to);
}

void ComputeFlowAtPortB(ModelContext* sd, HeatPath path) {
    const HeatPathVariables& p = VariablesOf(path);
    sd->realVars[p.flowAtB] = -sd->realVars[p.flowAtA];
}

double NetFlowIntoStartDevice(const ModelContext* sd) {
    const double* v = sd->realVars;
    return ((v[var::chSdQ] + sd->realInputs[kQfStartDevice]) + v[var::oilSdQ]) - v[var::sdEngineQ];
}

double NetFlowIntoOil(const ModelContext* sd) {
    const double* v = sd->realVars;
    return ((v[var::chOilQ] + sd->realInputs[kQfOil]) + v[var::coolerQ]) - (v[var::oilSdQ] + v[var::oilGearQ]);
}

double NetFlowIntoGear(const ModelContext* sd) {
    const double* v = sd->realVars;
    return (v[var::chGearQ] + sd->realInputs[kQfGear]) + v[var::oilGearQ];
}

double NetFlowIntoCaseHousing(const ModelContext* sd) {
    const double* v = sd->realVars;
    return -((((v[var::chGearQ] + v[var::chEngineQ]) + v[var::chOilQ]) + v[var::chSdQ]) + v[var::chAirQ]);
}

} // namespace pellidar
