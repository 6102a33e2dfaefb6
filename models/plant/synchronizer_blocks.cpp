// The eight synchronizers, as a chain of blocks that each end one synchronizer (direction factor, torque,
// the lags of torque and input) and begin the next (speeds and the six slice lookups); the evaluation
// reduces the slices to the drag between two blocks. Also the slice lookups of the gear_wLoss11 map.
#include <cmath>

#include "loss_chain_blocks.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

constexpr double kLagGain = 100.0;

struct Synchronizer {
    double ratio;       // gear-side speed over reals[569]
    double shaftCoefficient;
    bool shaftAdds;     // speed difference g + c·shaft instead of g − c·shaft
    int shaft;
    int speedRpm;       // |gear-side speed| in rpm, the row argument of the slices
    int difference;     // signed speed difference, rad/s
    int firstSliceId;
    int firstSlice;
    int drag;           // reduced slices plus 5 · lagged input, written by the evaluation
    int directionId;
    int factor;
    int torque;
    int torqueState;
    int inputState;
    int input;
};

constexpr Synchronizer kSynchronizers[8] = {
    {kUpperShaftRatio, 0.3442622950819672, false, 42, 222, 232, 722, 223, 229, 663, 230, 231, 13, 14, 559},
    {kUpperShaftRatio, 0.8604651162790697, false, 40, 256, 266, 728, 257, 263, 669, 264, 265, 16, 17, 562},
    {kUpperShaftRatio, 1.0681818181818181, false, 42, 290, 300, 734, 291, 297, 675, 298, 299, 19, 20, 563},
    {kUpperShaftRatio, 0.32275132275132273, true, 40, 323, 333, 740, 324, 330, 681, 331, 332, 22, 23, 556},
    {kLowerShaftRatio, 0.25925925925925924, false, 42, 361, 371, 764, 362, 368, 697, 369, 370, 25, 26, 557},
    {kLowerShaftRatio, 0.4117647058823529, false, 40, 399, 409, 770, 400, 406, 705, 407, 408, 28, 29, 558},
    {kLowerShaftRatio, 0.8409090909090909, false, 40, 437, 447, 776, 438, 444, 713, 445, 446, 31, 32, 560},
    {kLowerShaftRatio, 1.146341463414634, false, 42, 475, 485, 782, 476, 482, 721, 483, 484, 34, 35, 561},
};

// Direction factor and torque of a synchronizer whose drag the evaluation has formed.
void directionAndTorque(const Synchronizer& s, Reals r) {
    r[s.factor] = lookup1D(r, s.directionId, r[s.difference]);
    r[s.torque] = r[s.drag] * r[s.factor];
}

// Gear-side speed into scratch[0] (from scratch[0]'s own value when `speedInput` is it), its magnitude in
// rpm and the speed difference.
void speeds(const Synchronizer& s, Reals r, double speedInput, EquationScratch& scratch) {
    scratch[0] = s.ratio * speedInput;
    r[s.speedRpm] = kRpmPerRadPerSecond * std::fabs(scratch[0]);
    const double shaftTerm = s.shaftCoefficient * r[s.shaft];
    r[s.difference] = s.shaftAdds ? scratch[0] + shaftTerm : scratch[0] - shaftTerm;
}

void lags(const Synchronizer& s, Reals r, double* der, double gain) {
    der[s.torqueState - 1] = gain * (r[s.torque] - r[s.torqueState]);
    der[s.inputState - 1] = gain * (r[s.input] - r[s.inputState]);
}

// The speed difference in rpm goes through scratch[0], as the column argument of all six slices.
void slices(const Synchronizer& s, Reals r, EquationScratch& scratch) {
    scratch[0] = kRpmPerRadPerSecond * r[s.difference];
    lookUpSlices(r, s.firstSliceId, s.firstSlice, r[s.speedRpm], scratch[0]);
}

// The end of synchronizer `k` (counted from 0) and the beginning of the next, interleaved in this order.
void endAndBegin(int k, Reals r, double* der, EquationScratch& scratch) {
    const Synchronizer& ending = kSynchronizers[k];
    const Synchronizer& next = kSynchronizers[k + 1];
    directionAndTorque(ending, r);
    speeds(next, r, r[kOutputSideSpeed], scratch);
    scratch[0] = kLagGain;
    lags(ending, r, der, scratch[0]);
    slices(next, r, scratch);
}

}  // namespace

// The clutch lags at the gain in scratch[2] and the two shaft angles, then the beginning of synchronizer 1
// from reals[569], which scratch[0] holds on entry.
void equationBlock35(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    der[0] = scratch[2] * (r[var::clutch1::capacityCommandLimited] - r[var::clutch1Capacity]);
    speeds(kSynchronizers[0], r, scratch[0], scratch);
    der[1] = scratch[2] * (r[var::clutch2::capacityCommandLimited] - r[var::clutch2Capacity]);
    der[38] = r[var::inputShaft1W];
    der[40] = r[var::inputShaft2W];
    slices(kSynchronizers[0], r, scratch);
}

void equationBlock36(double* x, double* der, EquationScratch& scratch) { endAndBegin(0, Reals{x}, der, scratch); }
void equationBlock37(double* x, double* der, EquationScratch& scratch) { endAndBegin(1, Reals{x}, der, scratch); }
void equationBlock38(double* x, double* der, EquationScratch& scratch) { endAndBegin(2, Reals{x}, der, scratch); }

// Synchronizer 4's lags follow in the next block; reals[569] is handed on in scratch[0].
void equationBlock39(double* x, EquationScratch& scratch) {
    Reals r{x};
    directionAndTorque(kSynchronizers[3], r);
    scratch[0] = r[kOutputSideSpeed];
}

void equationBlock42(double* x) {
    Reals r{x};
    lookUpSlices(r, 752, 504, r[var::gear_wLoss11::torqueMagnitude], r[var::gear_wLoss11::shaftRpm]);
}

void equationBlock46(double* x, double* der, EquationScratch& scratch) { endAndBegin(4, Reals{x}, der, scratch); }
void equationBlock47(double* x, double* der, EquationScratch& scratch) { endAndBegin(5, Reals{x}, der, scratch); }
void equationBlock48(double* x, double* der, EquationScratch& scratch) { endAndBegin(6, Reals{x}, der, scratch); }

// Lags of synchronizer 4's torque and input.
void equationBlock40(double* x, double* der, EquationScratch& /*scratch*/) {
    Reals r{x};
    lags(kSynchronizers[3], r, der, kLagGain);
}

// Also the shaft speed in rpm of gear_Subsystem3's loss map, from scratch[29].
void equationBlock49(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    const Synchronizer& last = kSynchronizers[7];
    directionAndTorque(last, r);
    r[var::gear::lossShaftRpm(kGear3)] = scratch[29];
    scratch[0] = kLagGain;
    lags(last, r, der, scratch[0]);
}

}  // namespace plant
