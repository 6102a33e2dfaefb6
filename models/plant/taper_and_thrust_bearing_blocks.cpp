// Losses of the taper bearings bRG_Taper1 and bRG_Taper2 (load map over the lagged loads, drag map over
// viscosity and the gear-side speed in rpm), with the neighbours the equation order put beside them.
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

}  // namespace plant
