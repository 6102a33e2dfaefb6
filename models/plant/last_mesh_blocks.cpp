// The last mesh block of each output shaft: the loop of its last gear subsystem at the solution, then the
// mesh torque of the shaft's gear with losses (every torque on the shaft referred to it), that gear's three
// mesh forces and their share on the shaft's first taper bearing.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

// Steps 1 to 6, leaving the load part in scratch 0, the viscosity in 1, B in 2 and the ratio in 3.
void lastGearOfShaft(const MeshLoop& loop, Reals r, EquationScratch& scratch) {
    const MeshValues values = evaluateMesh(loop, r);
    scratch[0] = values.load;
    scratch[1] = r[kViscosity];
    scratch[2] = values.loss;
    scratch[3] = loop.ratio;
}

}  // namespace

// gear_Subsystem8 and gear_wLoss9. Leaves scratch 0 reals[569], 1 reals[564], 2 the in-plane part p9 of
// the bRG_Taper1 share, 3 0.197163·Fa9, 4 Ft9², 5 the squared share.
void equationBlock67(double* x, EquationScratch& scratch) {
    Reals r{x};
    lastGearOfShaft(kMeshLoops[3], r, scratch);
    scratch[0] = r[kOutputSideSpeed];
    scratch[2] = -3.098360655737705;
    scratch[3] = 1.162162162162162;
    scratch[4] = 0.9361702127659575;
    scratch[5] = 2.9047619047619047;
    r[515] = scratch[5] * (r[208] + r[12]) + scratch[3] * (r[242] + r[15]) + scratch[4] * (r[276] + r[18]) +
             scratch[2] * (r[310] + r[21]) + r[112] * lookup1D(r, 581, kUpperShaftRpm * scratch[0]) - r[197];
    r[528] = lookup1D(r, 607, r[515]);
    r[529] = lookup1D(r, 606, r[515]);
    r[530] = lookup1D(r, 605, r[515]);
    scratch[2] = 0.868013;
    scratch[3] = 0.197163 * r[530];
    scratch[2] = scratch[2] * r[529] - scratch[3];
    scratch[4] = r[528] * r[528];
    scratch[5] = scratch[2] * scratch[2] + 0.753446568169 * scratch[4];
    r[162] = std::sqrt(scratch[5]);
}

// gear_Subsystem_Lower5 and gear_wLoss10. Leaves scratch 0 0.1063·Fa10, 1 reals[564], 2 the in-plane part
// p10 of the bRG_Taper4 share, 3 Ft10², 4 the squared share.
void equationBlock13(double* x, EquationScratch& scratch) {
    Reals r{x};
    lastGearOfShaft(kMeshLoops[7], r, scratch);
    scratch[0] = 2.4285714285714284;
    scratch[2] = 3.857142857142857;
    scratch[3] = 0.8723404255319149;
    scratch[4] = 1.1891891891891893;
    r[486] = scratch[2] * (r[24] + r[343]) + scratch[0] * (r[27] + r[381]) + scratch[4] * (r[30] + r[419]) +
             scratch[3] * (r[33] + r[457]) + r[127] * lookup1D(r, 590, kLowerShaftRpm * r[kOutputSideSpeed]) +
             r[360] + r[398] + r[436] + r[474] - r[198];
    r[499] = lookup1D(r, 601, r[486]);
    r[500] = lookup1D(r, 600, r[486]);
    r[501] = lookup1D(r, 599, r[486]);
    scratch[0] = 0.1063 * r[501];
    scratch[2] = scratch[0] + 0.127132 * r[500];
    scratch[3] = r[499] * r[499];
    scratch[4] = scratch[2] * scratch[2] + 0.016162545424 * scratch[3];
    r[169] = std::sqrt(scratch[4]);
}

}  // namespace plant
