// The steps the evaluation takes between the loss blocks: a six-slice map (clutch stirring, synchronizer
// drag, gear loss) reduced to the current oil viscosity, and the two limiters of the loss chain.
#pragma once

#include <array>

#include "equation_support.h"

namespace plant {

// Viscosity axis of a six-slice map: the synchronizer maps have it fixed; the stirring and gear-loss maps
// take their four inner nodes from the parameters, read afresh at every reduction.
enum class ViscosityAxis { fixed, parameters };

inline constexpr std::array<double, 6> kFixedViscosityNodes{kLowerViscosityNode, 8.2e-6, 1.12e-5, 1.69e-5, 3.12e-5,
                                                           kUpperViscosityNode};

// The value of the map whose six slice values start at `firstSlice`, at the viscosity: slice 1 while the
// lower relation holds, else slice 6 while the upper one holds (either tested as exactly 1.0, so NaN does
// not hold), else the slices interpolated over the axis, extended beyond its ends. Nodes that are not
// increasing where the viscosity falls raise the interpolation's assertion and give 0.
double reducedMapValue(Reals r, int firstSlice, ViscosityAxis axis);

// The six slices of a map, all at the same (u1, u2), from the table ids starting at `firstTableId` into the
// six reals starting at `firstSlice`.
inline void lookUpSlices(Reals r, int firstTableId, int firstSlice, double u1, double u2) {
    for (int j = 0; j < 6; ++j) r[firstSlice + j] = lookup2D(r, firstTableId + j, u1, u2);
}

inline double limitedLoss(double v) { return limit(v, 0.0, 1000.0); }
inline double limitedSpeedRpm(double v) { return limit(v, 1e-6, 10000.0); }

}  // namespace plant
