// The plant's equation blocks, grouped by the component file that holds them. evaluate_equations.cpp calls
// them in the order their values depend on one another. Each writes the reals, derivatives and scratch
// members its comment lists and tests nothing: an invalid table id gives NaN, which flows.
#pragma once

#include "equation_support.h"
#include "load_loops.h"

namespace plant {

// gear_meshes.cpp: each gear subsystem's mesh at its solved load loop. What every mesh block forms first is
// evaluateMesh: the loop's equations at its solved iterate, written to the loop's result variables. The mesh
// blocks of gear_Subsystem3 and 6 go on to their gear's axial force, its share on bRG_Taper1 and the next
// needle-bearing speed. The needle-bearing speeds that the loops read; the lower gears' axial forces.
void evaluateMesh(const MeshLoop& loop, Reals r);
void needleSpeedOfSubsystem3(Reals x);
void meshOfSubsystem3(Reals x, EquationScratch& scratch);
void meshOfSubsystem6(Reals x, EquationScratch& scratch);
void meshOfSubsystem7(Reals x, EquationScratch& scratch);
void needleSpeedOfSubsystem8(Reals x);
// gear_Subsystem_Lower2, 4 and 5: the lower shaft's speed less the gear's.
void needleSpeedOfLowerGear(int gear, Reals x);
void meshOfLower1(Reals x, EquationScratch& scratch);
void meshOfLower2(Reals x, EquationScratch& scratch);
void meshOfLower4(Reals x, EquationScratch& scratch);
void lowerGearAxialForces(Reals x);

// output_shaft_meshes.cpp: the last mesh of each output shaft, and the mesh torque and forces of the shaft's
// gear with losses, gear_wLoss9 and gear_wLoss10.
void meshOfSubsystem8(Reals x, EquationScratch& scratch);
void gearWLoss9MeshForces(Reals x, const EquationScratch& scratch);
void meshOfLower5(Reals x, EquationScratch& scratch);
void gearWLoss10MeshForces(Reals x);

// lower_gear_stirring.cpp: the oil stirring of the four lower gears, each at its speed in rpm
// (lowerGearStirring forms the speeds and runs the four).
void lowerGearStirring(Reals x, EquationScratch& scratch);
void stirringOfLower1(Reals x, EquationScratch& scratch);
void stirringOfLower2(Reals x, EquationScratch& scratch);
void stirringOfLower4(Reals x, EquationScratch& scratch);
void stirringOfLower5(Reals x, EquationScratch& scratch);

// upper_taper_pair.cpp: bRG_Taper1 and bRG_Taper2 — drags, the shares of the gears, radial loads, axial loads
// and the lags of the four loads.
void taper1ShareOfSubsystem7(Reals x);
void upperTaperPairDrags(Reals x, const EquationScratch& scratch);
void taper1ShareOfGearWLoss9(Reals x, EquationScratch& scratch);
void taper1SquaredLoad(Reals x, EquationScratch& scratch);
void taper1RadialLoad(Reals x, ModelVector der, const EquationScratch& scratch);
void taper2SquaredLoad(Reals x, EquationScratch& scratch);
void upperTaperPairAxialLoads(Reals x, ModelVector der, const EquationScratch& scratch);

// seal_rings.cpp: the lag of the seal rings' input.
void sealRingInputLag(Reals x, ModelVector der);

// lower_taper_pair.cpp: bRG_Taper4 and bRG_Taper3 — drags, the shares of the gears, radial loads, axial loads
// and the lags of the four loads.
void lowerTaperPairDrags(Reals x, const EquationScratch& scratch);
void taper4ShareOfGearWLoss10(Reals x, EquationScratch& scratch);
void taper4SharesOfLowerGears(Reals x, EquationScratch& scratch);
void taper4SquaredLoad(Reals x, EquationScratch& scratch);
void taper3Shares(Reals x, EquationScratch& scratch);
void taper4RadialLoad(Reals x, const EquationScratch& scratch);
void taper3SquaredLoad(Reals x, EquationScratch& scratch);
void lowerTaperPairAxialLoads(Reals x, ModelVector der, EquationScratch& scratch);

// angular_pair.cpp: bRG_Angular1 and bRG_Angular2 — shares, radial loads and axial loads with their magnitudes.
void angular1Shares(Reals x, EquationScratch& scratch);
void angular1SquaredLoad(Reals x, EquationScratch& scratch);
void angular1RadialLoad(Reals x, const EquationScratch& scratch);
void angular2Shares(Reals x, EquationScratch& scratch);
void angular2SquaredLoad(Reals x, EquationScratch& scratch);
void angular2RadialLoad(Reals x, const EquationScratch& scratch);
void angular1AxialLoad(Reals x, const EquationScratch& scratch);
void angular2AxialLoad(Reals x);

// input_shaft_bearings.cpp: the drag torques of the input shafts' bearings.
void inputShaft1BearingDrags(Reals x, EquationScratch& scratch);
void radialNeedle7Torque(Reals x);
void needlesBetweenTheShafts(Reals x, EquationScratch& scratch);
void radialNeedle8And9Drags(Reals x, EquationScratch& scratch);
void thrustNeedle3Drag(Reals x, const EquationScratch& scratch);
void thrustNeedle2Drag(Reals x, EquationScratch& scratch);
void angular2Drag(Reals x, const EquationScratch& scratch);

// clutch_stirring.cpp: the clutch stirring maps Stirring3DCL1 and Stirring3DCL2 at the engine-side speed and
// their clutch's slip, reduced at the viscosity, with their direction factors.
void clutch1Stirring(Reals x, EquationScratch& scratch);
void clutch2Stirring(Reals x, EquationScratch& scratch);
void clutch1StirringSlices(Reals x, EquationScratch& scratch);
void clutch2StirringSlices(Reals x, EquationScratch& scratch);
void clutch2StirringDirection(Reals x, EquationScratch& scratch);

// input_shafts.cpp: the torque sums and speed derivatives of the two input shafts; the angles of the shafts.
void inputShaft1TorqueSum(Reals x);
void inputShaft1Acceleration(Reals x, ModelVector der);
void inputShaft2ClutchSideTorque(Reals x);
void inputShaft2GearSideTorque(Reals x);
void inputShaft2Acceleration(Reals x, ModelVector der, EquationScratch& scratch);
// The angles of the input shafts, and of the engine and output sides (the speed inputs), integrals of their
// speeds.
void inputShaftAngles(Reals x, ModelVector der);
void speedInputAngles(Reals x, ModelVector der);

// synchronizers.cpp: the eight synchronizers, each begun (speeds and slices; gear_Subsystem3's at the given
// outputSideSpeed), its drag formed, and ended (direction factor, torque, the lags of torque and input).
void beginSynchronizer(int gear, Reals x, double outputSideSpeed);
void synchronizerDrag(int gear, Reals x);
void endSynchronizer(int gear, Reals x, ModelVector der);
// All eight in turn. Entry: heldOutputSideSpeed.
void synchronizers(Reals x, ModelVector der, const EquationScratch& scratch);

}  // namespace plant
