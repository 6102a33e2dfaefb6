// Calvorin's continuous equations in their fixed order: the drivetrain from the engine-side speed input through
// the starting device, the gearbox and the final drive to the drive shaft; the clutch block; the 22 state
// derivatives. The products a·p − a·q stay in that form (not a·(p − q)) so that results are reproducible.
#include <math.h>

#include <algorithm>
#include <variant>

#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_functions.h"
#include "calvorin_relations.h"
#include "calvorin_section.h"
#include "calvorin_vectors.h"
#include "model_tables.h"
#include "model_template.h"
#include "vek_array_operations.h"
#include "vek_arrays.h"

namespace calvorin {

using positions::Member;

namespace {

// Called once a table result has been copied out, so that temporary workspace does not pile up
// over an evaluation.
void ResetCallPools(ModelContext* sd) { WorkspacePoolsReset(&sd->callPools); }

// The gear ratio kept away from 0, and its rate. The initialization guards the ratio with a quiet comparison and
// the rounding factor first: its own form.
double GuardedRatio(double ratioState, double value, double otherwise) {
    // The test uses the magnitude, so a negative ratio beyond the guard keeps its sign, while a
    // small one of either sign, a ratio exactly at the guard or a NaN takes the other value.
    return fabs(ratioState) > kRatioGuard ? value * kRatioRounding : otherwise;
}

// Recovers the absolute speeds from the relative ones, each line building on those before it. With
// a gearbox input adaptor speed of 100 and relative speeds of 2, 30 and 1 for output spring,
// clutch and input spring, inertia 2 runs at 98, inertia 1 at 68 and the input adaptor at 67.
void Kinematics(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    v[var::inertia2Speed] = x[kGearBoxInputAdaptorSpeed] - x[kOutputSpringRelativeSpeed];
    ResetCallPools(sd);
    v[var::inertia1Speed] = v[var::inertia2Speed] - x[kClutchRelativeSpeed];
    v[var::inputAdaptorSpeed] = v[var::inertia1Speed] - x[kInputSpringRelativeSpeed];
    v[var::strevonInertiaSpeed] = x[kStrevonAdaptorSpeed] - x[kSpringDamperDSRelativeSpeed];
    // A ratio within the guard band is replaced by plus kRatioGuard, so the speed and torque
    // relations that use it never see a zero ratio.
    v[var::gearRatioGuarded] = GuardedRatio(x[kGearFilterState], x[kGearFilterState], kRatioGuard);
    v[var::gearBoxInputSpeed] = v[var::gearRatioGuarded] * x[kGearBoxOutputAdaptorSpeed];
    v[var::gearBoxInertiaSpeed] = v[var::gearBoxInputSpeed] - x[kShaftKRelativeSpeed];
}

// A spring-damper by its variables. Its torque is the stiffness part plus the damping part, each formed here
// with the relative motion first: the continuous equations' own form, kept apart from the initialization's.
struct SpringDamper {
    // The members are indices into the state and variable vectors, not values, so one constant
    // describes a spring-damper for every model instance.
    State relativeAngle, relativeSpeed;
    RealVar stiffness, damping, stiffnessTorque, dampingTorque, torque;
};
constexpr SpringDamper kOutputSpring{kOutputSpringRelativeAngle,       kOutputSpringRelativeSpeed,
                                     var::outputSpringStiffness,       var::outputSpringDamping,
                                     var::outputSpringStiffnessTorque, var::outputSpringDampingTorque,
                                     var::outputSpringTorque};
constexpr SpringDamper kShaftK{kShaftKRelativeAngle, kShaftKRelativeSpeed,       var::shaftKStiffness,
                               var::shaftKDamping,   var::shaftKStiffnessTorque, var::shaftKDampingTorque,
                               var::shaftKTorque};
constexpr SpringDamper kSpringDamperDS{kSpringDamperDSRelativeAngle,       kSpringDamperDSRelativeSpeed,
                                       var::springDamperDSStiffness,       var::springDamperDSDamping,
                                       var::springDamperDSStiffnessTorque, var::springDamperDSDampingTorque,
                                       var::springDamperDSTorque};

// Works for the spring-dampers whose torque is not reversed. An angle of 0.01 with stiffness 1000
// and a speed of 2 with damping 5 give 10 + 10 = 20.
void SpringDamperTorque(ModelContext* sd, const SpringDamper& s) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    v[s.dampingTorque] = x[s.relativeSpeed] * v[s.damping];
    v[s.stiffnessTorque] = x[s.relativeAngle] * v[s.stiffness];
    v[s.torque] = v[s.stiffnessTorque] + v[s.dampingTorque];
}

// The spring-dampers of the starting device: the input spring's damping part has its damping first.
void StartingDeviceTorques(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    SpringDamperTorque(sd, kOutputSpring);
    v[var::inputSpringDampingTorque] = v[var::inputSpringDamping] * x[kInputSpringRelativeSpeed];
    v[var::inputSpringStiffnessTorque] = x[kInputSpringRelativeAngle] * v[var::inputSpringStiffness];
    // This torque is reversed, unlike those of SpringDamperTorque; FlangeAngles reverses it once
    // more when it forms tauOutSD.
    v[var::inputSpringTorque] = InputSpringTorque(v[var::inputSpringStiffnessTorque], v[var::inputSpringDampingTorque]);
    // A first-order lag that lets the adaptor speed follow the input speed: with omega 100, input
    // 10 and speed 9 the acceleration is 1000 - 900 = 100, and it vanishes once the two agree. The
    // other adaptors use the same form.
    v[var::inputAdaptorAcceleration] =
        v[var::inputAdaptorOmega] * RealInputs(sd)[kWInSD] - v[var::inputAdaptorOmega] * v[var::inputAdaptorSpeed];
}

// Needs the speeds from Kinematics and the output spring's torque from StartingDeviceTorques. The
// drive torque formed here is read later by Gearbox.
void DragMapAxes(ModelContext* sd) {
    const auto v = Reals(sd);
    v[var::inertia2SpeedRpm] = v[var::inertia2Speed] * kRpmPerRadPerSecond;
    v[var::inertia1SpeedRpm] = v[var::inertia1Speed] * kRpmPerRadPerSecond;
    v[var::dragMapViscosity] = RealInputs(sd)[kNuIn] * kViscosityScale;
    v[var::gearBoxDriveTorque] = GearBoxDriveTorque(v[var::gearBoxDriveTorqueGain], v[var::outputSpringTorque]);
    // Inertia 1 minus inertia 2, the opposite sign of the state kClutchRelativeSpeed: speeds of 68
    // and 98 give a slip of -30 before the unit conversion, while the state is +30.
    v[var::clutchSlipRpm] = v[var::inertia1SpeedRpm] - v[var::inertia2SpeedRpm];
}

void PumpMapAxes(ModelContext* sd) {
    const auto v = Reals(sd);
    v[var::pumpSpeedRpm] = RealInputs(sd)[kWInSD] * kRpmPerRadPerSecond;
    v[var::pumpPressure] = RealInputs(sd)[kP1In] * kPressureScale;
}


// Shaft, gear tables, both filters and the gearbox inertia's acceleration.
void Gearbox(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    SpringDamperTorque(sd, kShaftK);
    v[var::gearLossPressure] = RealInputs(sd)[kP1In] * kPressureScale;
    v[var::gearLossViscosity] = RealInputs(sd)[kNuIn] * kViscosityScale;
    // GearTableValue reads the gear from this variable, so it must be stored before either table
    // call. The tables follow the shift input, whereas GearPosition selects the loss torques by
    // the nGear input.
    v[var::gearNumber] = static_cast<double>(IntInputs(sd)[kShift]);
    v[var::gearInertiaTableValue] = GearTableValue(sd, kGearInertiaHandle);
    // The filter state moves towards the table value when the pole is negative: pole -10, state 2
    // and table value 3 give -20 + 30 = 10. The ratio filter below has the same form.
    v[var::inertiaFilterRate] =
        v[var::inertiaFilterPole] * x[kInertiaFilterState] - v[var::inertiaFilterPole] * v[var::gearInertiaTableValue];
    // The filtered inertia enters the equation, not the table value, so a gear change alters it
    // gradually.
    v[var::gearBoxInertiaCoefficient] = x[kInertiaFilterState];
    v[var::gearBoxInertiaTorqueSum] = v[var::shaftKTorque] + v[var::gearBoxDriveTorque];
    // The variable holds the kept acceleration while ScalarEquation runs, and the result then
    // replaces it. The kept copy itself changes only in updateMemory.
    v[var::gearBoxInertiaAcceleration] = v[var::keptGearBoxInertiaAcceleration];
    v[var::gearBoxInertiaAcceleration] = ScalarEquation(
        sd, v[var::gearBoxInertiaCoefficient], v[var::gearBoxInertiaTorqueSum], v[var::keptGearBoxInertiaAcceleration],
        kGearBoxInertiaAssert, "_b__185==0.", kGearBoxInertiaSingular);
    v[var::gearRatioTableValue] = GearTableValue(sd, kGearRatioHandle);
    v[var::gearFilterRate] =
        v[var::gearFilterPole] * x[kGearFilterState] - v[var::gearFilterPole] * v[var::gearRatioTableValue];
    // While the ratio is held at the guard it is constant, so its rate has to be 0 to match
    // gearRatioGuarded.
    v[var::gearRatioRate] = GuardedRatio(x[kGearFilterState], v[var::gearFilterRate], 0.0);
    v[var::gearBoxInputFlangeSpeed] = v[var::gearBoxSpeedGain] * v[var::gearBoxInertiaSpeed];
    v[var::gearBoxInputAdaptorAcceleration] = v[var::gearBoxInputAdaptorOmega] * v[var::gearBoxInputFlangeSpeed] -
                                              v[var::gearBoxInputAdaptorOmega] * x[kGearBoxInputAdaptorSpeed];
    v[var::gearBoxSpeedMagnitude] = Magnitude(v[var::gearBoxInertiaSpeed]);
    v[var::gearBoxSpeedRpm] = v[var::gearBoxSpeedMagnitude] * kRpmPerRadPerSecond;
}

// Comes after Gearbox, because the shaft's relative acceleration needs the ratio's rate and the
// gearbox inertia's acceleration from there.
void FinalDriveAndDriveShaft(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    const auto u = RealInputs(sd);
    v[var::finalDriveInputSpeed] = v[var::finalDriveRatio] * x[kFinalDriveAdaptorSpeed];
    v[var::gearBoxOutputFlangeSpeed] = v[var::finalDriveInputSpeed] * v[var::finalDriveSpeedGain];
    v[var::gearBoxOutputAdaptorAcceleration] = v[var::gearBoxOutputAdaptorOmega] * v[var::gearBoxOutputFlangeSpeed] -
                                               v[var::gearBoxOutputAdaptorOmega] * x[kGearBoxOutputAdaptorSpeed];
    // The product rule applied to input speed = ratio * output speed. The second term is the
    // effect of a ratio that is still changing: ratio 3, acceleration 2, rate 0.5 and speed 10
    // give 6 + 5 = 11.
    v[var::gearBoxInputAcceleration] = v[var::gearBoxOutputAdaptorAcceleration] * v[var::gearRatioGuarded] +
                                       v[var::gearRatioRate] * x[kGearBoxOutputAdaptorSpeed];
    v[var::shaftKRelativeAcceleration] = v[var::gearBoxInputAcceleration] - v[var::gearBoxInertiaAcceleration];
    SpringDamperTorque(sd, kSpringDamperDS);
    v[var::strevonAdaptorAcceleration] =
        v[var::strevonAdaptorOmega] * u[kWInDS] - v[var::strevonAdaptorOmega] * x[kStrevonAdaptorSpeed];
    v[var::strevonOutputSpeed] = v[var::strevonInertiaSpeed] * v[var::strevonSpeedGain];
    v[var::finalDriveAdaptorAcceleration] = v[var::finalDriveAdaptorOmega] * v[var::strevonOutputSpeed] -
                                            v[var::finalDriveAdaptorOmega] * x[kFinalDriveAdaptorSpeed];
}

// The position of the engaged gear among the loss map's gears: nGear + 1 − (smallest gear number), 1 .. 21.
int32_t GearPosition(ModelContext* sd, ArrayVariable array, IntVar gears) {
    ArrayDescriptor& a = Arrays(sd)[array];
    // The gear numbers live as consecutive integer variables; they are copied into the array,
    // which must have room for kGearPositions values, so that the minimum can be taken over it.
    std::copy_n(&Integers(sd)[gears], kGearPositions, a.intValues);
    const ArrayDescriptor copy = a;
    const double smallest =
        copy.valueType == VEK_ARRAY_REAL ? RealArrayMin(copy) : static_cast<double>(IntArrayMin(copy));
    // Computed in double so that adding 1 to the largest integer input cannot overflow. With a
    // smallest gear number of -1, gear 4 gives 4 + 1 + 1 = 6; with a smallest of 1, gear 3 gives
    // 3.
    const double k = (static_cast<double>(IntInputs(sd)[kNGear]) + 1.0) - smallest;
    // Saturated before the conversion: the truncation of a value outside 1 .. 21 would clamp to the same end.
    if (!(k >= 1.0)) return 1;
    // A gear beyond the map uses its last position: a k of 25 gives 21.
    if (k >= kGearPositions) return kGearPositions;
    return static_cast<int32_t>(k);
}

// Only picks from the group losses, which must already be computed for the current point. Each map
// finds its own position from its own gear list, so the two lists may differ.
void GearLossSelection(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto iv = Integers(sd);
    iv[ivar::lossMapGearIndexW] = GearPosition(sd, arr::speedLossGearArray, ivar::speedLossGears);
    // The position counts from 1 and Member from 0, hence the subtraction: position 6 reads offset
    // 5.
    v[var::speedLossTorque] = v[Member(var::speedLossGroupLosses, iv[ivar::lossMapGearIndexW] - 1)];
    iv[ivar::lossMapGearIndexTau] = GearPosition(sd, arr::torqueLossGearArray, ivar::torqueLossGears);
    v[var::torqueLossTorque] = v[Member(var::torqueLossGroupLosses, iv[ivar::lossMapGearIndexTau] - 1)];
}

// Carries the shaft torque through both ratios to the drive shaft's inertia, with the sign turning
// at each flange. With all gains 1, a shaft torque of -100, losses of 2 and 1, ratio 3 and final
// drive ratio 4, the loss torque is -3, the net torque 97, the gearbox output -291, the torque to
// the final drive 291, its output -1164 and the torque on the inertia 1164.
void TorqueChain(ModelContext* sd) {
    const auto v = Reals(sd);
    v[var::gearLossTorque] = GearLossTorque(v[var::torqueLossTorque], v[var::speedLossTorque]);
    v[var::gearBoxNetTorque] = v[var::gearLossTorque] - v[var::shaftKTorque];
    v[var::gearBoxOutputTorque] = -(v[var::gearBoxNetTorque] * v[var::gearRatioGuarded]);
    v[var::gearBoxToFinalDriveTorque] = -(v[var::gearBoxOutputTorque] * v[var::gearBoxTorqueGain]);
    v[var::finalDriveOutputTorque] = -(v[var::gearBoxToFinalDriveTorque] * v[var::finalDriveRatio]);
    v[var::finalDriveToStrevonTorque] = -(v[var::finalDriveOutputTorque] * v[var::finalDriveTorqueGain]);
    v[var::strevonInertiaCoefficient] = v[var::strevonInertiaJ];
    v[var::strevonInertiaTorqueSum] = v[var::springDamperDSTorque] + v[var::finalDriveToStrevonTorque];
    // Handled as in Gearbox: the kept acceleration stands in the variable until the equation has
    // been solved.
    v[var::strevonInertiaAcceleration] = v[var::keptStrevonInertiaAcceleration];
    v[var::strevonInertiaAcceleration] = ScalarEquation(
        sd, v[var::strevonInertiaCoefficient], v[var::strevonInertiaTorqueSum], v[var::keptStrevonInertiaAcceleration],
        kStrevonInertiaAssert, "_b__187==0.", kStrevonInertiaSingular);
    v[var::springDamperDSRelativeAcceleration] =
        v[var::strevonAdaptorAcceleration] - v[var::strevonInertiaAcceleration];
}

// Needs the two inertia accelerations that the clutch block solves for, so it can run only after
// SolveRunningClutch has succeeded.
void RemainingDerivatives(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto y = BlockValues(sd);
    // Each difference takes its sides in the order Kinematics uses for that spring's relative
    // speed: adaptor minus inertia 2 here, inertia 1 minus adaptor below. Swapping one would make
    // the speed state run against its own definition.
    v[var::outputSpringRelativeAcceleration] = v[var::gearBoxInputAdaptorAcceleration] - y[kInertia2Acceleration];
    v[var::inputSpringRelativeAcceleration] = y[kInertia1Acceleration] - v[var::inputAdaptorAcceleration];
    v[var::clutchFrictionPower] = ClutchFrictionPower(v[var::clutchTorque], States(sd)[kClutchRelativeSpeed]);
    // The scale sets the unit of the state kClutchDissipatedEnergy, which integrates this rate.
    v[var::clutchEnergyRate] = v[var::clutchFrictionPower] * kEnergyScale;
}

// Where each state's derivative comes from: a real variable, or (for the angles) a state.
struct DerivativeSource {
    State id;
    // The type of the initializer selects the alternative. A State entry makes an angle's
    // derivative the matching speed state directly, without an intermediate variable.
    std::variant<RealVar, State> source;
};
constexpr DerivativeSource kDerivatives[kStates] = {
    {kStrevonAdaptorSpeed, var::strevonAdaptorAcceleration},
    {kFinalDriveAdaptorSpeed, var::finalDriveAdaptorAcceleration},
    {kGearBoxOutputAdaptorSpeed, var::gearBoxOutputAdaptorAcceleration},
    {kClutchRelativeSpeed, var::clutchRelativeAcceleration},
    {kGearBoxInputAdaptorSpeed, var::gearBoxInputAdaptorAcceleration},
    {kInputSpringRelativeSpeed, var::inputSpringRelativeAcceleration},
    {kOutputSpringRelativeSpeed, var::outputSpringRelativeAcceleration},
    {kShaftKRelativeSpeed, var::shaftKRelativeAcceleration},
    {kSpringDamperDSRelativeSpeed, var::springDamperDSRelativeAcceleration},
    {kGearFilterState, var::gearFilterRate},
    {kInertiaFilterState, var::inertiaFilterRate},
    {kStrevonAdaptorAngle, kStrevonAdaptorSpeed},
    {kSpringDamperDSRelativeAngle, kSpringDamperDSRelativeSpeed},
    {kFinalDriveAdaptorAngle, kFinalDriveAdaptorSpeed},
    {kGearBoxInertiaAngle, var::gearBoxInertiaSpeed},
    {kGearBoxOutputAdaptorAngle, kGearBoxOutputAdaptorSpeed},
    {kShaftKRelativeAngle, kShaftKRelativeSpeed},
    {kClutchRelativeAngle, kClutchRelativeSpeed},
    {kClutchDissipatedEnergy, var::clutchEnergyRate},
    {kGearBoxInputAdaptorAngle, kGearBoxInputAdaptorSpeed},
    {kInputSpringRelativeAngle, kInputSpringRelativeSpeed},
    {kOutputSpringRelativeAngle, kOutputSpringRelativeSpeed},
};
// Rejects a missing, doubled or misplaced row at compile time; without it a derivative could stay
// unwritten.
static_assert(vek_model::RowsInEnumOrder(kDerivatives));

void StateDerivatives(ModelContext* sd) {
    const auto x = States(sd);
    const auto xdot = Derivatives(sd);
    for (const DerivativeSource& d : kDerivatives) {
        const State* state = std::get_if<State>(&d.source);
        // The variant has just two alternatives, so a null state pointer means that the RealVar is
        // present and can be dereferenced.
        xdot[d.id] = state ? x[*state] : Reals(sd)[*std::get_if<RealVar>(&d.source)];
    }
}

// The order is fixed by data flow, since each step reads variables that earlier ones stored in the
// context. A step moved ahead of its sources would silently work with values from the previous
// evaluation.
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
    // The input counts from 0 and the groups from 1: an input of 1 selects group 2, and an input
    // of 5 is held at group 3.
    Integers(sd)[ivar::dragMapSelector] = DragMapGroup(IntInputs(sd)[kU]);
    ClutchNormalForce(sd);
    GearLossSelection(sd);
    TorqueChain(sd);
    // On failure the body stops before StateDerivatives, so the derivative vector keeps its
    // earlier contents and the caller must not use it.
    if (!SolveRunningClutch(sd)) return 1;
    ClutchModeAfterBlock(sd);
    RemainingDerivatives(sd);
    StateDerivatives(sd);
    return 0;
}

} // namespace

// The gear tables name one column, the value over the gear number.
constexpr int32_t kGearTableColumn = 1;

// Takes the gear from the variable gearNumber rather than as an argument, so each caller, the
// initialization included, has to set that variable first.
double GearTableValue(ModelContext* sd, TableHandle handle) {
    const double value = combiTable1DValue(sd, TableObjects(sd)[handle], kGearTableColumn, Reals(sd)[var::gearNumber]);
    ResetCallPools(sd);
    return value;
}

// Runs the equations inside the runtime's guard, to which the lambda passes 1 when the clutch
// block was not solved and 0 otherwise.
int32_t residuals(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return ResidualsBody(sd); });
}

} // namespace calvorin
