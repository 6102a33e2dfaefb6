// The two input shafts: the torque sums of everything that drives or brakes them, and the derivatives of
// their speeds, inputShaft1.w and inputShaft2.w; and the angles of these shafts and of the engine and output
// sides, the integrals of their speeds.
#include "equation_blocks.h"

namespace plant {

void inputShaftAngles(Reals r, ModelVector der) {
    der[var::inputShaft1Phi] = r[var::inputShaft1W];
    der[var::inputShaft2Phi] = r[var::inputShaft2W];
}

void speedInputAngles(Reals r, ModelVector der) {
    der[var::engineSidePhi] = r[kEngineSideSpeed];
    der[var::outputSidePhi] = r[kOutputSideSpeed];
}

// The torque sum on the clutch side of the shaft of inputShaft1.w.
void inputShaft1TorqueSum(Reals r) {
    r[var::inputShaft1TorqueSum] =
        r[var::Stirring3DCL1::reduced] * r[var::Stirring3DCL1::direction] + r[var::bRG_ThrustNeedle3::torque] +
        r[var::clutch1::torque] - r[var::bRG_RadialNeedle8::torque] - r[var::bRG_RadialNeedle9::torque] -
        r[var::bRG_Angular1::torque] - r[var::bRG_RadialNeedle6::torque] - r[var::bRG_RadialNeedle7::torque];
}

// The derivative of inputShaft1.w: its torque sum less the mesh torques of the gears on the shaft.
void inputShaft1Acceleration(Reals r, ModelVector der) {
    der[var::inputShaft1W] =
        kShaftTorqueGain *
        (r[var::inputShaft1TorqueSum] - r[var::gear::meshTorque(kGear6)] - r[var::gear::meshTorque(kGear8)] -
         r[var::gear::meshTorque(kGearLower2)] - r[var::gear::meshTorque(kGearLower4)]);
}

// Torque sum on the clutch2 side of the shaft of inputShaft2.w.
void inputShaft2ClutchSideTorque(Reals r) {
    r[var::inputShaft2ClutchSideTorque] =
        ((((r[var::Stirring3DCL2::reduced] * r[var::Stirring3DCL2::direction] + r[var::bRG_RadialNeedle8::torque]) +
           r[var::bRG_RadialNeedle9::torque]) +
          r[var::bRG_ThrustNeedle2::torque]) +
         r[var::clutch2::torque]) -
        r[var::bRG_ThrustNeedle3::torque];
}

// The torque sum on the gear side of the shaft of inputShaft2.w.
void inputShaft2GearSideTorque(Reals r) {
    r[var::inputShaft2GearSideTorque] = r[var::bRG_Angular2::loss] * r[var::bRG_Angular2::direction] -
                                        r[var::gear::meshTorque(kGear3)] - r[var::gear::meshTorque(kGear7)] -
                                        r[var::gear::meshTorque(kGearLower1)] - r[var::gear::meshTorque(kGearLower5)];
}

// The derivative of inputShaft2.w from its two torque sums. Leaves heldOutputSideSpeed for the synchronizers.
void inputShaft2Acceleration(Reals r, ModelVector der, EquationScratch& scratch) {
    der[var::inputShaft2W] =
        kShaftTorqueGain * (r[var::inputShaft2ClutchSideTorque] + r[var::inputShaft2GearSideTorque]);
    scratch.heldOutputSideSpeed = r[kOutputSideSpeed];
}

}  // namespace plant
