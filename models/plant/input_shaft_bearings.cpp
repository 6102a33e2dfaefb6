// Drag torques of the bearings of the two input shafts: bRG_Angular1 and the radial needle bearings 6 and 7
// (turning with inputShaft1.w), 8 and 9 and the thrust needle bRG_ThrustNeedle3 (turning with inputShaft1.w −
// inputShaft2.w), bRG_ThrustNeedle2 (turning with the clutch2 slip) and bRG_Angular2 (turning with
// inputShaft2.w): a drag map over viscosity and speed in rpm plus a load map, times a direction factor. Only
// the angular bearings' load maps see computed loads; the needles' are read at kFixedBearingLoad.
#include "equation_blocks.h"

namespace plant {

namespace {

// A needle bearing: a drag map over viscosity and its speed in rpm, plus its load map at kFixedBearingLoad,
// and the direction factor of its drag torque.
struct NeedleBearing {
    RealReference speedRpm;
    RealReference drag;
    RealReference loss;
    RealReference direction;
    RealReference torque;
    RealReference dragMapId;
    RealReference loadMapId;
    RealReference directionId;
};
constexpr NeedleBearing kRadialNeedle6{
    var::bRG_RadialNeedle6::speedRpm,  var::bRG_RadialNeedle6::drag,   var::bRG_RadialNeedle6::loss,
    var::bRG_RadialNeedle6::direction, var::bRG_RadialNeedle6::torque, table_id::bRG_RadialNeedle6CombiTable2D1,
    table_id::bRG_RadialNeedle6CombiTable2D2, table_id::bRG_RadialNeedle6CombiTable1Ds2};
constexpr NeedleBearing kRadialNeedle7{
    var::bRG_RadialNeedle7::speedRpm,  var::bRG_RadialNeedle7::drag,   var::bRG_RadialNeedle7::loss,
    var::bRG_RadialNeedle7::direction, var::bRG_RadialNeedle7::torque, table_id::bRG_RadialNeedle7CombiTable2D1,
    table_id::bRG_RadialNeedle7CombiTable2D2, table_id::bRG_RadialNeedle7CombiTable1Ds2};
constexpr NeedleBearing kRadialNeedle8{
    var::bRG_RadialNeedle8::speedRpm,  var::bRG_RadialNeedle8::drag,   var::bRG_RadialNeedle8::loss,
    var::bRG_RadialNeedle8::direction, var::bRG_RadialNeedle8::torque, table_id::bRG_RadialNeedle8CombiTable2D1,
    table_id::bRG_RadialNeedle8CombiTable2D2, table_id::bRG_RadialNeedle8CombiTable1Ds2};
constexpr NeedleBearing kRadialNeedle9{
    var::bRG_RadialNeedle9::speedRpm,  var::bRG_RadialNeedle9::drag,   var::bRG_RadialNeedle9::loss,
    var::bRG_RadialNeedle9::direction, var::bRG_RadialNeedle9::torque, table_id::bRG_RadialNeedle9CombiTable2D1,
    table_id::bRG_RadialNeedle9CombiTable2D2, table_id::bRG_RadialNeedle9CombiTable1Ds2};
constexpr NeedleBearing kThrustNeedle3{
    var::bRG_ThrustNeedle3::speedRpm,  var::bRG_ThrustNeedle3::drag,   var::bRG_ThrustNeedle3::loss,
    var::bRG_ThrustNeedle3::direction, var::bRG_ThrustNeedle3::torque, table_id::bRG_ThrustNeedle3CombiTable2D1,
    table_id::bRG_ThrustNeedle3CombiTable2D2, table_id::bRG_ThrustNeedle3CombiTable1Ds2};
constexpr NeedleBearing kThrustNeedle2{
    var::bRG_ThrustNeedle2::speedRpm,  var::bRG_ThrustNeedle2::drag,   var::bRG_ThrustNeedle2::loss,
    var::bRG_ThrustNeedle2::direction, var::bRG_ThrustNeedle2::torque, table_id::bRG_ThrustNeedle2CombiTable2D1,
    table_id::bRG_ThrustNeedle2CombiTable2D2, table_id::bRG_ThrustNeedle2CombiTable1Ds2};

// The drag and loss at the bearing's speed in rpm, and the direction factor at `directionArgument`.
void needleDrag(const NeedleBearing& b, Reals r, double viscosity, double directionArgument) {
    r[b.drag] = lookup2D(r, b.dragMapId, viscosity, r[b.speedRpm]);
    r[b.loss] = r[b.drag] + lookup2D(r, b.loadMapId, kFixedBearingLoad, kFixedBearingLoad);
    r[b.direction] = lookup1D(r, b.directionId, directionArgument);
}

// loss · direction, negated where the direction factor is taken at the bearing's own signed speed.
void needleTorque(const NeedleBearing& b, Reals r, bool negated) {
    r[b.torque] = negated ? -r[b.loss] * r[b.direction] : r[b.loss] * r[b.direction];
}

}  // namespace

// Entry: heldViscosity, angularSpeedRpm; bRG_Angular1::speedRpm to
// bRG_Angular1::axialLoadMagnitude set. Scratch unchanged.
void inputShaft1BearingDrags(Reals r, EquationScratch& scratch) {
    r[var::bRG_Angular1::load] =
        lookup2D(r, table_id::bRG_Angular1CombiTable2D2, r[var::bRG_Angular1::radialLoadMagnitude],
                 r[var::bRG_Angular1::axialLoadMagnitude]);
    r[var::bRG_Angular1::loss] =
        r[var::bRG_Angular1::load] +
        lookup2D(r, table_id::bRG_Angular1CombiTable2D1, scratch.heldViscosity, r[var::bRG_Angular1::speedRpm]);
    const double signedRpm = kRpmPerRadPerSecond * r[var::inputShaft1W];
    r[var::bRG_Angular1::direction] = lookup1D(r, table_id::bRG_Angular1CombiTable1Ds2, signedRpm);
    r[var::bRG_Angular1::torque] = -r[var::bRG_Angular1::loss] * r[var::bRG_Angular1::direction];
    r[var::bRG_RadialNeedle6::speedRpm] = scratch.angularSpeedRpm;
    needleDrag(kRadialNeedle6, r, scratch.heldViscosity, signedRpm);
    needleTorque(kRadialNeedle6, r, true);
    r[var::bRG_RadialNeedle7::speedRpm] = scratch.angularSpeedRpm;
    needleDrag(kRadialNeedle7, r, scratch.heldViscosity, signedRpm);
}

// bRG_RadialNeedle7's torque from its loss and direction factor.
void radialNeedle7Torque(Reals x) { needleTorque(kRadialNeedle7, x, true); }

// Entry: shaftRelativeRpm. Leaves dragViscosity and shaftSpeedDifference.
void radialNeedle8And9Drags(Reals r, EquationScratch& scratch) {
    scratch.dragViscosity = r[kViscosity];
    scratch.shaftSpeedDifference = r[var::inputShaft1W] - r[var::inputShaft2W];
    const double differenceRpm = kRpmPerRadPerSecond * scratch.shaftSpeedDifference;
    for (const NeedleBearing& needle : {kRadialNeedle8, kRadialNeedle9}) {
        r[needle.speedRpm] = scratch.shaftRelativeRpm;
        needleDrag(needle, r, scratch.dragViscosity, -differenceRpm);
        needleTorque(needle, r, false);
    }
}

// The needle bearings between the two input shafts, bRG_RadialNeedle8, 9 and bRG_ThrustNeedle3, at the speed
// difference of the shafts. Leaves dragViscosity, shaftRelativeRpm and shaftSpeedDifference.
void needlesBetweenTheShafts(Reals r, EquationScratch& scratch) {
    const double relativeRpm = kRpmPerRadPerSecond * (r[var::inputShaft1W] - r[var::inputShaft2W]);
    scratch.shaftRelativeRpm =
        relativeRpm > 0 ? relativeRpm : kRpmPerRadPerSecond * (r[var::inputShaft2W] - r[var::inputShaft1W]);
    radialNeedle8And9Drags(r, scratch);
    r[var::bRG_ThrustNeedle3::speedRpm] =
        magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft1W] - r[var::inputShaft2W]);
    thrustNeedle3Drag(r, scratch);
}

// The drag torque of bRG_ThrustNeedle3 between the input shafts. Entry: dragViscosity, shaftSpeedDifference;
// bRG_ThrustNeedle3::speedRpm set. Scratch unchanged.
void thrustNeedle3Drag(Reals r, const EquationScratch& scratch) {
    needleDrag(kThrustNeedle3, r, scratch.dragViscosity, scratch.shaftSpeedDifference);
    needleTorque(kThrustNeedle3, r, false);
}

// Entry: clutch2Slip; bRG_ThrustNeedle2::speedRpm set. Leaves dragViscosity.
void thrustNeedle2Drag(Reals r, EquationScratch& scratch) {
    scratch.dragViscosity = r[kViscosity];
    needleDrag(kThrustNeedle2, r, scratch.dragViscosity, scratch.clutch2Slip);
    needleTorque(kThrustNeedle2, r, false);
}

// The drag of bRG_Angular2. Entry: dragViscosity; bRG_Angular2::speedRpm to
// bRG_Angular2::axialLoadMagnitude set. Scratch unchanged.
void angular2Drag(Reals r, const EquationScratch& scratch) {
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
