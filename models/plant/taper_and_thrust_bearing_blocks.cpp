// Losses of the taper bearings bRG_Taper1 and bRG_Taper2 (load map over the lagged loads, drag map over
// viscosity and the gear-side speed in rpm) and of the thrust needle bRG_ThrustNeedle3, with the neighbours
// the equation order put beside them.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr double kSubsystem8ShaftRatio = 0.32275132275132273;  // 61/189

}  // namespace

// Entry: scratch 0 reals[569], 1 reals[564], 2 the gear-side speed in rpm; reals[108] to [110] set.
// Leaves scratch 3 = the squared gear_Subsystem7 share.
void equationBlock45(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch[3] = 0.06283 * r[268] + 0.21361 * r[289];
    scratch[3] = scratch[3] * scratch[3] + 0.0039476089 * r[269] * r[269];
    r[160] = std::sqrt(scratch[3]);
    r[111] = lookup2D(r, 583, r[109], r[110]);
    r[112] = lookup2D(r, 582, scratch[1], r[108]) + r[111];
    r[113] = scratch[2];
}

// Entry: as equationBlock45 left it; reals[114] and [115] set. Scratch unchanged.
void equationBlock56(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[116] = lookup2D(r, 586, r[114], r[115]);
    r[117] = lookup2D(r, 585, scratch[1], r[113]) + r[116];
    r[197] = -r[117] * lookup1D(r, 584, kUpperShaftRpm * scratch[0]);
    r[301] = kUpperShaftRatio * scratch[0] + kSubsystem8ShaftRatio * r[40];
}

// bRG_ThrustNeedle3, the torque sum and derivative of the speed reals[40], the clutch2 direction factor.
// Entry: scratch 0 reals[570], 2 reals[564], 3 reals[40] − reals[42]; reals[133], [45] and [65] set.
// Leaves 1 the clutch2 slip reals[42] − reals[570], 2 the gain 100; 0 and 3 unchanged.
void equationBlock27(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    r[134] = lookup2D(r, 644, scratch[2], r[133]);
    r[135] = r[134] + lookup2D(r, 645, kFixedBearingLoad, kFixedBearingLoad);
    r[136] = lookup1D(r, 643, scratch[3]);
    r[137] = r[135] * r[136];
    r[531] = r[45] * r[65] + r[137] + r[183] - r[102] - r[107] - r[194] - r[195] - r[196];
    scratch[1] = r[42] - scratch[0];
    r[184] = lookup1D(r, 572, scratch[1]);
    scratch[2] = kShaftTorqueGain;
    der[39] = scratch[2] * (r[531] - r[242] - r[310] - r[381] - r[419]);
}

}  // namespace plant
