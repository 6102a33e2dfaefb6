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

// bRG_Taper1. Entry: taper1Loss9InPlane from meshOfSubsystem8AndGearWLoss9. Leaves taper1SquaredLoad and the arm terms
// 0.23746·FaS6, 0.32864·FaS3, 0.21361·FaS7.
void taper1DirectionsAndSquaredLoad(double* x, EquationScratch& scratch) {
    Reals r{x};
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

// Radial load of bRG_Taper1 and its lag, the lag of sealRingInput, the bRG_Taper2 shares and its squared
// radial load. Entry: taper1SquaredLoad, armTermLoss9 and loss9TangentialSquared, the arm terms from
// taper1DirectionsAndSquaredLoad. Leaves taper2SquaredLoad.
void taper1RadialLoadAndTaper2SquaredLoad(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Taper1::radialLoad] = std::sqrt(scratch.taper1SquaredLoad);
    const double inPlane3 = geometry::bRG_Taper2::kSubsystem3.radial * r[var::gear::radialForce(kGear3)];
    double part = inPlane3 - scratch.armTermSubsystem3;
    r[var::bRG_Taper2::shareSubsystem3] = std::sqrt(
        part * part + (geometry::bRG_Taper2::kSubsystem3.radialSquared * r[var::gear::tangentialForce(kGear3)]) *
                          r[var::gear::tangentialForce(kGear3)]);
    const double inPlane6 = geometry::bRG_Taper2::kSubsystem6.radial * r[var::gear::radialForce(kGear6)];
    part = inPlane6 - scratch.armTermSubsystem6;
    r[var::bRG_Taper2::shareSubsystem6] = std::sqrt(
        part * part + (geometry::bRG_Taper2::kSubsystem6.radialSquared * r[var::gear::tangentialForce(kGear6)]) *
                          r[var::gear::tangentialForce(kGear6)]);
    const double inPlane7 = geometry::bRG_Taper2::kSubsystem7.radial * r[var::gear::radialForce(kGear7)];
    part = inPlane7 - scratch.armTermSubsystem7;
    r[var::bRG_Taper2::shareSubsystem7] = std::sqrt(
        part * part + (geometry::bRG_Taper2::kSubsystem7.radialSquared * r[var::gear::tangentialForce(kGear7)]) *
                          r[var::gear::tangentialForce(kGear7)]);
    const double inPlane9 =
        scratch.armTermLoss9 + geometry::bRG_Taper2::kLoss9.radial * r[var::gear_wLoss9::radialForce];
    r[var::bRG_Taper2::shareLoss9] = std::sqrt(inPlane9 * inPlane9 + geometry::bRG_Taper2::kLoss9.radialSquared *
                                                                         scratch.loss9TangentialSquared);
    der[at(var::bearingLoadLag1)] =
        kBearingLoadLagRate * (r[var::bRG_Taper1::radialLoad] - r[var::bearingLoadLag1]);
    der[at(var::sealRingInputLag)] = kSealRingInputLagRate * (r[var::sealRingInput] - r[var::sealRingInputLag]);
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

// Entry: taper2SquaredLoad. Scratch unchanged.
void upperTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Taper2::radialLoad] = std::sqrt(scratch.taper2SquaredLoad);
    der[at(var::bearingLoadLag2)] = kBearingLoadLagRate * (r[var::bRG_Taper2::radialLoad] - r[var::bearingLoadLag2]);
    const double net =
        ((r[var::gear_wLoss9::axialForce] - r[var::gear::axialForce(kGear6)]) - r[var::gear::axialForce(kGear3)]) -
        r[var::gear::axialForce(kGear7)];
    const preloaded_pair::AxialLoads loads = taperPairAxialLoads(
        kAxialRule, net, r[var::bRG_Taper1::radialLoad], r[var::bRG_Taper2::radialLoad], r[var::preloadInput]);
    r[var::bRG_Taper1::axialLoad] = loads.first;
    r[var::bRG_Taper2::axialLoad] = loads.second;
    der[at(var::bearingLoadLag3)] = kBearingLoadLagRate * (r[var::bRG_Taper1::axialLoad] - r[var::bearingLoadLag3]);
}


// The lag of bRG_Taper2's axial load.
void taper2AxialLoadLag(double* x, double* der) {
    Reals r{x};
    der[at(var::bearingLoadLag4)] = kBearingLoadLagRate * (r[var::bRG_Taper2::axialLoad] - r[var::bearingLoadLag4]);
}

}  // namespace plant
