// Pellidar's continuous equations: the heat flows of the network, the four temperature derivatives, the
// outputs, and the remembered solutions of the scalar equations.
#include <stdio.h>

#include <string>

#include "model_tables.h"
#include "model_template.h"
#include "pellidar_identity.h"
#include "pellidar_model.h"
#include "tables_and_strings.h"

namespace pellidar {

namespace {

using vek_model::Guarded;

constexpr const char* kSingularSystem = "Singular inconsistent scalar system for ";

// How an equation's coefficient a and right side b come from the variables it relates. The flow Q through a
// resistance R with the temperature difference dT: -R Q = -dT. The flow from the case housing to the air,
// whose difference dTAir is taken the other way round (air minus housing): R_air Q = -dTAir. The derivative
// of a node's temperature from its heat capacity C and the net flow into it: -C der(T) = -net flow.
enum class Law : int32_t { resistance, airResistance, heatCapacity };

struct ScalarEquation {
    Equation id;
    int32_t solved;
    const char* name;
    int32_t initialNumber; // 1 .. 12, its place in the initialization
    Law law;
    int32_t coefficient; // R, R_air or C
    int32_t rightSide;   // dT, dTAir or the net flow
};

// Indexed by Equation. An equation's number in the continuous equations is its place here (1 .. 12).
constexpr ScalarEquation kEquations[kScalarEquations] = {
    {Equation::sdEngineQ, var::sdEngineQ, "startDevice.RtoEngine.port_a.Q_flow", 1, Law::resistance, var::sdEngineR,
     var::sdEngineDT},
    {Equation::oilSdQ, var::oilSdQ, "oil.RtoStartingDevice.port_a.Q_flow", 2, Law::resistance, var::oilSdR,
     var::oilSdDT},
    {Equation::oilGearQ, var::oilGearQ, "oil.RtoGear.port_a.Q_flow", 3, Law::resistance, var::oilGearR,
     var::oilGearDT},
    {Equation::chAirQ, var::chAirQ, "caseHousing.thQfOut9.heatFlowSensor4.port_a.Q_flow", 10, Law::airResistance,
     var::speedTableY, var::chDTAir},
    {Equation::chSdQ, var::chSdQ, "caseHousing.RtoStartingDevice.port_a.Q_flow", 4, Law::resistance, var::chSdR,
     var::chSdDT},
    {Equation::derStartDevice, var::derivatives + kStartDevice, "der(startDevice.startDeviceHeatCapacity.T)", 5,
     Law::heatCapacity, var::sdCapacity, var::sdNetFlow},
    {Equation::chOilQ, var::chOilQ, "caseHousing.RtoOil.port_a.Q_flow", 6, Law::resistance, var::chOilR,
     var::chOilDT},
    {Equation::derOil, var::derivatives + kOil, "der(oil.oilHeatCapacity.T)", 12, Law::heatCapacity,
     var::oilCapacity, var::oilNetFlow},
    {Equation::chGearQ, var::chGearQ, "caseHousing.RtoGear.port_a.Q_flow", 7, Law::resistance, var::chGearR,
     var::chGearDT},
    {Equation::derGear, var::derivatives + kGear, "der(gear.gearHeatCapacity.T)", 8, Law::heatCapacity,
     var::gearCapacity, var::gearNetFlow},
    {Equation::chEngineQ, var::chEngineQ, "caseHousing.RtoEngine.port_a.Q_flow", 9, Law::resistance, var::chEngineR,
     var::chEngineDT},
    {Equation::derCaseHousing, var::derivatives + kCaseHousing, "der(caseHousing.caseHousingHeatCapacity.T)", 11,
     Law::heatCapacity, var::chCapacity, var::chNetFlow},
};
static_assert(vek_model::RowsInEnumOrder(kEquations));

const ScalarEquation& EquationOf(Equation equation) { return kEquations[static_cast<int32_t>(equation)]; }
int32_t NumberOf(Equation equation) { return static_cast<int32_t>(equation) + 1; }

struct Coefficients {
    double a, b;
};
Coefficients CoefficientsOf(const ModelContext* sd, const ScalarEquation& equation) {
    const double* v = sd->realVars;
    const double r = v[equation.coefficient];
    return {equation.law == Law::airResistance ? r : -r, -v[equation.rightSide]};
}

// Condition texts "_b__<k>==0.": k is 2 n for equation n of the initialization and 24 + 2 n for equation n of
// the continuous equations; their asserts are n and 12 + n.
constexpr int32_t kInitialConditionOffset = 0, kConditionOffset = 24, kConditionStride = 2;
constexpr int32_t kInitialAssertOffset = 0, kAssertOffset = 12;

struct OutputFormula {
    Output id;
    int32_t variable;
    int32_t gain;
    int32_t source;  // real variable, or state when fromState
    bool fromState;
    bool negated;
};

// Indexed by Output.
constexpr OutputFormula kOutputs[kRealOutputs] = {
    {kQfOutCHtoEN, var::QfOutCHtoEN, var::QfOutCHtoENGain, var::chEngineQ, false, false},
    {kQfOutSDtoEN, var::QfOutSDtoEN, var::QfOutSDtoENGain, var::sdEngineQ, false, false},
    {kQfOutOCtoTS, var::QfOutOCtoTS, var::QfOutOCtoTSGain, var::coolerQ, false, true},
    {kNuOil, var::nuOil, var::nuOilGain, var::oilNu, false, false},
    {kEtaOil, var::etaOil, var::etaOilGain, var::etaTableY, false, false},
    {kToutOil, var::ToutOil, var::ToutOilGain, kOil, true, false},
    {kQfOutCHtoAir, var::QfOutCHtoAir, var::QfOutCHtoAirGain, var::chAirQ, false, false},
    {kToutOiltoOC, var::ToutOiltoOC, var::ToutOiltoOCGain, kOil, true, false},
    {kQfOutOCtoOil, var::QfOutOCtoOil, var::QfOutOCtoOilGain, var::coolerQ, false, false},
    {kToutSDtoOil, var::ToutSDtoOil, var::ToutSDtoOilGain, kStartDevice, true, false},
    {kQfOutOiltoSD, var::QfOutOiltoSD, var::QfOutOiltoSDGain, var::oilSdQ, false, false},
    {kToutSDtoCH, var::ToutSDtoCH, var::ToutSDtoCHGain, kStartDevice, true, false},
    {kQfOutCHtoSD, var::QfOutCHtoSD, var::QfOutCHtoSDGain, var::chSdQ, false, false},
    {kToutOiltoCH, var::ToutOiltoCH, var::ToutOiltoCHGain, kOil, true, false},
    {kQfoutCHtoOil, var::QfoutCHtoOil, var::QfoutCHtoOilGain, var::chOilQ, false, false},
    {kQfOiltoGear, var::QfOiltoGear, var::QfOiltoGearGain, var::oilGearQ, false, false},
    {kToutGeartoOil, var::ToutGeartoOil, var::ToutGeartoOilGain, kGear, true, false},
    {kToutGeartoCH, var::ToutGeartoCH, var::ToutGeartoCHGain, kGear, true, false},
    {kQfOutCHtoGear, var::QfOutCHtoGear, var::QfOutCHtoGearGain, var::chGearQ, false, false},
};
static_assert(vek_model::RowsInEnumOrder(kOutputs));

// a x = b into the solved variable, which holds its fallback value: a = 0 keeps it, and with b != 0 fails
// the assert.
void Solve(ModelContext* sd, const ScalarEquation& equation, int32_t slot, Coefficients c, int32_t conditionNumber,
           int32_t assertIndex) {
    double* v = sd->realVars;
    v[slot + kCoefficient] = c.a;
    v[slot + kRightSide] = c.b;
    auto reportSingular = [&] {
        char condition[32];
        snprintf(condition, sizeof condition, "_b__%d==0.", static_cast<int>(conditionNumber));
        const std::string message = std::string(kSingularSystem) + equation.name;
        ModelAssert(0, condition, message.c_str(), &sd->runtime, 0, assertIndex, sd->time, kModelName);
    };
    const double fallback = v[equation.solved];
    v[equation.solved] = vek_model::solveScalarEquation(v[slot + kCoefficient], v[slot + kRightSide], fallback,
                                                        reportSingular);
}

void ResetCallPools(ModelContext* sd) { WorkspacePoolsReset(&sd->callPools); }

int32_t ResidualsBody(ModelContext* sd) {
    double* v = sd->realVars;
    const double* u = sd->realInputs;
    ComputeTemperatureDifference(sd, HeatPath::sdEngine);
    ResetCallPools(sd);
    SolveEquation(sd, Equation::sdEngineQ);
    v[var::coolerU2] = FlowInLitresPerMinute(u[kVIdot2OilCooler]);
    v[var::coolerU1] = FlowInLitresPerMinute(u[kVIdot1OilCooler]);
    ComputeTemperatureDifference(sd, HeatPath::cooler);
    v[var::coolerTableY] = CoolerConductance(sd);
    v[var::coolerQ] = CoolerHeatFlow(v[var::coolerDT], v[var::coolerTableY]);
    v[var::oilTDegC] = CelsiusOf(sd->x[kOil]);
    v[var::nuTableY] = Lookup1D(sd, kNuTableHandle, v[var::oilTDegC]);
    v[var::etaTableY] = Lookup1D(sd, kEtaTableHandle, v[var::oilTDegC]);
    ComputeTemperatureDifference(sd, HeatPath::oilSd);
    SolveEquation(sd, Equation::oilSdQ);
    ComputeTemperatureDifference(sd, HeatPath::oilGear);
    SolveEquation(sd, Equation::oilGearQ);
    ComputeTemperatureDifference(sd, HeatPath::chAir);
    v[var::speedTableU] = VehicleSpeedInKmh(u[kVCaseHousing]);
    v[var::speedTableY] = Lookup1D(sd, kSpeedTableHandle, v[var::speedTableU]);
    SolveEquation(sd, Equation::chAirQ);
    ComputeTemperatureDifference(sd, HeatPath::chSd);
    SolveEquation(sd, Equation::chSdQ);
    v[var::sdNetFlow] = NetFlowIntoStartDevice(sd);
    SolveEquation(sd, Equation::derStartDevice);
    ComputeTemperatureDifference(sd, HeatPath::chOil);
    SolveEquation(sd, Equation::chOilQ);
    v[var::oilNetFlow] = NetFlowIntoOil(sd);
    SolveEquation(sd, Equation::derOil);
    ComputeTemperatureDifference(sd, HeatPath::chGear);
    SolveEquation(sd, Equation::chGearQ);
    v[var::gearNetFlow] = NetFlowIntoGear(sd);
    SolveEquation(sd, Equation::derGear);
    ComputeTemperatureDifference(sd, HeatPath::chEngine);
    SolveEquation(sd, Equation::chEngineQ);
    v[var::chNetFlow] = NetFlowIntoCaseHousing(sd);
    SolveEquation(sd, Equation::derCaseHousing);
    for (int32_t i = 0; i < kStates; ++i) sd->xdot[i] = v[var::derivatives + i];
    return 0;
}

int32_t OutputsBody(ModelContext* sd) {
    double* v = sd->realVars;
    v[var::oilNu] = SquareMetresPerSecond(v[var::nuTableY]);
    for (int32_t k = 0; k < kRealOutputs; ++k) ComputeOutputVariable(sd, static_cast<Output>(k));
    ComputeFlowAtPortB(sd, HeatPath::cooler);
    for (int32_t k = 0; k < kRealOutputs; ++k) sd->realOutputs[k] = v[kOutputs[k].variable];
    return 0;
}

} // namespace

double Lookup1D(ModelContext* sd, TableHandle handle, double u) {
    const double y = vek_model::combiTable1DValue(sd, sd->externalObjects[handle], kTableColumnPosition, u);
    ResetCallPools(sd);
    return y;
}

double CoolerConductance(ModelContext* sd) {
    const double* v = sd->realVars;
    const double y =
        vek_model::combiTable2DValue(sd, sd->externalObjects[kCoolerTableHandle], v[var::coolerU1], v[var::coolerU2]);
    ResetCallPools(sd);
    return y;
}

void SolveEquation(ModelContext* sd, Equation equation) {
    const int32_t n = NumberOf(equation);
    const int32_t slot = var::scalarWork + kSlots * (n - 1);
    const ScalarEquation& solved = EquationOf(equation);
    sd->realVars[solved.solved] = sd->realVars[RememberedSolution(equation)];
    Solve(sd, solved, slot, CoefficientsOf(sd, solved), kConditionOffset + kConditionStride * n, kAssertOffset + n);
}

void SolveInitialEquation(ModelContext* sd, Equation equation) {
    const ScalarEquation& solved = EquationOf(equation);
    const int32_t n = solved.initialNumber;
    sd->realVars[solved.solved] = 0.0;
    Solve(sd, solved, var::initialScalarWork + kInitialSlots * (n - 1), CoefficientsOf(sd, solved),
          kInitialConditionOffset + kConditionStride * n, kInitialAssertOffset + n);
}

void ComputeOutputVariable(ModelContext* sd, Output output) {
    const OutputFormula& f = kOutputs[output];
    double* v = sd->realVars;
    const double product = v[f.gain] * (f.fromState ? sd->x[f.source] : v[f.source]);
    v[f.variable] = f.negated ? -product : product;
}

int32_t residuals(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return ResidualsBody(sd); });
}

int32_t outputs(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return OutputsBody(sd); });
}

// Remembers each equation's solution for the next evaluation's fallback.
void updateMemory(ModelContext* sd) {
    double* v = sd->realVars;
    for (int32_t n = 0; n < kScalarEquations; ++n) {
        const auto equation = static_cast<Equation>(n);
        v[RememberedSolution(equation)] = v[EquationOf(equation).solved];
    }
}

} // namespace pellidar
