// Drag terms of the shaft of speed reals[42], which clutch2 couples to the input speed reals[570]: the
// direction factor of the Stirring3DCL2 loss, the bRG_ThrustNeedle2 and bRG_Angular2 drag torques and the
// gear-side torque sum of the shaft. The thrust needle takes its direction from the slip in rad/s, the
// angular bearing from the shaft speed in rpm.
#include "equation_blocks.h"

namespace plant {

// Leaves scratch 0 reals[570], 1 the clutch2 slip reals[42] − reals[570].
void equationBlock29(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch[0] = r[kEngineSideSpeed];
    scratch[1] = r[42] - scratch[0];
    r[73] = lookup1D(r, 574, scratch[1]);
}

// Entry: scratch 1 the clutch2 slip; reals[128] set. Leaves 2 reals[564].
void equationBlock30(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch[2] = r[kViscosity];
    r[129] = lookup2D(r, 641, scratch[2], r[128]);
    r[130] = r[129] + lookup2D(r, 642, kFixedBearingLoad, kFixedBearingLoad);
    r[131] = lookup1D(r, 640, scratch[1]);
    r[132] = r[130] * r[131];
}

// Entry: scratch 2 reals[564]; reals[84] to [86] set. Leaves 1 the clutch input reals[567], not limited.
void equationBlock32(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[87] = lookup2D(r, 580, r[85], r[86]);
    r[88] = r[87] + lookup2D(r, 579, scratch[2], r[84]);
    r[89] = lookup1D(r, 578, kRpmPerRadPerSecond * r[42]);
    r[533] = r[88] * r[89] - r[208] - r[276] - r[343] - r[457];
    scratch[1] = r[567];
}

}  // namespace plant
