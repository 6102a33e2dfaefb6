// The gear-loss maps: of the three output-shaft gears and of the eight gear subsystems, over |mesh torque|,
// |shaft speed| in rpm and viscosity, with the lags of their loss torques.
#pragma once

#include "equation_blocks.h"

namespace plant {

// The loss map of a gear subsystem's gear_wLoss, closed by its lag step. Value references.
struct GearLossMember {
    int shaft;           // speed state of the shaft the gear runs on
    int meshTorque;
    int torqueMagnitude; // row argument of the slices
    int speedRpm;        // |n(shaft)|, column argument, handed on by the previous member's lag step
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

// The gear-loss maps of the output-shaft gears gear_wLoss10, gear_wLoss11 and gear_wLoss9, each with the
// direction factor of its loss torque where its map block forms one; gear_wLoss10 and gear_wLoss11 closed
// by their reduction, limit, loss torque and lag, handing on the next one's speed argument.
void gearWLoss10DirectionAndSlices(double* x, EquationScratch& scratch);
void closeGearWLoss10Loss(double* x, double* der, EquationScratch& scratch);
void gearWLoss11Slices(double* x);
void closeGearWLoss11Loss(double* x, double* der, EquationScratch& scratch);
void gearWLoss9DirectionAndSlices(double* x, EquationScratch& scratch);
// gear_wLoss9's loss torque and lag, then the beginning of gear_Subsystem_Lower1's synchronizer.
void gearWLoss9LagAndLower1Synchronizer(double* x, double* der);

// A gear loss map's six slices reduced at the viscosity, and that value limited to [0, 1000].
void reduceGearLoss(double* x, int firstSlice, int reduced, int limitedValue);

// A gear subsystem's loss map: direction factor and slices, then, once the evaluation has reduced the
// slices, its loss torque and lag, handing on the next gear's shaft speed.
void gearLossDirectionAndSlices(int gear, double* x);
void gearLossTorqueAndLag(int gear, double* x, double* der, const EquationScratch& scratch);

}  // namespace plant
