// Drag torques of the bearings of the two input shafts: bRG_Angular1 and the radial needle bearings 6 and 7
// (turning with inputShaft1.w), 8 and 9 and the thrust needle bRG_ThrustNeedle3 (turning with inputShaft1.w −
// inputShaft2.w), bRG_ThrustNeedle2 (turning with the clutch2 slip) and bRG_Angular2 (turning with
// inputShaft2.w): a drag map over viscosity and speed in rpm plus a load map, times a direction factor. Only
// the angular bearings' load maps see computed loads; the needles' are read at kFixedBearingLoad.
#include "equation_blocks.h"

namespace plant {

// Entry: heldViscosity, angularSpeedRpm; bRG_Angular1::speedRpm to
// bRG_Angular1::axialLoadMagnitude set. Scratch unchanged.
void inputShaft1BearingDrags(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Angular1::load] =
        lookup2D(r, table_id::bRG_Angular1CombiTable2D2, r[var::bRG_Angular1::radialLoadMagnitude],
                 r[var::bRG_Angular1::axialLoadMagnitude]);
    r[var::bRG_Angular1::loss] =
        r[var::bRG_Angular1::load] +
        lookup2D(r, table_id::bRG_Angular1CombiTable2D1, scratch.heldViscosity, r[var::bRG_Angular1::speedRpm]);
    const double signedRpm = kRpmPerRadPerSecond * r[var::inputShaft1W];
    r[var::bRG_Angular1::direction] = lookup1D(r, table_id::bRG_Angular1CombiTable1Ds2, signedRpm);
    r[var::bRG_RadialNeedle6::speedRpm] = scratch.angularSpeedRpm;
    r[var::bRG_Angular1::torque] = -r[var::bRG_Angular1::loss] * r[var::bRG_Angular1::direction];
    r[var::bRG_RadialNeedle6::drag] = lookup2D(r, table_id::bRG_RadialNeedle6CombiTable2D1,
                                               scratch.heldViscosity, r[var::bRG_RadialNeedle6::speedRpm]);
    r[var::bRG_RadialNeedle6::loss] =
        r[var::bRG_RadialNeedle6::drag] +
        lookup2D(r, table_id::bRG_RadialNeedle6CombiTable2D2, kFixedBearingLoad, kFixedBearingLoad);
    r[var::bRG_RadialNeedle6::direction] = lookup1D(r, table_id::bRG_RadialNeedle6CombiTable1Ds2, signedRpm);
    r[var::bRG_RadialNeedle7::speedRpm] = scratch.angularSpeedRpm;
    r[var::bRG_RadialNeedle6::torque] = -r[var::bRG_RadialNeedle6::loss] * r[var::bRG_RadialNeedle6::direction];
    r[var::bRG_RadialNeedle7::drag] = lookup2D(r, table_id::bRG_RadialNeedle7CombiTable2D1,
                                               scratch.heldViscosity, r[var::bRG_RadialNeedle7::speedRpm]);
    r[var::bRG_RadialNeedle7::loss] =
        r[var::bRG_RadialNeedle7::drag] +
        lookup2D(r, table_id::bRG_RadialNeedle7CombiTable2D2, kFixedBearingLoad, kFixedBearingLoad);
    r[var::bRG_RadialNeedle7::direction] = lookup1D(r, table_id::bRG_RadialNeedle7CombiTable1Ds2, signedRpm);
}

// bRG_RadialNeedle7's torque from its loss and direction factor.
void radialNeedle7Torque(double* x) {
    Reals r{x};
    r[var::bRG_RadialNeedle7::torque] = -r[var::bRG_RadialNeedle7::loss] * r[var::bRG_RadialNeedle7::direction];
}

// Entry: shaftRelativeRpm. Leaves dragViscosity and shaftSpeedDifference.
void radialNeedle8And9Drags(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_RadialNeedle8::speedRpm] = scratch.shaftRelativeRpm;
    scratch.dragViscosity = r[kViscosity];
    r[var::bRG_RadialNeedle8::drag] = lookup2D(r, table_id::bRG_RadialNeedle8CombiTable2D1,
                                               scratch.dragViscosity, r[var::bRG_RadialNeedle8::speedRpm]);
    r[var::bRG_RadialNeedle8::loss] =
        r[var::bRG_RadialNeedle8::drag] +
        lookup2D(r, table_id::bRG_RadialNeedle8CombiTable2D2, kFixedBearingLoad, kFixedBearingLoad);
    scratch.shaftSpeedDifference = r[var::inputShaft1W] - r[var::inputShaft2W];
    const double differenceRpm = kRpmPerRadPerSecond * scratch.shaftSpeedDifference;
    r[var::bRG_RadialNeedle8::direction] = lookup1D(r, table_id::bRG_RadialNeedle8CombiTable1Ds2, -differenceRpm);
    r[var::bRG_RadialNeedle8::torque] = r[var::bRG_RadialNeedle8::loss] * r[var::bRG_RadialNeedle8::direction];
    r[var::bRG_RadialNeedle9::speedRpm] = scratch.shaftRelativeRpm;
    r[var::bRG_RadialNeedle9::drag] = lookup2D(r, table_id::bRG_RadialNeedle9CombiTable2D1,
                                               scratch.dragViscosity, r[var::bRG_RadialNeedle9::speedRpm]);
    r[var::bRG_RadialNeedle9::loss] =
        r[var::bRG_RadialNeedle9::drag] +
        lookup2D(r, table_id::bRG_RadialNeedle9CombiTable2D2, kFixedBearingLoad, kFixedBearingLoad);
    r[var::bRG_RadialNeedle9::direction] = lookup1D(r, table_id::bRG_RadialNeedle9CombiTable1Ds2, -differenceRpm);
    r[var::bRG_RadialNeedle9::torque] = r[var::bRG_RadialNeedle9::loss] * r[var::bRG_RadialNeedle9::direction];
}

// The needle bearings between the two input shafts, bRG_RadialNeedle8, 9 and bRG_ThrustNeedle3, at the speed
// difference of the shafts. Leaves dragViscosity, shaftRelativeRpm and shaftSpeedDifference.
void needlesBetweenTheShafts(double* x, EquationScratch& scratch) {
    Reals r{x};
    const double relativeRpm = kRpmPerRadPerSecond * (r[var::inputShaft1W] - r[var::inputShaft2W]);
    scratch.shaftRelativeRpm =
        relativeRpm > 0 ? relativeRpm : kRpmPerRadPerSecond * (r[var::inputShaft2W] - r[var::inputShaft1W]);
    radialNeedle8And9Drags(x, scratch);
    r[var::bRG_ThrustNeedle3::speedRpm] =
        magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft1W] - r[var::inputShaft2W]);
    thrustNeedle3Drag(x, scratch);
}

// The drag torque of bRG_ThrustNeedle3 between the input shafts. Entry: dragViscosity, shaftSpeedDifference;
// bRG_ThrustNeedle3::speedRpm set. Scratch unchanged.
void thrustNeedle3Drag(double* x, const EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_ThrustNeedle3::drag] = lookup2D(r, table_id::bRG_ThrustNeedle3CombiTable2D1,
                                               scratch.dragViscosity, r[var::bRG_ThrustNeedle3::speedRpm]);
    r[var::bRG_ThrustNeedle3::loss] =
        r[var::bRG_ThrustNeedle3::drag] +
        lookup2D(r, table_id::bRG_ThrustNeedle3CombiTable2D2, kFixedBearingLoad, kFixedBearingLoad);
    r[var::bRG_ThrustNeedle3::direction] =
        lookup1D(r, table_id::bRG_ThrustNeedle3CombiTable1Ds2, scratch.shaftSpeedDifference);
    r[var::bRG_ThrustNeedle3::torque] = r[var::bRG_ThrustNeedle3::loss] * r[var::bRG_ThrustNeedle3::direction];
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

// The drag of bRG_Angular2. Entry: dragViscosity; bRG_Angular2::speedRpm to
// bRG_Angular2::axialLoadMagnitude set. Scratch unchanged.
void angular2Drag(double* x, const EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Angular2::load] =
        lookup2D(r, table_id::bRG_Angular2CombiTable2D2, r[var::bRG_Angular2::radialLoadMagnitude],
                 r[var::bRG_Angular2::axialLoadMagnitude]);
    r[var::bRG_Angular2::loss] =
        r[var::bRG_Angular2::load] +
        lookup2D(r, table_id::bRG_Angular2CombiTable2D1, scratch.dragViscosity, r[var::bRG_Angular2::speedRpm]);
    r[var::bRG_Angular2::direction] =
        lookup1D(r, table_id::bRG_Angular2CombiTable1Ds2, kRpmPerRadPerSecond * r[var::inputShaft2W]);
}

}  // namespace plant
