// The plant's component blocks, named by their equation number; the evaluation calls them in its own
// order (position 1 is needleSpeedOfSubsystem3, 2 is meshOfSubsystem3, ...). Each writes the reals, derivatives and
// scratch members its group's file lists and tests nothing: an invalid table id gives NaN, which flows.
#pragma once

#include "equation_support.h"
#include "load_loops.h"

namespace plant {

// What every mesh block forms first: the loop's equations at its solved iterate, written to the loop's
// result variables.
void evaluateMesh(const MeshLoop& loop, Reals r);

// Needle-bearing speed of gear_Subsystem3; stirring of the four lower gears.
void needleSpeedOfSubsystem3(double* x);
void stirringOfLower1(double* x, EquationScratch& scratch);
void stirringOfLower2(double* x, EquationScratch& scratch);
void stirringOfLower4(double* x, EquationScratch& scratch);
void stirringOfLower5(double* x, EquationScratch& scratch);

// Mesh blocks of gear_Subsystem3, 6, 7 and gear_Subsystem_Lower1, 2, 4.
void meshOfSubsystem3(double* x, EquationScratch& scratch);
void meshOfSubsystem6(double* x, EquationScratch& scratch);
void meshOfSubsystem7(double* x, EquationScratch& scratch);
void meshOfLower1(double* x, EquationScratch& scratch);
void meshOfLower2(double* x, EquationScratch& scratch);
void meshOfLower4(double* x, EquationScratch& scratch);

// bRG_Taper1 and bRG_Taper2 losses, with the gear_Subsystem7 share and the gear_Subsystem8 bearing speed.
void taper1Loss(double* x, EquationScratch& scratch);
void taper2LossTorque(double* x, EquationScratch& scratch);

// Last mesh blocks of both output shafts with the mesh torques and forces of gear_wLoss9 and gear_wLoss10.
void meshOfSubsystem8AndGearWLoss9(double* x, EquationScratch& scratch);
void meshOfLower5AndGearWLoss10(double* x, EquationScratch& scratch);

// Radial loads of bRG_Taper1 and bRG_Taper2, their lags and the lag of sealRingInput.
void taper1DirectionsAndSquaredLoad(double* x, EquationScratch& scratch);
void taper1RadialLoadAndTaper2SquaredLoad(double* x, double* der, EquationScratch& scratch);

// Axial loads of the pair bRG_Taper1/bRG_Taper2 and their lags; drag of bRG_Taper3 and bRG_Taper4.
void upperTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch);
void taper4LoadTerm(double* x, double* der, EquationScratch& scratch);
void lowerTaperPairLosses(double* x, EquationScratch& scratch);

// Lower output shaft: axial forces of the lower gears, radial loads of bRG_Taper4 and bRG_Taper3, the axial
// loads of the pair and their lags, the clutch1 direction factor.
void taper4SharesOfLowerGears(double* x, EquationScratch& scratch);
void taper3SharesAndTaper4SquaredLoad(double* x, EquationScratch& scratch);
void taper4RadialLoadAndTaper3SquaredLoad(double* x, EquationScratch& scratch);
void lowerTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch);

// Radial loads of bRG_Angular1 and bRG_Angular2 (with the clutch1 torque), the axial loads of the pair.
void angular1Shares(double* x, EquationScratch& scratch);
void angular1DirectionsAndSquaredLoad(double* x, EquationScratch& scratch);
void angular2SharesAndUpperDirection(double* x, EquationScratch& scratch);
void angular2LowerDirectionAndSquaredLoad(double* x, EquationScratch& scratch);
void angular2RadialLoadAndAngular1AxialLoad(double* x, EquationScratch& scratch);
void inputShaft2ClutchSideTorqueAndAngular2AxialLoad(double* x, EquationScratch& scratch);

// Drags of bRG_Angular1 and the radial needle bearings 6 to 9; bRG_ThrustNeedle3 with the torque sum and
// derivative of the speed inputShaft1.w.
void inputShaft1BearingDrags(double* x, EquationScratch& scratch);
void radialNeedle8And9Drags(double* x, EquationScratch& scratch);
void inputShaft1TorqueBalance(double* x, double* der, EquationScratch& scratch);

// Slices of the clutch stirring maps Stirring3DCL1 and Stirring3DCL2.
void clutch1StirringSlices(double* x, EquationScratch& scratch);
void clutch2StirringSlices(double* x, EquationScratch& scratch);

// The shaft of speed inputShaft2.w: stirring direction, bRG_ThrustNeedle2, bRG_Angular2 and the gear-side torque
// sum; its derivative and the integrators of both speed inputs.
void clutch2StirringDirection(double* x, EquationScratch& scratch);
void thrustNeedle2Drag(double* x, EquationScratch& scratch);
void inputShaft2GearSideTorque(double* x, EquationScratch& scratch);
void inputShaft2TorqueBalance(double* x, double* der, EquationScratch& scratch);

}  // namespace plant
