// The gear-loss maps over |mesh torque|, |shaft speed| in rpm and viscosity: of the three output-shaft gears
// and of the eight gear subsystems, each with the direction factor of its loss torque, the reduction of its
// slices and the lag of its loss torque. Every divisor is a speed clamped to at least 1e-6 rpm.
#include <cmath>

#include "gear_losses.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

// A gear loss map at the viscosity, and that value limited to [0, 1000].
void gearLoss(Reals r, RealReference firstSlice, RealReference reduced, RealReference limitedValue) {
    r[reduced] = reducedMapValue(r, firstSlice, ViscosityAxis::parameters);
    r[limitedValue] = limitedLoss(r[reduced]);
}

// The direction factor −n / clamped |n| of the shaft speed n in rpm (rpmPerSpeed · speed): −1 or +1 in the
// clamp's range, a ramp through 0 below 1e-6 rpm; and the six slices at |mesh torque| and |n|.
void mapSlices(const GearLossMap& m, Reals r, double rpmPerSpeed, double speed) {
    r[m.direction] = -rpmPerSpeed * speed / r[m.limitedSpeed];
    lookUpSlices(r, m.firstSliceId, m.firstSlice, r[m.torqueMagnitude], r[m.speedRpm]);
}

// The loss torque, the limited loss against the speed, and the derivative of its lag.
void lagLossTorque(const GearLossMap& m, Reals r, ModelVector der) {
    r[m.lossTorque] = r[m.direction] * r[m.limitedLoss];
    der[m.lagState] = kLossLagRate * (r[m.lossTorque] - r[m.lagState]);
}

// The map at its speed argument: clamped speed, |mesh torque|, direction factor and slices, the slices
// reduced at the viscosity and limited, the loss torque and its lag.
void mapLoss(const GearLossMap& m, Reals r, ModelVector der, double rpmPerSpeed, double speed) {
    r[m.limitedSpeed] = limitedSpeedRpm(r[m.speedRpm]);
    r[m.torqueMagnitude] = magnitude(r[m.meshTorque]);
    mapSlices(m, r, rpmPerSpeed, speed);
    gearLoss(r, m.firstSlice, m.reduced, m.limitedLoss);
    lagLossTorque(m, r, der);
}

void handOnSpeed(const GearLossMember& m, Reals r, const EquationScratch& scratch) {
    if (m.nextSpeedRpm != kNoReal) r[m.nextSpeedRpm] = scratch.*m.nextSpeedHeld;
}

// The loss map of an output-shaft gear, run at the speed of its shaft: outputSideSpeed (as held) times the
// shaft's factor, or engineSideSpeed in rpm.
struct OutputShaftLoss : GearLossMap {
    bool atEngineSide;
    double rpmPerSpeed;
};
namespace w10 = var::gear_wLoss10;
namespace w11 = var::gear_wLoss11;
namespace w9 = var::gear_wLoss9;
constexpr OutputShaftLoss kOutputShaftLossRows[] = {
    {{w10::meshTorque, w10::torqueMagnitude, w10::shaftRpm, w10::limitedSpeed, w10::direction,
      table_id::gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1, w10::firstSlice, w10::reduced,
      w10::limitedLoss, w10::lossTorque, var::gear_wLoss10LossLag},
     false, kLowerShaftRpm},
    {{w11::meshTorque, w11::torqueMagnitude, w11::shaftRpm, w11::limitedSpeed, w11::direction,
      table_id::gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1, w11::firstSlice, w11::reduced,
      w11::limitedLoss, w11::lossTorque, var::gear_wLoss11LossLag},
     true, kRpmPerRadPerSecond},
    {{w9::meshTorque, w9::torqueMagnitude, w9::shaftRpm, w9::limitedSpeed, w9::direction,
      table_id::gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1, w9::firstSlice, w9::reduced, w9::limitedLoss,
      w9::lossTorque, var::gear_wLoss9LossLag},
     false, kUpperShaftRpm},
};

// By OutputShaftGear.
constexpr positions::View<const OutputShaftLoss, OutputShaftGear> kOutputShaftLosses{kOutputShaftLossRows};

double shaftSpeed(const OutputShaftLoss& o, Reals r, const EquationScratch& scratch) {
    return o.atEngineSide ? r[kEngineSideSpeed] : scratch.heldOutputSideSpeed;
}

void outputShaftLoss(const OutputShaftLoss& o, Reals r, ModelVector der, const EquationScratch& scratch) {
    const double speed = shaftSpeed(o, r, scratch);
    r[o.speedRpm] = magnitude(o.rpmPerSpeed * speed);
    mapLoss(o, r, der, o.rpmPerSpeed, speed);
}

}  // namespace

void outputShaftLossSlices(OutputShaftGear gear, Reals x, const EquationScratch& scratch) {
    const OutputShaftLoss& o = kOutputShaftLosses[gear];
    mapSlices(o, x, o.rpmPerSpeed, shaftSpeed(o, x, scratch));
}

void outputShaftGearLosses(Reals r, ModelVector der, const EquationScratch& scratch) {
    outputShaftLoss(kOutputShaftLosses[OutputShaftGear::gearWLoss10], r, der, scratch);
    // gear_wLoss11's mesh torque: the input side's torque with its lagged loss.
    r[var::gear_wLoss11::meshTorque] = -(r[kInputSideTorque] + r[var::gear_wLoss11LossLag]);
    outputShaftLoss(kOutputShaftLosses[OutputShaftGear::gearWLoss11], r, der, scratch);
    outputShaftLoss(kOutputShaftLosses[OutputShaftGear::gearWLoss9], r, der, scratch);
}

void closeGearLoss(int gear, Reals x, ModelVector der, const EquationScratch& scratch) {
    const GearLossMember& m = kGearLossMembers[gear];
    lagLossTorque(m, x, der);
    handOnSpeed(m, x, scratch);
}

void gearSubsystemLosses(Reals r, ModelVector der, const EquationScratch& scratch) {
    // The first map's speed argument; each map hands the next its own (handOnSpeed).
    static_assert(var::kGearShaft[kGear3] == var::inputShaft2W);
    r[kGearLossMembers[kGear3].speedRpm] = scratch.inputShaft2Rpm;
    for (const GearLossMember& m : kGearLossMembers) {
        mapLoss(m, r, der, kRpmPerRadPerSecond, r[m.shaft]);
        handOnSpeed(m, r, scratch);
    }
}

}  // namespace plant
