// The preloaded angular bearing pair bRG_Angular1/bRG_Angular2 of the input shafts, which carries the three
// upper and the four lower gears. A bearing's share of a mesh is p = c·Fr + s·Fa in the plane and
// sqrt(p² + c²·Ft²) in magnitude, c² a constant of its own; each bearing adds the magnitudes of each gear
// group and combines the two group sums at the angle between the group directions. The axial loads follow
// the rule of a preloaded pair (preloaded_pair.h).
#include <cmath>

#include "equation_blocks.h"
#include "preloaded_pair.h"

namespace plant {

namespace {

constexpr double kGroupAngle = geometry::angular_pair::kAngle;
constexpr double kPreload = geometry::angular_pair::kPreload;
constexpr double kPreloadSlope = geometry::angular_pair::kPreloadSlope;
constexpr double kInducedFactor = geometry::angular_pair::kInducedFactor;
// The pair weighs its cases by 1 ± tanh on both factors, each twice a share: the sum is four times the load.
constexpr double kDoubledWeightsScale = 0.25;

// atan(inPlane · reciprocal), the reciprocal of the group's Σc·Ft formed first. Tangential parts that cancel
// give ±π/2 by the sign of the in-plane sum; with no in-plane sum either the group has no direction
// (0 · ∞), and 0 keeps the resultant defined.
double angularGroupDirection(double inPlane, double reciprocal) {
    if (inPlane == 0 && std::isinf(reciprocal)) return 0.0;
    return std::atan(inPlane * reciprocal);
}

// Squared resultant of the upper group sum P and the lower group sum Q at the angle between their
// directions.
double squaredAngularLoad(double upper, double lower, double upperDirection, double lowerDirection) {
    return (upper * upper + lower * lower) +
           ((2 * upper) * lower) * std::cos((upperDirection - lowerDirection) - kGroupAngle);
}

// Net axial mesh force on the angular pair.
double angularNetForce(Reals r) {
    return (((((r[var::gear::axialForce(kGearLower1)] + r[var::gear::axialForce(kGearLower5)]) +
               r[var::gear::axialForce(kGear3)]) +
              r[var::gear::axialForce(kGear7)]) +
             r[var::gear::axialForce(kGearLower4)]) +
            r[var::gear::axialForce(kGearLower2)]) +
           r[var::gear::axialForce(kGear6)];
}

// The pair's switches of the preloaded-pair rule, bRG_Angular1 the first bearing: tanh(K), |K|, and
// whether each bearing's induced force prevails, tanh of |K| against the difference of the induced forces
// k·(Fr₁ − Fr₂), weighted 1 ± tanh (twice the shares; the loads are quartered).
struct AngularSwitches {
    double sigma;
    double netMagnitude;
    preloaded_pair::Prevails first;
    preloaded_pair::Prevails second;
};

AngularSwitches angularSwitches(Reals r) {
    const double net = angularNetForce(r);
    const double netMagnitude = std::fabs(net);
    const double difference = kInducedFactor * (r[var::bRG_Angular1::radialLoad] - r[var::bRG_Angular2::radialLoad]);
    const double secondPrevails = std::tanh(netMagnitude + difference);
    const double firstPrevails = std::tanh(netMagnitude - difference);
    return {std::tanh(net), netMagnitude, {1 + firstPrevails, 1 - firstPrevails},
            {1 + secondPrevails, 1 - secondPrevails}};
}

enum class Bearing { angular1, angular2 };

// The axial load of one bearing, the preload taken at preloadInput. bRG_Angular2 sums its case with |K| added
// from |K| on.
double angularAxialLoad(Reals r, Bearing bearing, double preloadInput) {
    using preloaded_pair::CaseSum;
    const AngularSwitches s = angularSwitches(r);
    const preloaded_pair::Preload preload{kPreloadSlope * preloadInput, kPreload};
    const double induced1 = kInducedFactor * r[var::bRG_Angular1::radialLoad];
    const double induced2 = kInducedFactor * r[var::bRG_Angular2::radialLoad];
    // The net force bears on the second bearing where it is positive.
    const double towardSecond = 1 + s.sigma;
    const double towardFirst = 1 - s.sigma;
    if (bearing == Bearing::angular1) {
        const preloaded_pair::Cases c = preloaded_pair::cases(preload, induced1, induced2, s.netMagnitude,
                                                              CaseSum::inputPartFirst, CaseSum::inputPartFirst);
        return kDoubledWeightsScale * preloaded_pair::axialLoad(c, towardSecond, s.second, towardFirst, s.first);
    }
    const preloaded_pair::Cases c = preloaded_pair::cases(preload, induced2, induced1, s.netMagnitude,
                                                          CaseSum::inputPartFirst, CaseSum::netThenInduced);
    return kDoubledWeightsScale * preloaded_pair::axialLoad(c, towardFirst, s.first, towardSecond, s.second);
}

}  // namespace

// Speed and shares of bRG_Angular1. Entry: the lower gears' squared tangential forces from
// taper4SharesOfLowerGears, inputShaft1Rpm.
// Leaves that speed as angularSpeedRpm and the arm and radial terms, squares and the unrooted last share
// that angular1SquaredLoad and angular2Shares read.
void angular1Shares(Reals r, EquationScratch& scratch) {
    scratch.angularSpeedRpm = scratch.inputShaft1Rpm;
    r[var::bRG_Angular1::speedRpm] = scratch.angularSpeedRpm;
    scratch.angularArmLower1 = geometry::angular_pair::kArmLower1 * r[var::gear::axialForce(kGearLower1)];
    scratch.angular1RadialLower1 =
        geometry::bRG_Angular1::kLower1.radial * r[var::gear::radialForce(kGearLower1)];
    r[var::bRG_Angular1::shareLower1] =
        shareMagnitude(scratch.angular1RadialLower1 - scratch.angularArmLower1,
                       geometry::bRG_Angular1::kLower1.radialSquared, scratch.tangentialSquaredLower1);
    scratch.angularArmLower2 = geometry::angular_pair::kArmLower2 * r[var::gear::axialForce(kGearLower2)];
    scratch.angular1RadialLower2 =
        geometry::bRG_Angular1::kLower2.radial * r[var::gear::radialForce(kGearLower2)];
    r[var::bRG_Angular1::shareLower2] =
        shareMagnitude(scratch.angular1RadialLower2 - scratch.angularArmLower2,
                       geometry::bRG_Angular1::kLower2.radialSquared, scratch.tangentialSquaredLower2);
    scratch.angularArmSubsystem3 = geometry::angular_pair::kArmSubsystem3 * r[var::gear::axialForce(kGear3)];
    scratch.angular1RadialSubsystem3 =
        geometry::bRG_Angular1::kSubsystem3.radial * r[var::gear::radialForce(kGear3)];
    scratch.tangentialSquaredSubsystem3 =
        r[var::gear::tangentialForce(kGear3)] * r[var::gear::tangentialForce(kGear3)];
    r[var::bRG_Angular1::shareSubsystem3] =
        shareMagnitude(scratch.angular1RadialSubsystem3 - scratch.angularArmSubsystem3,
                       geometry::bRG_Angular1::kSubsystem3.radialSquared, scratch.tangentialSquaredSubsystem3);
    scratch.angularArmLower4 = geometry::angular_pair::kArmLower4 * r[var::gear::axialForce(kGearLower4)];
    scratch.angular1RadialLower4 =
        geometry::bRG_Angular1::kLower4.radial * r[var::gear::radialForce(kGearLower4)];
    r[var::bRG_Angular1::shareLower4] =
        shareMagnitude(scratch.angular1RadialLower4 - scratch.angularArmLower4,
                       geometry::bRG_Angular1::kLower4.radialSquared, scratch.tangentialSquaredLower4);
    scratch.angularArmLower5 = geometry::angular_pair::kArmLower5 * r[var::gear::axialForce(kGearLower5)];
    scratch.angular1RadialLower5 =
        geometry::bRG_Angular1::kLower5.radial * r[var::gear::radialForce(kGearLower5)];
    r[var::bRG_Angular1::shareLower5] =
        shareMagnitude(scratch.angular1RadialLower5 - scratch.angularArmLower5,
                       geometry::bRG_Angular1::kLower5.radialSquared, scratch.tangentialSquaredLower5);
    scratch.angular1RadialSubsystem6 =
        geometry::bRG_Angular1::kSubsystem6.radial * r[var::gear::radialForce(kGear6)];
    scratch.angularArmSubsystem6 = geometry::angular_pair::kArmSubsystem6 * r[var::gear::axialForce(kGear6)];
    scratch.tangentialSquaredSubsystem6 =
        r[var::gear::tangentialForce(kGear6)] * r[var::gear::tangentialForce(kGear6)];
    r[var::bRG_Angular1::shareSubsystem6] =
        shareMagnitude(scratch.angular1RadialSubsystem6 - scratch.angularArmSubsystem6,
                       geometry::bRG_Angular1::kSubsystem6.radialSquared, scratch.tangentialSquaredSubsystem6);
    scratch.angularArmSubsystem7 = geometry::angular_pair::kArmSubsystem7 * r[var::gear::axialForce(kGear7)];
    scratch.angular1RadialSubsystem7 =
        geometry::bRG_Angular1::kSubsystem7.radial * r[var::gear::radialForce(kGear7)];
    scratch.tangentialSquaredSubsystem7 =
        r[var::gear::tangentialForce(kGear7)] * r[var::gear::tangentialForce(kGear7)];
    const double inPlane7 = scratch.angular1RadialSubsystem7 - scratch.angularArmSubsystem7;
    scratch.angular1SquaredShareSubsystem7 =
        inPlane7 * inPlane7 +
        geometry::bRG_Angular1::kSubsystem7.radialSquared * scratch.tangentialSquaredSubsystem7;
    r[var::bRG_Angular1::shareSubsystem7] = std::sqrt(scratch.angular1SquaredShareSubsystem7);
}

// The directions of bRG_Angular1's gear groups and its squared radial load. Leaves angular1SquaredLoad.
void angular1SquaredLoad(Reals r, EquationScratch& scratch) {
    const double upperReciprocal =
        1 / ((geometry::bRG_Angular1::kSubsystem7.radial * r[var::gear::tangentialForce(kGear7)] +
              geometry::bRG_Angular1::kSubsystem3.radial * r[var::gear::tangentialForce(kGear3)]) +
             geometry::bRG_Angular1::kSubsystem6.radial * r[var::gear::tangentialForce(kGear6)]);
    const double upperInPlane =
        ((((scratch.angular1RadialSubsystem3 + scratch.angular1RadialSubsystem6) +
           scratch.angular1RadialSubsystem7) -
          scratch.angularArmSubsystem6) -
         scratch.angularArmSubsystem3) -
        scratch.angularArmSubsystem7;
    r[var::bRG_Angular1::upperDirection] = angularGroupDirection(upperInPlane, upperReciprocal);
    const double lowerReciprocal =
        1 / (((geometry::bRG_Angular1::kLower2.radial * r[var::gear::tangentialForce(kGearLower2)] +
               geometry::bRG_Angular1::kLower5.radial * r[var::gear::tangentialForce(kGearLower5)]) +
              geometry::bRG_Angular1::kLower4.radial * r[var::gear::tangentialForce(kGearLower4)]) +
             geometry::bRG_Angular1::kLower1.radial * r[var::gear::tangentialForce(kGearLower1)]);
    const double lowerInPlane = scratch.angular1RadialLower4 + scratch.angular1RadialLower1 +
                                scratch.angular1RadialLower5 + scratch.angular1RadialLower2 -
                                scratch.angularArmLower1 - scratch.angularArmLower2 -
                                scratch.angularArmLower5 - scratch.angularArmLower4;
    r[var::bRG_Angular1::lowerDirection] = angularGroupDirection(lowerInPlane, lowerReciprocal);
    const double upper = (r[var::bRG_Angular1::shareSubsystem6] + r[var::bRG_Angular1::shareSubsystem3]) +
                         r[var::bRG_Angular1::shareSubsystem7];
    const double lower =
        ((r[var::bRG_Angular1::shareLower4] + r[var::bRG_Angular1::shareLower2]) + r[var::bRG_Angular1::shareLower1]) +
        r[var::bRG_Angular1::shareLower5];
    scratch.angular1SquaredLoad =
        squaredAngularLoad(upper, lower, r[var::bRG_Angular1::upperDirection], r[var::bRG_Angular1::lowerDirection]);
}

// bRG_Angular2's shares and the direction of its upper gear group, on the terms angular1Shares left. Leaves
// the terms of the lower in-plane sum and angular2LowerReciprocal, the reciprocal of the lower Σc·Ft.
void angular2Shares(Reals r, EquationScratch& scratch) {
    scratch.angular2RadialLower1 =
        geometry::bRG_Angular2::kLower1.radial * r[var::gear::radialForce(kGearLower1)];
    r[var::bRG_Angular2::shareLower1] =
        shareMagnitude(scratch.angular2RadialLower1 + scratch.angularArmLower1,
                       geometry::bRG_Angular2::kLower1.radialSquared, scratch.tangentialSquaredLower1);
    scratch.angular2RadialLower2 =
        geometry::bRG_Angular2::kLower2.radial * r[var::gear::radialForce(kGearLower2)];
    r[var::bRG_Angular2::shareLower2] =
        shareMagnitude(scratch.angular2RadialLower2 + scratch.angularArmLower2,
                       geometry::bRG_Angular2::kLower2.radialSquared, scratch.tangentialSquaredLower2);
    scratch.angular2RadialSubsystem3 =
        geometry::bRG_Angular2::kSubsystem3.radial * r[var::gear::radialForce(kGear3)];
    r[var::bRG_Angular2::shareSubsystem3] =
        shareMagnitude(scratch.angular2RadialSubsystem3 + scratch.angularArmSubsystem3,
                       geometry::bRG_Angular2::kSubsystem3.radialSquared, scratch.tangentialSquaredSubsystem3);
    scratch.angular2RadialLower4 =
        geometry::bRG_Angular2::kLower4.radial * r[var::gear::radialForce(kGearLower4)];
    r[var::bRG_Angular2::shareLower4] =
        shareMagnitude(scratch.angular2RadialLower4 + scratch.angularArmLower4,
                       geometry::bRG_Angular2::kLower4.radialSquared, scratch.tangentialSquaredLower4);
    scratch.angular2RadialLower5 =
        geometry::bRG_Angular2::kLower5.radial * r[var::gear::radialForce(kGearLower5)];
    r[var::bRG_Angular2::shareLower5] =
        shareMagnitude(scratch.angular2RadialLower5 + scratch.angularArmLower5,
                       geometry::bRG_Angular2::kLower5.radialSquared, scratch.tangentialSquaredLower5);
    const double radial6 = geometry::bRG_Angular2::kSubsystem6.radial * r[var::gear::radialForce(kGear6)];
    r[var::bRG_Angular2::shareSubsystem6] =
        shareMagnitude(scratch.angularArmSubsystem6 + radial6,
                       geometry::bRG_Angular2::kSubsystem6.radialSquared, scratch.tangentialSquaredSubsystem6);
    const double radial7 = geometry::bRG_Angular2::kSubsystem7.radial * r[var::gear::radialForce(kGear7)];
    r[var::bRG_Angular2::shareSubsystem7] =
        shareMagnitude(radial7 + scratch.angularArmSubsystem7,
                       geometry::bRG_Angular2::kSubsystem7.radialSquared, scratch.tangentialSquaredSubsystem7);
    const double upperReciprocal =
        1 / ((geometry::bRG_Angular2::kSubsystem6.radial * r[var::gear::tangentialForce(kGear6)] +
              geometry::bRG_Angular2::kSubsystem3.radial * r[var::gear::tangentialForce(kGear3)]) +
             geometry::bRG_Angular2::kSubsystem7.radial * r[var::gear::tangentialForce(kGear7)]);
    const double upperInPlane =
        ((((scratch.angularArmSubsystem6 + radial7) + scratch.angular2RadialSubsystem3) +
          scratch.angularArmSubsystem3) +
         radial6) +
        scratch.angularArmSubsystem7;
    r[var::bRG_Angular2::upperDirection] = angularGroupDirection(upperInPlane, upperReciprocal);
    scratch.angular2LowerReciprocal =
        1 / (((geometry::bRG_Angular2::kLower4.radial * r[var::gear::tangentialForce(kGearLower4)] +
               geometry::bRG_Angular2::kLower2.radial * r[var::gear::tangentialForce(kGearLower2)]) +
              geometry::bRG_Angular2::kLower1.radial * r[var::gear::tangentialForce(kGearLower1)]) +
             geometry::bRG_Angular2::kLower5.radial * r[var::gear::tangentialForce(kGearLower5)]);
}

// The direction of bRG_Angular2's lower gear group and its squared radial load. Leaves angular2SquaredLoad.
void angular2SquaredLoad(Reals r, EquationScratch& scratch) {
    const double lowerInPlane = scratch.angular2RadialLower5 + scratch.angular2RadialLower1 +
                                scratch.angularArmLower1 + scratch.angular2RadialLower2 +
                                scratch.angular2RadialLower4 + scratch.angularArmLower2 +
                                scratch.angularArmLower5 + scratch.angularArmLower4;
    r[var::bRG_Angular2::lowerDirection] = angularGroupDirection(lowerInPlane, scratch.angular2LowerReciprocal);
    const double upper = (r[var::bRG_Angular2::shareSubsystem6] + r[var::bRG_Angular2::shareSubsystem3]) +
                         r[var::bRG_Angular2::shareSubsystem7];
    const double lower =
        ((r[var::bRG_Angular2::shareLower4] + r[var::bRG_Angular2::shareLower2]) + r[var::bRG_Angular2::shareLower1]) +
        r[var::bRG_Angular2::shareLower5];
    scratch.angular2SquaredLoad =
        squaredAngularLoad(upper, lower, r[var::bRG_Angular2::upperDirection], r[var::bRG_Angular2::lowerDirection]);
}

// The radial load of bRG_Angular1 and its magnitude. Entry: the tested angular1SquaredLoad.
void angular1RadialLoad(Reals r, const EquationScratch& scratch) {
    r[var::bRG_Angular1::radialLoad] = std::sqrt(scratch.angular1SquaredLoad);
    r[var::bRG_Angular1::radialLoadMagnitude] = std::fabs(r[var::bRG_Angular1::radialLoad]);
}

// The radial load of bRG_Angular2 and its magnitude. Entry: the tested angular2SquaredLoad.
void angular2RadialLoad(Reals r, const EquationScratch& scratch) {
    r[var::bRG_Angular2::radialLoad] = std::sqrt(scratch.angular2SquaredLoad);
    r[var::bRG_Angular2::radialLoadMagnitude] = std::fabs(r[var::bRG_Angular2::radialLoad]);
}

// The axial load of bRG_Angular1 and its magnitude. Entry: heldPreloadInput.
void angular1AxialLoad(Reals r, const EquationScratch& scratch) {
    r[var::bRG_Angular1::axialLoad] = angularAxialLoad(r, Bearing::angular1, scratch.heldPreloadInput);
    r[var::bRG_Angular1::axialLoadMagnitude] = std::fabs(r[var::bRG_Angular1::axialLoad]);
}

// The axial load of bRG_Angular2 and its magnitude. Reads no scratch.
void angular2AxialLoad(Reals r) {
    r[var::bRG_Angular2::axialLoad] = angularAxialLoad(r, Bearing::angular2, r[var::preloadInput]);
    r[var::bRG_Angular2::axialLoadMagnitude] = std::fabs(r[var::bRG_Angular2::axialLoad]);
}

}  // namespace plant
