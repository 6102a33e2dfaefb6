// Pellidar's continuous equations: the heat flows of the network, the four temperature derivatives, the
// outputs, and the remembered solutions of the scalar equations.
#include <stdio.h>

#include <string>

#include "model_template.h"
#include "pellidar_identity.h"
#include "pellidar_model.h"
#include "tables_and_strings.h"

namespace pellidar {

namespace {

using vek_model::Guarded;

constexpr const char* kSingularSystem = "Singular inconsistent scalar system for ";

struct ScalarEquation {
    int32_t solved;
    const char* name;
    int32_t initialNumber; // 1 .. 12, its place in the initialization
};

// Indexed by Equation. An equation's number in the continuous equations is its place here (1 .. 12).
constexpr ScalarEquation kEquations[kScalarEquations] = {
    {var::sdEngineQ, "startDevice.RtoEngine.port_a.Q_flow", 1},
    {var::oilSdQ, "oil.RtoStartingDevice.port_a.Q_flow", 2},
    {var::oilGearQ, "oil.RtoGear.port_a.Q_flow", 3},
    {var::chAirQ, "caseHousing.thQfOut9.heatFlowSensor4.port_a.Q_flow", 10},
    {var::chSdQ, "caseHousing.RtoStartingDevice.port_a.Q_flow", 4},
    {var::derivatives + kStartDevice, "der(startDevice.startDeviceHeatCapacity.T)", 5},
    {var::chOilQ, "caseHousing.RtoOil.port_a.Q_flow", 6},
    {var::derivatives + kOil, "der(oil.oilHeatCapacity.T)", 12},
    {var::chGearQ, "caseHousing.RtoGear.port_a.Q_flow", 7},
    {var::derivatives + kGear, "der(gear.gearHeatCapacity.T)", 8},
    {var::chEngineQ, "caseHousing.RtoEngine.port_a.Q_flow", 9},
    {var::derivatives + kCaseHousing, "der(caseHousing.caseHousingHeatCapacity.T)", 11},
};

const ScalarEquation& EquationOf(Equation equation) { return kEquations[static_cast<int32_t>(equation)]; }
int32_t NumberOf(Equation equation) { return static_cast<int32_t>(equation) + 1; }

// Condition texts "_b__<k>==0.": k is 2 n for equation n of the initialization and 24 + 2 n for equation n of
// the continuous equations; their asserts are n and 12 + n.
constexpr int32_t kInitialConditionOffset = 0, kConditionOffset = 24, kConditionStride = 2;
constexpr int32_t kInitialAssertOffset = 0, kAssertOffset = 12;

struct OutputFormula {
    int32_t variable;
    int32_t gain;
    int32_t source;  // real variable, or state when fromState
    bool fromState;
    bool negated;
};

// Indexed by Output.
constexpr OutputFormula kOutputs[kRealOutputs] = {
    {var::QfOutCHtoEN, var::QfOutCHtoENGain, var::chEngineQ, false, false},
    {var::QfOutSDtoEN, var::QfOutSDtoENGain, var::sdEngineQ, false, false},
    {var::QfOutOCtoTS, var::QfOutOCtoTSGain, var::coolerQ, false, true},
    {var::nuOil, var::nuOilGain, var::oilNu, false, false},
    {var::etaOil, var::etaOilGain, var::etaTableY, false, false},
    {var::ToutOil, var::ToutOilGain, kOil, true, false},
    {var::QfOutCHtoAir, var::QfOutCHtoAirGain, var::chAirQ, false, false},
    {var::ToutOiltoOC, var::ToutOiltoOCGain, kOil, true, false},
    {var::QfOutOCtoOil, var::QfOutOCtoOilGain, var::coolerQ, false, false},
    {var::ToutSDtoOil, var::ToutSDtoOilGain, kStartDevice, true, false},
    {var::QfOutOiltoSD, var::QfOutOiltoSDGain, var::oilSdQ, false, false},
    {var::ToutSDtoCH, var::ToutSDtoCHGain, kStartDevice, true, false},
    {var::QfOutCHtoSD, var::QfOutCHtoSDGain, var::chSdQ, false, false},
    {var::ToutOiltoCH, var::ToutOiltoCHGain, kOil, true, false},
    {var::QfoutCHtoOil, var::QfoutCHtoOilGain, var::chOilQ, false, false},
    {var::QfOiltoGear, var::QfOiltoGearGain, var::oilGearQ, false, false},
    {var::ToutGeartoOil, var::ToutGeartoOilGain, kGear, true, false},
    {var::ToutGeartoCH, var::ToutGeartoCHGain, kGear, true, false},
    {var::QfOutCHtoGear, var::QfOutCHtoGearGain, var::chGearQ, false, false},
};

// a x = b into the solved variable, which holds its fallback value: a = 0 keeps it, and with b != 0 fails
// the assert.
void Solve(ModelContext* sd, const ScalarEquation& equation, int32_t slot, double a, double b, int32_t conditionNumber,
           int32_t assertIndex) {
    double* v = sd->realVars;
    v[slot + kCoefficient] = a;
    v[slot + kRightSide] = b;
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

double Lookup1D(ModelContext* sd, int32_t handle, double u) {
    const double y = vek_model::combiTable1DValue(sd, sd->externalObjects[handle], kTableColumnPosition, u);
    ResetCallPools(sd);
    return y;
}

int32_t ResidualsBody(ModelContext* sd) {
    double* v = sd->realVars;
    const double* x = sd->x;
    const double* u = sd->realInputs;
    v[var::sdEngineDT] = x[kStartDevice] - u[kTinENtoSD];
    ResetCallPools(sd);
    SolveEquation(sd, Equation::sdEngineQ, -v[var::sdEngineR], -v[var::sdEngineDT]);
    v[var::coolerU2] = u[kVIdot2OilCooler] * kLitrePerMinPerCubicMetrePerSecond;
    v[var::coolerU1] = u[kVIdot1OilCooler] * kLitrePerMinPerCubicMetrePerSecond;
    v[var::coolerDT] = x[kOil] - u[kTinTStoOC];
    v[var::coolerTableY] =
        vek_model::combiTable2DValue(sd, sd->externalObjects[kCoolerTableHandle], v[var::coolerU1], v[var::coolerU2]);
    ResetCallPools(sd);
    v[var::coolerQ] = -(v[var::coolerDT] * v[var::coolerTableY]);
    v[var::oilTDegC] = x[kOil] - kZeroCelsius;
    v[var::nuTableY] = Lookup1D(sd, kNuTableHandle, v[var::oilTDegC]);
    v[var::etaTableY] = Lookup1D(sd, kEtaTableHandle, v[var::oilTDegC]);
    v[var::oilSdDT] = x[kOil] - x[kStartDevice];
    SolveEquation(sd, Equation::oilSdQ, -v[var::oilSdR], -v[var::oilSdDT]);
    v[var::oilGearDT] = x[kOil] - x[kGear];
    SolveEquation(sd, Equation::oilGearQ, -v[var::oilGearR], -v[var::oilGearDT]);
    v[var::chDTAir] = u[kTinAirtoCH] - x[kCaseHousing];
    v[var::speedTableU] = u[kVCaseHousing] * kKmhPerMs;
    v[var::speedTableY] = Lookup1D(sd, kSpeedTableHandle, v[var::speedTableU]);
    SolveEquation(sd, Equation::chAirQ, v[var::speedTableY], -v[var::chDTAir]);
    v[var::chSdDT] = x[kCaseHousing] - x[kStartDevice];
    SolveEquation(sd, Equation::chSdQ, -v[var::chSdR], -v[var::chSdDT]);
    v[var::sdNetFlow] = NetFlowIntoStartDevice(sd);
    SolveEquation(sd, Equation::derStartDevice, -v[var::sdCapacity], -v[var::sdNetFlow]);
    v[var::chOilDT] = x[kCaseHousing] - x[kOil];
    SolveEquation(sd, Equation::chOilQ, -v[var::chOilR], -v[var::chOilDT]);
    v[var::oilNetFlow] = NetFlowIntoOil(sd);
    SolveEquation(sd, Equation::derOil, -v[var::oilCapacity], -v[var::oilNetFlow]);
    v[var::chGearDT] = x[kCaseHousing] - x[kGear];
    SolveEquation(sd, Equation::chGearQ, -v[var::chGearR], -v[var::chGearDT]);
    v[var::gearNetFlow] = NetFlowIntoGear(sd);
    SolveEquation(sd, Equation::derGear, -v[var::gearCapacity], -v[var::gearNetFlow]);
    v[var::chEngineDT] = x[kCaseHousing] - u[kTinENtoCH];
    SolveEquation(sd, Equation::chEngineQ, -v[var::chEngineR], -v[var::chEngineDT]);
    v[var::chNetFlow] = NetFlowIntoCaseHousing(sd);
    SolveEquation(sd, Equation::derCaseHousing, -v[var::chCapacity], -v[var::chNetFlow]);
    for (int32_t i = 0; i < kStates; ++i) sd->xdot[i] = v[var::derivatives + i];
    return 0;
}

int32_t OutputsBody(ModelContext* sd) {
    double* v = sd->realVars;
    v[var::oilNu] = v[var::nuTableY] * kSquareMetrePerSquareMillimetre;
    for (int32_t k = 0; k < kRealOutputs; ++k) ComputeOutputVariable(sd, static_cast<Output>(k));
    v[var::coolerQb] = -v[var::coolerQ];
    for (int32_t k = 0; k < kRealOutputs; ++k) sd->realOutputs[k] = v[kOutputs[k].variable];
    return 0;
}

} // namespace

void SolveEquation(ModelContext* sd, Equation equation, double a, double b) {
    const int32_t n = NumberOf(equation);
    const int32_t slot = var::scalarWork + kSlots * (n - 1);
    const ScalarEquation& solved = EquationOf(equation);
    sd->realVars[solved.solved] = sd->realVars[RememberedSolution(equation)];
    Solve(sd, solved, slot, a, b, kConditionOffset + kConditionStride * n, kAssertOffset + n);
}

void SolveInitialEquation(ModelContext* sd, Equation equation, double a, double b) {
    const ScalarEquation& solved = EquationOf(equation);
    const int32_t n = solved.initialNumber;
    sd->realVars[solved.solved] = 0.0;
    Solve(sd, solved, var::initialScalarWork + kInitialSlots * (n - 1), a, b,
          kInitialConditionOffset + kConditionStride * n, kInitialAssertOffset + n);
}

void ComputeOutputVariable(ModelContext* sd, Output output) {
    const OutputFormula& f = kOutputs[output];
    double* v = sd->realVars;
    const double product = v[f.gain] * (f.fromState ? sd->x[f.source] : v[f.source]);
    v[f.variable] = f.negated ? -product : product;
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
