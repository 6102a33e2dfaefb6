// Calvorin's outputs after the continuous equations at the same point: flange angles, the oil pump's torque
// blended over the viscosity, the torques, speeds and heat flows of the drivetrain, and the output vector.
#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_functions.h"
#include "model_template.h"

namespace calvorin {

namespace {

constexpr int32_t kPumpGrid = 106, kPumpValues = 107, kPumpTableValues = 958, kPumpTables = 5;
constexpr int32_t kPumpTorque = 155, kPumpViscosity = 157, kPumpPower = 156;
constexpr int32_t kFirstInterval = 1;

void FlangeAngles(ModelContext* sd) {
    double* v = sd->realVars;
    const double* x = sd->x;
    v[var::inertia2Angle] = x[kGearBoxInputAdaptorAngle] - x[kOutputSpringRelativeAngle];
    v[var::inertia1Angle] = v[var::inertia2Angle] - x[kClutchRelativeAngle];
    v[var::inputAdaptorAngle] = v[var::inertia1Angle] - x[kInputSpringRelativeAngle];
    v[var::strevonInertiaAngle] = x[kStrevonAdaptorAngle] - x[kSpringDamperDSRelativeAngle];
    v[107] = x[kShaftKRelativeAngle] + x[kGearBoxInertiaAngle];
    v[76] = v[62] * x[kFinalDriveAdaptorAngle];
    v[var::tauOutSD] = -(v[var::inputSpringTorque] * v[195]);
}

// The pump torque: its five table values interpolated over the viscosity, extended linearly outside the grid.
void PumpTorque(ModelContext* sd) {
    double* v = sd->realVars;
    ArrayDescriptor* a = sd->arrayVars;
    v[kPumpViscosity] = sd->realInputs[kNuIn] * kViscosityScale;
    v[kPumpTorque] = 0.0;
    for (int32_t k = 0; k < kPumpTables; ++k) a[kPumpValues].realValues[k] = v[kPumpTableValues + k];
    int32_t unused = 0;
    v[kPumpTorque] = interpolate(sd, &a[kPumpGrid], &a[kPumpValues], v[kPumpViscosity], kFirstInterval, &unused);
    WorkspacePoolsReset(&sd->callPools);
    v[kPumpPower] = v[kPumpTorque] * sd->realInputs[kWInSD];
    v[var::QfQuorrel] = v[kPumpPower] * v[151];
    v[var::tauOutEop] = -(v[kPumpTorque] * v[148]);
}

void FlowsAndTorques(ModelContext* sd) {
    double* v = sd->realVars;
    const double* u = sd->realInputs;
    v[var::GearRatioOut] = v[98] * sd->x[kGearFilterState];
    v[var::wGtoS] = v[96] * v[84];
    v[var::tauStoG] = v[var::gearBoxDriveTorque] * v[78];
    v[var::wFtoG] = v[97] * v[86];
    v[var::wDtoF] = v[88] * v[61];
    v[var::tauOutDS] = -(v[var::springDamperDSTorque] * v[30]);
    v[var::tauOutToFW] = v[var::tauOutSD] + v[var::tauOutEop];
    v[var::tauGtoF] = v[80] * v[75];
    v[var::tauFtoD] = v[82] * v[46];
    v[117] = -(v[124] * v[121]);
    v[var::QfGB] = v[117] * v[104];
    v[var::QfSD] = -(v[197] * v[168]);
    v[47] = -v[46];
    v[77] = -v[75];
    v[122] = -v[121];
    v[var::QfActuator] = u[kEActuatorI1] * u[kEopActV1];
}

// Output k and the variable that holds it.
constexpr int32_t kOutputVariables[kRealOutputs] = {
    var::tauOutToFW, var::tauOutDS, var::tauOutSD,     var::tauStoG, var::tauFtoD, var::tauGtoF,
    var::tauOutEop,  var::wGtoS,    var::wFtoG,        var::wDtoF,   var::GearRatioOut, var::QfSD,
    var::QfGB,       var::QfQuorrel, var::QfEop,       var::QfActuator};

int32_t OutputsBody(ModelContext* sd) {
    sd->realVars[var::QfEop] = sd->realInputs[kEopI1] * sd->realInputs[kEopActV1];
    FlangeAngles(sd);
    PumpTorque(sd);
    FlowsAndTorques(sd);
    for (int32_t k = 0; k < kRealOutputs; ++k) sd->realOutputs[k] = sd->realVars[kOutputVariables[k]];
    return 0;
}

} // namespace

int32_t outputs(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return OutputsBody(sd); });
}

} // namespace calvorin
