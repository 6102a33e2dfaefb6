// Radial loads of the taper bearings of the gear_wLoss9 shaft: the shares of the gear subsystems, added
// as magnitudes with one direction for the group, and the gear_wLoss9 share with its own direction,
// combined by the law of cosines at the angle constant of the shaft.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

constexpr double kUpperAngle = 1.781791;
constexpr double kLoadLagGain = 20;
constexpr double kInputLagGain = 100;
constexpr int kLaggedInput = 565;

// Squared resultant of the group magnitude M and the share m at the angle between them.
double squaredResultant(double share, double group, double groupDirection, double shareDirection) {
    return (share * share + group * group) -
           ((2 * group) * share) * std::cos((groupDirection + shareDirection) + kUpperAngle);
}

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
    scratch[2] = squaredResultant(r[162], group, r[164], r[166]);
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
    scratch[2] = squaredResultant(r[163], group, r[165], r[167]);
}

}  // namespace plant
