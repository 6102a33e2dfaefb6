// The gear-loss maps over |mesh torque|, |shaft speed| in rpm and viscosity: the slice blocks with the
// direction factor of each loss torque, and the lag blocks that close each gear subsystem's loss chain.
// Every divisor is a speed the evaluation has clamped to at least 1e-6 rpm.
#include <cmath>

#include "loss_chain_blocks.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

constexpr double kLagGain = 100.0;

// −n(shaft) / clamped |n(shaft)|: −1 or +1 in the clamp's range, a ramp through 0 below 1e-6 rpm.
void directionAndSlices(const GearLossMember& m, Reals r) {
    r[m.direction] = -kRpmPerRadPerSecond * r[m.shaft] / r[m.limitedSpeed];
    lookUpSlices(r, m.firstSliceId, m.firstSlice, r[m.torqueMagnitude], r[m.speedRpm]);
}

void lossTorqueAndLag(const GearLossMember& m, Reals r, double* der, const EquationScratch& scratch) {
    r[m.lossTorque] = r[m.direction] * r[m.limitedLoss];
    if (m.nextSpeedRpm != 0) r[m.nextSpeedRpm] = scratch.*m.nextSpeedHeld;
    der[m.lagState - 1] = kLagGain * (r[m.lossTorque] - r[m.lagState]);
}

}  // namespace

// gear_wLoss10 on the lower output shaft; heldOutputSideSpeed holds outputSideSpeed.
void gearWLoss10DirectionAndSlices(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::gear_wLoss10::direction] =
        -kLowerShaftRpm * scratch.heldOutputSideSpeed / r[var::gear_wLoss10::limitedSpeed];
    lookUpSlices(r, table_id::gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1, var::gear_wLoss10::firstSlice,
                 r[var::gear_wLoss10::torqueMagnitude], r[var::gear_wLoss10::shaftRpm]);
}

// gear_wLoss9 on the upper output shaft; heldOutputSideSpeed holds outputSideSpeed.
void gearWLoss9DirectionAndSlices(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::gear_wLoss9::direction] =
        -kUpperShaftRpm * scratch.heldOutputSideSpeed / r[var::gear_wLoss9::limitedSpeed];
    lookUpSlices(r, table_id::gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1, var::gear_wLoss9::firstSlice,
                 r[var::gear_wLoss9::torqueMagnitude], r[var::gear_wLoss9::shaftRpm]);
}

// The loss torque of gear_wLoss9 and its lag, then the beginning of synchronizer 5: its speeds and slices,
// the speed difference in rpm as the slices' column argument.
void gearWLoss9LagAndLower1Synchronizer(double* x, double* der, EquationScratch& /*scratch*/) {
    Reals r{x};
    r[var::gear_wLoss9::lossTorque] = r[var::gear_wLoss9::direction] * r[var::gear_wLoss9::limitedLoss];
    const double gearSpeed = kLowerShaftRatio * r[kOutputSideSpeed];
    r[var::gear::synchronizerSpeedRpm(kGearLower1)] = kRpmPerRadPerSecond * std::fabs(gearSpeed);
    r[var::gear::synchronizerSpeedDifference(kGearLower1)] =
        gearSpeed - geometry::kGearRatio[kGearLower1] * r[var::inputShaft2W];
    der[at(var::gear_wLoss9LossLag)] = kLagGain * (r[var::gear_wLoss9::lossTorque] - r[var::gear_wLoss9LossLag]);
    const double slipRpm = kRpmPerRadPerSecond * r[var::gear::synchronizerSpeedDifference(kGearLower1)];
    lookUpSlices(r, table_id::gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1,
                 var::gear::firstSynchronizerSlice(kGearLower1), r[var::gear::synchronizerSpeedRpm(kGearLower1)],
                 slipRpm);
}

void gearLossDirectionAndSlices(int gear, double* x) { directionAndSlices(kGearLossMembers[gear], Reals{x}); }

void gearLossTorqueAndLag(int gear, double* x, double* der, const EquationScratch& scratch) {
    lossTorqueAndLag(kGearLossMembers[gear], Reals{x}, der, scratch);
}

}  // namespace plant
