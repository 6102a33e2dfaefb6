// Pellidar's continuous equations: the heat flows of the network, the four temperature derivatives, the
// outputs, and the remembered solutions of the scalar equations.
#include <stdio.h>

#include <string>
#include <variant>

#include "model_tables.h"
#include "model_template.h"
#include "pellidar_identity.h"
#include "pellidar_model.h"
#include "pellidar_vectors.h"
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

// One linear equation a x = b with a single unknown. A row holds positions, not values, so one
// table serves both the initialization and the continuous equations.
struct ScalarEquation {
    Equation id;
    RealVar solved;
    const char* name;
    int32_t initialNumber; // 1 .. 12, its place in the initialization
    Law law;
    RealVar coefficient; // R, R_air or C
    RealVar rightSide;   // dT, dTAir or the net flow
};

// The real variable of a state's derivative.
constexpr RealVar Derivative(State state) { return positions::Member(var::derivatives, positions::Index(state)); }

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
    {Equation::derStartDevice, Derivative(kStartDevice), "der(startDevice.startDeviceHeatCapacity.T)", 5,
     Law::heatCapacity, var::sdCapacity, var::sdNetFlow},
    {Equation::chOilQ, var::chOilQ, "caseHousing.RtoOil.port_a.Q_flow", 6, Law::resistance, var::chOilR,
     var::chOilDT},
    {Equation::derOil, Derivative(kOil), "der(oil.oilHeatCapacity.T)", 12, Law::heatCapacity,
     var::oilCapacity, var::oilNetFlow},
    {Equation::chGearQ, var::chGearQ, "caseHousing.RtoGear.port_a.Q_flow", 7, Law::resistance, var::chGearR,
     var::chGearDT},
    {Equation::derGear, Derivative(kGear), "der(gear.gearHeatCapacity.T)", 8, Law::heatCapacity,
     var::gearCapacity, var::gearNetFlow},
    {Equation::chEngineQ, var::chEngineQ, "caseHousing.RtoEngine.port_a.Q_flow", 9, Law::resistance, var::chEngineR,
     var::chEngineDT},
    {Equation::derCaseHousing, Derivative(kCaseHousing), "der(caseHousing.caseHousingHeatCapacity.T)", 11,
     Law::heatCapacity, var::chCapacity, var::chNetFlow},
};
// EquationOf indexes the table with the enum value, so a row out of place would solve for another
// equation's variable.
static_assert(vek_model::RowsInEnumOrder(kEquations));

const ScalarEquation& EquationOf(Equation equation) { return kEquations[static_cast<int32_t>(equation)]; }
// This number can differ from initialNumber: chAirQ stands at index 3 and so is number 4 here, but
// it is 10 in the initialization, where the table it needs is built late.
int32_t NumberOf(Equation equation) { return static_cast<int32_t>(equation) + 1; }

struct Coefficients {
    double a, b;
};
// Reads the stored variables, so both operands must be up to date before the call. With R = 2 and
// dT = 10, a = -2 and b = -10 give Q = 5. For the air path with R_air = 2 and dTAir = -10, a = 2
// and b = 10 also give 5. With C = 1000 and a net flow of 50, a = -1000 and b = -50 give 0.05 K/s.
Coefficients CoefficientsOf(const ModelContext* sd, const ScalarEquation& equation) {
    const auto v = Reals(sd);
    const double r = v[equation.coefficient];
    return {equation.law == Law::airResistance ? r : -r, -v[equation.rightSide]};
}

// Condition texts "_b__<k>==0.": k is 2 n for equation n of the initialization and 24 + 2 n for equation n of
// the continuous equations; their asserts are n and 12 + n.
constexpr int32_t kInitialConditionOffset = 0, kConditionOffset = 24, kConditionStride = 2;
// The numbers of the two sections do not overlap: the initialization uses conditions 2 to 24 and
// asserts 1 to 12, the continuous equations 26 to 48 and 13 to 24. Assert 0 belongs to the check
// for a missing table name.
constexpr int32_t kInitialAssertOffset = 0, kAssertOffset = 12;

// An output is gain times source, with the sign turned if negated. The cooler flow appears twice,
// turned in QfOutOCtoTS and unturned in QfOutOCtoOil, so a change of its sign convention touches
// both rows.
struct OutputFormula {
    Output id;
    RealVar variable;
    RealVar gain;
    std::variant<RealVar, State> source; // a real variable, or the temperature of a node
    bool negated;
};

// Indexed by Output.
constexpr OutputFormula kOutputs[kRealOutputs] = {
    {kQfOutCHtoEN, var::QfOutCHtoEN, var::QfOutCHtoENGain, var::chEngineQ, false},
    {kQfOutSDtoEN, var::QfOutSDtoEN, var::QfOutSDtoENGain, var::sdEngineQ, false},
    {kQfOutOCtoTS, var::QfOutOCtoTS, var::QfOutOCtoTSGain, var::coolerQ, true},
    {kNuOil, var::nuOil, var::nuOilGain, var::oilNu, false},
    {kEtaOil, var::etaOil, var::etaOilGain, var::etaTableY, false},
    {kToutOil, var::ToutOil, var::ToutOilGain, kOil, false},
    {kQfOutCHtoAir, var::QfOutCHtoAir, var::QfOutCHtoAirGain, var::chAirQ, false},
    {kToutOiltoOC, var::ToutOiltoOC, var::ToutOiltoOCGain, kOil, false},
    {kQfOutOCtoOil, var::QfOutOCtoOil, var::QfOutOCtoOilGain, var::coolerQ, false},
    {kToutSDtoOil, var::ToutSDtoOil, var::ToutSDtoOilGain, kStartDevice, false},
    {kQfOutOiltoSD, var::QfOutOiltoSD, var::QfOutOiltoSDGain, var::oilSdQ, false},
    {kToutSDtoCH, var::ToutSDtoCH, var::ToutSDtoCHGain, kStartDevice, false},
    {kQfOutCHtoSD, var::QfOutCHtoSD, var::QfOutCHtoSDGain, var::chSdQ, false},
    {kToutOiltoCH, var::ToutOiltoCH, var::ToutOiltoCHGain, kOil, false},
    {kQfoutCHtoOil, var::QfoutCHtoOil, var::QfoutCHtoOilGain, var::chOilQ, false},
    {kQfOiltoGear, var::QfOiltoGear, var::QfOiltoGearGain, var::oilGearQ, false},
    {kToutGeartoOil, var::ToutGeartoOil, var::ToutGeartoOilGain, kGear, false},
    {kToutGeartoCH, var::ToutGeartoCH, var::ToutGeartoCHGain, kGear, false},
    {kQfOutCHtoGear, var::QfOutCHtoGear, var::QfOutCHtoGearGain, var::chGearQ, false},
};
// ComputeOutputVariable picks its row by the output's index, so the rows must keep the order of
// the enum.
static_assert(vek_model::RowsInEnumOrder(kOutputs));

// a x = b into the solved variable, which holds its fallback value: a = 0 keeps it, and with b != 0 fails
// the assert.
void Solve(ModelContext* sd, const ScalarEquation& equation, RealVar slot, Coefficients c, int32_t conditionNumber,
           int32_t assertIndex) {
    const auto v = Reals(sd);
    const RealVar a = positions::Member(slot, kCoefficient), b = positions::Member(slot, kRightSide);
    v[a] = c.a;
    v[b] = c.b;
    auto reportSingular = [&] {
        char condition[32];
        snprintf(condition, sizeof condition, "_b__%d==0.", static_cast<int>(conditionNumber));
        const std::string message = std::string(kSingularSystem) + equation.name;
        ModelAssert(0, condition, message.c_str(), &sd->runtime, 0, assertIndex, sd->time, kModelName);
    };
    // Read before the assignment below, since the caller passes the fallback in the same variable
    // that receives the solution.
    const double fallback = v[equation.solved];
    v[equation.solved] = vek_model::solveScalarEquation(v[a], v[b], fallback, reportSingular);
}

void ResetCallPools(ModelContext* sd) { WorkspacePoolsReset(&sd->callPools); }

// Evaluates the network in dependency order: a temperature difference, then the flow that reads
// it, then a node's net flow, then that node's derivative. The equations read stored variables, so
// a step moved ahead of its operand would silently use the previous evaluation's value.
int32_t ResidualsBody(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto u = Inputs(sd);
    ComputeTemperatureDifference(sd, HeatPath::sdEngine);
    ResetCallPools(sd);
    SolveEquation(sd, Equation::sdEngineQ);
    // The axes of the cooler table are in l/min, so a flow of 0.0001 m^3/s is looked up at 6.
    v[var::coolerU2] = u[kVIdot2OilCooler] * kLitrePerMinPerCubicMetrePerSecond;
    v[var::coolerU1] = u[kVIdot1OilCooler] * kLitrePerMinPerCubicMetrePerSecond;
    ComputeTemperatureDifference(sd, HeatPath::cooler);
    v[var::coolerTableY] = CoolerConductance(sd);
    // Computed directly from difference and conductance, with no row in kEquations, so this flow
    // has no remembered fallback.
    v[var::coolerQ] = CoolerHeatFlow(v[var::coolerDT], v[var::coolerTableY]);
    v[var::oilTDegC] = States(sd)[kOil] - kZeroCelsius;
    v[var::nuTableY] = Lookup1D(sd, kNuTableHandle, v[var::oilTDegC]);
    v[var::etaTableY] = Lookup1D(sd, kEtaTableHandle, v[var::oilTDegC]);
    ComputeTemperatureDifference(sd, HeatPath::oilSd);
    SolveEquation(sd, Equation::oilSdQ);
    ComputeTemperatureDifference(sd, HeatPath::oilGear);
    SolveEquation(sd, Equation::oilGearQ);
    ComputeTemperatureDifference(sd, HeatPath::chAir);
    v[var::speedTableU] = u[kVCaseHousing] * kKmhPerMs;
    // The looked-up value is the resistance to the air, the coefficient of chAirQ, so it must be
    // written before that equation is solved.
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
    // The housing comes last because the flows of its five paths, to the air, starting device,
    // oil, gear and engine, are solved above, the engine's only just before.
    v[var::chNetFlow] = NetFlowIntoCaseHousing(sd);
    SolveEquation(sd, Equation::derCaseHousing);
    const auto xdot = Derivatives(sd);
    for (int32_t i = 0; i < kStates; ++i) {
        const State state = positions::Member(kCaseHousing, i);
        xdot[state] = v[Derivative(state)];
    }
    return 0;
}

// Solves no equation: flows and table values are those left by the last residuals call or the
// initialization, while node temperatures are read from the states directly. The two agree only if
// residuals ran for the current states and inputs.
int32_t OutputsBody(ModelContext* sd) {
    const auto v = Reals(sd);
    // Must precede the loop, whose kNuOil row reads oilNu. A value of 46 mm^2/s becomes 4.6e-5
    // m^2/s.
    v[var::oilNu] = v[var::nuTableY] * kSquareMetrePerSquareMillimetre;
    for (const OutputFormula& f : kOutputs) ComputeOutputVariable(sd, f.id);
    ComputeFlowAtPortB(sd, HeatPath::cooler);
    const auto y = Outputs(sd);
    for (const OutputFormula& f : kOutputs) y[f.id] = v[f.variable];
    return 0;
}

} // namespace

double Lookup1D(ModelContext* sd, TableHandle handle, double u) {
    const double y = vek_model::combiTable1DValue(sd, TableObjects(sd)[handle], kTableColumnPosition, u);
    ResetCallPools(sd);
    return y;
}

// Takes no flows as arguments: coolerU1, the oil side, and coolerU2, the coolant side, must be
// written first. In this order they select the table's row and column.
double CoolerConductance(ModelContext* sd) {
    const auto v = Reals(sd);
    const double y =
        vek_model::combiTable2DValue(sd, TableObjects(sd)[kCoolerTableHandle], v[var::coolerU1], v[var::coolerU2]);
    ResetCallPools(sd);
    return y;
}

// Loads the solution kept by updateMemory as the fallback, so an equation with a = 0 and b = 0
// keeps its last remembered value. For sdEngineQ, n = 1 gives condition 26 and assert 13.
void SolveEquation(ModelContext* sd, Equation equation) {
    const int32_t n = NumberOf(equation);
    const ScalarEquation& solved = EquationOf(equation);
    const auto v = Reals(sd);
    v[solved.solved] = v[RememberedSolution(equation)];
    Solve(sd, solved, WorkSlots(equation), CoefficientsOf(sd, solved), kConditionOffset + kConditionStride * n,
          kAssertOffset + n);
}

// There is no remembered solution to start from, so the fallback is 0. The work slots follow
// initialNumber, not the enum: derOil has number 12 and takes the twelfth block of slots,
// condition 24 and assert 12.
void SolveInitialEquation(ModelContext* sd, Equation equation) {
    const ScalarEquation& solved = EquationOf(equation);
    const int32_t n = solved.initialNumber;
    Reals(sd)[solved.solved] = 0.0;
    Solve(sd, solved, positions::Member(var::initialScalarWork, n - 1, kInitialSlots), CoefficientsOf(sd, solved),
          kInitialConditionOffset + kConditionStride * n, kInitialAssertOffset + n);
}

// The source must already hold its value. The variant has two alternatives, so a null node means
// that the RealVar is present.
void ComputeOutputVariable(ModelContext* sd, Output output) {
    const OutputFormula& f = kOutputs[positions::Index(output)];
    const auto v = Reals(sd);
    const State* node = std::get_if<State>(&f.source);
    const double product = v[f.gain] * (node ? States(sd)[*node] : v[*std::get_if<RealVar>(&f.source)]);
    v[f.variable] = f.negated ? -product : product;
}

// Call this before outputs at the same states and inputs, since it writes the flows and table
// values that outputs publishes.
int32_t residuals(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return ResidualsBody(sd); });
}

int32_t outputs(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return OutputsBody(sd); });
}

// Remembers each equation's solution for the next evaluation's fallback.
void updateMemory(ModelContext* sd) {
    // SolveEquation only reads the remembered values, so repeated evaluations between two calls of
    // this function share the same fallbacks.
    const auto v = Reals(sd);
    for (int32_t n = 0; n < kScalarEquations; ++n) {
        const auto equation = static_cast<Equation>(n);
        v[RememberedSolution(equation)] = v[EquationOf(equation).solved];
    }
}

} // namespace pellidar
