// The plant's equation blocks, grouped by the component file that holds them. evaluate_equations.cpp calls
// them in the order their values depend on one another. Each writes the reals, derivatives and scratch
// members its comment lists and tests nothing: an invalid table id gives NaN, which flows.
#pragma once

#include "equation_support.h"
#include "load_loops.h"

namespace plant {

// gear_meshes.cpp: each gear subsystem's mesh at its solved load loop. What every mesh block forms first is
// evaluateMesh: the loop's equations at its solved iterate, written to the loop's result variables.
void evaluateMesh(const MeshLoop& loop, Reals r);
void needleSpeedOfSubsystem3(double* x);
void meshOfSubsystem3(double* x, EquationScratch& scratch);
void meshOfSubsystem6(double* x, EquationScratch& scratch);
void meshOfSubsystem7(double* x, EquationScratch& scratch);
void meshOfLower1(double* x, EquationScratch& scratch);
void meshOfLower2(double* x, EquationScratch& scratch);
void meshOfLower4(double* x, EquationScratch& scratch);

// output_shaft_meshes.cpp: the last mesh of each output shaft with the mesh torque and forces of the
// shaft's gear with losses, gear_wLoss9 and gear_wLoss10.
void meshOfSubsystem8AndGearWLoss9(double* x, EquationScratch& scratch);
void meshOfLower5AndGearWLoss10(double* x, EquationScratch& scratch);

// lower_gear_stirring.cpp: the oil stirring of the four lower gears.
void stirringOfLower1(double* x, EquationScratch& scratch);
void stirringOfLower2(double* x, EquationScratch& scratch);
void stirringOfLower4(double* x, EquationScratch& scratch);
void stirringOfLower5(double* x, EquationScratch& scratch);

// upper_taper_pair.cpp: bRG_Taper1 and bRG_Taper2 — losses, radial loads, axial loads and their lags.
void taper1Loss(double* x, EquationScratch& scratch);
void taper2LossTorque(double* x, EquationScratch& scratch);
void taper1DirectionsAndSquaredLoad(double* x, EquationScratch& scratch);
void taper1RadialLoadAndTaper2SquaredLoad(double* x, double* der, EquationScratch& scratch);
void upperTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch);
void taper2AxialLoadLag(double* x, double* der);

// lower_taper_pair.cpp: bRG_Taper4 and bRG_Taper3 — losses, the axial forces of the lower gears, radial
// loads, axial loads and their lags.
void taper4LoadTerm(double* x, const EquationScratch& scratch);
void lowerTaperPairLosses(double* x, EquationScratch& scratch);
void taper4SharesOfLowerGears(double* x, EquationScratch& scratch);
void taper3SharesAndTaper4SquaredLoad(double* x, EquationScratch& scratch);
void taper4RadialLoadAndTaper3SquaredLoad(double* x, EquationScratch& scratch);
void lowerTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch);
void lowerTaperPairLoadLags(double* x, double* der);

// angular_pair.cpp: bRG_Angular1 and bRG_Angular2 — radial loads and axial loads.
void angular1Shares(double* x, EquationScratch& scratch);
void angular1DirectionsAndSquaredLoad(double* x, EquationScratch& scratch);
void angular2SharesAndUpperDirection(double* x, EquationScratch& scratch);
void angular2LowerDirectionAndSquaredLoad(double* x, EquationScratch& scratch);
void angular2RadialLoadAndAngular1AxialLoad(double* x, EquationScratch& scratch);
void angular2AxialLoad(double* x);

// input_shaft_bearings.cpp: the drag torques of the input shafts' bearings.
void inputShaft1BearingDrags(double* x, EquationScratch& scratch);
void radialNeedle7Torque(double* x);
void radialNeedle8And9Drags(double* x, EquationScratch& scratch);
void thrustNeedle3Drag(double* x, const EquationScratch& scratch);
void thrustNeedle2Drag(double* x, EquationScratch& scratch);
void angular2Drag(double* x, const EquationScratch& scratch);

// clutch_stirring.cpp: the clutch stirring maps Stirring3DCL1 and Stirring3DCL2.
void clutch1StirringSlices(double* x, EquationScratch& scratch);
void clutch2StirringSlices(double* x, EquationScratch& scratch);
void clutch2StirringDirection(double* x, EquationScratch& scratch);

// input_shafts.cpp: the torque sums and speed derivatives of the two input shafts.
void inputShaft1TorqueSum(double* x);
void inputShaft1Acceleration(double* x, double* der);
void inputShaft2ClutchSideTorque(double* x);
void inputShaft2GearSideTorque(double* x);
void inputShaft2Acceleration(double* x, double* der, EquationScratch& scratch);
void inputShaftAngles(double* x, double* der);

// synchronizers.cpp: the synchronizer chain; each hand-over ends one synchronizer (direction factor,
// torque, the lags of torque and input) and begins the next (speeds and slices). The first synchronizer's
// speeds at the given outputSideSpeed and its slices begin the chain of the upper gears; the lower one
// begins with gear_wLoss9's lag (gear_losses.cpp); gear_Subsystem8's end is split around the gear_wLoss10
// speed arguments.
void synchronizerSpeeds(int gear, double* x, double outputSideSpeed);
void synchronizerSlices(int gear, double* x);
void synchronizerDrag(int gear, double* x);
void handOverSynchronizer(int endingGear, double* x, double* der);
void synchronizerOfSubsystem8Torque(double* x, EquationScratch& scratch);
void synchronizerOfSubsystem8Lags(double* x, double* der);
void synchronizerOfLower5End(double* x, double* der, EquationScratch& scratch);

}  // namespace plant
