// Positions 40 to 69 of the evaluation: the synchronizer drag chain, the gear-loss maps of the output
// shafts and of the eight gear subsystems with their lags, and the steps between them. Each block writes
// the reals, derivatives and scratch elements its file lists and tests nothing: an invalid table id gives
// NaN, which flows until the derivative check at the end of the evaluation.
#pragma once

#include "equation_blocks.h"

namespace plant {

// The loss map of a gear subsystem's gear_wLoss, closed by its lag block. Reals indices.
struct GearLossMember {
    int shaft;           // speed state of the shaft the gear runs on
    int meshTorque;
    int torqueMagnitude; // row argument of the slices
    int speedRpm;        // |n(shaft)|, column argument, written by the block before
    int limitedSpeed;    // the speed clamped to [1e-6, 10000] rpm, divisor of the direction factor
    int direction;
    int firstSliceId;
    int firstSlice;
    int reduced;
    int limitedLoss;
    int lossTorque;
    int lagState;
    int nextSpeedRpm;    // the next member's speedRpm, 0 for the last member
    double EquationScratch::*nextSpeedHeld;  // where that speed is held, null for the last member
};

// A gear subsystem's member from its block of variables: the next member's speed argument is its own
// shaft's speed in rpm.
consteval GearLossMember gearLossMember(int gear, int firstSliceId) {
    using namespace var::gear;
    const bool last = gear + 1 == kGearCount;
    return {var::kGearShaft[gear],
            meshTorque(gear),
            lossTorqueMagnitude(gear),
            lossShaftRpm(gear),
            lossLimitedSpeed(gear),
            lossDirection(gear),
            firstSliceId,
            firstLossSlice(gear),
            var::gearLossReduced(gear),
            limitedLoss(gear),
            lossTorque(gear),
            var::gearMeshLossLag(gear),
            last ? 0 : lossShaftRpm(gear + 1),
            last                                             ? nullptr
            : var::kGearShaft[gear + 1] == var::inputShaft1W ? &EquationScratch::inputShaft1Rpm
                                                             : &EquationScratch::inputShaft2Rpm};
}

// gear_Subsystem3, 6, 7, 8, gear_Subsystem_Lower1, 2, 4, 5, in evaluation order.
inline constexpr GearLossMember kGearLossMembers[8] = {
    gearLossMember(kGear3, table_id::gear_Subsystem3Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
    gearLossMember(kGear6, table_id::gear_Subsystem6Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
    gearLossMember(kGear7, table_id::gear_Subsystem7Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
    gearLossMember(kGear8, table_id::gear_Subsystem8Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
    gearLossMember(kGearLower1, table_id::gear_Subsystem_Lower1Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
    gearLossMember(kGearLower2, table_id::gear_Subsystem_Lower2Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
    gearLossMember(kGearLower4, table_id::gear_Subsystem_Lower4Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
    gearLossMember(kGearLower5, table_id::gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1),
};

// Positions 40 to 69 with the steps between them, on the scratch as position 39 leaves it: [0] holding
// outputSideSpeed, [2] the lag gain 100, [28] and [29] the shaft speeds |n(inputShaft1.w)| and |n(inputShaft2.w)|.
void evaluatePositions40To69(double* x, double* der, EquationScratch& scratch);

// At the end of an evaluation that ran through: a derivative that is not finite would let the integrator
// shrink its step on a NaN error norm or integrate NaN, so it turns into the failure signal in der[0].
void signalNonFiniteDerivatives(double* der);

// The synchronizer chain: each block ends one synchronizer and begins the next (35 begins the first,
// 39 and 49 end the fourth and the eighth); 42 looks up the gear_wLoss11 slices.
void equationBlock35(double* x, double* der, EquationScratch& scratch);
void equationBlock36(double* x, double* der, EquationScratch& scratch);
void equationBlock37(double* x, double* der, EquationScratch& scratch);
void equationBlock38(double* x, double* der, EquationScratch& scratch);
void equationBlock39(double* x, EquationScratch& scratch);
void equationBlock42(double* x);
void equationBlock46(double* x, double* der, EquationScratch& scratch);
void equationBlock47(double* x, double* der, EquationScratch& scratch);
void equationBlock48(double* x, double* der, EquationScratch& scratch);
void equationBlock49(double* x, double* der, EquationScratch& scratch);

// Slice blocks of the gear-loss maps: gear_wLoss10, gear_wLoss9 (with the beginning of synchronizer 5),
// and the eight gear subsystems, each with the direction factor of its loss torque.
void equationBlock41(double* x, EquationScratch& scratch);
void equationBlock43(double* x, EquationScratch& scratch);
void equationBlock44(double* x, double* der, EquationScratch& scratch);
void equationBlock50(double* x);
void equationBlock52(double* x);
void equationBlock54(double* x);
void equationBlock57(double* x);
void equationBlock59(double* x);
void equationBlock61(double* x);
void equationBlock63(double* x);
void equationBlock65(double* x);

// Lags: synchronizer 4's torque and input; each gear subsystem's loss torque, handing on the next gear's
// shaft speed.
void equationBlock40(double* x, double* der, EquationScratch& scratch);
void equationBlock51(double* x, double* der, EquationScratch& scratch);
void equationBlock53(double* x, double* der, EquationScratch& scratch);
void equationBlock55(double* x, double* der, EquationScratch& scratch);
void equationBlock58(double* x, double* der, EquationScratch& scratch);
void equationBlock60(double* x, double* der, EquationScratch& scratch);
void equationBlock62(double* x, double* der, EquationScratch& scratch);
void equationBlock64(double* x, double* der, EquationScratch& scratch);
void equationBlock66(double* x, double* der, EquationScratch& scratch);

}  // namespace plant
