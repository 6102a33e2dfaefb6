// Positions 21 to 39 of the evaluation and the steps between them: the bearing loads of the lower output
// shaft and of the angular pair, each squared load tested before its square root; the bearing drags; the
// clutch stirring maps reduced over the viscosity; the torque sums and derivatives of both shaft speeds; the
// two clutch inputs limited. Then the synchronizers and gear loss maps, and the check of every derivative
// that ends a successful evaluation.
#include <cmath>

#include "equation_blocks.h"
#include "evaluate_equations.h"
#include "loss_chain_blocks.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

constexpr double kClutchInputLimit = 500;

// The radial and axial loads of bRG_Taper4/bRG_Taper3 and of bRG_Angular1/bRG_Angular2; false when a
// squared load is negative or NaN. Leaves scratch 0 reals[570], 1 reals[564], 2 the clutch1 slip.
bool bearingLoads(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    equationBlock14(x, s);
    equationBlock15(x, s);
    if (!usableSquare(s[9])) return false;
    equationBlock16(x, s);
    if (!usableSquare(s[0])) return false;
    equationBlock17(x, der, s);
    s[28] = magnitudeOfProduct(kRpmPerRadPerSecond, r[40]);
    equationBlock18(x, s);
    equationBlock19(x, s);
    if (!usableSquare(s[5])) return false;
    r[75] = std::sqrt(s[5]);
    r[77] = std::fabs(r[75]);
    equationBlock20(x, s);
    equationBlock21(x, s);
    if (!usableSquare(s[4])) return false;
    equationBlock22(x, s);
    r[78] = std::fabs(r[74]);
    return true;
}

// Drags on the shaft of reals[40], its stirring map and its derivative.
void firstShaft(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    equationBlock24(x, s);
    r[58] = magnitudeOfProduct(kRpmPerRadPerSecond, s[0]);
    equationBlock25(x, s);
    r[45] = reducedMapValue(r, 59, ViscosityAxis::parameters, s);
    s[0] = r[kEngineSideSpeed];
    r[65] = lookup1D(r, 573, r[40] - r[kEngineSideSpeed]);
    const double relativeRpm = kRpmPerRadPerSecond * (r[40] - r[42]);
    s[1] = relativeRpm > 0 ? relativeRpm : kRpmPerRadPerSecond * (r[42] - r[40]);
    equationBlock26(x, s);
    r[133] = magnitudeOfProduct(kRpmPerRadPerSecond, r[40] - r[42]);
    equationBlock27(x, der, s);
}

// The stirring map, drags and derivative of the shaft of reals[42]; the two clutch inputs limited.
void secondShaft(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    r[66] = magnitudeOfProduct(kRpmPerRadPerSecond, s[0]);
    equationBlock28(x, s);
    r[46] = reducedMapValue(r, 67, ViscosityAxis::parameters, s);
    equationBlock29(x, s);
    r[128] = magnitudeOfProduct(kRpmPerRadPerSecond, r[42] - s[0]);
    equationBlock30(x, s);
    s[29] = magnitudeOfProduct(kRpmPerRadPerSecond, r[42]);
    r[84] = s[29];
    r[85] = std::fabs(r[83]);
    equationBlock31(x, s);
    r[86] = std::fabs(r[82]);
    equationBlock32(x, s);
    r[534] = limit(s[1], 0, kClutchInputLimit);
    equationBlock33(x, der, s);
    r[535] = limit(s[3], 0, kClutchInputLimit);
}

}  // namespace

void evaluateLossAssembly(double* x, double* der, EquationScratch& scratch) {
    if (!bearingLoads(x, der, scratch)) {
        der[0] = kFailedEvaluation;
        return;
    }
    firstShaft(x, der, scratch);
    secondShaft(x, der, scratch);
    evaluatePositions40To69(x, der, scratch);
    signalNonFiniteDerivatives(der);
}

}  // namespace plant
