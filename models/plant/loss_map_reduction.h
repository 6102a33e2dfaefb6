// The steps the evaluation takes between the loss blocks: a six-slice map (clutch stirring, synchronizer
// drag, gear loss) reduced to the current oil viscosity, and the two limiters of the loss chain.
#pragma once

#include <array>

#include "equation_support.h"

namespace plant {

// Viscosity axis of a six-slice map: the synchronizer maps have it fixed; the stirring and gear-loss maps
// take their four inner nodes from the parameters, read afresh at every reduction.
enum class ViscosityAxis { fixed, parameters };

// The value at the viscosity of the map whose six slice values start at `firstSlice` (viscositySliceValue),
// the two relations of the viscosity telling when it is below or above the axis.
double reducedMapValue(Reals r, RealReference firstSlice, ViscosityAxis axis);

// The six slices of a map, all at the same (u1, u2), from the table ids starting at `firstTableId` into the
// six reals starting at `firstSlice`.
inline void lookUpSlices(Reals r, RealReference firstTableId, RealReference firstSlice, double u1, double u2) {
    for (int j = 0; j < kSliceCount; ++j) r[Member(firstSlice, j)] = lookup2D(r, Member(firstTableId, j), u1, u2);
}

// The range of a gear loss, and of the shaft speed in rpm that divides the direction factor of a loss torque.
inline constexpr double kLargestGearLoss = 1000.0;
inline constexpr double kSmallestLossSpeedRpm = 1e-6;
inline constexpr double kLargestLossSpeedRpm = 10000.0;

inline double limitedLoss(double v) { return limit(v, 0.0, kLargestGearLoss); }
inline double limitedSpeedRpm(double v) { return limit(v, kSmallestLossSpeedRpm, kLargestLossSpeedRpm); }

}  // namespace plant
