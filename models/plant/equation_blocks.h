// The plant's component blocks, named by their equation number; the evaluation calls them in its own
// order (position 1 is equationBlock1, 2 is equationBlock12, ...). Each writes the reals, derivatives and
// scratch elements its group's file lists and tests nothing: an invalid table id gives NaN, which flows.
#pragma once

#include "equation_support.h"
#include "load_loops.h"

namespace plant {

// What the bearing-load blocks hand on to one another in the scratch, by meaning; a slot is reused once
// what it held is no longer read.
namespace slot {
// gear_wLoss9 (equationBlock67) and the upper taper pair (equationBlock68, 69).
constexpr int kTaper1Loss9InPlane = 2;
constexpr int kArmTermLoss9 = 3;
constexpr int kLoss9TangentialSquared = 4;
constexpr int kArmTermSubsystem6 = 5;
constexpr int kArmTermSubsystem3 = 6;
constexpr int kArmTermSubsystem7 = 7;
constexpr int kTaper1SquaredLoad = 2;
constexpr int kTaper2SquaredLoad = 2;
constexpr int kLoadLagGain = 4;
// gear_wLoss10 (equationBlock13) and the lower taper pair (equationBlock14, 15, 16).
constexpr int kArmTermLoss10 = 0;
constexpr int kTaper4Loss10InPlane = 2;
constexpr int kLoss10TangentialSquared = 3;
constexpr int kArmTermLower1 = 5;
constexpr int kArmTermLower2 = 8;
constexpr int kArmTermLower4 = 11;
constexpr int kArmTermLower5 = 12;
constexpr int kTangentialSquaredLower1 = 7;
constexpr int kTangentialSquaredLower2 = 10;
constexpr int kTangentialSquaredLower4 = 13;
constexpr int kTangentialSquaredLower5 = 16;
constexpr int kTaper4GroupSum = 15;
constexpr int kTaper3Loss10InPlane = 0;
constexpr int kTaper3RadialLower1 = 2;
constexpr int kTaper3RadialLower2 = 3;
constexpr int kTaper3RadialLower4 = 4;
constexpr int kTaper3RadialLower5 = 6;
constexpr int kTaper4SquaredLoad = 9;
constexpr int kTaper3SquaredLoad = 0;
// The angular pair (equationBlock18 to 21): arm terms and each bearing's radial terms of the gears, the
// squared tangential forces of the upper gears, and the squared loads.
constexpr int kInputShaft1Rpm = 28;
constexpr int kInputShaft2Rpm = 29;
constexpr int kAngularSpeedRpm = 3;
constexpr int kAngularArmLower1 = 4;
constexpr int kAngularArmLower2 = 6;
constexpr int kAngularArmSubsystem3 = 11;
constexpr int kAngularArmLower4 = 14;
constexpr int kAngularArmLower5 = 18;
constexpr int kAngularArmSubsystem6 = 21;
constexpr int kAngularArmSubsystem7 = 22;
constexpr int kAngular1RadialLower1 = 5;
constexpr int kAngular1RadialLower2 = 9;
constexpr int kAngular1RadialSubsystem3 = 12;
constexpr int kAngular1RadialLower4 = 17;
constexpr int kAngular1RadialLower5 = 19;
constexpr int kAngular1RadialSubsystem6 = 20;
constexpr int kAngular1RadialSubsystem7 = 24;
constexpr int kAngular1SquaredShareSubsystem7 = 25;
constexpr int kTangentialSquaredSubsystem3 = 15;
constexpr int kTangentialSquaredSubsystem6 = 23;
constexpr int kTangentialSquaredSubsystem7 = 26;
constexpr int kAngular1SquaredLoad = 5;
constexpr int kAngular2RadialLower1 = 5;
constexpr int kAngular2RadialLower2 = 7;
constexpr int kAngular2RadialSubsystem3 = 9;
constexpr int kAngular2RadialLower4 = 10;
constexpr int kAngular2RadialLower5 = 12;
constexpr int kAngular2LowerReciprocal = 9;
constexpr int kAngular2SquaredLoad = 4;
// Values the blocks hold for their successors: speeds, the viscosity and input copies, the clutch-1 slip.
constexpr int kHeldOutputSideSpeed = 0;
constexpr int kHeldEngineSideSpeed = 0;
constexpr int kHeldViscosity = 1;
constexpr int kShaftRelativeRpm = 1;
constexpr int kClutch1Slip = 2;
constexpr int kHeldPreloadInput = 8;
// The last mesh block of each output shaft: the loop's load part, loss and ratio, then the factors that
// refer each gear's torque to the shaft's gear with losses, and that gear's squared share.
constexpr int kMeshLoad = 0;
constexpr int kMeshLoss = 2;
constexpr int kMeshRatio = 3;
constexpr int kReferredGear8 = 2;
constexpr int kReferredGear6 = 3;
constexpr int kReferredGear7 = 4;
constexpr int kReferredGear3 = 5;
constexpr int kReferredLower2 = 0;
constexpr int kReferredLower1 = 2;
constexpr int kReferredLower5 = 3;
constexpr int kReferredLower4 = 4;
constexpr int kTaper1Loss9SquaredShare = 5;
constexpr int kTaper4Loss10SquaredShare = 4;
}  // namespace slot

// What every mesh block forms first: the loop's equations at its solved iterate, written to the loop's
// result variables. Returns the load-map value and the total bearing loss.
struct MeshValues {
    double load;
    double loss;
};
MeshValues evaluateMesh(const MeshLoop& loop, Reals r);

// Needle-bearing speed of gear_Subsystem3; stirring of the four lower gears.
void equationBlock1(double* x);
void equationBlock5(double* x, EquationScratch& scratch);
void equationBlock6(double* x, EquationScratch& scratch);
void equationBlock7(double* x, EquationScratch& scratch);
void equationBlock8(double* x, EquationScratch& scratch);

// Mesh blocks of gear_Subsystem3, 6, 7 and gear_Subsystem_Lower1, 2, 4.
void equationBlock12(double* x, EquationScratch& scratch);
void equationBlock23(double* x, EquationScratch& scratch);
void equationBlock34(double* x, EquationScratch& scratch);
void equationBlock9(double* x, EquationScratch& scratch);
void equationBlock10(double* x, EquationScratch& scratch);
void equationBlock11(double* x, EquationScratch& scratch);

// bRG_Taper1 and bRG_Taper2 losses, with the gear_Subsystem7 share and the gear_Subsystem8 bearing speed.
void equationBlock45(double* x, EquationScratch& scratch);
void equationBlock56(double* x, EquationScratch& scratch);

// Last mesh blocks of both output shafts with the mesh torques and forces of gear_wLoss9 and gear_wLoss10.
void equationBlock67(double* x, EquationScratch& scratch);
void equationBlock13(double* x, EquationScratch& scratch);

// Radial loads of bRG_Taper1 and bRG_Taper2, their lags and the lag of sealRingInput.
void equationBlock68(double* x, EquationScratch& scratch);
void equationBlock69(double* x, double* der, EquationScratch& scratch);

// Axial loads of the pair bRG_Taper1/bRG_Taper2 and their lags; drag of bRG_Taper3 and bRG_Taper4.
void equationBlock2(double* x, double* der, EquationScratch& scratch);
void equationBlock3(double* x, double* der, EquationScratch& scratch);
void equationBlock4(double* x, EquationScratch& scratch);

// Lower output shaft: axial forces of the lower gears, radial loads of bRG_Taper4 and bRG_Taper3, the axial
// loads of the pair and their lags, the clutch1 direction factor.
void equationBlock14(double* x, EquationScratch& scratch);
void equationBlock15(double* x, EquationScratch& scratch);
void equationBlock16(double* x, EquationScratch& scratch);
void equationBlock17(double* x, double* der, EquationScratch& scratch);

// Radial loads of bRG_Angular1 and bRG_Angular2 (with the clutch1 torque), the axial loads of the pair.
void equationBlock18(double* x, EquationScratch& scratch);
void equationBlock19(double* x, EquationScratch& scratch);
void equationBlock20(double* x, EquationScratch& scratch);
void equationBlock21(double* x, EquationScratch& scratch);
void equationBlock22(double* x, EquationScratch& scratch);
void equationBlock31(double* x, EquationScratch& scratch);

// Drags of bRG_Angular1 and the radial needle bearings 6 to 9; bRG_ThrustNeedle3 with the torque sum and
// derivative of the speed inputShaft1.w.
void equationBlock24(double* x, EquationScratch& scratch);
void equationBlock26(double* x, EquationScratch& scratch);
void equationBlock27(double* x, double* der, EquationScratch& scratch);

// Slices of the clutch stirring maps Stirring3DCL1 and Stirring3DCL2.
void equationBlock25(double* x, EquationScratch& scratch);
void equationBlock28(double* x, EquationScratch& scratch);

// The shaft of speed inputShaft2.w: stirring direction, bRG_ThrustNeedle2, bRG_Angular2 and the gear-side torque
// sum; its derivative and the integrators of both speed inputs.
void equationBlock29(double* x, EquationScratch& scratch);
void equationBlock30(double* x, EquationScratch& scratch);
void equationBlock32(double* x, EquationScratch& scratch);
void equationBlock33(double* x, double* der, EquationScratch& scratch);

}  // namespace plant
