// Drag terms of the shaft of speed inputShaft2.w, which clutch2 couples to the input speed engineSideSpeed: the
// direction factor of the Stirring3DCL2 loss, the bRG_ThrustNeedle2 and bRG_Angular2 drag torques and the
// gear-side torque sum of the shaft. The thrust needle takes its direction from the slip in rad/s, the
// angular bearing from the shaft speed in rpm.
#include "equation_blocks.h"

namespace plant {

// Leaves heldEngineSideSpeed and clutch2Slip inputShaft2.w − engineSideSpeed.
void clutch2StirringDirection(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch.heldEngineSideSpeed = r[kEngineSideSpeed];
    scratch.clutch2Slip = r[var::inputShaft2W] - scratch.heldEngineSideSpeed;
    r[var::Stirring3DCL2::direction] = lookup1D(r, table_id::Stirring3DCL2CombiTable1Ds2, scratch.clutch2Slip);
}

// Entry: clutch2Slip; bRG_ThrustNeedle2::speedRpm set. Leaves dragViscosity.
void thrustNeedle2Drag(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch.dragViscosity = r[kViscosity];
    r[var::bRG_ThrustNeedle2::drag] = lookup2D(r, table_id::bRG_ThrustNeedle2CombiTable2D1,
                                               scratch.dragViscosity, r[var::bRG_ThrustNeedle2::speedRpm]);
    r[var::bRG_ThrustNeedle2::loss] =
        r[var::bRG_ThrustNeedle2::drag] +
        lookup2D(r, table_id::bRG_ThrustNeedle2CombiTable2D2, kFixedBearingLoad, kFixedBearingLoad);
    r[var::bRG_ThrustNeedle2::direction] =
        lookup1D(r, table_id::bRG_ThrustNeedle2CombiTable1Ds2, scratch.clutch2Slip);
    r[var::bRG_ThrustNeedle2::torque] = r[var::bRG_ThrustNeedle2::loss] * r[var::bRG_ThrustNeedle2::direction];
}

// Entry: dragViscosity; bRG_Angular2::speedRpm to bRG_Angular2::axialLoadMagnitude set. Scratch
// unchanged.
void inputShaft2GearSideTorque(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Angular2::load] =
        lookup2D(r, table_id::bRG_Angular2CombiTable2D2, r[var::bRG_Angular2::radialLoadMagnitude],
                 r[var::bRG_Angular2::axialLoadMagnitude]);
    r[var::bRG_Angular2::loss] =
        r[var::bRG_Angular2::load] +
        lookup2D(r, table_id::bRG_Angular2CombiTable2D1, scratch.dragViscosity, r[var::bRG_Angular2::speedRpm]);
    r[var::bRG_Angular2::direction] =
        lookup1D(r, table_id::bRG_Angular2CombiTable1Ds2, kRpmPerRadPerSecond * r[var::inputShaft2W]);
    r[var::inputShaft2GearSideTorque] = r[var::bRG_Angular2::loss] * r[var::bRG_Angular2::direction] -
                                        r[var::gear::meshTorque(kGear3)] - r[var::gear::meshTorque(kGear7)] -
                                        r[var::gear::meshTorque(kGearLower1)] - r[var::gear::meshTorque(kGearLower5)];
}

}  // namespace plant
