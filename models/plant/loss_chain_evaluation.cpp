// Positions 40 to 69 in their fixed order with the evaluation's own steps between them: the synchronizer
// drags from their maps, the three output-shaft gear losses and their lags, the eight gear subsystems' loss
// chains; and the derivative check that ends a successful evaluation.
#include <cmath>

#include "loss_chain_blocks.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

constexpr double kLagGain = 100.0;

using ChainBlock = void (*)(double*, double*, EquationScratch&);

// A block that begins a synchronizer, and where the evaluation then forms its drag: the map at the
// viscosity on the fixed axis plus 5 times the lagged input.
struct SynchronizerBeginning {
    ChainBlock block;
    int firstSlice;
    int drag;
    int inputState;
};
consteval SynchronizerBeginning beginning(ChainBlock block, int gear) {
    return {block, var::gear::firstSynchronizerSlice(gear), var::gear::synchronizerDrag(gear),
            var::gearSynchronizerInputLag(gear)};
}

constexpr SynchronizerBeginning kUpperSynchronizers[4] = {
    beginning(equationBlock35, kGear3),
    beginning(equationBlock36, kGear6),
    beginning(equationBlock37, kGear7),
    beginning(equationBlock38, kGear8),
};
constexpr SynchronizerBeginning kLowerSynchronizers[4] = {
    beginning(equationBlock44, kGearLower1),
    beginning(equationBlock46, kGearLower2),
    beginning(equationBlock47, kGearLower4),
    beginning(equationBlock48, kGearLower5),
};

void beginSynchronizers(const SynchronizerBeginning (&chain)[4], double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    for (const SynchronizerBeginning& s : chain) {
        s.block(x, der, scratch);
        r[s.drag] = reducedMapValue(r, s.firstSlice, ViscosityAxis::fixed) + 5.0 * r[s.inputState];
    }
}

// A gear loss map at the viscosity, and that value limited to [0, 1000].
void gearLoss(Reals r, int firstSlice, int reduced, int limitedValue) {
    r[reduced] = reducedMapValue(r, firstSlice, ViscosityAxis::parameters);
    r[limitedValue] = limitedLoss(r[reduced]);
}

// A gear loss lagged by the evaluation itself, which then hands on the speed (rad/s in nextShaftSpeed, rpm in a
// real) that the next map reads.
struct OutputShaftLoss {
    int firstSlice;
    int reduced;
    int limitedValue;
    int direction;
    int lossTorque;
    int lagState;
    int nextSpeed;
    double nextRpmPerSpeed;
    int nextSpeedRpm;
};
constexpr OutputShaftLoss kLoss10{var::gear_wLoss10::firstSlice,
                                  var::gear_wLoss10::reduced,
                                  var::gear_wLoss10::limitedLoss,
                                  var::gear_wLoss10::direction,
                                  var::gear_wLoss10::lossTorque,
                                  var::gear_wLoss10LossLag,
                                  kEngineSideSpeed,
                                  kRpmPerRadPerSecond,
                                  var::gear_wLoss11::shaftRpm};
constexpr OutputShaftLoss kLoss11{var::gear_wLoss11::firstSlice,
                                  var::gear_wLoss11::reduced,
                                  var::gear_wLoss11::limitedLoss,
                                  var::gear_wLoss11::direction,
                                  var::gear_wLoss11::lossTorque,
                                  var::gear_wLoss11LossLag,
                                  kOutputSideSpeed,
                                  kUpperShaftRpm,
                                  var::gear_wLoss9::shaftRpm};

void closeOutputShaftLoss(const OutputShaftLoss& o, Reals r, double* der, EquationScratch& scratch) {
    gearLoss(r, o.firstSlice, o.reduced, o.limitedValue);
    r[o.lossTorque] = r[o.direction] * r[o.limitedValue];
    scratch.nextShaftSpeed = r[o.nextSpeed];
    r[o.nextSpeedRpm] = magnitude(o.nextRpmPerSpeed * scratch.nextShaftSpeed);
    der[o.lagState - 1] = kLagGain * (r[o.lossTorque] - r[o.lagState]);
}

using SliceBlock = void (*)(double*);
using LagBlock = ChainBlock;
constexpr SliceBlock kGearSliceBlocks[8] = {equationBlock50, equationBlock52, equationBlock54, equationBlock57,
                                            equationBlock59, equationBlock61, equationBlock63, equationBlock65};
constexpr LagBlock kGearLagBlocks[8] = {equationBlock51, equationBlock53, equationBlock55, equationBlock58,
                                        equationBlock60, equationBlock62, equationBlock64, equationBlock66};

}  // namespace

void evaluatePositions40To69(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    beginSynchronizers(kUpperSynchronizers, x, der, scratch);
    equationBlock39(x, scratch);
    r[var::gear_wLoss10::shaftRpm] = magnitude(kLowerShaftRpm * scratch.heldOutputSideSpeed);
    equationBlock40(x, der, scratch);
    r[var::gear_wLoss10::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss10::shaftRpm]);
    r[var::gear_wLoss10::torqueMagnitude] = magnitude(r[var::gear_wLoss10::meshTorque]);

    // gear_wLoss10 and gear_wLoss11, each lagged here with the next one's speed argument on the way.
    equationBlock41(x, scratch);
    closeOutputShaftLoss(kLoss10, r, der, scratch);
    r[var::gear_wLoss11::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss11::shaftRpm]);
    r[var::gear_wLoss11::meshTorque] = -(r[kInputSideTorque] + r[var::gear_wLoss11LossLag]);
    r[var::gear_wLoss11::direction] =
        -kRpmPerRadPerSecond * scratch.nextShaftSpeed / r[var::gear_wLoss11::limitedSpeed];
    r[var::gear_wLoss11::torqueMagnitude] = magnitude(r[var::gear_wLoss11::meshTorque]);
    equationBlock42(x);
    closeOutputShaftLoss(kLoss11, r, der, scratch);

    // gear_wLoss9, lagged by the block that begins synchronizer 5.
    r[var::gear_wLoss9::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss9::shaftRpm]);
    r[var::gear_wLoss9::torqueMagnitude] = magnitude(r[var::gear_wLoss9::meshTorque]);
    equationBlock43(x, scratch);
    gearLoss(r, var::gear_wLoss9::firstSlice, var::gear_wLoss9::reduced, var::gear_wLoss9::limitedLoss);
    beginSynchronizers(kLowerSynchronizers, x, der, scratch);
    equationBlock49(x, der, scratch);

    for (int k = 0; k < 8; ++k) {
        const GearLossMember& m = kGearLossMembers[k];
        r[m.limitedSpeed] = limitedSpeedRpm(r[m.speedRpm]);
        r[m.torqueMagnitude] = magnitude(r[m.meshTorque]);
        kGearSliceBlocks[k](x);
        gearLoss(r, m.firstSlice, m.reduced, m.limitedLoss);
        kGearLagBlocks[k](x, der, scratch);
    }
}

void signalNonFiniteDerivatives(double* der) {
    for (int k = 0; k < kStateCount; ++k) {
        if (!std::isfinite(der[k])) {
            der[0] = kFailedEvaluation;
            return;
        }
    }
}

}  // namespace plant
