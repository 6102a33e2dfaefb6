// The gear-loss maps over |mesh torque|, |shaft speed| in rpm and viscosity: of the three output-shaft gears
// and of the eight gear subsystems, each with the direction factor of its loss torque, the reduction of its
// slices and the lag of its loss torque. Every divisor is a speed clamped to at least 1e-6 rpm.
#include <cmath>

#include "gear_losses.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

// −n / clamped |n| for a shaft speed n in rpm: −1 or +1 in the clamp's range, a ramp through 0 below 1e-6 rpm.
double lossDirection(double rpmPerSpeed, double speed, double limitedSpeedRpm) {
    return -rpmPerSpeed * speed / limitedSpeedRpm;
}

// The loss torque, the limited loss in the direction against the speed, and the derivative of its lag.
void lagLossTorque(Reals r, double* der, int lossTorque, int direction, int limitedLoss, int lagState) {
    r[lossTorque] = r[direction] * r[limitedLoss];
    der[at(lagState)] = kLossLagRate * (r[lossTorque] - r[lagState]);
}

void lossSlices(const GearLossMember& m, Reals r) {
    r[m.direction] = lossDirection(kRpmPerRadPerSecond, r[m.shaft], r[m.limitedSpeed]);
    lookUpSlices(r, m.firstSliceId, m.firstSlice, r[m.torqueMagnitude], r[m.speedRpm]);
}

void closeLoss(const GearLossMember& m, Reals r, double* der, const EquationScratch& scratch) {
    lagLossTorque(r, der, m.lossTorque, m.direction, m.limitedLoss, m.lagState);
    if (m.nextSpeedRpm != 0) r[m.nextSpeedRpm] = scratch.*m.nextSpeedHeld;
}

// A gear loss map at the viscosity, and that value limited to [0, 1000].
void gearLoss(Reals r, int firstSlice, int reduced, int limitedValue) {
    r[reduced] = reducedMapValue(r, firstSlice, ViscosityAxis::parameters);
    r[limitedValue] = limitedLoss(r[reduced]);
}

// The loss map of an output-shaft gear, run at the speed of its shaft: outputSideSpeed (as held) times the
// shaft's factor, or engineSideSpeed in rpm.
struct OutputShaftLoss {
    bool atEngineSide;
    double rpmPerSpeed;
    int meshTorque;
    int shaftRpm;
    int limitedSpeed;
    int torqueMagnitude;
    int direction;
    int firstSliceId;
    int firstSlice;
    int reduced;
    int limitedLoss;
    int lossTorque;
    int lagState;
};
constexpr OutputShaftLoss kOutputShaftLosses[] = {
    {false, kLowerShaftRpm, var::gear_wLoss10::meshTorque, var::gear_wLoss10::shaftRpm,
     var::gear_wLoss10::limitedSpeed, var::gear_wLoss10::torqueMagnitude, var::gear_wLoss10::direction,
     table_id::gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1, var::gear_wLoss10::firstSlice,
     var::gear_wLoss10::reduced, var::gear_wLoss10::limitedLoss, var::gear_wLoss10::lossTorque,
     var::gear_wLoss10LossLag},
    {true, kRpmPerRadPerSecond, var::gear_wLoss11::meshTorque, var::gear_wLoss11::shaftRpm,
     var::gear_wLoss11::limitedSpeed, var::gear_wLoss11::torqueMagnitude, var::gear_wLoss11::direction,
     table_id::gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1, var::gear_wLoss11::firstSlice,
     var::gear_wLoss11::reduced, var::gear_wLoss11::limitedLoss, var::gear_wLoss11::lossTorque,
     var::gear_wLoss11LossLag},
    {false, kUpperShaftRpm, var::gear_wLoss9::meshTorque, var::gear_wLoss9::shaftRpm,
     var::gear_wLoss9::limitedSpeed, var::gear_wLoss9::torqueMagnitude, var::gear_wLoss9::direction,
     table_id::gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1, var::gear_wLoss9::firstSlice,
     var::gear_wLoss9::reduced, var::gear_wLoss9::limitedLoss, var::gear_wLoss9::lossTorque,
     var::gear_wLoss9LossLag},
};

double shaftSpeed(const OutputShaftLoss& o, Reals r, const EquationScratch& scratch) {
    return o.atEngineSide ? r[kEngineSideSpeed] : scratch.heldOutputSideSpeed;
}

void outputShaftSlices(const OutputShaftLoss& o, Reals r, const EquationScratch& scratch) {
    r[o.direction] = lossDirection(o.rpmPerSpeed, shaftSpeed(o, r, scratch), r[o.limitedSpeed]);
    lookUpSlices(r, o.firstSliceId, o.firstSlice, r[o.torqueMagnitude], r[o.shaftRpm]);
}

void outputShaftLoss(const OutputShaftLoss& o, Reals r, double* der, const EquationScratch& scratch) {
    r[o.shaftRpm] = magnitude(o.rpmPerSpeed * shaftSpeed(o, r, scratch));
    r[o.limitedSpeed] = limitedSpeedRpm(r[o.shaftRpm]);
    r[o.torqueMagnitude] = magnitude(r[o.meshTorque]);
    outputShaftSlices(o, r, scratch);
    gearLoss(r, o.firstSlice, o.reduced, o.limitedLoss);
    lagLossTorque(r, der, o.lossTorque, o.direction, o.limitedLoss, o.lagState);
}

}  // namespace

void outputShaftLossSlices(OutputShaftGear gear, double* x, const EquationScratch& scratch) {
    outputShaftSlices(kOutputShaftLosses[static_cast<int>(gear)], Reals{x}, scratch);
}

void outputShaftGearLosses(double* x, double* der, const EquationScratch& scratch) {
    Reals r{x};
    outputShaftLoss(kOutputShaftLosses[0], r, der, scratch);
    // gear_wLoss11's mesh torque: the input side's torque with its lagged loss.
    r[var::gear_wLoss11::meshTorque] = -(r[kInputSideTorque] + r[var::gear_wLoss11LossLag]);
    outputShaftLoss(kOutputShaftLosses[1], r, der, scratch);
    outputShaftLoss(kOutputShaftLosses[2], r, der, scratch);
}

void closeGearLoss(int gear, double* x, double* der, const EquationScratch& scratch) {
    closeLoss(kGearLossMembers[gear], Reals{x}, der, scratch);
}

void gearSubsystemLosses(double* x, double* der, const EquationScratch& scratch) {
    Reals r{x};
    // The first map's speed argument; each map hands the next its own (closeLoss).
    static_assert(var::kGearShaft[kGear3] == var::inputShaft2W);
    r[kGearLossMembers[kGear3].speedRpm] = scratch.inputShaft2Rpm;
    for (int gear = 0; gear < kGearCount; ++gear) {
        const GearLossMember& m = kGearLossMembers[gear];
        r[m.limitedSpeed] = limitedSpeedRpm(r[m.speedRpm]);
        r[m.torqueMagnitude] = magnitude(r[m.meshTorque]);
        lossSlices(m, r);
        gearLoss(r, m.firstSlice, m.reduced, m.limitedLoss);
        closeLoss(m, r, der, scratch);
    }
}

}  // namespace plant
