// Axial loads of the preloaded pair bRG_Taper1/bRG_Taper2 and the lags of its loads; the drag torques of
// bRG_Taper4 and bRG_Taper3 from their speed and load maps.
//
// Axial-load rule of the pair: each bearing carries its induced force (radial load over twice its axial
// factor), the net axial mesh force K goes to one bearing or the other by its sign, and tanh switches
// smooth the cases; the preload 29969.5089 − 73.806·u is added to both, its constant always last.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr double kPreload = 29969.5089;
constexpr double kPreloadSlope = -73.806;
constexpr int kPreloadInput = 555;

}  // namespace

// Entry: scratch 2 the squared radial load of bRG_Taper2, 4 the lag gain. Scratch 0, 1 and 4 survive.
void equationBlock2(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    const double gain = scratch[4];
    r[187] = std::sqrt(scratch[2]);
    der[4] = gain * (r[187] - r[5]);
    const double K = ((r[530] - r[255]) - r[221]) - r[289];
    const double sigma = std::tanh(K);
    const double balance = std::tanh(0.6273525721455459 * r[186] - 0.6261740763932373 * r[187]);
    const double A = std::fabs(K);
    const double i2 = 0.31308703819661865 * r[187];
    const double i1 = 0.3136762860727729 * r[186];
    const double v = kPreloadSlope * r[kPreloadInput];
    const double w1 = (0.25 * (1 - balance)) * (1 - std::tanh((A + i1) - i2));
    const double e1 = (v + i1) + kPreload;
    const double w2 = (0.25 * (1 + balance)) * (1 - std::tanh((A + i2) - i1));
    const double h = 0.5;
    r[188] = h * ((1 + sigma) * ((1 - w1) * e1 + w1 * (((v + i2) - A) + kPreload)) +
                  (1 - sigma) * ((1 - w2) * (((A + v) + i2) + kPreload) + w2 * e1));
    const double e2 = (v + i2) + kPreload;
    r[189] = h * ((1 - sigma) * (e2 * (1 - w2) + w2 * (((v + i1) - A) + kPreload)) +
                  (1 + sigma) * ((1 - w1) * (((A + v) + i1) + kPreload) + w1 * e2));
    der[5] = gain * (r[188] - r[6]);
}

// Entry: scratch 2 the lower shaft speed in rpm, 4 the lag gain.
void equationBlock3(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    der[6] = scratch[4] * (r[189] - r[7]);
    r[126] = lookup2D(r, 592, r[124], r[125]);
    r[118] = scratch[2];
}

// Entry: scratch 0 reals[569], 1 reals[564].
void equationBlock4(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[127] = lookup2D(r, 591, scratch[1], r[123]) + r[126];
    r[121] = lookup2D(r, 589, r[119], r[120]);
    r[122] = lookup2D(r, 588, scratch[1], r[118]) + r[121];
    r[198] = (-r[122]) * lookup1D(r, 587, kLowerShaftRpm * scratch[0]);
}

}  // namespace plant
