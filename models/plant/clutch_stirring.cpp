// The clutch stirring maps Stirring3DCL1 and Stirring3DCL2: six viscosity slices over the input speed and
// the clutch slip, both in rpm, which the evaluation reduces to the current viscosity, and the direction
// factor of the stirring loss over the slip.
#include "equation_blocks.h"

namespace plant {

namespace {

struct SliceMap {
    int firstTableId;  // of slice 1; slices 2 to 6 follow
    int firstSlice;    // receives slice 1
};

constexpr SliceMap kStirringClutch1{table_id::Stirring3DCL1CombiTable3D1CombiTable2D1, var::Stirring3DCL1::firstSlice};
constexpr SliceMap kStirringClutch2{table_id::Stirring3DCL2CombiTable3D1CombiTable2D1, var::Stirring3DCL2::firstSlice};

// Each table id truncated afresh before its lookup; u1 and u2 the same for all six.
void lookUpSlices(const SliceMap& map, Reals r, double u1, double u2) {
    for (int j = 0; j < kSliceCount; ++j) r[map.firstSlice + j] = lookup2D(r, map.firstTableId + j, u1, u2);
}

}  // namespace

// Stirring3DCL1 over the input speed in rpm (Stirring3DCL1::speedRpm) and the clutch1 slip in rpm. Entry:
// clutch1Slip in rad/s. Scratch unchanged.
void clutch1StirringSlices(double* x, EquationScratch& scratch) {
    Reals r{x};
    const double slipRpm = kRpmPerRadPerSecond * scratch.clutch1Slip;
    lookUpSlices(kStirringClutch1, r, r[var::Stirring3DCL1::speedRpm], slipRpm);
}

// Stirring3DCL2 over the input speed in rpm (Stirring3DCL2::speedRpm) and the clutch2 slip in rpm. Entry:
// clutch2Slip in rad/s. Scratch unchanged.
void clutch2StirringSlices(double* x, EquationScratch& scratch) {
    Reals r{x};
    const double slipRpm = kRpmPerRadPerSecond * scratch.clutch2Slip;
    lookUpSlices(kStirringClutch2, r, r[var::Stirring3DCL2::speedRpm], slipRpm);
}

// Leaves heldEngineSideSpeed and clutch2Slip inputShaft2.w − engineSideSpeed.
void clutch2StirringDirection(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch.heldEngineSideSpeed = r[kEngineSideSpeed];
    scratch.clutch2Slip = r[var::inputShaft2W] - scratch.heldEngineSideSpeed;
    r[var::Stirring3DCL2::direction] = lookup1D(r, table_id::Stirring3DCL2CombiTable1Ds2, scratch.clutch2Slip);
}

}  // namespace plant
