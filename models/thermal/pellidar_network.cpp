// The heat paths of Pellidar's network and the net flows into its nodes (see pellidar_network.h).
#include "pellidar_network.h"

#include <variant>

#include "model_tables.h"
#include "pellidar_vectors.h"

namespace pellidar {

namespace {

// A temperature at one end of a heat path: a node (a state) or a boundary temperature (an input).
using Temperature = std::variant<State, Input>;

// Indexed by HeatPath: the difference from - to, and the heat flows at ports a and b.
struct HeatPathVariables {
    HeatPath id;
    RealVar difference;
    Temperature from, to;
    RealVar flowAtA, flowAtB;
};
constexpr HeatPathVariables kPaths[kHeatPaths] = {
    {HeatPath::sdEngine, var::sdEngineDT, kStartDevice, kTinENtoSD, var::sdEngineQ, var::sdEngineQb},
    {HeatPath::cooler, var::coolerDT, kOil, kTinTStoOC, var::coolerQ, var::coolerQb},
    {HeatPath::oilSd, var::oilSdDT, kOil, kStartDevice, var::oilSdQ, var::oilSdQb},
    {HeatPath::oilGear, var::oilGearDT, kOil, kGear, var::oilGearQ, var::oilGearQb},
    {HeatPath::chAir, var::chDTAir, kTinAirtoCH, kCaseHousing, var::chAirQ, var::chAirQb},
    {HeatPath::chSd, var::chSdDT, kCaseHousing, kStartDevice, var::chSdQ, var::chSdQb},
    {HeatPath::chOil, var::chOilDT, kCaseHousing, kOil, var::chOilQ, var::chOilQb},
    {HeatPath::chGear, var::chGearDT, kCaseHousing, kGear, var::chGearQ, var::chGearQb},
    {HeatPath::chEngine, var::chEngineDT, kCaseHousing, kTinENtoCH, var::chEngineQ, var::chEngineQb},
};
static_assert(vek_model::RowsInEnumOrder(kPaths));

const HeatPathVariables& VariablesOf(HeatPath path) { return kPaths[static_cast<int32_t>(path)]; }

double TemperatureOf(const ModelContext* sd, Temperature t) {
    if (const State* node = std::get_if<State>(&t)) return States(sd)[*node];
    return Inputs(sd)[*std::get_if<Input>(&t)];
}

} // namespace

void ComputeTemperatureDifference(ModelContext* sd, HeatPath path) {
    const HeatPathVariables& p = VariablesOf(path);
    Reals(sd)[p.difference] = TemperatureOf(sd, p.from) - TemperatureOf(sd, p.to);
}

void ComputeFlowAtPortB(ModelContext* sd, HeatPath path) {
    const HeatPathVariables& p = VariablesOf(path);
    const auto v = Reals(sd);
    v[p.flowAtB] = -v[p.flowAtA];
}

double NetFlowIntoStartDevice(const ModelContext* sd) {
    const auto v = Reals(sd);
    return ((v[var::chSdQ] + Inputs(sd)[kQfStartDevice]) + v[var::oilSdQ]) - v[var::sdEngineQ];
}

double NetFlowIntoOil(const ModelContext* sd) {
    const auto v = Reals(sd);
    return ((v[var::chOilQ] + Inputs(sd)[kQfOil]) + v[var::coolerQ]) - (v[var::oilSdQ] + v[var::oilGearQ]);
}

double NetFlowIntoGear(const ModelContext* sd) {
    const auto v = Reals(sd);
    return (v[var::chGearQ] + Inputs(sd)[kQfGear]) + v[var::oilGearQ];
}

double NetFlowIntoCaseHousing(const ModelContext* sd) {
    const auto v = Reals(sd);
    return -((((v[var::chGearQ] + v[var::chEngineQ]) + v[var::chOilQ]) + v[var::chSdQ]) + v[var::chAirQ]);
}

} // namespace pellidar
