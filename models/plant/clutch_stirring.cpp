// The clutch stirring maps Stirring3DCL1 and Stirring3DCL2: six viscosity slices over the input speed and
// the clutch slip, both in rpm, which the evaluation reduces to the current viscosity, and the direction
// factor of the stirring loss over the slip.
#include "equation_blocks.h"
#include "loss_map_reduction.h"

namespace plant {

// Stirring3DCL1 over the input speed in rpm (Stirring3DCL1::speedRpm) and the clutch1 slip in rpm. Entry:
// clutch1Slip in rad/s. Scratch unchanged.
void clutch1StirringSlices(Reals r, EquationScratch& scratch) {
    const double slipRpm = kRpmPerRadPerSecond * scratch.clutch1Slip;
    lookUpSlices(r, table_id::Stirring3DCL1CombiTable3D1CombiTable2D1, var::Stirring3DCL1::firstSlice,
                 r[var::Stirring3DCL1::speedRpm], slipRpm);
}

// Stirring3DCL2 over the input speed in rpm (Stirring3DCL2::speedRpm) and the clutch2 slip in rpm. Entry:
// clutch2Slip in rad/s. Scratch unchanged.
void clutch2StirringSlices(Reals r, EquationScratch& scratch) {
    const double slipRpm = kRpmPerRadPerSecond * scratch.clutch2Slip;
    lookUpSlices(r, table_id::Stirring3DCL2CombiTable3D1CombiTable2D1, var::Stirring3DCL2::firstSlice,
                 r[var::Stirring3DCL2::speedRpm], slipRpm);
}

// Leaves heldEngineSideSpeed and clutch2Slip inputShaft2.w − engineSideSpeed.
void clutch2StirringDirection(Reals r, EquationScratch& scratch) {
    scratch.heldEngineSideSpeed = r[kEngineSideSpeed];
    scratch.clutch2Slip = r[var::inputShaft2W] - scratch.heldEngineSideSpeed;
    r[var::Stirring3DCL2::direction] = lookup1D(r, table_id::Stirring3DCL2CombiTable1Ds2, scratch.clutch2Slip);
}

// Stirring3DCL1 reduced at the viscosity, and its direction factor over the clutch1 slip. Entry:
// heldEngineSideSpeed, clutch1Slip. Leaves heldEngineSideSpeed.
void clutch1Stirring(Reals r, EquationScratch& scratch) {
    r[var::Stirring3DCL1::speedRpm] = magnitudeOfProduct(kRpmPerRadPerSecond, scratch.heldEngineSideSpeed);
    clutch1StirringSlices(r, scratch);
    r[var::Stirring3DCL1::reduced] = reducedMapValue(r, var::Stirring3DCL1::firstSlice, ViscosityAxis::parameters);
    scratch.heldEngineSideSpeed = r[kEngineSideSpeed];
    r[var::Stirring3DCL1::direction] =
        lookup1D(r, table_id::Stirring3DCL1CombiTable1Ds2, r[var::inputShaft1W] - r[kEngineSideSpeed]);
}

// Stirring3DCL2 reduced at the viscosity, and its direction factor over the clutch2 slip. Entry:
// heldEngineSideSpeed, clutch2Slip. Leaves heldEngineSideSpeed and clutch2Slip.
void clutch2Stirring(Reals r, EquationScratch& scratch) {
    r[var::Stirring3DCL2::speedRpm] = magnitudeOfProduct(kRpmPerRadPerSecond, scratch.heldEngineSideSpeed);
    clutch2StirringSlices(r, scratch);
    r[var::Stirring3DCL2::reduced] = reducedMapValue(r, var::Stirring3DCL2::firstSlice, ViscosityAxis::parameters);
    clutch2StirringDirection(r, scratch);
}

}  // namespace plant
