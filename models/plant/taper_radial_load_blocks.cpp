// Radial loads of the taper bearings of both output shafts: the shares of the gear subsystems, added as
// magnitudes with one direction for the group, and the share of the shaft's gear with losses with its own
// direction, combined by the law of cosines at the angle constant of the shaft.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

// One angle serves both bearings of a shaft: the squared loads of bRG_Taper1 and bRG_Taper2 are
// both formed with kUpperAngle.
constexpr double kUpperAngle = geometry::upper_taper_pair::kAngle;
constexpr double kLowerAngle = geometry::lower_taper_pair::kAngle;
// Gain of a first-order lag: the lagged state closes on its load with a time constant of 1/20 =
// 0.05 of the model's time unit.
constexpr double kLoadLagGain = 20;
// Five times the load gain, so the lagged input follows its source with a time constant of 1/100 =
// 0.01.
constexpr double kInputLagGain = 100;
constexpr int kLaggedInput = var::sealRingInput;

}  // namespace

// bRG_Taper1. Entry: taper1Loss9InPlane from meshOfSubsystem8AndGearWLoss9. Leaves taper1SquaredLoad and the arm terms
// 0.23746·FaS6, 0.32864·FaS3, 0.21361·FaS7.
void taper1DirectionsAndSquaredLoad(double* x, EquationScratch& scratch) {
    Reals r{x};
    // The arm terms go to scratch because taper1RadialLoadAndTaper2SquaredLoad needs them again:
    // they add to the radial parts for bRG_Taper1 and are subtracted for bRG_Taper2.
    scratch.armTermSubsystem6 = geometry::upper_taper_pair::kArmSubsystem6 * r[var::gear::axialForce(kGear6)];
    scratch.armTermSubsystem3 = geometry::upper_taper_pair::kArmSubsystem3 * r[var::gear::axialForce(kGear3)];
    scratch.armTermSubsystem7 = geometry::upper_taper_pair::kArmSubsystem7 * r[var::gear::axialForce(kGear7)];
    // The shares are read here, not formed, so they must already hold the values of this
    // evaluation. This is a sum of magnitudes, not of vectors; the direction of the group enters
    // separately.
    const double group = (r[var::bRG_Taper1::shareSubsystem6] + r[var::bRG_Taper1::shareSubsystem3]) +
                         r[var::bRG_Taper1::shareSubsystem7];
    const double reciprocal = 1 / group;
    // Signed in-plane sum of the same three gears, arm terms and radial parts all added. The
    // brackets fix the order of the additions; regrouping them can change the last bits of the
    // result.
    const double inPlane = ((((scratch.armTermSubsystem6 + scratch.armTermSubsystem3) +
                              scratch.armTermSubsystem7) +
                             geometry::bRG_Taper1::kSubsystem7.radial * r[var::gear::radialForce(kGear7)]) +
                            geometry::bRG_Taper1::kSubsystem3.radial * r[var::gear::radialForce(kGear3)]) +
                           geometry::bRG_Taper1::kSubsystem6.radial * r[var::gear::radialForce(kGear6)];
    // Both directions must be stored before the squared load is formed, since that call reads them
    // back from r.
    r[var::bRG_Taper1::groupDirection] = groupDirection(inPlane, reciprocal, group);
    r[var::bRG_Taper1::loss9Direction] =
        shareDirection(scratch.taper1Loss9InPlane, r[var::bRG_Taper1::shareLoss9]);
    // Left squared on purpose of the call order: the root is taken at the start of
    // taper1RadialLoadAndTaper2SquaredLoad.
    scratch.taper1SquaredLoad =
        squaredTaperLoad(r[var::bRG_Taper1::shareLoss9], group, r[var::bRG_Taper1::groupDirection],
                         r[var::bRG_Taper1::loss9Direction], kUpperAngle);
}

// Radial load of bRG_Taper1 and its lag, the lag of sealRingInput, the bRG_Taper2 shares and its squared
// radial load. Entry: taper1SquaredLoad, armTermLoss9 and loss9TangentialSquared, the arm terms from
// taper1DirectionsAndSquaredLoad. Leaves taper2SquaredLoad and loadLagGain.
void taper1RadialLoadAndTaper2SquaredLoad(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    // A negative squared load would give NaN here, which would pass on into the derivative of
    // bearingLoadLag1.
    r[var::bRG_Taper1::radialLoad] = std::sqrt(scratch.taper1SquaredLoad);
    // Kept without its arm term, because the in-plane sum of the group subtracts the arm terms
    // itself; taking it off here as well would count it twice.
    const double inPlane3 = geometry::bRG_Taper2::kSubsystem3.radial * r[var::gear::radialForce(kGear3)];
    double part = inPlane3 - scratch.armTermSubsystem3;
    // Root of the squared in-plane part plus the squared tangential part. For example, a radial
    // part of 500 less an arm term of 200 leaves 300, and with a tangential part of 400 the share
    // is sqrt(300² + 400²) = 500.
    r[var::bRG_Taper2::shareSubsystem3] = std::sqrt(
        part * part + (geometry::bRG_Taper2::kSubsystem3.radialSquared * r[var::gear::tangentialForce(kGear3)]) *
                          r[var::gear::tangentialForce(kGear3)]);
    const double inPlane6 = geometry::bRG_Taper2::kSubsystem6.radial * r[var::gear::radialForce(kGear6)];
    // The variable is reused from gear to gear, so each share has to be formed before the next
    // difference overwrites it.
    part = inPlane6 - scratch.armTermSubsystem6;
    r[var::bRG_Taper2::shareSubsystem6] = std::sqrt(
        part * part + (geometry::bRG_Taper2::kSubsystem6.radialSquared * r[var::gear::tangentialForce(kGear6)]) *
                          r[var::gear::tangentialForce(kGear6)]);
    const double inPlane7 = geometry::bRG_Taper2::kSubsystem7.radial * r[var::gear::radialForce(kGear7)];
    part = inPlane7 - scratch.armTermSubsystem7;
    r[var::bRG_Taper2::shareSubsystem7] = std::sqrt(
        part * part + (geometry::bRG_Taper2::kSubsystem7.radialSquared * r[var::gear::tangentialForce(kGear7)]) *
                          r[var::gear::tangentialForce(kGear7)]);
    // The sign is opposite to that of the subsystem gears: this arm term is added for bRG_Taper2,
    // while theirs are subtracted.
    const double inPlane9 =
        scratch.armTermLoss9 + geometry::bRG_Taper2::kLoss9.radial * r[var::gear_wLoss9::radialForce];
    r[var::bRG_Taper2::shareLoss9] = std::sqrt(inPlane9 * inPlane9 + geometry::bRG_Taper2::kLoss9.radialSquared *
                                                                         scratch.loss9TangentialSquared);
    // Handed on in scratch to upperTaperPairAxialLoads and taper4LoadTerm, whose lags use the same
    // gain, so this function must run before them.
    scratch.loadLagGain = kLoadLagGain;
    // A load 100 above its lagged value gives a derivative of 20 · 100 = 2000; at equality the
    // state rests.
    der[at(var::bearingLoadLag1)] =
        scratch.loadLagGain * (r[var::bRG_Taper1::radialLoad] - r[var::bearingLoadLag1]);
    der[at(var::sealRingInputLag)] = kInputLagGain * (r[kLaggedInput] - r[var::sealRingInputLag]);
    const double group = (r[var::bRG_Taper2::shareSubsystem6] + r[var::bRG_Taper2::shareSubsystem3]) +
                         r[var::bRG_Taper2::shareSubsystem7];
    const double reciprocal = 1 / group;
    // Each in-plane part is no larger in size than its share, so apart from rounding this sum
    // stays between minus and plus the group sum.
    const double inPlane =
        ((((inPlane6 + inPlane3) + inPlane7) - scratch.armTermSubsystem6) - scratch.armTermSubsystem3) -
        scratch.armTermSubsystem7;
    r[var::bRG_Taper2::groupDirection] = groupDirection(inPlane, reciprocal, group);
    r[var::bRG_Taper2::loss9Direction] = shareDirection(inPlane9, r[var::bRG_Taper2::shareLoss9]);
    // upperTaperPairAxialLoads takes the root of this value, so it has to run afterwards.
    scratch.taper2SquaredLoad =
        squaredTaperLoad(r[var::bRG_Taper2::shareLoss9], group, r[var::bRG_Taper2::groupDirection],
                         r[var::bRG_Taper2::loss9Direction], kUpperAngle);
}

// Axial forces of the four lower gears, bRG_Taper4's shares of them and its two directions. Entry:
// taper4Loss10InPlane from meshOfLower5AndGearWLoss10. Leaves the arm terms 0.31962·FaL1, 0.28509·FaL2,
// 0.21863·FaL4, 0.18752·FaL5, the squares FtL1², FtL2², FtL4², FtL5² and the group sum M4.
void taper4SharesOfLowerGears(double* x, EquationScratch& scratch) {
    Reals r{x};
    // The axial force comes from the gear's own table over its mesh torque and must be written
    // before the arm term reads it. The same steps repeat for the other three gears, each with its
    // own table and geometry.
    r[var::gear::axialForce(kGearLower1)] =
        lookup1D(r, table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower1)]);
    const double inPlane1 = geometry::bRG_Taper4::kLower1.radial * r[var::gear::radialForce(kGearLower1)];
    // Subtracted for bRG_Taper4 below and added for bRG_Taper3 in
    // taper4RadialLoadAndTaper3SquaredLoad, hence held in scratch.
    scratch.armTermLower1 = geometry::lower_taper_pair::kArmLower1 * r[var::gear::axialForce(kGearLower1)];
    double part = inPlane1 - scratch.armTermLower1;
    // The square is stored without the geometry factor, so it depends on the gear alone and not on
    // the bearing.
    scratch.tangentialSquaredLower1 =
        r[var::gear::tangentialForce(kGearLower1)] * r[var::gear::tangentialForce(kGearLower1)];
    r[var::bRG_Taper4::shareLower1] =
        std::sqrt(part * part + geometry::bRG_Taper4::kLower1.radialSquared * scratch.tangentialSquaredLower1);
    r[var::gear::axialForce(kGearLower2)] =
        lookup1D(r, table_id::gear_Subsystem_Lower2Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower2)]);
    const double inPlane2 = geometry::bRG_Taper4::kLower2.radial * r[var::gear::radialForce(kGearLower2)];
    scratch.armTermLower2 = geometry::lower_taper_pair::kArmLower2 * r[var::gear::axialForce(kGearLower2)];
    // From here on part belongs to the second gear; the share of the first is already stored.
    part = inPlane2 - scratch.armTermLower2;
    scratch.tangentialSquaredLower2 =
        r[var::gear::tangentialForce(kGearLower2)] * r[var::gear::tangentialForce(kGearLower2)];
    r[var::bRG_Taper4::shareLower2] =
        std::sqrt(part * part + geometry::bRG_Taper4::kLower2.radialSquared * scratch.tangentialSquaredLower2);
    r[var::gear::axialForce(kGearLower4)] =
        lookup1D(r, table_id::gear_Subsystem_Lower4Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower4)]);
    const double inPlane4 = geometry::bRG_Taper4::kLower4.radial * r[var::gear::radialForce(kGearLower4)];
    scratch.armTermLower4 = geometry::lower_taper_pair::kArmLower4 * r[var::gear::axialForce(kGearLower4)];
    part = inPlane4 - scratch.armTermLower4;
    scratch.tangentialSquaredLower4 =
        r[var::gear::tangentialForce(kGearLower4)] * r[var::gear::tangentialForce(kGearLower4)];
    r[var::bRG_Taper4::shareLower4] =
        std::sqrt(part * part + geometry::bRG_Taper4::kLower4.radialSquared * scratch.tangentialSquaredLower4);
    r[var::gear::axialForce(kGearLower5)] =
        lookup1D(r, table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower5)]);
    // Arm term and radial part do not depend on each other, so their order is free; only the table
    // lookup has to come first.
    scratch.armTermLower5 = geometry::lower_taper_pair::kArmLower5 * r[var::gear::axialForce(kGearLower5)];
    const double inPlane5 = geometry::bRG_Taper4::kLower5.radial * r[var::gear::radialForce(kGearLower5)];
    part = inPlane5 - scratch.armTermLower5;
    scratch.tangentialSquaredLower5 =
        r[var::gear::tangentialForce(kGearLower5)] * r[var::gear::tangentialForce(kGearLower5)];
    r[var::bRG_Taper4::shareLower5] =
        std::sqrt(part * part + geometry::bRG_Taper4::kLower5.radialSquared * scratch.tangentialSquaredLower5);
    // Goes to scratch, unlike the group sums of bRG_Taper1 and bRG_Taper2, because the squared
    // load of bRG_Taper4 is not formed in this function.
    scratch.taper4GroupSum =
        ((r[var::bRG_Taper4::shareLower4] + r[var::bRG_Taper4::shareLower2]) + r[var::bRG_Taper4::shareLower1]) +
        r[var::bRG_Taper4::shareLower5];
    const double reciprocal = 1 / scratch.taper4GroupSum;
    // All four arm terms are subtracted here. With radial parts adding up to 900 and arm terms to
    // 300, the in-plane sum is 600.
    const double inPlane = ((((((inPlane4 + inPlane1) + inPlane5) + inPlane2) - scratch.armTermLower2) -
                             scratch.armTermLower4) -
                            scratch.armTermLower1) -
                           scratch.armTermLower5;
    r[var::bRG_Taper4::groupDirection] = groupDirection(inPlane, reciprocal, scratch.taper4GroupSum);
    // shareLoss10 is not written here; it must already match taper4Loss10InPlane, or the direction
    // would mix two evaluations.
    r[var::bRG_Taper4::loss10Direction] =
        shareDirection(scratch.taper4Loss10InPlane, r[var::bRG_Taper4::shareLoss10]);
}

// Radial load of bRG_Taper4, bRG_Taper3's directions and its squared radial load. Entry: the tested
// taper4SquaredLoad; taper3Loss10InPlane and the radial terms from taper3SharesAndTaper4SquaredLoad; the arm
// terms from taper4SharesOfLowerGears. Leaves taper3SquaredLoad.
void taper4RadialLoadAndTaper3SquaredLoad(double* x, EquationScratch& scratch) {
    Reals r{x};
    // Needs a squared load that is not negative, as the root would otherwise be NaN.
    r[var::bRG_Taper4::radialLoad] = std::sqrt(scratch.taper4SquaredLoad);
    // Same order of summation as for bRG_Taper4, but kept local, since the squared load is formed
    // in this function.
    const double group =
        ((r[var::bRG_Taper3::shareLower4] + r[var::bRG_Taper3::shareLower2]) + r[var::bRG_Taper3::shareLower1]) +
        r[var::bRG_Taper3::shareLower5];
    const double reciprocal = 1 / group;
    // The arm terms are added, with the sign opposite to bRG_Taper4: an axial force that lowers
    // the in-plane sum of one bearing raises that of the other.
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
    // Only the square is left; the radial load of bRG_Taper3 itself is not written here.
    scratch.taper3SquaredLoad =
        squaredTaperLoad(r[var::bRG_Taper3::shareLoss10], group, r[var::bRG_Taper3::groupDirection],
                         r[var::bRG_Taper3::loss10Direction], kLowerAngle);
}

}  // namespace plant
