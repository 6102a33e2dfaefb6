// Positions 40 to 69 of the evaluation: the synchronizer drag chain, the gear-loss maps of the output
// shafts and of the eight gear subsystems with their lags, and the steps between them. Each block writes
// the reals, derivatives and scratch elements its file lists and tests nothing: an invalid table id gives
// NaN, which flows until the derivative check at the end of the evaluation.
#pragma once

#include "equation_support.h"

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
    int nextSpeedScratch;
};

// gear_Subsystem3, 6, 7, 8, gear_Subsystem_Lower1, 2, 4, 5, in evaluation order.
inline constexpr GearLossMember kGearLossMembers[8] = {
    {42, 208, 209, 216, 217, 218, 788, 210, 47, 219, 220, 12, 250, 28},
    {40, 242, 243, 250, 251, 252, 794, 244, 48, 253, 254, 15, 284, 29},
    {42, 276, 277, 284, 285, 286, 800, 278, 49, 287, 288, 18, 318, 28},
    {40, 310, 311, 318, 319, 320, 806, 312, 50, 321, 322, 21, 351, 29},
    {42, 343, 344, 351, 352, 353, 812, 345, 51, 354, 355, 24, 389, 28},
    {40, 381, 382, 389, 390, 391, 818, 383, 52, 392, 393, 27, 427, 28},
    {40, 419, 420, 427, 428, 429, 824, 421, 53, 430, 431, 30, 465, 29},
    {42, 457, 458, 465, 466, 467, 830, 459, 54, 468, 469, 33, 0, 0},
};

// Positions 40 to 69 with the steps between them, on the scratch as position 39 leaves it: [0] holding
// reals[569], [2] the lag gain 100, [28] and [29] the shaft speeds |n(reals[40])| and |n(reals[42])|.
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
