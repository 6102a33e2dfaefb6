// Drag torques of bRG_Angular1 and the radial needle bearings 6 and 7 (turning with reals[40]) and 8 and 9
// (turning with reals[40] − reals[42]): a drag map over viscosity and speed in rpm plus a load map, times a
// direction factor. Only bRG_Angular1's load map sees computed loads; the needles' are read at (1000, 1000).
// bRG_RadialNeedle7's torque is completed by the next block.
#include "equation_blocks.h"

namespace plant {

// Entry: scratch 1 reals[564], 3 the speed of reals[40] in rpm; reals[76] to [78] set. Scratch unchanged.
void equationBlock24(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[79] = lookup2D(r, 577, r[77], r[78]);
    r[80] = r[79] + lookup2D(r, 576, scratch[1], r[76]);
    const double signedRpm = kRpmPerRadPerSecond * r[40];
    r[81] = lookup1D(r, 575, signedRpm);
    r[90] = scratch[3];
    r[194] = -r[80] * r[81];
    r[91] = lookup2D(r, 626, scratch[1], r[90]);
    r[92] = r[91] + lookup2D(r, 627, kFixedBearingLoad, kFixedBearingLoad);
    r[93] = lookup1D(r, 625, signedRpm);
    r[94] = scratch[3];
    r[195] = -r[92] * r[93];
    r[95] = lookup2D(r, 629, scratch[1], r[94]);
    r[96] = r[95] + lookup2D(r, 630, kFixedBearingLoad, kFixedBearingLoad);
    r[97] = lookup1D(r, 628, signedRpm);
}

// Entry: scratch 1 the relative speed of the shafts in rpm, |rpm · (reals[40] − reals[42])|. Leaves 2
// reals[564], 3 reals[40] − reals[42].
void equationBlock26(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[98] = scratch[1];
    scratch[2] = r[kViscosity];
    r[99] = lookup2D(r, 632, scratch[2], r[98]);
    r[100] = r[99] + lookup2D(r, 633, kFixedBearingLoad, kFixedBearingLoad);
    scratch[3] = r[40] - r[42];
    const double differenceRpm = kRpmPerRadPerSecond * scratch[3];
    r[101] = lookup1D(r, 631, -differenceRpm);
    r[102] = r[100] * r[101];
    r[103] = scratch[1];
    r[104] = lookup2D(r, 635, scratch[2], r[103]);
    r[105] = r[104] + lookup2D(r, 636, kFixedBearingLoad, kFixedBearingLoad);
    r[106] = lookup1D(r, 634, -differenceRpm);
    r[107] = r[105] * r[106];
}

}  // namespace plant
