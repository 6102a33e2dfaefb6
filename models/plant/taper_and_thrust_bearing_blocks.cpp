// Losses of the taper bearings bRG_Taper1 and bRG_Taper2 (load map over the lagged loads, drag map over
// viscosity and the gear-side speed in rpm) and of the thrust needle bRG_ThrustNeedle3, with the neighbours
// the equation order put beside them.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr double kSubsystem8ShaftRatio = geometry::kGearRatio[kGear8];

}  // namespace

// Entry: heldViscosity, heldOutputSideSpeed, outputShaftRpm the gear-side speed; bRG_Taper1::speedRpm to
// bRG_Taper1::axialLoadMagnitude set. Scratch unchanged.
void taper1Loss(double* x, EquationScratch& scratch) {
    Reals r{x};
    const double inPlane = geometry::bRG_Taper1::kSubsystem7.radial * r[var::gear::radialForce(kGear7)] +
                           geometry::upper_taper_pair::kArmSubsystem7 * r[var::gear::axialForce(kGear7)];
    const double squaredShare = inPlane * inPlane + geometry::bRG_Taper1::kSubsystem7.radialSquared *
                                                        r[var::gear::tangentialForce(kGear7)] *
                                                        r[var::gear::tangentialForce(kGear7)];
    r[var::bRG_Taper1::shareSubsystem7] = std::sqrt(squaredShare);
    r[var::bRG_Taper1::load] = lookup2D(r, table_id::bRG_Taper1CombiTable2D2, r[var::bRG_Taper1::radialLoadMagnitude],
                                        r[var::bRG_Taper1::axialLoadMagnitude]);
    r[var::bRG_Taper1::loss] =
        lookup2D(r, table_id::bRG_Taper1CombiTable2D1, scratch.heldViscosity, r[var::bRG_Taper1::speedRpm]) +
        r[var::bRG_Taper1::load];
    r[var::bRG_Taper2::speedRpm] = scratch.outputShaftRpm;
}

// Entry: as taper1Loss left it; bRG_Taper2::radialLoadMagnitude and bRG_Taper2::axialLoadMagnitude set. Scratch
// unchanged.
void taper2LossTorque(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Taper2::load] = lookup2D(r, table_id::bRG_Taper2CombiTable2D2, r[var::bRG_Taper2::radialLoadMagnitude],
                                        r[var::bRG_Taper2::axialLoadMagnitude]);
    r[var::bRG_Taper2::loss] =
        lookup2D(r, table_id::bRG_Taper2CombiTable2D1, scratch.heldViscosity, r[var::bRG_Taper2::speedRpm]) +
        r[var::bRG_Taper2::load];
    r[var::bRG_Taper2::torque] =
        -r[var::bRG_Taper2::loss] *
        lookup1D(r, table_id::bRG_Taper2CombiTable1Ds2, kUpperShaftRpm * scratch.heldOutputSideSpeed);
    r[var::gear::needleSpeed(kGear8)] =
        kUpperShaftRatio * scratch.heldOutputSideSpeed + kSubsystem8ShaftRatio * r[var::inputShaft1W];
}

// bRG_ThrustNeedle3, the torque sum and derivative of the speed inputShaft1.w, the clutch2 direction factor.
// Entry: heldEngineSideSpeed, dragViscosity, shaftSpeedDifference; bRG_ThrustNeedle3::speedRpm,
// Stirring3DCL1::reduced and Stirring3DCL1::direction set. Leaves clutch2Slip inputShaft2.w − engineSideSpeed and
// shaftTorqueGain 100; the rest of the scratch record unchanged.
void inputShaft1TorqueBalance(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_ThrustNeedle3::drag] = lookup2D(r, table_id::bRG_ThrustNeedle3CombiTable2D1,
                                               scratch.dragViscosity, r[var::bRG_ThrustNeedle3::speedRpm]);
    r[var::bRG_ThrustNeedle3::loss] =
        r[var::bRG_ThrustNeedle3::drag] +
        lookup2D(r, table_id::bRG_ThrustNeedle3CombiTable2D2, kFixedBearingLoad, kFixedBearingLoad);
    r[var::bRG_ThrustNeedle3::direction] =
        lookup1D(r, table_id::bRG_ThrustNeedle3CombiTable1Ds2, scratch.shaftSpeedDifference);
    r[var::bRG_ThrustNeedle3::torque] = r[var::bRG_ThrustNeedle3::loss] * r[var::bRG_ThrustNeedle3::direction];
    r[var::inputShaft1TorqueSum] =
        r[var::Stirring3DCL1::reduced] * r[var::Stirring3DCL1::direction] + r[var::bRG_ThrustNeedle3::torque] +
        r[var::clutch1::torque] - r[var::bRG_RadialNeedle8::torque] - r[var::bRG_RadialNeedle9::torque] -
        r[var::bRG_Angular1::torque] - r[var::bRG_RadialNeedle6::torque] - r[var::bRG_RadialNeedle7::torque];
    scratch.clutch2Slip = r[var::inputShaft2W] - scratch.heldEngineSideSpeed;
    r[var::clutch2::direction] = lookup1D(r, table_id::clutch2CombiTable1Ds1, scratch.clutch2Slip);
    scratch.shaftTorqueGain = kShaftTorqueGain;
    der[at(var::inputShaft1W)] =
        scratch.shaftTorqueGain *
        (r[var::inputShaft1TorqueSum] - r[var::gear::meshTorque(kGear6)] - r[var::gear::meshTorque(kGear8)] -
         r[var::gear::meshTorque(kGearLower2)] - r[var::gear::meshTorque(kGearLower4)]);
}

}  // namespace plant
