// Axial loads of the preloaded pairs bRG_Taper4/bRG_Taper3 and bRG_Angular1/bRG_Angular2, with the lags of
// the taper pair's loads, the clutch1 direction factor and the clutch2-side torque sum of the shaft of
// speed reals[42].
//
// Each bearing carries its induced force; the net axial mesh force K goes to one bearing or the other by
// its sign, and tanh switches smooth the cases. The preload (a constant minus a slope times input 555) is
// never formed on its own: the product with the input comes first, the constant is added last.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr int kPreloadInput = 555;
constexpr double kTaperPreload = 30425.88965;
constexpr double kTaperPreloadSlope = -79.911;
constexpr double kAngularPreload = 24821.15905;
constexpr double kAngularPreloadSlope = -67.387;
constexpr double kAngularInducedFactor = 0.6578947368421053;  // 25/38
constexpr double kLoadLagGain = 20;

// Net axial mesh force on the angular pair.
double angularNetForce(Reals r) { return (((((r[356] + r[470]) + r[221]) + r[289]) + r[432]) + r[394]) + r[255]; }

}  // namespace

// Radial load of bRG_Taper3, axial loads of the taper pair and the lags of its four loads; the clutch1
// direction factor. Entry: scratch 0 the tested squared load of bRG_Taper3. Leaves 0 reals[570], 2 the
// clutch1 slip reals[40] − reals[570], 8 input 555.
void equationBlock17(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    r[193] = std::sqrt(scratch[0]);
    const double K = (((r[501] - r[432]) - r[394]) - r[356]) - r[470];
    const double sigma = std::tanh(K);
    const double beta = std::tanh((-0.6253908692933083) * r[191] + 0.5844535359438925 * r[193]);
    const double A = std::fabs(K);
    const double i4 = 0.31269543464665417 * r[191];
    const double i3 = 0.29222676797194624 * r[193];
    scratch[8] = r[kPreloadInput];
    const double v = kTaperPreloadSlope * scratch[8];
    const double e4 = (v + i4) + kTaperPreload;
    const double w1 = (0.25 * (1 - beta)) * (1 - std::tanh((i3 + A) - i4));
    const double w2 = (0.25 * (1 + beta)) * (1 - std::tanh((i4 + A) - i3));
    r[190] = 0.5 * ((1 + sigma) * ((1 - w1) * (((v + i3) + A) + kTaperPreload) + e4 * w1) +
                    (1 - sigma) * (e4 * (1 - w2) + w2 * (((v + i3) - A) + kTaperPreload)));
    der[7] = kLoadLagGain * (r[190] - r[8]);
    der[8] = kLoadLagGain * (r[191] - r[9]);
    const double e3 = (v + i3) + kTaperPreload;
    r[192] = 0.5 * ((1 - sigma) * ((1 - w2) * (((v + i4) + A) + kTaperPreload) + w2 * e3) +
                    (1 + sigma) * (e3 * (1 - w1) + w1 * (((v + i4) - A) + kTaperPreload)));
    scratch[0] = r[kEngineSideSpeed];
    scratch[2] = r[40] - scratch[0];
    r[182] = lookup1D(r, 571, scratch[2]);
    der[9] = kLoadLagGain * (r[192] - r[10]);
    der[10] = kLoadLagGain * (r[193] - r[11]);
}

// Radial load of bRG_Angular2 and axial load of bRG_Angular1. Entry: scratch 4 the tested squared load of
// bRG_Angular2, 8 input 555.
void equationBlock22(double* x, EquationScratch& scratch) {
    Reals r{x};
    constexpr double k = kAngularInducedFactor;
    r[83] = std::sqrt(scratch[4]);
    const double K = angularNetForce(r);
    const double sigma = std::tanh(K);
    const double A = std::fabs(K);
    const double D = k * (r[75] - r[83]);
    const double t1 = std::tanh(D + A);
    const double v = kAngularPreloadSlope * scratch[8];
    const double G = k * r[83];
    const double e1 = (r[75] * k + v) + kAngularPreload;
    const double t2 = std::tanh(A - D);
    r[74] = 0.25 * (((1 - t1) * (((G + v) - A) + kAngularPreload) + (1 + t1) * e1) * (1 + sigma) +
                    (e1 * (1 - t2) + (1 + t2) * (((G + v) + A) + kAngularPreload)) * (1 - sigma));
}

// Torque sum on the clutch2 side of the shaft of reals[42] and the axial load of bRG_Angular2. Reads no
// scratch.
void equationBlock31(double* x, EquationScratch& /*scratch*/) {
    Reals r{x};
    constexpr double k = kAngularInducedFactor;
    r[532] = ((((r[46] * r[73] + r[102]) + r[107]) + r[132]) + r[185]) - r[137];
    const double K = angularNetForce(r);
    const double sigma = std::tanh(K);
    const double A = std::fabs(K);
    const double D = k * (r[75] - r[83]);
    const double t1 = std::tanh(A + D);
    const double v = kAngularPreloadSlope * r[kPreloadInput];
    const double e2 = (r[83] * k + v) + kAngularPreload;
    const double H = k * r[75];
    const double t2 = std::tanh(A - D);
    r[82] = 0.25 * (((1 - t1) * e2 + (1 + t1) * (((A + H) + v) + kAngularPreload)) * (1 + sigma) +
                    (e2 * (1 + t2) + (1 - t2) * (((H + v) - A) + kAngularPreload)) * (1 - sigma));
}

}  // namespace plant
