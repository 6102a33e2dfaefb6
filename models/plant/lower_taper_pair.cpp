// The preloaded taper bearing pair bRG_Taper4/bRG_Taper3 of the lower output shaft, which carries
// gear_Subsystem_Lower1, 2, 4 and 5 and gear_wLoss10: radial loads as the upper pair forms them, axial loads
// by the rule of a preloaded pair (preloaded_pair.h) with the pair's own preload, the lags of the four loads,
// and the losses from the speed and load maps.
#include <cmath>

#include "equation_blocks.h"
#include "preloaded_pair.h"

namespace plant {

namespace {

namespace pair = geometry::lower_taper_pair;
constexpr double kAngle = pair::kAngle;
// bRG_Taper3 the first bearing, bRG_Taper4 the second.
constexpr preloaded_pair::TaperPair kAxialRule{pair::kSwitch3, pair::kSwitch4,  pair::kInduced3,
                                               pair::kInduced4, pair::kPreload, pair::kPreloadSlope,
                                               preloaded_pair::CaseSum::inputPartFirst};
constexpr TaperBearingDrag kTaper4Drag{
    var::bRG_Taper4::speedRpm, var::bRG_Taper4::radialLoadMagnitude, var::bRG_Taper4::axialLoadMagnitude,
    var::bRG_Taper4::load,     var::bRG_Taper4::loss,                var::bearingLoadLag6,
    var::bearingLoadLag5,      table_id::bRG_Taper4CombiTable2D2,    table_id::bRG_Taper4CombiTable2D1};
constexpr TaperBearingDrag kTaper3Drag{
    var::bRG_Taper3::speedRpm, var::bRG_Taper3::radialLoadMagnitude, var::bRG_Taper3::axialLoadMagnitude,
    var::bRG_Taper3::load,     var::bRG_Taper3::loss,                var::bearingLoadLag8,
    var::bearingLoadLag7,      table_id::bRG_Taper3CombiTable2D2,    table_id::bRG_Taper3CombiTable2D1};

}  // namespace

// The drags of bRG_Taper4 and bRG_Taper3, each a load map over the magnitudes of its lagged loads plus a drag
// map over viscosity and the shaft's speed in rpm, and bRG_Taper3's signed torque. Entry: heldViscosity,
// heldOutputSideSpeed.
void lowerTaperPairDrags(Reals r, const EquationScratch& scratch) {
    const double shaftRpm = magnitudeOfProduct(kLowerShaftRpm, scratch.heldOutputSideSpeed);
    taperBearingDrag(kTaper4Drag, r, shaftRpm, scratch.heldViscosity);
    taperBearingDrag(kTaper3Drag, r, shaftRpm, scratch.heldViscosity);
    r[var::bRG_Taper3::torque] =
        (-r[var::bRG_Taper3::loss]) *
        lookup1D(r, table_id::bRG_Taper3CombiTable1Ds2, kLowerShaftRpm * scratch.heldOutputSideSpeed);
}

// bRG_Taper4's share of gear_wLoss10. Leaves armTermLoss10 (0.1063·Fa10), taper4Loss10InPlane (p10) and
// loss10TangentialSquared (Ft10²).
void taper4ShareOfGearWLoss10(Reals r, EquationScratch& scratch) {
    scratch.armTermLoss10 = geometry::lower_taper_pair::kArmLoss10 * r[var::gear_wLoss10::axialForce];
    scratch.taper4Loss10InPlane =
        scratch.armTermLoss10 + geometry::bRG_Taper4::kLoss10.radial * r[var::gear_wLoss10::radialForce];
    scratch.loss10TangentialSquared =
        r[var::gear_wLoss10::tangentialForce] * r[var::gear_wLoss10::tangentialForce];
    r[var::bRG_Taper4::shareLoss10] = shareMagnitude(
        scratch.taper4Loss10InPlane, geometry::bRG_Taper4::kLoss10.radialSquared, scratch.loss10TangentialSquared);
}

namespace {

// bRG_Taper4's share of one lower gear: the in-plane radial part less the gear's arm term, with the tangential
// force, as a magnitude. Leaves the gear's arm term and squared tangential force; gives the radial part.
struct LowerGearShare {
    GearForces forces;
    geometry::Share bearing;
    double arm;
    double EquationScratch::*armTerm;
    double EquationScratch::*tangentialSquared;
    RealReference share;
};

double taper4ShareOfLowerGear(const LowerGearShare& g, Reals r, EquationScratch& scratch) {
    const double inPlane = g.bearing.radial * r[g.forces.radial];
    scratch.*g.armTerm = g.arm * r[g.forces.axial];
    const double tangential = r[g.forces.tangential];
    scratch.*g.tangentialSquared = tangential * tangential;
    r[g.share] = shareMagnitude(inPlane - scratch.*g.armTerm, g.bearing.radialSquared, scratch.*g.tangentialSquared);
    return inPlane;
}

namespace taper4 = geometry::bRG_Taper4;
constexpr LowerGearShare kTaper4Lower1{forcesOf(kGearLower1),           taper4::kLower1,
                                       pair::kArmLower1,                &EquationScratch::armTermLower1,
                                       &EquationScratch::tangentialSquaredLower1, var::bRG_Taper4::shareLower1};
constexpr LowerGearShare kTaper4Lower2{forcesOf(kGearLower2),           taper4::kLower2,
                                       pair::kArmLower2,                &EquationScratch::armTermLower2,
                                       &EquationScratch::tangentialSquaredLower2, var::bRG_Taper4::shareLower2};
constexpr LowerGearShare kTaper4Lower4{forcesOf(kGearLower4),           taper4::kLower4,
                                       pair::kArmLower4,                &EquationScratch::armTermLower4,
                                       &EquationScratch::tangentialSquaredLower4, var::bRG_Taper4::shareLower4};
constexpr LowerGearShare kTaper4Lower5{forcesOf(kGearLower5),           taper4::kLower5,
                                       pair::kArmLower5,                &EquationScratch::armTermLower5,
                                       &EquationScratch::tangentialSquaredLower5, var::bRG_Taper4::shareLower5};

}  // namespace

// bRG_Taper4's shares of the four lower gears and its two directions. Entry: the lower gears' axial forces,
// taper4Loss10InPlane from taper4ShareOfGearWLoss10. Leaves the arm terms 0.31962·FaL1, 0.28509·FaL2,
// 0.21863·FaL4, 0.18752·FaL5, the squares FtL1², FtL2², FtL4², FtL5² and the group sum M4.
void taper4SharesOfLowerGears(Reals r, EquationScratch& scratch) {
    const double inPlane1 = taper4ShareOfLowerGear(kTaper4Lower1, r, scratch);
    const double inPlane2 = taper4ShareOfLowerGear(kTaper4Lower2, r, scratch);
    const double inPlane4 = taper4ShareOfLowerGear(kTaper4Lower4, r, scratch);
    const double inPlane5 = taper4ShareOfLowerGear(kTaper4Lower5, r, scratch);
    scratch.taper4GroupSum =
        ((r[var::bRG_Taper4::shareLower4] + r[var::bRG_Taper4::shareLower2]) + r[var::bRG_Taper4::shareLower1]) +
        r[var::bRG_Taper4::shareLower5];
    const double reciprocal = 1 / scratch.taper4GroupSum;
    const double inPlane = ((((((inPlane4 + inPlane1) + inPlane5) + inPlane2) - scratch.armTermLower2) -
                             scratch.armTermLower4) -
                            scratch.armTermLower1) -
                           scratch.armTermLower5;
    r[var::bRG_Taper4::groupDirection] = groupDirection(inPlane, reciprocal, scratch.taper4GroupSum);
    r[var::bRG_Taper4::loss10Direction] =
        shareDirection(scratch.taper4Loss10InPlane, r[var::bRG_Taper4::shareLoss10]);
}

// bRG_Taper4's squared radial load. Entry: the shares and directions from taper4SharesOfLowerGears. Leaves
// taper4SquaredLoad.
void taper4SquaredLoad(Reals r, EquationScratch& scratch) {
    scratch.taper4SquaredLoad =
        squaredTaperLoad(r[var::bRG_Taper4::shareLoss10], scratch.taper4GroupSum,
                         r[var::bRG_Taper4::groupDirection], r[var::bRG_Taper4::loss10Direction], kAngle);
}

// bRG_Taper3's shares. Entry: armTermLoss10 and loss10TangentialSquared from taper4ShareOfGearWLoss10; the lower
// gears' terms from taper4SharesOfLowerGears. Leaves taper3Loss10InPlane and bRG_Taper3's radial terms of the
// lower gears.
void taper3Shares(Reals r, EquationScratch& scratch) {
    scratch.taper3Loss10InPlane =
        geometry::bRG_Taper3::kLoss10.radial * r[var::gear_wLoss10::radialForce] - scratch.armTermLoss10;
    r[var::bRG_Taper3::shareLoss10] =
        shareMagnitude(scratch.taper3Loss10InPlane, geometry::bRG_Taper3::kLoss10.radialSquared,
                       scratch.loss10TangentialSquared);
    scratch.taper3RadialLower1 = geometry::bRG_Taper3::kLower1.radial * r[var::gear::radialForce(kGearLower1)];
    r[var::bRG_Taper3::shareLower1] =
        shareMagnitude(scratch.taper3RadialLower1 + scratch.armTermLower1,
                       geometry::bRG_Taper3::kLower1.radialSquared, scratch.tangentialSquaredLower1);
    scratch.taper3RadialLower2 = geometry::bRG_Taper3::kLower2.radial * r[var::gear::radialForce(kGearLower2)];
    r[var::bRG_Taper3::shareLower2] =
        shareMagnitude(scratch.armTermLower2 + scratch.taper3RadialLower2,
                       geometry::bRG_Taper3::kLower2.radialSquared, scratch.tangentialSquaredLower2);
    scratch.taper3RadialLower4 = geometry::bRG_Taper3::kLower4.radial * r[var::gear::radialForce(kGearLower4)];
    r[var::bRG_Taper3::shareLower4] =
        shareMagnitude(scratch.armTermLower4 + scratch.taper3RadialLower4,
                       geometry::bRG_Taper3::kLower4.radialSquared, scratch.tangentialSquaredLower4);
    scratch.taper3RadialLower5 = geometry::bRG_Taper3::kLower5.radial * r[var::gear::radialForce(kGearLower5)];
    r[var::bRG_Taper3::shareLower5] =
        shareMagnitude(scratch.taper3RadialLower5 + scratch.armTermLower5,
                       geometry::bRG_Taper3::kLower5.radialSquared, scratch.tangentialSquaredLower5);
}

// The radial load of bRG_Taper4. Entry: the tested taper4SquaredLoad.
void taper4RadialLoad(Reals r, const EquationScratch& scratch) {
    r[var::bRG_Taper4::radialLoad] = std::sqrt(scratch.taper4SquaredLoad);
}

// The directions of bRG_Taper3's shares and its squared radial load. Entry: taper3Loss10InPlane and the
// radial terms from taper3Shares; the arm terms from taper4SharesOfLowerGears. Leaves taper3SquaredLoad.
void taper3SquaredLoad(Reals r, EquationScratch& scratch) {
    const double group =
        ((r[var::bRG_Taper3::shareLower4] + r[var::bRG_Taper3::shareLower2]) + r[var::bRG_Taper3::shareLower1]) +
        r[var::bRG_Taper3::shareLower5];
    const double reciprocal = 1 / group;
    const double inPlane =
        ((((((scratch.taper3RadialLower1 + scratch.armTermLower2) + scratch.armTermLower4) +
            scratch.armTermLower1) +
           scratch.taper3RadialLower2) +
          scratch.taper3RadialLower4) +
         scratch.taper3RadialLower5) +
        scratch.armTermLower5;
    r[var::bRG_Taper3::groupDirection] = groupDirection(inPlane, reciprocal, group);
    r[var::bRG_Taper3::loss10Direction] =
        shareDirection(scratch.taper3Loss10InPlane, r[var::bRG_Taper3::shareLoss10]);
    scratch.taper3SquaredLoad =
        squaredTaperLoad(r[var::bRG_Taper3::shareLoss10], group, r[var::bRG_Taper3::groupDirection],
                         r[var::bRG_Taper3::loss10Direction], kAngle);
}

// The radial load of bRG_Taper3, the axial loads of the pair, and the lags of the pair's four loads. Entry: the
// tested taper3SquaredLoad. Leaves heldPreloadInput.
void lowerTaperPairAxialLoads(Reals r, ModelVector der, EquationScratch& scratch) {
    r[var::bRG_Taper3::radialLoad] = std::sqrt(scratch.taper3SquaredLoad);
    const double net = (((r[var::gear_wLoss10::axialForce] - r[var::gear::axialForce(kGearLower4)]) -
                         r[var::gear::axialForce(kGearLower2)]) -
                        r[var::gear::axialForce(kGearLower1)]) -
                       r[var::gear::axialForce(kGearLower5)];
    scratch.heldPreloadInput = r[var::preloadInput];
    const preloaded_pair::AxialLoads loads = taperPairAxialLoads(
        kAxialRule, net, r[var::bRG_Taper3::radialLoad], r[var::bRG_Taper4::radialLoad], scratch.heldPreloadInput);
    r[var::bRG_Taper4::axialLoad] = loads.second;
    r[var::bRG_Taper3::axialLoad] = loads.first;
    der[var::bearingLoadLag5] = kBearingLoadLagRate * (r[var::bRG_Taper4::axialLoad] - r[var::bearingLoadLag5]);
    der[var::bearingLoadLag6] = kBearingLoadLagRate * (r[var::bRG_Taper4::radialLoad] - r[var::bearingLoadLag6]);
    der[var::bearingLoadLag7] = kBearingLoadLagRate * (r[var::bRG_Taper3::axialLoad] - r[var::bearingLoadLag7]);
    der[var::bearingLoadLag8] = kBearingLoadLagRate * (r[var::bRG_Taper3::radialLoad] - r[var::bearingLoadLag8]);
}

}  // namespace plant
