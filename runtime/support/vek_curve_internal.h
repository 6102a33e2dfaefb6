// Helpers shared by the curve, map and hysteresis modules (not part of the models' interface).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "vek_curves.h"

namespace vek_curves {

inline bool IsRounding(int32_t method) {
    return method == VEK_CURVE_HYPERBOLIC || method == VEK_CURVE_CIRCULAR || method == VEK_CURVE_PARABOLIC;
}

// The rounding term of a rounded method at knot k: order 0 value, 1 first, 2 second derivative.
inline double RoundingTerm(int32_t method, const SegmentView* view, double x, int32_t k, double xk, int order) {
    using Kernel = double (*)(const SegmentView*, double, int32_t, double);
    static constexpr Kernel kKernels[3][3] = {
        {HyperbolicRoundingValue, HyperbolicRoundingDerivative, HyperbolicRoundingSecondDerivative},
        {CircularRoundingValue, CircularRoundingDerivative, CircularRoundingSecondDerivative},
        {ParabolicRoundingValue, ParabolicRoundingDerivative, ParabolicRoundingSecondDerivative}};
    if (!IsRounding(method) || order < 0 || order > 2) return 0.0;
    return kKernels[method - VEK_CURVE_HYPERBOLIC][order](view, x, k, xk);
}

// The knot of segment b whose rounding applies at x: the right one only when strictly nearer.
inline int32_t NearerKnot(const double* a, int32_t b, double x) { return x - a[b] > a[b + 1] - x ? b + 1 : b; }

// A period count as an integer: NaN counts 0, out-of-range values saturate.
inline int32_t SaturatedInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// (largest - smallest ordinate) / (largest - smallest abscissa) over n points, y(i) giving ordinate i; 1.0 when
// that is 0 or not a number (a single point, coincident abscissas, equal ordinates).
template <typename Ordinate>
double RangeRatioOf(int32_t n, const double* a, Ordinate y) {
    if (n < 1 || !a) return 1.0;
    double ylo = y(0), yhi = ylo, xlo = a[0], xhi = a[0];
    for (int32_t i = 1; i < n; ++i) {
        ylo = std::fmin(ylo, y(i));
        yhi = std::fmax(yhi, y(i));
        xlo = std::fmin(xlo, a[i]);
        xhi = std::fmax(xhi, a[i]);
    }
    const double ratio = xhi > xlo ? (yhi - ylo) / (xhi - xlo) : 0.0;
    return ratio == 0.0 || !std::isfinite(ratio) ? 1.0 : ratio;
}

} // namespace vek_curves
