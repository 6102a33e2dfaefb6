// Slice blocks of the three-dimensional loss maps: each looks up the six viscosity slices of its map at one
// pair of inputs into six consecutive reals, after the equations of its neighbours that the equation order
// put first. The evaluation reduces the six values over the viscosity afterwards.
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

// Stirring3DCL1 over the input speed in rpm (Stirring3DCL1::speedRpm) and the clutch1 slip in rpm; completes the
// bRG_RadialNeedle7 torque first. Entry: clutch1Slip in rad/s. Scratch unchanged.
void clutch1StirringSlices(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::bRG_RadialNeedle7::torque] = -r[var::bRG_RadialNeedle7::loss] * r[var::bRG_RadialNeedle7::direction];
    const double slipRpm = kRpmPerRadPerSecond * scratch.clutch1Slip;
    lookUpSlices(kStirringClutch1, r, r[var::Stirring3DCL1::speedRpm], slipRpm);
}

// Stirring3DCL2 over the input speed in rpm (Stirring3DCL2::speedRpm) and the clutch2 slip in rpm; the clutch2 torque
// first. Entry: clutch2Slip in rad/s. Scratch unchanged.
void clutch2StirringSlices(double* x, EquationScratch& scratch) {
    Reals r{x};
    r[var::clutch2::torque] = r[var::clutch2Capacity] * r[var::clutch2::direction];
    const double slipRpm = kRpmPerRadPerSecond * scratch.clutch2Slip;
    lookUpSlices(kStirringClutch2, r, r[var::Stirring3DCL2::speedRpm], slipRpm);
}

}  // namespace plant
