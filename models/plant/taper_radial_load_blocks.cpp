// Radial loads of the taper bearings of both output shafts: the shares of the gear subsystems, added as
// magnitudes with one direction for the group, and the share of the shaft's gear with losses with its own
// direction, combined by the law of cosines at the angle constant of the shaft.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr double kUpperAngle = 1.781791;
constexpr double kLowerAngle = -2.026709;
constexpr double kLoadLagGain = 20;
constexpr double kInputLagGain = 100;
constexpr int kLaggedInput = 565;

}  // namespace

// bRG_Taper1. Entry: scratch 2 = p9 from equationBlock67. Leaves 2 the squared radial load, 5, 6, 7 the
// arm terms 0.23746·FaS6, 0.32864·FaS3, 0.21361·FaS7.
void equationBlock68(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch[5] = 0.23746 * r[255];
    scratch[6] = 0.32864 * r[221];
    scratch[7] = 0.21361 * r[289];
    const double group = (r[158] + r[156]) + r[160];
    const double reciprocal = 1 / group;
    const double inPlane = ((((scratch[5] + scratch[6]) + scratch[7]) + 0.06283 * r[268]) + 0.300918 * r[200]) +
                           0.735011 * r[234];
    r[164] = groupDirection(inPlane, reciprocal, group);
    r[166] = shareDirection(scratch[2], r[162]);
    scratch[2] = squaredTaperLoad(r[162], group, r[164], r[166], kUpperAngle);
}

// Radial load of bRG_Taper1 and its lag, the lag of input 565, the bRG_Taper2 shares and its squared
// radial load. Entry: scratch 2 from equationBlock68, 3 and 4 from equationBlock67, 5 to 7 from
// equationBlock68. Leaves 2 the squared radial load of bRG_Taper2, 4 the load lag gain.
void equationBlock69(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    r[186] = std::sqrt(scratch[2]);
    const double inPlane3 = 0.699082 * r[200];
    double part = inPlane3 - scratch[6];
    r[157] = std::sqrt(part * part + (0.488715642724 * r[201]) * r[201]);
    const double inPlane6 = 0.264989 * r[234];
    part = inPlane6 - scratch[5];
    r[159] = std::sqrt(part * part + (0.070219170121 * r[235]) * r[235]);
    const double inPlane7 = 0.93717 * r[268];
    part = inPlane7 - scratch[7];
    r[161] = std::sqrt(part * part + (0.8782876089 * r[269]) * r[269]);
    const double inPlane9 = scratch[3] + 0.131987 * r[529];
    r[163] = std::sqrt(inPlane9 * inPlane9 + 0.017420568169 * scratch[4]);
    scratch[4] = kLoadLagGain;
    der[2] = scratch[4] * (r[186] - r[3]);
    der[3] = kInputLagGain * (r[kLaggedInput] - r[4]);
    const double group = (r[159] + r[157]) + r[161];
    const double reciprocal = 1 / group;
    const double inPlane = ((((inPlane6 + inPlane3) + inPlane7) - scratch[5]) - scratch[6]) - scratch[7];
    r[165] = groupDirection(inPlane, reciprocal, group);
    r[167] = shareDirection(inPlane9, r[163]);
    scratch[2] = squaredTaperLoad(r[163], group, r[165], r[167], kUpperAngle);
}

// Axial forces of the four lower gears, bRG_Taper4's shares of them and its two directions. Entry: scratch 2
// = p10 from equationBlock13. Leaves 5, 8, 11, 12 the arm terms 0.31962·FaL1, 0.28509·FaL2, 0.21863·FaL4,
// 0.18752·FaL5; 7, 10, 13, 16 the squares FtL1², FtL2², FtL4², FtL5²; 15 the group sum M4.
void equationBlock14(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[356] = lookup1D(r, 693, r[343]);
    const double inPlane1 = 0.551844 * r[335];
    scratch[5] = 0.31962 * r[356];
    double part = inPlane1 - scratch[5];
    scratch[7] = r[336] * r[336];
    r[171] = std::sqrt(part * part + 0.304531800336 * scratch[7]);
    r[394] = lookup1D(r, 701, r[381]);
    const double inPlane2 = 0.462589 * r[373];
    scratch[8] = 0.28509 * r[394];
    part = inPlane2 - scratch[8];
    scratch[10] = r[374] * r[374];
    r[173] = std::sqrt(part * part + 0.213988582921 * scratch[10]);
    r[432] = lookup1D(r, 709, r[419]);
    const double inPlane4 = 0.235838 * r[411];
    scratch[11] = 0.21863 * r[432];
    part = inPlane4 - scratch[11];
    scratch[13] = r[412] * r[412];
    r[175] = std::sqrt(part * part + 0.055619562244 * scratch[13]);
    r[470] = lookup1D(r, 717, r[457]);
    scratch[12] = 0.18752 * r[470];
    const double inPlane5 = 0.861545 * r[449];
    part = inPlane5 - scratch[12];
    scratch[16] = r[450] * r[450];
    r[177] = std::sqrt(part * part + 0.742259787025 * scratch[16]);
    scratch[15] = ((r[175] + r[173]) + r[171]) + r[177];
    const double reciprocal = 1 / scratch[15];
    const double inPlane = ((((((inPlane4 + inPlane1) + inPlane5) + inPlane2) - scratch[8]) - scratch[11]) -
                            scratch[5]) -
                           scratch[12];
    r[179] = groupDirection(inPlane, reciprocal, scratch[15]);
    r[181] = shareDirection(scratch[2], r[169]);
}

// Radial load of bRG_Taper4, bRG_Taper3's directions and its squared radial load. Entry: scratch 9 the
// tested squared load of bRG_Taper4; 0, 2, 3, 4, 6 from equationBlock15; 5, 8, 11, 12 from
// equationBlock14. Leaves 0 the squared radial load of bRG_Taper3.
void equationBlock16(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[191] = std::sqrt(scratch[9]);
    const double group = ((r[174] + r[172]) + r[170]) + r[176];
    const double reciprocal = 1 / group;
    const double inPlane = ((((((scratch[2] + scratch[8]) + scratch[11]) + scratch[5]) + scratch[3]) + scratch[4]) +
                            scratch[6]) +
                           scratch[12];
    r[178] = groupDirection(inPlane, reciprocal, group);
    r[180] = shareDirection(scratch[0], r[168]);
    scratch[0] = squaredTaperLoad(r[168], group, r[178], r[180], kLowerAngle);
}

}  // namespace plant
