// The plant's component blocks, named by their equation number; the evaluation calls them in its own
// order (position 1 is equationBlock1, 2 is equationBlock12, ...). Each writes the reals, derivatives and
// scratch members its group's file lists and tests nothing: an invalid table id gives NaN, which flows.
#pragma once

#include "equation_support.h"
#include "load_loops.h"

namespace plant {

// What every mesh block forms first: the loop's equations at its solved iterate, written to the loop's
// result variables.
void evaluateMesh(const MeshLoop& loop, Reals r);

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
