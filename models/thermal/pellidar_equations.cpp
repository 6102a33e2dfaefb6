// Pellidar's continuous equations: the heat flows of the network, the four temperature derivatives, the
// outputs, and the remembered solutions of the scalar equations.
#include <stdio.h>

#include <string>

#include "generated_functions.h"
#include "model_template.h"
#include "pellidar_identity.h"
#include "pellidar_model.h"

namespace pellidar {

namespace {

using vek_model::Guarded;

constexpr const char* kSingularSystem = "Singular inconsistent scalar system for ";

struct ScalarEquation {
    int32_t solved;
    const char* name;
};

// In the order of the continuous equations.
constexpr ScalarEquation kEquations[kScalarEquations] = {
    {var::sdEngineQ, "startDevice.RtoEngine.port_a.Q_flow"},
    {var::oilSdQ, "oil.RtoStartingDevice.port_a.Q_flow"},
    {var::oilGearQ, "oil.RtoGear.port_a.Q_flow"},
    {var::chAirQ, "caseHousing.thQfOut9.heatFlowSensor4.port_a.Q_flow"},
    {var::chSdQ, "caseHousing.RtoStartingDevice.port_a.Q_flow"},
    {var::derivatives + kStartDevice, "der(startDevice.startDeviceHeatCapacity.T)"},
    {var::chOilQ, "caseHousing.RtoOil.port_a.Q_flow"},
    {var::derivatives + kOil, "der(oil.oilHeatCapacity.T)"},
    {var::chGearQ, "caseHousing.RtoGear.port_a.Q_flow"},
    {var::derivatives + kGear, "der(gear.gearHeatCapacity.T)"},
    {var::chEngineQ, "caseHousing.RtoEngine.port_a.Q_flow"},
    {var::derivatives + kCaseHousing, "der(caseHousing.caseHousingHeatCapacity.T)"},
};

// The initialization solves the same equations in another order (positions in kEquations).
constexpr int32_t kInitialOrder[kScalarEquations] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 3, 11, 7};

// Condition texts "_b__<k>==0.": k is 2 n in the initialization and 24 + 2 n in the continuous equations.
constexpr int32_t kInitialConditionOffset = 0, kConditionOffset = 24;
constexpr int32_t kInitialAssertOffset = 0, kAssertOffset = 12;

struct OutputFormula {
    int32_t variable;
    int32_t gain;
    int32_t source;  // real variable, or state when fromState
    bool fromState;
    bool negated;
};

// In the order of the output vector.
constexpr OutputFormula kOutputs[kRealOutputs] = {
    {var::QfOutCHtoEN, 151, var::chEngineQ, false, false},
    {var::QfOutSDtoEN, 173, var::sdEngineQ, false, false},
    {var::QfOutOCtoTS, 175, var::coolerQ, false, true},
    {var::nuOil, 177, var::oilNu, false, false},
    {var::etaOil, 181, var::etaTableY, false, false},
    {var::ToutOil, 179, kOil, true, false},
    {var::QfOutCHtoAir, 183, var::chAirQ, false, false},
    {var::ToutOiltoOC, 185, kOil, true, false},
    {var::QfOutOCtoOil, 187, var::coolerQ, false, false},
    {var::ToutSDtoOil, 153, kStartDevice, true, false},
    {var::QfOutOiltoSD, 155, var::oilSdQ, false, false},
    {var::ToutSDtoCH, 157, kStartDevice, true, false},
    {var::QfOutCHtoSD, 159, var::chSdQ, false, false},
    {var::ToutOiltoCH, 163, kOil, true, false},
    {var::QfoutCHtoOil, 161, var::chOilQ, false, false},
    {var::QfOiltoGear, 167, var::oilGearQ, false, false},
    {var::ToutGeartoOil, 165, kGear, true, false},
    {var::ToutGeartoCH, 171, kGear, true, false},
    {var::QfOutCHtoGear, 169, var::chGearQ, false, false},
};

// a x = b into the solved variable, which holds its fallback value: a = 0 keeps it, and with b != 0 fails
// the assert (a NaN counts as not zero).
void Solve(ModelContext* sd, const ScalarEquation& equation, int32_t slot, double a, double b, int32_t conditionNumber,
           int32_t assertIndex) {
    double* v = sd->realVars;
    v[slot] = a;
    v[slot + 1] = b;
    if (v[slot] != 0.0) {
        v[equation.solved] = v[slot + 1] / v[slot];
    } else if (v[slot + 1] != 0.0) {
        char condition[32];
        snprintf(condition, sizeof condition, "_b__%d==0.", static_cast<int>(conditionNumber));
        const std::string message = std::string(kSingularSystem) + equation.name;
        ModelAssert(0, condition, message.c_str(), &sd->runtime, 0, assertIndex, sd->time, kModelName);
    }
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
    SolveEquation(sd, 1, -v[var::sdEngineR], -v[var::sdEngineDT]);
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
    SolveEquation(sd, 2, -v[var::oilSdR], -v[var::oilSdDT]);
    v[var::oilGearDT] = x[kOil] - x[kGear];
    SolveEquation(sd, 3, -v[var::oilGearR], -v[var::oilGearDT]);
    v[var::chDTAir] = u[kTinAirtoCH] - x[kCaseHousing];
    v[var::speedTableU] = u[kVCaseHousing] * kKmhPerMs;
    v[var::speedTableY] = Lookup1D(sd, kSpeedTableHandle, v[var::speedTableU]);
    SolveEquation(sd, 4, v[var::speedTableY], -v[var::chDTAir]);
    v[var::chSdDT] = x[kCaseHousing] - x[kStartDevice];
    SolveEquation(sd, 5, -v[var::chSdR], -v[var::chSdDT]);
    v[var::sdNetFlow] = NetFlowIntoStartDevice(sd);
    SolveEquation(sd, 6, -v[var::sdCapacity], -v[var::sdNetFlow]);
    v[var::chOilDT] = x[kCaseHousing] - x[kOil];
    SolveEquation(sd, 7, -v[var::chOilR], -v[var::chOilDT]);
    v[var::oilNetFlow] = NetFlowIntoOil(sd);
    SolveEquation(sd, 8, -v[var::oilCapacity], -v[var::oilNetFlow]);
    v[var::chGearDT] = x[kCaseHousing] - x[kGear];
    SolveEquation(sd, 9, -v[var::chGearR], -v[var::chGearDT]);
    v[var::gearNetFlow] = NetFlowIntoGear(sd);
    SolveEquation(sd, 10, -v[var::gearCapacity], -v[var::gearNetFlow]);
    v[var::chEngineDT] = x[kCaseHousing] - u[kTinENtoCH];
    SolveEquation(sd, 11, -v[var::chEngineR], -v[var::chEngineDT]);
    v[var::chNetFlow] = NetFlowIntoCaseHousing(sd);
    SolveEquation(sd, 12, -v[var::chCapacity], -v[var::chNetFlow]);
    for (int32_t i = 0; i < kStates; ++i) sd->xdot[i] = v[var::derivatives + i];
    return 0;
}

int32_t OutputsBody(ModelContext* sd) {
    double* v = sd->realVars;
    v[var::oilNu] = v[var::nuTableY] * kSquareMetrePerSquareMillimetre;
    for (int32_t k = 0; k < kRealOutputs; ++k) ComputeOutputVariable(sd, k);
    v[var::coolerQb] = -v[var::coolerQ];
    for (int32_t k = 0; k < kRealOutputs; ++k) sd->realOutputs[k] = v[kOutputs[k].variable];
    return 0;
}

} // namespace

void SolveEquation(ModelContext* sd, int32_t n, double a, double b) {
    const int32_t slot = var::scalarWork + 3 * (n - 1);
    const ScalarEquation& equation = kEquations[n - 1];
    sd->realVars[equation.solved] = sd->realVars[slot + 2];
    Solve(sd, equation, slot, a, b, kConditionOffset + 2 * n, kAssertOffset + n);
}

void SolveInitialEquation(ModelContext* sd, int32_t n, double a, double b) {
    const ScalarEquation& equation = kEquations[kInitialOrder[n - 1]];
    sd->realVars[equation.solved] = 0.0;
    Solve(sd, equation, var::initialScalarWork + 2 * (n - 1), a, b, kInitialConditionOffset + 2 * n,
          kInitialAssertOffset + n);
}

int32_t EquationSolution(int32_t n) { return kEquations[n - 1].solved; }

void ComputeOutputVariable(ModelContext* sd, int32_t output) {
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

void updateMemory(ModelContext* sd) {
    double* v = sd->realVars;
    for (int32_t n = 1; n <= kScalarEquations; ++n) v[var::scalarWork + 3 * (n - 1) + 2] = v[EquationSolution(n)];
}

} // namespace pellidar
