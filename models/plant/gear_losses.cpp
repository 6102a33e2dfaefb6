// The gear-loss maps over |mesh torque|, |shaft speed| in rpm and viscosity: the slice steps with the
// direction factor of each loss torque, and the lag steps that close each gear's loss chain.
// Every divisor is a speed the evaluation has clamped to at least 1e-6 rpm.
#include <cmath>

#include "gear_losses.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

// −n(shaft) / clamped |n(shaft)|: −1 or +1 in the clamp's range, a ramp through 0 below 1e-6 rpm.
void directionAndSlices(const GearLossMember& m, Reals r) {
    r[m.direction] = -kRpmPerRadPerSecond * r[m.shaft] / r[m.limitedSpeed];
    lookUpSlices(r, m.firstSliceId, m.firstSlice, r[m.torqueMagnitude], r[m.speedRpm]);
}

void lossTorqueAndLag(const GearLossMember& m, Reals r, double* der, const EquationScratch& scratch) {
    r[m.lossTorque] = r[m.direction] * r[m.limitedLoss];
    if (m.nextSpeedRpm != 0) r[m.nextSpeedRpm] = scratch.*m.nextSpeedHeld;
    der[at(m.lagState)] = kLossLagRate * (r[m.lossTorque] - r[m.lagState]);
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
    der[at(o.lagState)] = kLossLagRate * (r[o.lossTorque] - r[o.lagState]);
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

// gear_wLoss11, whose direction factor the evaluation forms.
void gearWLoss11Slices(double* x) {
    Reals r{x};
    lookUpSlices(r, table_id::gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1, var::gear_wLoss11::firstSlice,
                 r[var::gear_wLoss11::torqueMagnitude], r[var::gear_wLoss11::shaftRpm]);
}

// gear_wLoss9 on the upper output shaft; heldOutputSideSpeed holds outputSideSpeed.
void gearWLoss9DirectionAndSlices(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::gear_wLoss9::direction] =
        -kUpperShaftRpm * scratch.heldOutputSideSpeed / r[var::gear_wLoss9::limitedSpeed];
    lookUpSlices(r, table_id::gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1, var::gear_wLoss9::firstSlice,
                 r[var::gear_wLoss9::torqueMagnitude], r[var::gear_wLoss9::shaftRpm]);
}

// The loss torque of gear_wLoss9 and its lag, then the beginning of gear_Subsystem_Lower1's synchronizer: its speeds and slices,
// the speed difference in rpm as the slices' column argument.
void gearWLoss9LagAndLower1Synchronizer(double* x, double* der) {
    Reals r{x};
    r[var::gear_wLoss9::lossTorque] = r[var::gear_wLoss9::direction] * r[var::gear_wLoss9::limitedLoss];
    const double gearSpeed = kLowerShaftRatio * r[kOutputSideSpeed];
    r[var::gear::synchronizerSpeedRpm(kGearLower1)] = kRpmPerRadPerSecond * std::fabs(gearSpeed);
    r[var::gear::synchronizerSpeedDifference(kGearLower1)] =
        gearSpeed - geometry::kGearRatio[kGearLower1] * r[var::inputShaft2W];
    der[at(var::gear_wLoss9LossLag)] = kLossLagRate * (r[var::gear_wLoss9::lossTorque] - r[var::gear_wLoss9LossLag]);
    const double slipRpm = kRpmPerRadPerSecond * r[var::gear::synchronizerSpeedDifference(kGearLower1)];
    lookUpSlices(r, table_id::gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1,
                 var::gear::firstSynchronizerSlice(kGearLower1), r[var::gear::synchronizerSpeedRpm(kGearLower1)],
                 slipRpm);
}

void gearLossDirectionAndSlices(int gear, double* x) { directionAndSlices(kGearLossMembers[gear], Reals{x}); }

void gearLossTorqueAndLag(int gear, double* x, double* der, const EquationScratch& scratch) {
    lossTorqueAndLag(kGearLossMembers[gear], Reals{x}, der, scratch);
}

void reduceGearLoss(double* x, int firstSlice, int reduced, int limitedValue) {
    gearLoss(Reals{x}, firstSlice, reduced, limitedValue);
}

void closeGearWLoss10Loss(double* x, double* der, EquationScratch& scratch) {
    closeOutputShaftLoss(kLoss10, Reals{x}, der, scratch);
}

void closeGearWLoss11Loss(double* x, double* der, EquationScratch& scratch) {
    closeOutputShaftLoss(kLoss11, Reals{x}, der, scratch);
}

}  // namespace plant
