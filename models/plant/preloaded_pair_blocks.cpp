// Axial loads of the preloaded pairs bRG_Taper4/bRG_Taper3 and bRG_Angular1/bRG_Angular2, with the lags of
// the taper pair's loads, the clutch1 direction factor and the clutch2-side torque sum of the shaft of
// speed inputShaft2.w.
//
// Each bearing carries its induced force; the net axial mesh force K goes to one bearing or the other by
// its sign, and tanh switches smooth the cases. The preload (a constant minus a slope times preloadInput) is
// never formed on its own: the product with the input comes first, the constant is added last.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr int kPreloadInput = var::preloadInput;
constexpr double kTaperPreload = geometry::lower_taper_pair::kPreload;
constexpr double kTaperPreloadSlope = geometry::lower_taper_pair::kPreloadSlope;
constexpr double kAngularPreload = geometry::angular_pair::kPreload;
constexpr double kAngularPreloadSlope = geometry::angular_pair::kPreloadSlope;
constexpr double kAngularInducedFactor = geometry::angular_pair::kInducedFactor;
constexpr double kLoadLagGain = 20;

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

// Radial load of bRG_Taper3, axial loads of the taper pair and the lags of its four loads; the clutch1
// direction factor. Entry: the tested taper3SquaredLoad. Leaves heldEngineSideSpeed,
// heldPreloadInput and clutch1Slip inputShaft1.w − engineSideSpeed.
void lowerTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Taper3::radialLoad] = std::sqrt(scratch.taper3SquaredLoad);
    const double K = (((r[var::gear_wLoss10::axialForce] - r[var::gear::axialForce(kGearLower4)]) -
                       r[var::gear::axialForce(kGearLower2)]) -
                      r[var::gear::axialForce(kGearLower1)]) -
                     r[var::gear::axialForce(kGearLower5)];
    const double sigma = std::tanh(K);
    const double beta = std::tanh((-geometry::lower_taper_pair::kSwitch4) * r[var::bRG_Taper4::radialLoad] +
                                  geometry::lower_taper_pair::kSwitch3 * r[var::bRG_Taper3::radialLoad]);
    const double A = std::fabs(K);
    const double i4 = geometry::lower_taper_pair::kInduced4 * r[var::bRG_Taper4::radialLoad];
    const double i3 = geometry::lower_taper_pair::kInduced3 * r[var::bRG_Taper3::radialLoad];
    scratch.heldPreloadInput = r[kPreloadInput];
    const double v = kTaperPreloadSlope * scratch.heldPreloadInput;
    const double e4 = (v + i4) + kTaperPreload;
    const double w1 = (0.25 * (1 - beta)) * (1 - std::tanh((i3 + A) - i4));
    const double w2 = (0.25 * (1 + beta)) * (1 - std::tanh((i4 + A) - i3));
    r[var::bRG_Taper4::axialLoad] = 0.5 * ((1 + sigma) * ((1 - w1) * (((v + i3) + A) + kTaperPreload) + e4 * w1) +
                                           (1 - sigma) * (e4 * (1 - w2) + w2 * (((v + i3) - A) + kTaperPreload)));
    der[at(var::bearingLoadLag5)] = kLoadLagGain * (r[var::bRG_Taper4::axialLoad] - r[var::bearingLoadLag5]);
    der[at(var::bearingLoadLag6)] = kLoadLagGain * (r[var::bRG_Taper4::radialLoad] - r[var::bearingLoadLag6]);
    const double e3 = (v + i3) + kTaperPreload;
    r[var::bRG_Taper3::axialLoad] = 0.5 * ((1 - sigma) * ((1 - w2) * (((v + i4) + A) + kTaperPreload) + w2 * e3) +
                                           (1 + sigma) * (e3 * (1 - w1) + w1 * (((v + i4) - A) + kTaperPreload)));
    scratch.heldEngineSideSpeed = r[kEngineSideSpeed];
    scratch.clutch1Slip = r[var::inputShaft1W] - scratch.heldEngineSideSpeed;
    r[var::clutch1::direction] = lookup1D(r, table_id::clutch1CombiTable1Ds1, scratch.clutch1Slip);
    der[at(var::bearingLoadLag7)] = kLoadLagGain * (r[var::bRG_Taper3::axialLoad] - r[var::bearingLoadLag7]);
    der[at(var::bearingLoadLag8)] = kLoadLagGain * (r[var::bRG_Taper3::radialLoad] - r[var::bearingLoadLag8]);
}

// Radial load of bRG_Angular2 and axial load of bRG_Angular1. Entry: the tested angular2SquaredLoad,
// heldPreloadInput.
void angular2RadialLoadAndAngular1AxialLoad(double* x, EquationScratch& scratch) {
    Reals r{x};
    constexpr double k = kAngularInducedFactor;
    r[var::bRG_Angular2::radialLoad] = std::sqrt(scratch.angular2SquaredLoad);
    const double K = angularNetForce(r);
    const double sigma = std::tanh(K);
    const double A = std::fabs(K);
    const double D = k * (r[var::bRG_Angular1::radialLoad] - r[var::bRG_Angular2::radialLoad]);
    const double t1 = std::tanh(D + A);
    const double v = kAngularPreloadSlope * scratch.heldPreloadInput;
    const double G = k * r[var::bRG_Angular2::radialLoad];
    const double e1 = (r[var::bRG_Angular1::radialLoad] * k + v) + kAngularPreload;
    const double t2 = std::tanh(A - D);
    r[var::bRG_Angular1::axialLoad] =
        0.25 * (((1 - t1) * (((G + v) - A) + kAngularPreload) + (1 + t1) * e1) * (1 + sigma) +
                (e1 * (1 - t2) + (1 + t2) * (((G + v) + A) + kAngularPreload)) * (1 - sigma));
}

// Torque sum on the clutch2 side of the shaft of inputShaft2.w and the axial load of bRG_Angular2. Reads no
// scratch.
void inputShaft2ClutchSideTorqueAndAngular2AxialLoad(double* x, EquationScratch& /*scratch*/) {
    Reals r{x};
    constexpr double k = kAngularInducedFactor;
    r[var::inputShaft2ClutchSideTorque] =
        ((((r[var::Stirring3DCL2::reduced] * r[var::Stirring3DCL2::direction] + r[var::bRG_RadialNeedle8::torque]) +
           r[var::bRG_RadialNeedle9::torque]) +
          r[var::bRG_ThrustNeedle2::torque]) +
         r[var::clutch2::torque]) -
        r[var::bRG_ThrustNeedle3::torque];
    const double K = angularNetForce(r);
    const double sigma = std::tanh(K);
    const double A = std::fabs(K);
    const double D = k * (r[var::bRG_Angular1::radialLoad] - r[var::bRG_Angular2::radialLoad]);
    const double t1 = std::tanh(A + D);
    const double v = kAngularPreloadSlope * r[kPreloadInput];
    const double e2 = (r[var::bRG_Angular2::radialLoad] * k + v) + kAngularPreload;
    const double H = k * r[var::bRG_Angular1::radialLoad];
    const double t2 = std::tanh(A - D);
    r[var::bRG_Angular2::axialLoad] =
        0.25 * (((1 - t1) * e2 + (1 + t1) * (((A + H) + v) + kAngularPreload)) * (1 + sigma) +
                (e2 * (1 + t2) + (1 - t2) * (((H + v) - A) + kAngularPreload)) * (1 - sigma));
}

}  // namespace plant
