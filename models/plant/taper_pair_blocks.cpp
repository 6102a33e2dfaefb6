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

constexpr double kPreload = geometry::upper_taper_pair::kPreload;
constexpr double kPreloadSlope = geometry::upper_taper_pair::kPreloadSlope;
constexpr int kPreloadInput = var::preloadInput;

}  // namespace

// Entry: taper2SquaredLoad, loadLagGain. Scratch unchanged.
void upperTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    const double gain = scratch.loadLagGain;
    r[var::bRG_Taper2::radialLoad] = std::sqrt(scratch.taper2SquaredLoad);
    der[at(var::bearingLoadLag2)] = gain * (r[var::bRG_Taper2::radialLoad] - r[var::bearingLoadLag2]);
    const double K =
        ((r[var::gear_wLoss9::axialForce] - r[var::gear::axialForce(kGear6)]) - r[var::gear::axialForce(kGear3)]) -
        r[var::gear::axialForce(kGear7)];
    const double sigma = std::tanh(K);
    const double balance = std::tanh(geometry::upper_taper_pair::kSwitch1 * r[var::bRG_Taper1::radialLoad] -
                                     geometry::upper_taper_pair::kSwitch2 * r[var::bRG_Taper2::radialLoad]);
    const double A = std::fabs(K);
    const double i2 = geometry::upper_taper_pair::kInduced2 * r[var::bRG_Taper2::radialLoad];
    const double i1 = geometry::upper_taper_pair::kInduced1 * r[var::bRG_Taper1::radialLoad];
    const double v = kPreloadSlope * r[kPreloadInput];
    const double w1 = (0.25 * (1 - balance)) * (1 - std::tanh((A + i1) - i2));
    const double e1 = (v + i1) + kPreload;
    const double w2 = (0.25 * (1 + balance)) * (1 - std::tanh((A + i2) - i1));
    const double h = 0.5;
    r[var::bRG_Taper1::axialLoad] = h * ((1 + sigma) * ((1 - w1) * e1 + w1 * (((v + i2) - A) + kPreload)) +
                                         (1 - sigma) * ((1 - w2) * (((A + v) + i2) + kPreload) + w2 * e1));
    const double e2 = (v + i2) + kPreload;
    r[var::bRG_Taper2::axialLoad] = h * ((1 - sigma) * (e2 * (1 - w2) + w2 * (((v + i1) - A) + kPreload)) +
                                         (1 + sigma) * ((1 - w1) * (((A + v) + i1) + kPreload) + w1 * e2));
    der[at(var::bearingLoadLag3)] = gain * (r[var::bRG_Taper1::axialLoad] - r[var::bearingLoadLag3]);
}

// Entry: outputShaftRpm of the lower shaft, loadLagGain.
void taper4LoadTerm(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    der[at(var::bearingLoadLag4)] =
        scratch.loadLagGain * (r[var::bRG_Taper2::axialLoad] - r[var::bearingLoadLag4]);
    r[var::bRG_Taper4::load] = lookup2D(r, table_id::bRG_Taper4CombiTable2D2, r[var::bRG_Taper4::radialLoadMagnitude],
                                        r[var::bRG_Taper4::axialLoadMagnitude]);
    r[var::bRG_Taper3::speedRpm] = scratch.outputShaftRpm;
}

// Entry: heldOutputSideSpeed, heldViscosity.
void lowerTaperPairLosses(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_Taper4::loss] =
        lookup2D(r, table_id::bRG_Taper4CombiTable2D1, scratch.heldViscosity, r[var::bRG_Taper4::speedRpm]) +
        r[var::bRG_Taper4::load];
    r[var::bRG_Taper3::load] = lookup2D(r, table_id::bRG_Taper3CombiTable2D2, r[var::bRG_Taper3::radialLoadMagnitude],
                                        r[var::bRG_Taper3::axialLoadMagnitude]);
    r[var::bRG_Taper3::loss] =
        lookup2D(r, table_id::bRG_Taper3CombiTable2D1, scratch.heldViscosity, r[var::bRG_Taper3::speedRpm]) +
        r[var::bRG_Taper3::load];
    r[var::bRG_Taper3::torque] =
        (-r[var::bRG_Taper3::loss]) *
        lookup1D(r, table_id::bRG_Taper3CombiTable1Ds2, kLowerShaftRpm * scratch.heldOutputSideSpeed);
}

}  // namespace plant
