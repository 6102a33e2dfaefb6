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
void needleSpeedOfSubsystem3(double* x);
void meshOfSubsystem3(double* x, EquationScratch& scratch);
void meshOfSubsystem6(double* x, EquationScratch& scratch);
void meshOfSubsystem7(double* x, EquationScratch& scratch);
void needleSpeedOfSubsystem8(double* x);
// gear_Subsystem_Lower2, 4 and 5: the lower shaft's speed less the gear's.
void needleSpeedOfLowerGear(int gear, double* x);
void meshOfLower1(double* x, EquationScratch& scratch);
void meshOfLower2(double* x, EquationScratch& scratch);
void meshOfLower4(double* x, EquationScratch& scratch);
void lowerGearAxialForces(double* x);

// output_shaft_meshes.cpp: the last mesh of each output shaft, and the mesh torque and forces of the shaft's
// gear with losses, gear_wLoss9 and gear_wLoss10.
void meshOfSubsystem8(double* x, EquationScratch& scratch);
void gearWLoss9MeshForces(double* x, const EquationScratch& scratch);
void meshOfLower5(double* x, EquationScratch& scratch);
void gearWLoss10MeshForces(double* x);

// lower_gear_stirring.cpp: the oil stirring of the four lower gears, each at its speed in rpm
// (lowerGearStirring forms the speeds and runs the four).
void lowerGearStirring(double* x, EquationScratch& scratch);
void stirringOfLower1(double* x, EquationScratch& scratch);
void stirringOfLower2(double* x, EquationScratch& scratch);
void stirringOfLower4(double* x, EquationScratch& scratch);
void stirringOfLower5(double* x, EquationScratch& scratch);

// upper_taper_pair.cpp: bRG_Taper1 and bRG_Taper2 — drags, the shares of the gears, radial loads, axial loads
// and the lags of the four loads.
void taper1ShareOfSubsystem7(double* x);
void upperTaperPairDrags(double* x, const EquationScratch& scratch);
void taper1ShareOfGearWLoss9(double* x, EquationScratch& scratch);
void taper1SquaredLoad(double* x, EquationScratch& scratch);
void taper1RadialLoad(double* x, double* der, const EquationScratch& scratch);
void taper2SquaredLoad(double* x, EquationScratch& scratch);
void upperTaperPairAxialLoads(double* x, double* der, const EquationScratch& scratch);

// seal_rings.cpp: the lag of the seal rings' input.
void sealRingInputLag(double* x, double* der);

// lower_taper_pair.cpp: bRG_Taper4 and bRG_Taper3 — drags, the shares of the gears, radial loads, axial loads
// and the lags of the four loads.
void lowerTaperPairDrags(double* x, const EquationScratch& scratch);
void taper4ShareOfGearWLoss10(double* x, EquationScratch& scratch);
void taper4SharesOfLowerGears(double* x, EquationScratch& scratch);
void taper4SquaredLoad(double* x, EquationScratch& scratch);
void taper3Shares(double* x, EquationScratch& scratch);
void taper4RadialLoad(double* x, const EquationScratch& scratch);
void taper3SquaredLoad(double* x, EquationScratch& scratch);
void lowerTaperPairAxialLoads(double* x, double* der, EquationScratch& scratch);

// angular_pair.cpp: bRG_Angular1 and bRG_Angular2 — shares, radial loads and axial loads with their magnitudes.
void angular1Shares(double* x, EquationScratch& scratch);
void angular1SquaredLoad(double* x, EquationScratch& scratch);
void angular1RadialLoad(double* x, const EquationScratch& scratch);
void angular2Shares(double* x, EquationScratch& scratch);
void angular2SquaredLoad(double* x, EquationScratch& scratch);
void angular2RadialLoad(double* x, const EquationScratch& scratch);
void angular1AxialLoad(double* x, const EquationScratch& scratch);
void angular2AxialLoad(double* x);

// input_shaft_bearings.cpp: the drag torques of the input shafts' bearings.
void inputShaft1BearingDrags(double* x, EquationScratch& scratch);
void radialNeedle7Torque(double* x);
void needlesBetweenTheShafts(double* x, EquationScratch& scratch);
void radialNeedle8And9Drags(double* x, EquationScratch& scratch);
void thrustNeedle3Drag(double* x, const EquationScratch& scratch);
void thrustNeedle2Drag(double* x, EquationScratch& scratch);
void angular2Drag(double* x, const EquationScratch& scratch);

// clutch_stirring.cpp: the clutch stirring maps Stirring3DCL1 and Stirring3DCL2 at the engine-side speed and
// their clutch's slip, reduced at the viscosity, with their direction factors.
void clutch1Stirring(double* x, EquationScratch& scratch);
void clutch2Stirring(double* x, EquationScratch& scratch);
void clutch1StirringSlices(double* x, EquationScratch& scratch);
void clutch2StirringSlices(double* x, EquationScratch& scratch);
void clutch2StirringDirection(double* x, EquationScratch& scratch);

// input_shafts.cpp: the torque sums and speed derivatives of the two input shafts; the angles of the shafts.
void inputShaft1TorqueSum(double* x);
void inputShaft1Acceleration(double* x, double* der);
void inputShaft2ClutchSideTorque(double* x);
void inputShaft2GearSideTorque(double* x);
void inputShaft2Acceleration(double* x, double* der, EquationScratch& scratch);
// The angles of the input shafts, and of the engine and output sides (the speed inputs), integrals of their
// speeds.
void inputShaftAngles(double* x, double* der);
void speedInputAngles(double* x, double* der);

// synchronizers.cpp: the eight synchronizers, each begun (speeds and slices; gear_Subsystem3's at the given
// outputSideSpeed), its drag formed, and ended (direction factor, torque, the lags of torque and input).
void beginSynchronizer(int gear, double* x, double outputSideSpeed);
void synchronizerDrag(int gear, double* x);
void endSynchronizer(int gear, double* x, double* der);
// All eight in turn. Entry: heldOutputSideSpeed.
void synchronizers(double* x, double* der, const EquationScratch& scratch);

}  // namespace plant
