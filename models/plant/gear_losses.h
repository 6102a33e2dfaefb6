// The gear-loss maps: of the three output-shaft gears and of the eight gear subsystems, over |mesh torque|,
// |shaft speed| in rpm and viscosity, with the lags of their loss torques.
#pragma once

#include "equation_blocks.h"

namespace plant {

// A gear's loss map over |mesh torque|, |shaft speed| in rpm and viscosity, with the lag of its loss torque.
// Value references.
struct GearLossMap {
    RealReference meshTorque;
    RealReference torqueMagnitude;  // row argument of the slices
    RealReference speedRpm;         // |n(shaft)|, column argument
    RealReference limitedSpeed;     // the speed clamped to [1e-6, 10000] rpm, divisor of the direction factor
    RealReference direction;
    RealReference firstSliceId;
    RealReference firstSlice;
    RealReference reduced;
    RealReference limitedLoss;
    RealReference lossTorque;
    RealReference lagState;
};

// The map of a gear subsystem's gear_wLoss; its speed argument is handed on by the previous member's lag step.
struct GearLossMember : GearLossMap {
    RealReference shaft;           // speed state of the shaft the gear runs on
    RealReference nextSpeedRpm;    // the next member's speedRpm, kNoReal for the last member
    double EquationScratch::*nextSpeedHeld;  // where that speed is held, null for the last member
};

// Where the evaluation holds the speed in rpm of a shaft.
consteval double EquationScratch::*heldRpmOf(RealReference shaft) {
    return shaft == var::inputShaft1W ? &EquationScratch::inputShaft1Rpm : &EquationScratch::inputShaft2Rpm;
}

// A gear subsystem's member from its block of variables: the next member's speed argument is its own
// shaft's speed in rpm.
consteval GearLossMember gearLossMember(int gear, RealReference firstSliceId) {
    using namespace var::gear;
    const bool last = gear + 1 == kGearCount;
    return {{meshTorque(gear), lossTorqueMagnitude(gear), lossShaftRpm(gear), lossLimitedSpeed(gear),
             lossDirection(gear), firstSliceId, firstLossSlice(gear), var::gearLossReduced(gear), limitedLoss(gear),
             lossTorque(gear), var::gearMeshLossLag(gear)},
            var::kGearShaft[gear],
            last ? kNoReal : lossShaftRpm(gear + 1),
            last ? nullptr : heldRpmOf(var::kGearShaft[gear + 1])};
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

// The output-shaft gears in the order of their losses.
enum class OutputShaftGear { gearWLoss10, gearWLoss11, gearWLoss9 };

// An output-shaft gear's direction factor and slices, its speed arguments formed. Entry: heldOutputSideSpeed.
void outputShaftLossSlices(OutputShaftGear gear, Reals x, const EquationScratch& scratch);

// The losses of gear_wLoss10, gear_wLoss11 (after its mesh torque) and gear_wLoss9: speed arguments, direction
// factor, slices reduced at the viscosity and limited, loss torque and lag. Entry: heldOutputSideSpeed.
void outputShaftGearLosses(Reals x, ModelVector der, const EquationScratch& scratch);

// A gear subsystem's loss map once its slices are reduced: its loss torque and lag, handing on the next gear's
// shaft speed in rpm.
void closeGearLoss(int gear, Reals x, ModelVector der, const EquationScratch& scratch);

// The losses of the eight gear subsystems in turn, the first at its shaft's speed held in rpm.
void gearSubsystemLosses(Reals x, ModelVector der, const EquationScratch& scratch);

}  // namespace plant
