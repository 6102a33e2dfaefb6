// The preloaded taper bearing pair bRG_Taper1/bRG_Taper2 of the upper output shaft, which carries
// gear_Subsystem3, 6, 7 and 8 and gear_wLoss9. Radial loads: the shares of the gear subsystems, added as
// magnitudes with one direction for the group, and the share of gear_wLoss9 with its own direction,
// combined by the law of cosines at the shaft's angle constant. Axial loads: by the rule of a preloaded pair
// (preloaded_pair.h), bRG_Taper1 the first bearing. Losses: a load map over the lagged loads plus a drag map
// over viscosity and the gear-side speed in rpm.
#include <cmath>

#include "equation_blocks.h"
#include "preloaded_pair.h"

namespace plant {

namespace {

namespace pair = geometry::upper_taper_pair;
constexpr double kAngle = pair::kAngle;
constexpr preloaded_pair::TaperPair kAxialRule{pair::kSwitch1, pair::kSwitch2,  pair::kInduced1,
                                               pair::kInduced2, pair::kPreload, pair::kPreloadSlope,
                                               preloaded_pair::CaseSum::netThenInputPart};
constexpr TaperBearingDrag kTaper1Drag{
    var::bRG_Taper1::speedRpm, var::bRG_Taper1::radialLoadMagnitude, var::bRG_Taper1::axialLoadMagnitude,
    var::bRG_Taper1::load,     var::bRG_Taper1::loss,                var::bearingLoadLag1,
    var::bearingLoadLag3,      table_id::bRG_Taper1CombiTable2D2,    table_id::bRG_Taper1CombiTable2D1};
constexpr TaperBearingDrag kTaper2Drag{
    var::bRG_Taper2::speedRpm, var::bRG_Taper2::radialLoadMagnitude, var::bRG_Taper2::axialLoadMagnitude,
    var::bRG_Taper2::load,     var::bRG_Taper2::loss,                var::bearingLoadLag2,
    var::bearingLoadLag4,      table_id::bRG_Taper2CombiTable2D2,    table_id::bRG_Taper2CombiTable2D1};

}  // namespace

// bRG_Taper1's share of gear_Subsystem7, which the mesh block of that gear does not form.
void taper1ShareOfSubsystem7(Reals r) {
    const double inPlane = geometry::bRG_Taper1::kSubsystem7.radial * r[var::gear::radialForce(kGear7)] +
                           geometry::upper_taper_pair::kArmSubsystem7 * r[var::gear::axialForce(kGear7)];
    const double squaredShare = inPlane * inPlane + geometry::bRG_Taper1::kSubsystem7.radialSquared *
                                                        r[var::gear::tangentialForce(kGear7)] *
                                                        r[var::gear::tangentialForce(kGear7)];
    r[var::bRG_Taper1::shareSubsystem7] = std::sqrt(squaredShare);
}

// The drags of bRG_Taper1 and bRG_Taper2, each a load map over the magnitudes of its lagged loads plus a drag
// map over viscosity and the shaft's speed in rpm, and bRG_Taper2's signed torque. Entry: heldViscosity,
// heldOutputSideSpeed.
void upperTaperPairDrags(Reals r, const EquationScratch& scratch) {
    const double shaftRpm = magnitudeOfProduct(kUpperShaftRpm, scratch.heldOutputSideSpeed);
    taperBearingDrag(kTaper1Drag, r, shaftRpm, scratch.heldViscosity);
    taperBearingDrag(kTaper2Drag, r, shaftRpm, scratch.heldViscosity);
    r[var::bRG_Taper2::torque] =
        -r[var::bRG_Taper2::loss] *
        lookup1D(r, table_id::bRG_Taper2CombiTable1Ds2, kUpperShaftRpm * scratch.heldOutputSideSpeed);
}

// bRG_Taper1's share of gear_wLoss9. Leaves taper1Loss9InPlane (p9), armTermLoss9 (0.197163·Fa9) and
// loss9TangentialSquared (Ft9²).
void taper1ShareOfGearWLoss9(Reals r, EquationScratch& scratch) {
    scratch.armTermLoss9 = geometry::upper_taper_pair::kArmLoss9 * r[var::gear_wLoss9::axialForce];
    scratch.taper1Loss9InPlane =
        geometry::bRG_Taper1::kLoss9.radial * r[var::gear_wLoss9::radialForce] - scratch.armTermLoss9;
    scratch.loss9TangentialSquared =
        r[var::gear_wLoss9::tangentialForce] * r[var::gear_wLoss9::tangentialForce];
    r[var::bRG_Taper1::shareLoss9] = shareMagnitude(
        scratch.taper1Loss9InPlane, geometry::bRG_Taper1::kLoss9.radialSquared, scratch.loss9TangentialSquared);
}

// The directions of bRG_Taper1's shares and its squared radial load. Entry: taper1Loss9InPlane from
// taper1ShareOfGearWLoss9. Leaves taper1SquaredLoad and the arm terms 0.23746·FaS6, 0.32864·FaS3, 0.21361·FaS7.
void taper1SquaredLoad(Reals r, EquationScratch& scratch) {
    scratch.armTermSubsystem6 = geometry::upper_taper_pair::kArmSubsystem6 * r[var::gear::axialForce(kGear6)];
    scratch.armTermSubsystem3 = geometry::upper_taper_pair::kArmSubsystem3 * r[var::gear::axialForce(kGear3)];
    scratch.armTermSubsystem7 = geometry::upper_taper_pair::kArmSubsystem7 * r[var::gear::axialForce(kGear7)];
    const double group = (r[var::bRG_Taper1::shareSubsystem6] + r[var::bRG_Taper1::shareSubsystem3]) +
                         r[var::bRG_Taper1::shareSubsystem7];
    const double reciprocal = 1 / group;
    const double inPlane = ((((scratch.armTermSubsystem6 + scratch.armTermSubsystem3) +
                              scratch.armTermSubsystem7) +
                             geometry::bRG_Taper1::kSubsystem7.radial * r[var::gear::radialForce(kGear7)]) +
                            geometry::bRG_Taper1::kSubsystem3.radial * r[var::gear::radialForce(kGear3)]) +
                           geometry::bRG_Taper1::kSubsystem6.radial * r[var::gear::radialForce(kGear6)];
    r[var::bRG_Taper1::groupDirection] = groupDirection(inPlane, reciprocal, group);
    r[var::bRG_Taper1::loss9Direction] =
        shareDirection(scratch.taper1Loss9InPlane, r[var::bRG_Taper1::shareLoss9]);
    scratch.taper1SquaredLoad =
        squaredTaperLoad(r[var::bRG_Taper1::shareLoss9], group, r[var::bRG_Taper1::groupDirection],
                         r[var::bRG_Taper1::loss9Direction], kAngle);
}

// The radial load of bRG_Taper1 and its lag. Entry: the tested taper1SquaredLoad.
void taper1RadialLoad(Reals r, ModelVector der, const EquationScratch& scratch) {
    r[var::bRG_Taper1::radialLoad] = std::sqrt(scratch.taper1SquaredLoad);
    der[var::bearingLoadLag1] =
        kBearingLoadLagRate * (r[var::bRG_Taper1::radialLoad] - r[var::bearingLoadLag1]);
}

namespace {

// bRG_Taper2's share of one gear of the upper shaft: its in-plane radial part less the gear's arm term, with the
// tangential force, as a magnitude; gives the radial part.
double taper2ShareOfGear(GearForces forces, geometry::Share bearing, double armTerm, RealReference share, Reals r) {
    const double inPlane = bearing.radial * r[forces.radial];
    const double part = inPlane - armTerm;
    const double tangential = r[forces.tangential];
    r[share] = std::sqrt(part * part + (bearing.radialSquared * tangential) * tangential);
    return inPlane;
}

}  // namespace

// bRG_Taper2's shares, their directions and its squared radial load. Entry: armTermLoss9 and
// loss9TangentialSquared, the arm terms from taper1SquaredLoad. Leaves taper2SquaredLoad.
void taper2SquaredLoad(Reals r, EquationScratch& scratch) {
    namespace taper2 = geometry::bRG_Taper2;
    const double inPlane3 = taper2ShareOfGear(forcesOf(kGear3), taper2::kSubsystem3, scratch.armTermSubsystem3,
                                              var::bRG_Taper2::shareSubsystem3, r);
    const double inPlane6 = taper2ShareOfGear(forcesOf(kGear6), taper2::kSubsystem6, scratch.armTermSubsystem6,
                                              var::bRG_Taper2::shareSubsystem6, r);
    const double inPlane7 = taper2ShareOfGear(forcesOf(kGear7), taper2::kSubsystem7, scratch.armTermSubsystem7,
                                              var::bRG_Taper2::shareSubsystem7, r);
    const double inPlane9 =
        scratch.armTermLoss9 + geometry::bRG_Taper2::kLoss9.radial * r[var::gear_wLoss9::radialForce];
    r[var::bRG_Taper2::shareLoss9] = std::sqrt(inPlane9 * inPlane9 + geometry::bRG_Taper2::kLoss9.radialSquared *
                                                                         scratch.loss9TangentialSquared);
    const double group = (r[var::bRG_Taper2::shareSubsystem6] + r[var::bRG_Taper2::shareSubsystem3]) +
                         r[var::bRG_Taper2::shareSubsystem7];
    const double reciprocal = 1 / group;
    const double inPlane =
        ((((inPlane6 + inPlane3) + inPlane7) - scratch.armTermSubsystem6) - scratch.armTermSubsystem3) -
        scratch.armTermSubsystem7;
    r[var::bRG_Taper2::groupDirection] = groupDirection(inPlane, reciprocal, group);
    r[var::bRG_Taper2::loss9Direction] = shareDirection(inPlane9, r[var::bRG_Taper2::shareLoss9]);
    scratch.taper2SquaredLoad =
        squaredTaperLoad(r[var::bRG_Taper2::shareLoss9], group, r[var::bRG_Taper2::groupDirection],
                         r[var::bRG_Taper2::loss9Direction], kAngle);
}

// The radial load of bRG_Taper2, the axial loads of the pair, and the lags of these three loads. Entry: the
// tested taper2SquaredLoad.
void upperTaperPairAxialLoads(Reals r, ModelVector der, const EquationScratch& scratch) {
    r[var::bRG_Taper2::radialLoad] = std::sqrt(scratch.taper2SquaredLoad);
    der[var::bearingLoadLag2] = kBearingLoadLagRate * (r[var::bRG_Taper2::radialLoad] - r[var::bearingLoadLag2]);
    const double net =
        ((r[var::gear_wLoss9::axialForce] - r[var::gear::axialForce(kGear6)]) - r[var::gear::axialForce(kGear3)]) -
        r[var::gear::axialForce(kGear7)];
    const preloaded_pair::AxialLoads loads = taperPairAxialLoads(
        kAxialRule, net, r[var::bRG_Taper1::radialLoad], r[var::bRG_Taper2::radialLoad], r[var::preloadInput]);
    r[var::bRG_Taper1::axialLoad] = loads.first;
    r[var::bRG_Taper2::axialLoad] = loads.second;
    der[var::bearingLoadLag3] = kBearingLoadLagRate * (r[var::bRG_Taper1::axialLoad] - r[var::bearingLoadLag3]);
    der[var::bearingLoadLag4] = kBearingLoadLagRate * (r[var::bRG_Taper2::axialLoad] - r[var::bearingLoadLag4]);
}

}  // namespace plant
