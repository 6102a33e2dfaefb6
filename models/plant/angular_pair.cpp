// The preloaded angular bearing pair bRG_Angular1/bRG_Angular2 of the input shafts, which carries the three
// upper and the four lower gears. A bearing's share of a mesh is p = c·Fr + s·Fa in the plane and
// sqrt(p² + c²·Ft²) in magnitude, c² a constant of its own; each bearing adds the magnitudes of each gear
// group and combines the two group sums at the angle between the group directions. The axial loads follow
// the rule of a preloaded pair.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr double kGroupAngle = geometry::angular_pair::kAngle;
constexpr double kPreload = geometry::angular_pair::kPreload;
constexpr double kPreloadSlope = geometry::angular_pair::kPreloadSlope;
constexpr double kInducedFactor = geometry::angular_pair::kInducedFactor;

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

}  // namespace

// Speed and shares of bRG_Angular1. Entry: the lower gears' squared tangential forces from
// taper4SharesOfLowerGears, inputShaft1Rpm.
// Leaves that speed as angularSpeedRpm and the arm and radial terms, squares and the unrooted last share
// that angular1DirectionsAndSquaredLoad and angular2SharesAndUpperDirection read.
void angular1Shares(double* x, EquationScratch& scratch) {
    Reals r{x};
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

// Directions and squared radial load of bRG_Angular1. Leaves angular1SquaredLoad.
void angular1DirectionsAndSquaredLoad(double* x, EquationScratch& scratch) {
    Reals r{x};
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

// Shares and upper direction of bRG_Angular2, on the terms angular1Shares left. Leaves the terms of the
// lower in-plane sum and angular2LowerReciprocal, the reciprocal of the lower Σc·Ft.
void angular2SharesAndUpperDirection(double* x, EquationScratch& scratch) {
    Reals r{x};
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

// Lower direction and squared radial load of bRG_Angular2. Leaves angular2SquaredLoad.
void angular2LowerDirectionAndSquaredLoad(double* x, EquationScratch& scratch) {
    Reals r{x};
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

// Radial load of bRG_Angular2 and axial load of bRG_Angular1. Entry: the tested angular2SquaredLoad,
// heldPreloadInput.
void angular2RadialLoadAndAngular1AxialLoad(double* x, EquationScratch& scratch) {
    Reals r{x};
    constexpr double k = kInducedFactor;
    r[var::bRG_Angular2::radialLoad] = std::sqrt(scratch.angular2SquaredLoad);
    const double K = angularNetForce(r);
    const double sigma = std::tanh(K);
    const double A = std::fabs(K);
    const double D = k * (r[var::bRG_Angular1::radialLoad] - r[var::bRG_Angular2::radialLoad]);
    const double t1 = std::tanh(D + A);
    const double v = kPreloadSlope * scratch.heldPreloadInput;
    const double G = k * r[var::bRG_Angular2::radialLoad];
    const double e1 = (r[var::bRG_Angular1::radialLoad] * k + v) + kPreload;
    const double t2 = std::tanh(A - D);
    r[var::bRG_Angular1::axialLoad] =
        0.25 * (((1 - t1) * (((G + v) - A) + kPreload) + (1 + t1) * e1) * (1 + sigma) +
                (e1 * (1 - t2) + (1 + t2) * (((G + v) + A) + kPreload)) * (1 - sigma));
}

// Axial load of bRG_Angular2. Reads no scratch.
void angular2AxialLoad(double* x) {
    Reals r{x};
    constexpr double k = kInducedFactor;
    const double K = angularNetForce(r);
    const double sigma = std::tanh(K);
    const double A = std::fabs(K);
    const double D = k * (r[var::bRG_Angular1::radialLoad] - r[var::bRG_Angular2::radialLoad]);
    const double t1 = std::tanh(A + D);
    const double v = kPreloadSlope * r[var::preloadInput];
    const double e2 = (r[var::bRG_Angular2::radialLoad] * k + v) + kPreload;
    const double H = k * r[var::bRG_Angular1::radialLoad];
    const double t2 = std::tanh(A - D);
    r[var::bRG_Angular2::axialLoad] =
        0.25 * (((1 - t1) * e2 + (1 + t1) * (((A + H) + v) + kPreload)) * (1 + sigma) +
                (e2 * (1 + t2) + (1 - t2) * (((H + v) - A) + kPreload)) * (1 - sigma));
}

}  // namespace plant
