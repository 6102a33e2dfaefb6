// Calvorin's continuous equations in their fixed order: the drivetrain from the engine-side speed input through
// the starting device, the gearbox and the final drive to the drive shaft; the clutch block; the 22 state
// derivatives. The products a·p − a·q stay in that form (not a·(p − q)) so that results are reproducible.
#include <math.h>

#include <algorithm>

#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_functions.h"
#include "calvorin_section.h"
#include "model_template.h"
#include "vek_array_operations.h"
#include "vek_arrays.h"

namespace calvorin {

namespace {

constexpr int32_t kGearTableColumn = 1;
constexpr int32_t kSpeedLossGearArray = 11, kTorqueLossGearArray = 12;
constexpr int32_t kSpeedLossGears = 423, kTorqueLossGears = 402;
constexpr int32_t kSpeedLossResults = 832, kTorqueLossResults = 601;

void ResetCallPools(ModelContext* sd) { WorkspacePoolsReset(&sd->callPools); }

double GuardedRatio(double ratioState, double value, double otherwise) {
    return fabs(ratioState) > kRatioGuard ? value * kRatioRounding : otherwise;
}

void Kinematics(ModelContext* sd) {
    double* v = sd->realVars;
    const double* x = sd->x;
    v[var::inertia2Speed] = x[kGearBoxInputAdaptorSpeed] - x[kOutputSpringRelativeSpeed];
    ResetCallPools(sd);
    v[var::inertia1Speed] = v[var::inertia2Speed] - x[kClutchRelativeSpeed];
    v[var::inputAdaptorSpeed] = v[var::inertia1Speed] - x[kInputSpringRelativeSpeed];
    v[var::strevonInertiaSpeed] = x[kStrevonAdaptorSpeed] - x[kSpringDamperDSRelativeSpeed];
    v[var::gearRatioGuarded] = GuardedRatio(x[kGearFilterState], x[kGearFilterState], kRatioGuard);
    v[var::gearBoxInputSpeed] = v[var::gearRatioGuarded] * x[kGearBoxOutputAdaptorSpeed];
    v[var::gearBoxInertiaSpeed] = v[var::gearBoxInputSpeed] - x[kShaftKRelativeSpeed];
}

void StartingDeviceTorques(ModelContext* sd) {
    double* v = sd->realVars;
    const double* x = sd->x;
    v[251] = x[kOutputSpringRelativeSpeed] * v[247];
    v[250] = x[kOutputSpringRelativeAngle] * v[244];
    v[var::outputSpringTorque] = v[250] + v[251];
    v[240] = v[236] * x[kInputSpringRelativeSpeed];
    v[239] = x[kInputSpringRelativeAngle] * v[233];
    v[var::inputSpringTorque] = -(v[239] + v[240]);
    v[var::inputAdaptorAcceleration] = v[223] * sd->realInputs[kWInSD] - v[223] * v[var::inputAdaptorSpeed];
}

void DragMapAxes(ModelContext* sd) {
    double* v = sd->realVars;
    v[219] = v[var::inertia2Speed] * kRpmPerRadPerSecond;
    v[185] = v[var::inertia1Speed] * kRpmPerRadPerSecond;
    v[187] = sd->realInputs[kNuIn] * kViscosityScale;
    v[var::gearBoxDriveTorque] = -(v[199] * v[var::outputSpringTorque]);
    v[186] = v[185] - v[219];
}

void PumpMapAxes(ModelContext* sd) {
    double* v = sd->realVars;
    v[153] = sd->realInputs[kWInSD] * kRpmPerRadPerSecond;
    v[154] = sd->realInputs[kP1In] * kPressureScale;
}

double GearTableValue(ModelContext* sd, int32_t handle) {
    const double value = combiTable1DValue(sd, sd->externalObjects[handle], kGearTableColumn, sd->realVars[115]);
    ResetCallPools(sd);
    return value;
}

// Shaft, gear tables, both filters and the gearbox inertia's acceleration.
void Gearbox(ModelContext* sd) {
    double* v = sd->realVars;
    const double* x = sd->x;
    v[139] = x[kShaftKRelativeSpeed] * v[135];
    v[138] = x[kShaftKRelativeAngle] * v[132];
    v[var::shaftKTorque] = v[138] + v[139];
    v[123] = sd->realInputs[kP1In] * kPressureScale;
    v[120] = sd->realInputs[kNuIn] * kViscosityScale;
    v[115] = static_cast<double>(sd->intInputs[kShift]);
    v[494] = GearTableValue(sd, kGearInertiaHandle);
    v[var::inertiaFilterRate] = v[261] * x[kInertiaFilterState] - v[261] * v[494];
    v[1127] = x[kInertiaFilterState];
    v[1128] = v[var::shaftKTorque] + v[var::gearBoxDriveTorque];
    v[var::gearBoxInertiaAcceleration] = v[var::keptGearBoxInertiaAcceleration];
    v[var::gearBoxInertiaAcceleration] =
        ScalarEquation(sd, v[1127], v[1128], v[var::keptGearBoxInertiaAcceleration], 236, "_b__185==0.",
                       "Singular inconsistent scalar system for der(gearBox1.ineartia.w)");
    v[492] = GearTableValue(sd, kGearRatioHandle);
    v[var::gearFilterRate] = v[259] * x[kGearFilterState] - v[259] * v[492];
    v[var::gearRatioRate] = GuardedRatio(x[kGearFilterState], v[var::gearFilterRate], 0.0);
    v[96] = v[100] * v[var::gearBoxInertiaSpeed];
    v[var::gearBoxInputAdaptorAcceleration] = v[229] * v[96] - v[229] * x[kGearBoxInputAdaptorSpeed];
    v[124] = Magnitude(v[var::gearBoxInertiaSpeed]);
    v[118] = v[124] * kRpmPerRadPerSecond;
}

void FinalDriveAndDriveShaft(ModelContext* sd) {
    double* v = sd->realVars;
    const double* x = sd->x;
    const double* u = sd->realInputs;
    v[1099] = v[62] * x[kFinalDriveAdaptorSpeed];
    v[97] = v[1099] * v[67];
    v[var::gearBoxOutputAdaptorAcceleration] = v[127] * v[97] - v[127] * x[kGearBoxOutputAdaptorSpeed];
    v[var::gearBoxInputAcceleration] = v[var::gearBoxOutputAdaptorAcceleration] * v[var::gearRatioGuarded] +
                                       v[var::gearRatioRate] * x[kGearBoxOutputAdaptorSpeed];
    v[1112] = v[var::gearBoxInputAcceleration] - v[var::gearBoxInertiaAcceleration];
    v[55] = x[kSpringDamperDSRelativeSpeed] * v[51];
    v[54] = x[kSpringDamperDSRelativeAngle] * v[48];
    v[var::springDamperDSTorque] = v[54] + v[55];
    v[var::strevonAdaptorAcceleration] = v[42] * u[kWInDS] - v[42] * x[kStrevonAdaptorSpeed];
    v[61] = v[var::strevonInertiaSpeed] * v[32];
    v[var::finalDriveAdaptorAcceleration] = v[71] * v[61] - v[71] * x[kFinalDriveAdaptorSpeed];
}

// The position of the engaged gear among the loss map's gears: nGear + 1 − (smallest gear number), 1 .. 21.
int32_t GearPosition(ModelContext* sd, int32_t array, int32_t gears) {
    ArrayDescriptor& a = sd->arrayVars[array];
    std::copy_n(&sd->intVars[gears], kGearPositions, a.intValues);
    const ArrayDescriptor copy = a;
    const double smallest =
        copy.valueType == VEK_ARRAY_REAL ? RealArrayMin(copy) : static_cast<double>(IntArrayMin(copy));
    const double k = (static_cast<double>(sd->intInputs[kNGear]) + 1.0) - smallest;
    // Saturated before the conversion: the truncation of a value outside 1 .. 21 would clamp to the same end.
    if (!(k >= 1.0)) return 1;
    if (k >= kGearPositions) return kGearPositions;
    return static_cast<int32_t>(k);
}

void GearLossSelection(ModelContext* sd) {
    double* v = sd->realVars;
    int32_t* iv = sd->intVars;
    iv[ivar::lossMapGearIndexW] = GearPosition(sd, kSpeedLossGearArray, kSpeedLossGears);
    v[145] = v[kSpeedLossResults - 1 + iv[ivar::lossMapGearIndexW]];
    iv[ivar::lossMapGearIndexTau] = GearPosition(sd, kTorqueLossGearArray, kTorqueLossGears);
    v[144] = v[kTorqueLossResults - 1 + iv[ivar::lossMapGearIndexTau]];
}

void TorqueChain(ModelContext* sd) {
    double* v = sd->realVars;
    v[121] = -(v[144] + v[145]);
    v[110] = v[121] - v[var::shaftKTorque];
    v[130] = -(v[110] * v[var::gearRatioGuarded]);
    v[75] = -(v[130] * v[102]);
    v[74] = -(v[75] * v[62]);
    v[46] = -(v[74] * v[65]);
    v[1130] = v[34];
    v[1131] = v[var::springDamperDSTorque] + v[46];
    v[var::strevonInertiaAcceleration] = v[var::keptStrevonInertiaAcceleration];
    v[var::strevonInertiaAcceleration] =
        ScalarEquation(sd, v[1130], v[1131], v[var::keptStrevonInertiaAcceleration], 237, "_b__187==0.",
                       "Singular inconsistent scalar system for der(strevon1.inertiaDS.w)");
    v[1111] = v[var::strevonAdaptorAcceleration] - v[var::strevonInertiaAcceleration];
}

void RemainingDerivatives(ModelContext* sd) {
    double* v = sd->realVars;
    const double* y = sd->homotopyVariables;
    v[1115] = v[var::gearBoxInputAdaptorAcceleration] - y[kInertia2Acceleration];
    v[1116] = y[kInertia1Acceleration] - v[var::inputAdaptorAcceleration];
    v[168] = -(v[var::clutchTorque] * sd->x[kClutchRelativeSpeed]);
    v[1105] = v[168] * kEnergyScale;
}

// Where each state's derivative comes from: a real variable, or (for the angles) a state.
struct DerivativeSource {
    bool fromState;
    int32_t index;
};
constexpr DerivativeSource kDerivatives[kStates] = {
    {false, var::strevonAdaptorAcceleration},
    {false, var::finalDriveAdaptorAcceleration},
    {false, var::gearBoxOutputAdaptorAcceleration},
    {false, kRelativeAcceleration},
    {false, var::gearBoxInputAdaptorAcceleration},
    {false, 1116},
    {false, 1115},
    {false, 1112},
    {false, 1111},
    {false, var::gearFilterRate},
    {false, var::inertiaFilterRate},
    {true, kStrevonAdaptorSpeed},
    {true, kSpringDamperDSRelativeSpeed},
    {true, kFinalDriveAdaptorSpeed},
    {false, var::gearBoxInertiaSpeed},
    {true, kGearBoxOutputAdaptorSpeed},
    {true, kShaftKRelativeSpeed},
    {true, kClutchRelativeSpeed},
    {false, 1105},
    {true, kGearBoxInputAdaptorSpeed},
    {true, kInputSpringRelativeSpeed},
    {true, kOutputSpringRelativeSpeed},
};

void StateDerivatives(ModelContext* sd) {
    for (int32_t k = 0; k < kStates; ++k)
        sd->xdot[k] = kDerivatives[k].fromState ? sd->x[kDerivatives[k].index] : sd->realVars[kDerivatives[k].index];
}

int32_t ResidualsBody(ModelContext* sd) {
    Kinematics(sd);
    StartingDeviceTorques(sd);
    DragMapAxes(sd);
    DragTorqueMap(sd);
    PumpMapAxes(sd);
    PumpMap(sd);
    Gearbox(sd);
    GearLossMaps(sd);
    FinalDriveAndDriveShaft(sd);
    sd->intVars[ivar::dragMapSelector] = Clamped(static_cast<int64_t>(sd->intInputs[kU]) + 1, 1, kDragGroups);
    ClutchNormalForce(sd);
    GearLossSelection(sd);
    TorqueChain(sd);
    if (!SolveRunningClutch(sd)) return 1;
    ClutchModeAfterBlock(sd);
    RemainingDerivatives(sd);
    StateDerivatives(sd);
    return 0;
}

} // namespace

int32_t residuals(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return ResidualsBody(sd); });
}

} // namespace calvorin
