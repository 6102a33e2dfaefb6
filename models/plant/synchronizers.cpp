// The eight synchronizers, as a chain of steps that each end one synchronizer (direction factor, torque,
// the lags of torque and input) and begin the next (speeds and the six slice lookups), with the drag
// formed from the slices between two steps.
#include <cmath>

#include "gear_losses.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

// Drag of a synchronizer per unit of its lagged input, added to the drag map's value.
constexpr double kInputDragGain = 5.0;

struct Synchronizer {
    double ratio;  // gear-side speed over outputSideSpeed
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

// A gear subsystem's synchronizer from its block of variables, its shaft and its table ids.
consteval Synchronizer synchronizer(int gear, double ratio, bool shaftAdds, int firstSliceId, int directionId) {
    using namespace var::gear;
    return {ratio,
            geometry::kGearRatio[gear],
            shaftAdds,
            var::kGearShaft[gear],
            synchronizerSpeedRpm(gear),
            synchronizerSpeedDifference(gear),
            firstSliceId,
            firstSynchronizerSlice(gear),
            synchronizerDrag(gear),
            directionId,
            synchronizerDirection(gear),
            synchronizerTorque(gear),
            var::gearSynchronizerTorqueLag(gear),
            var::gearSynchronizerInputLag(gear),
            var::kGearSynchronizerInput[gear]};
}

// gear_Subsystem8's synchronizer sees the sum of the speeds.
constexpr Synchronizer kSynchronizers[8] = {
    synchronizer(kGear3, kUpperShaftRatio, false, table_id::gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem3SynchronizerCombiTable1Ds1),
    synchronizer(kGear6, kUpperShaftRatio, false, table_id::gear_Subsystem6SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem6SynchronizerCombiTable1Ds1),
    synchronizer(kGear7, kUpperShaftRatio, false, table_id::gear_Subsystem7SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem7SynchronizerCombiTable1Ds1),
    synchronizer(kGear8, kUpperShaftRatio, true, table_id::gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem8SynchronizerCombiTable1Ds1),
    synchronizer(kGearLower1, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower1Synchronizer1CombiTable1Ds1),
    synchronizer(kGearLower2, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower2Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower2Synchronizer1CombiTable1Ds1),
    synchronizer(kGearLower4, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower4Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower4Synchronizer1CombiTable1Ds1),
    synchronizer(kGearLower5, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower5Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower5Synchronizer1CombiTable1Ds1),
};

// Direction factor and torque of a synchronizer whose drag the evaluation has formed.
void directionAndTorque(const Synchronizer& s, Reals r) {
    r[s.factor] = lookup1D(r, s.directionId, r[s.difference]);
    r[s.torque] = r[s.drag] * r[s.factor];
}

// Gear-side speed, its magnitude in rpm and the speed difference.
void speeds(const Synchronizer& s, Reals r, double speedInput) {
    const double gearSpeed = s.ratio * speedInput;
    r[s.speedRpm] = kRpmPerRadPerSecond * std::fabs(gearSpeed);
    const double shaftTerm = s.shaftCoefficient * r[s.shaft];
    r[s.difference] = s.shaftAdds ? gearSpeed + shaftTerm : gearSpeed - shaftTerm;
}

void lags(const Synchronizer& s, Reals r, double* der) {
    der[at(s.torqueState)] = kLossLagRate * (r[s.torque] - r[s.torqueState]);
    der[at(s.inputState)] = kLossLagRate * (r[s.input] - r[s.inputState]);
}

// The speed difference in rpm is the column argument of all six slices.
void slices(const Synchronizer& s, Reals r) {
    const double slipRpm = kRpmPerRadPerSecond * r[s.difference];
    lookUpSlices(r, s.firstSliceId, s.firstSlice, r[s.speedRpm], slipRpm);
}

// The end of synchronizer `k` (counted from 0) and the beginning of the next, interleaved in this order.
void endAndBegin(int k, Reals r, double* der) {
    const Synchronizer& ending = kSynchronizers[k];
    const Synchronizer& next = kSynchronizers[k + 1];
    directionAndTorque(ending, r);
    speeds(next, r, r[kOutputSideSpeed]);
    lags(ending, r, der);
    slices(next, r);
}

}  // namespace

void synchronizerSpeeds(int gear, double* x, double outputSideSpeed) {
    speeds(kSynchronizers[gear], Reals{x}, outputSideSpeed);
}

void synchronizerSlices(int gear, double* x) { slices(kSynchronizers[gear], Reals{x}); }

void handOverSynchronizer(int endingGear, double* x, double* der) { endAndBegin(endingGear, Reals{x}, der); }

// gear_Subsystem8's lags follow in synchronizerOfSubsystem8Lags; outputSideSpeed is handed on in
// heldOutputSideSpeed.
void synchronizerOfSubsystem8Torque(double* x, EquationScratch& scratch) {
    Reals r{x};
    directionAndTorque(kSynchronizers[3], r);
    scratch.heldOutputSideSpeed = r[kOutputSideSpeed];
}

// Lags of gear_Subsystem8's synchronizer torque and input.
void synchronizerOfSubsystem8Lags(double* x, double* der) {
    Reals r{x};
    lags(kSynchronizers[3], r, der);
}

// Also the shaft speed in rpm of gear_Subsystem3's loss map, from inputShaft2Rpm.
void synchronizerOfLower5End(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    const Synchronizer& last = kSynchronizers[7];
    directionAndTorque(last, r);
    r[var::gear::lossShaftRpm(kGear3)] = scratch.inputShaft2Rpm;
    lags(last, r, der);
}

// The drag of a synchronizer whose slices the chain has just looked up: the map at the viscosity on the
// fixed axis plus kInputDragGain times the lagged input.
void synchronizerDrag(int gear, double* x) {
    Reals r{x};
    const Synchronizer& s = kSynchronizers[gear];
    r[s.drag] = reducedMapValue(r, s.firstSlice, ViscosityAxis::fixed) + kInputDragGain * r[s.inputState];
}

}  // namespace plant
