// What the plant's equations share: the vector addressed by value reference, the scratch record of one
// evaluation, the table lookups through table-id reals, and the few ways the equations form magnitudes and
// directions.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "plant_geometry.h"
#include "plant_layout.h"
#include "plant_names.h"
#include "table_lookup.h"

namespace plant {

// Carries values from one step of an evaluation to the next; local to one evaluation, every element
// written before it is read.
using EquationScratch = std::array<double, 30>;

// What a failed evaluation leaves in the first state derivative: the default quiet NaN, positive, only the
// highest fraction bit set.
inline constexpr double kFailedEvaluation = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});

// The vector the equations work on, addressed by value reference; x starts at value reference 1.
struct Reals {
    double* x;
    double& operator[](int valueReference) const { return x[valueReference - 1]; }
};

// Column 2 of the one-input table, and the two-input table, named by the table-id real at `tableId`.
inline double lookup1D(Reals r, int tableId, double u) {
    return tableLookup1D(tableIdFromReal(r[tableId]), 2, u, 0);
}
inline double lookup2D(Reals r, int tableId, double u1, double u2) {
    return tableLookup2D(tableIdFromReal(r[tableId]), u1, u2, 0, 0);
}

// |c·v| as the equations form it: the product when it is not negative, else the product with −c.
inline double magnitudeOfProduct(double c, double v) {
    const double product = c * v;
    return product >= 0 ? product : (-c) * v;
}

// Turns rad/s into revolutions per minute. The literal, not 30/π computed in double.
inline constexpr double kRpmPerRadPerSecond = 9.54929658551372;

using geometry::kLowerShaftRatio;
using geometry::kLowerShaftRpm;
using geometry::kUpperShaftRatio;
using geometry::kUpperShaftRpm;

// The bearings whose load maps see no computed loads read them at this point on both axes.
inline constexpr double kFixedBearingLoad = 1000;

// Gain of the speed derivatives of both shafts on their torque sums.
inline constexpr double kShaftTorqueGain = 100;

// Slices of a three-dimensional loss map, one per node of its viscosity axis.
inline constexpr int kSliceCount = 6;

// A squared load that may go under the square root: NaN is refused like a negative value, so that no
// undefined load reaches the states.
inline bool usableSquare(double v) { return v >= 0; }

// Arcsine of a ratio that can only leave −1..1 by rounding; NaN stays NaN.
inline double boundedAsin(double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }

// Direction of one share of a bearing load, asin(inPlane / magnitude). A share of magnitude 0 has no
// direction; 0 keeps the law of cosines exact for it.
inline double shareDirection(double inPlane, double magnitude) {
    if (magnitude == 0) return 0.0;
    return boundedAsin(inPlane / magnitude);
}

// Direction of a group of shares, asin(inPlane · (1 / magnitude)) with the reciprocal formed first. A group
// whose magnitudes sum to 0 has no direction (0 · ∞); 0 keeps the law of cosines exact.
inline double groupDirection(double inPlane, double reciprocal, double magnitude) {
    if (magnitude == 0) return 0.0;
    return boundedAsin(inPlane * reciprocal);
}

// Squared radial load of a bearing from the share m of a shaft's gear and the group sum M of the other
// shares, by the law of cosines at the two directions plus the shaft's angle constant.
inline double squaredTaperLoad(double share, double group, double groupDirection, double shareDirection,
                               double angle) {
    return (share * share + group * group) -
           ((2 * group) * share) * std::cos((groupDirection + shareDirection) + angle);
}

// lim(v, low, high): high above it, low below it, else v; NaN passes unchanged.
inline double limit(double v, double low, double high) {
    if (v > high) return high;
    if (low > v) return low;
    return v;
}

// v when it is not negative, else −v: the comparison picks the branch, so −0.0 stays −0.0 as the
// equations store it.
inline double magnitude(double v) { return v >= 0 ? v : -v; }

}  // namespace plant
