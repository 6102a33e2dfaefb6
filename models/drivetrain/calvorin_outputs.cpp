// Calvorin's outputs after the continuous equations at the same point: flange angles, the oil pump's torque
// blended over the viscosity, the torques, speeds and heat flows of the drivetrain, and the output vector.
#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_functions.h"
#include "calvorin_vectors.h"
#include "model_tables.h"
#include "model_template.h"

namespace calvorin {

namespace {

using positions::Member;

// The number of consecutive variables from pumpTableValues on that form the curve over the
// viscosity.
constexpr int32_t kPumpTables = 5;
constexpr int32_t kFirstInterval = 1;

// The angle states are mostly relative, so the absolute angles are recovered by walking from an
// adaptor towards the engine side, each line using the one before it. With an adaptor angle of 10
// and relative angles of 1, 2 and 0.5 for output spring, clutch and input spring, the results are
// 9, 7 and 6.5. Kinematics does the same for the speeds.
void FlangeAngles(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    v[var::inertia2Angle] = x[kGearBoxInputAdaptorAngle] - x[kOutputSpringRelativeAngle];
    v[var::inertia1Angle] = v[var::inertia2Angle] - x[kClutchRelativeAngle];
    v[var::inputAdaptorAngle] = v[var::inertia1Angle] - x[kInputSpringRelativeAngle];
    v[var::strevonInertiaAngle] = x[kStrevonAdaptorAngle] - x[kSpringDamperDSRelativeAngle];
    v[var::gearBoxInputAngle] = x[kShaftKRelativeAngle] + x[kGearBoxInertiaAngle];
    v[var::finalDriveInputAngle] = v[var::finalDriveRatio] * x[kFinalDriveAdaptorAngle];
    v[var::tauOutSD] = -(v[var::inputSpringTorque] * v[var::tauOutSDGain]);
}

// The pump torque: its five table values interpolated over the viscosity, extended linearly outside the grid.
void PumpTorque(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto a = Arrays(sd);
    v[var::pumpViscosity] = RealInputs(sd)[kNuIn] * kViscosityScale;
    v[var::pumpTorque] = 0.0;
    // interpolate takes array descriptors, so the separate scalar variables are gathered into one
    // first. The grid is not filled here and must already be in place.
    for (int32_t k = 0; k < kPumpTables; ++k) a[arr::pumpValues].realValues[k] = v[Member(var::pumpTableValues, k)];
    // interpolate needs somewhere to write this integer result; nothing reads it, and no search
    // position is carried from call to call.
    int32_t unused = 0;
    v[var::pumpTorque] =
        interpolate(sd, &a[arr::pumpGrid], &a[arr::pumpValues], v[var::pumpViscosity], kFirstInterval, &unused);
    // The result is already stored as a plain double, so the pools can be reset without losing it.
    WorkspacePoolsReset(&sd->callPools);
    v[var::pumpPower] = v[var::pumpTorque] * RealInputs(sd)[kWInSD];
    v[var::QfQuorrel] = v[var::pumpPower] * v[var::pumpHeatGain];
    v[var::tauOutEop] = -(v[var::pumpTorque] * v[var::pumpTorqueGain]);
}

// Runs after FlangeAngles and PumpTorque, because tauOutToFW adds tauOutSD from the first to
// tauOutEop from the second.
void FlowsAndTorques(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto u = RealInputs(sd);
    v[var::GearRatioOut] = v[var::gearRatioOutGain] * States(sd)[kGearFilterState];
    v[var::wGtoS] = v[var::gearBoxInputFlangeSpeed] * v[var::wGtoSGain];
    v[var::tauStoG] = v[var::gearBoxDriveTorque] * v[var::tauStoGGain];
    v[var::wFtoG] = v[var::gearBoxOutputFlangeSpeed] * v[var::wFtoGGain];
    v[var::wDtoF] = v[var::wDtoFGain] * v[var::strevonOutputSpeed];
    v[var::tauOutDS] = -(v[var::springDamperDSTorque] * v[var::strevonTorqueGain]);
    v[var::tauOutToFW] = v[var::tauOutSD] + v[var::tauOutEop];
    v[var::tauGtoF] = v[var::tauGtoFGain] * v[var::gearBoxToFinalDriveTorque];
    v[var::tauFtoD] = v[var::tauFtoDGain] * v[var::finalDriveToStrevonTorque];
    // The loss torque already carries a minus sign, so this second one makes the power positive
    // for positive losses: losses of 2 and 3 give a torque of -5, and at speed 100 the power is
    // 500.
    v[var::gearBoxLossPower] = -(v[var::gearBoxSpeedMagnitude] * v[var::gearLossTorque]);
    v[var::QfGB] = v[var::gearBoxLossPower] * v[var::gearBoxHeatGain];
    // The friction power is stored reversed too: torque 50 at slip 10 gives -500, and with a gain
    // of 1 the heat flow is 500.
    v[var::QfSD] = -(v[var::clutchHeatGain] * v[var::clutchFrictionPower]);
    v[var::finalDriveToStrevonReaction] = -v[var::finalDriveToStrevonTorque];
    v[var::gearBoxToFinalDriveReaction] = -v[var::gearBoxToFinalDriveTorque];
    v[var::gearLossReaction] = -v[var::gearLossTorque];
    v[var::QfActuator] = u[kEActuatorI1] * u[kEopActV1];
}

// Indexed by Output: the variable that holds each output.
struct OutputVariable {
    Output id;
    RealVar variable;
};
constexpr OutputVariable kOutputVariables[kRealOutputs] = {
    {kTauOutToFW, var::tauOutToFW}, {kTauOutDS, var::tauOutDS},     {kTauOutSD, var::tauOutSD},
    {kTauStoG, var::tauStoG},       {kTauFtoD, var::tauFtoD},       {kTauGtoF, var::tauGtoF},
    {kTauOutEop, var::tauOutEop},   {kWGtoS, var::wGtoS},           {kWFtoG, var::wFtoG},
    {kWDtoF, var::wDtoF},           {kGearRatioOut, var::GearRatioOut}, {kQfSD, var::QfSD},
    {kQfGB, var::QfGB},             {kQfQuorrel, var::QfQuorrel},   {kQfEop, var::QfEop},
    {kQfActuator, var::QfActuator}};
// A forgotten row would leave a zero-filled one at the end of the array, which this check turns
// into a compile error.
static_assert(vek_model::RowsInEnumOrder(kOutputVariables));

int32_t OutputsBody(ModelContext* sd) {
    Reals(sd)[var::QfEop] = RealInputs(sd)[kEopI1] * RealInputs(sd)[kEopActV1];
    FlangeAngles(sd);
    PumpTorque(sd);
    FlowsAndTorques(sd);
    // Copied last, once every source variable belongs to the current point.
    for (const OutputVariable& y : kOutputVariables) Outputs(sd)[y.id] = Reals(sd)[y.variable];
    return 0;
}

} // namespace

int32_t outputs(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return OutputsBody(sd); });
}

} // namespace calvorin
