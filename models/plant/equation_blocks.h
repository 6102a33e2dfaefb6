// The plant's component blocks, named by their equation number; the evaluation calls them in its own
// order (position 1 is equationBlock1, 2 is equationBlock12, ...). Each writes the reals, derivatives and
// scratch elements its group's file lists and tests nothing: an invalid table id gives NaN, which flows.
#pragma once

#include "equation_support.h"
#include "load_loops.h"

namespace plant {

// Steps 1 to 7 of every mesh block: the loop's equations at its solved iterate, written to the loop's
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

// Radial loads of bRG_Taper1 and bRG_Taper2, their lags and the lag of input 565.
void equationBlock68(double* x, EquationScratch& scratch);
void equationBlock69(double* x, double* der, EquationScratch& scratch);

// Axial loads of the pair bRG_Taper1/bRG_Taper2 and their lags; drag of bRG_Taper3 and bRG_Taper4.
void equationBlock2(double* x, double* der, EquationScratch& scratch);
void equationBlock3(double* x, double* der, EquationScratch& scratch);
void equationBlock4(double* x, EquationScratch& scratch);

}  // namespace plant
