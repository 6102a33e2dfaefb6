// Kernels shared by characteristic curves and maps: the segment search from a cached index, the cubic spline
// on one segment, the three corner roundings and the range ratio that scales them.
#include <cmath>

#include "vek_builtins.h"
#include "vek_curve_internal.h"
#include "vek_curves.h"

namespace {

// Ten machine epsilons: below this relative slope difference a circular corner is a straight line.
constexpr double kSlopeTolerance = 2.220446049250313e-15;

// Confirms that the first count coefficient arrays exist. Coef reads without checks, so a kernel
// has to call this with the number of arrays it uses before its first Coef.
bool HasCoefficients(const SegmentView* view, int count) {
    if (!view || !view->coefficients) return false;
    for (int j = 0; j < count; ++j)
        if (!view->coefficients->coef[j]) return false;
    return true;
}

double Coef(const SegmentView* view, int j, int32_t k) { return view->coefficients->coef[j][k]; }

struct SplineSegment {
    // x0, x1 and h are the ends and width of the segment, t the offset of x from x0, y0 the left
    // ordinate and d the slope of the chord. m0 and m1 are knot slopes for an ordinary spline, but
    // one sixth of the second derivatives at the knots for a periodic one.
    double x0, x1, h, t, y0, d, m0, m1;
};

bool MakeSplineSegment(double x, int32_t i, const double* abscissas, const double* ordinates,
                       const SegmentCoefficients* coefficients, const CurveTable* curve, int32_t relative,
                       SplineSegment& s) {
    // Knot i + 1 is read as well, so i may be at most the last index minus one; that bound is the
    // caller's to keep. On false the segment is not filled, and the spline functions return 0.
    if (!abscissas || !ordinates || !coefficients || !coefficients->coef[0] || i < 0) return false;
    s.x0 = abscissas[i];
    s.x1 = abscissas[i + 1];
    s.h = s.x1 - s.x0;
    s.t = x - s.x0;
    s.y0 = CurveColumnValue(ordinates, curve, i, relative);
    const double y1 = CurveColumnValue(ordinates, curve, i + 1, relative);
    s.d = (y1 - s.y0) / s.h;
    s.m0 = coefficients->coef[0][i];
    s.m1 = coefficients->coef[0][i + 1];
    return true;
}

// The rounding kernels' zones: left line, right line or the rounding between.
enum class Zone { Left, Right, Inside };

} // namespace

extern "C" {

// Finds the segment with a[i] <= x < a[i + 1] by walking from the cached index, which is quick
// while x moves little. The abscissas must ascend. Results are limited to 0 … n - 2, except that
// holdLast lets the last knot n - 1 stand as its own segment for a stepwise curve.
int32_t SegmentSearch(const double* a, int32_t n, int32_t cached, double x, int32_t holdLast, int32_t search) {
    if (n <= 1 || !a) return 0;
    int32_t start;
    if (cached < -1)
        start = -1;
    else if (cached <= n - 2 || holdLast)
        start = cached < n - 1 ? cached : n - 1;
    else
        start = n - 2;
    // With search off the cached segment is returned even when x has left it, which is how a
    // segment is held between events. A negative cached index means none is known and forces the
    // search.
    if (!search && start >= 0) return start;

    // Keeps a[start + 1] readable, since start may be n - 1 under holdLast.
    if (start < 0) start = 0;
    if (start > n - 2) start = n - 2;
    if (x < a[start]) {
        for (int32_t i = start - 1; i >= 0; --i)
            if (a[i] <= x) return i;
        return 0;
    }
    // For abscissas 0, 1, 2, 3, start 0 and x = 2.5, i moves from 1 to 2 and stops because 2.5 <
    // 3. At x = 3 it reaches 3 and is limited to 2, or stays 3 with holdLast.
    if (x >= a[start + 1]) {
        int32_t i = start + 1;
        while (i <= n - 2 && !(x < a[i + 1])) ++i;
        int32_t result = i < n - 2 ? i : n - 2;
        if (holdLast && x >= a[n - 1]) result = n - 1;
        return result;
    }
    return start;
}

// Returns first - second, but never nearer to zero than the relative tolerance, so the result can
// serve as a divisor. The sign is kept and an exact 0 becomes the positive bound: 1 and 1 give
// about 2.2e-15.
double FlooredDifference(double first, double second) {
    const double d = first - second;
    const double bound = RelativeEpsilon(first, second);
    if (std::fabs(d) < bound) return d < 0 ? -bound : bound;
    return d;
}

// Computes the ratio on first use and keeps it in the cache. Once valid is set the points are not
// read again, so code that changes them must clear it. Points (0, 0) and (2, 10) give 5; without a
// cache the ratio is 1.
double SegmentRangeRatio(const SegmentView* view) {
    if (!view || !view->cache) return 1.0;
    RangeRatioCache* cache = view->cache;
    if (cache->valid) return cache->ratio;
    const double* y = view->ordinates;
    const double ratio =
        y ? vek_curves::RangeRatioOf(view->count, view->abscissas, [y](int32_t i) { return y[i]; }) : 1.0;
    cache->ratio = ratio;
    cache->valid = 1;
    return ratio;
}

double SplineSegmentValue(double x, int32_t i, const double* abscissas, const double* ordinates,
                          const SegmentCoefficients* coefficients, int32_t periodic, const CurveTable* curve,
                          int32_t relative) {
    SplineSegment s;
    if (!MakeSplineSegment(x, i, abscissas, ordinates, coefficients, curve, relative, s)) return 0.0;
    // The two forms read the coefficients differently, so periodic must match the way they were
    // computed. Both meet the ordinates at the segment ends. In the ordinary form h = 2, y0 = 0,
    // y1 = 4 and zero end slopes give d = 2 and, at t = 1, 3 - 1 = 2.
    if (periodic) {
        const double r = s.x1 - x;
        return (s.m0 * r * r * r + s.m1 * s.t * s.t * s.t) / s.h + (s.d - (s.m1 - s.m0) * s.h) * s.t + s.y0 -
               s.m0 * s.h * s.h;
    }
    return s.y0 + s.m0 * s.t + (3 * s.d - 2 * s.m0 - s.m1) * s.t * s.t / s.h +
           (s.m0 + s.m1 - 2 * s.d) * s.t * s.t * s.t / (s.h * s.h);
}

// Differentiates the matching form of SplineSegmentValue; the ordinary one gives m0 at the left
// knot and m1 at the right.
double SplineSegmentDerivative(double x, int32_t i, const double* abscissas, const double* ordinates,
                               const SegmentCoefficients* coefficients, int32_t periodic, const CurveTable* curve,
                               int32_t relative) {
    SplineSegment s;
    if (!MakeSplineSegment(x, i, abscissas, ordinates, coefficients, curve, relative, s)) return 0.0;
    if (periodic) {
        const double r = s.x1 - x;
        return 3 * (s.m1 * s.t * s.t - s.m0 * r * r) / s.h + s.d - (s.m1 - s.m0) * s.h;
    }
    return s.m0 + 2 * (3 * s.d - 2 * s.m0 - s.m1) * s.t / s.h + 3 * (s.m0 + s.m1 - 2 * s.d) * s.t * s.t / (s.h * s.h);
}

double SplineSegmentSecondDerivative(double x, int32_t i, const double* abscissas, const double* ordinates,
                                     const SegmentCoefficients* coefficients, int32_t periodic) {
    SplineSegment s;
    // No curve is passed, so the ordinates are taken as they are, without those of a base column.
    if (!MakeSplineSegment(x, i, abscissas, ordinates, coefficients, nullptr, 0, s)) return 0.0;
    if (periodic) return 6 * (s.m0 * (s.x1 - x) + s.m1 * s.t) / s.h;
    return 2 * (3 * s.d - 2 * s.m0 - s.m1) / s.h + 6 * (s.m0 + s.m1 - 2 * s.d) * s.t / (s.h * s.h);
}

} // extern "C"

namespace {

// Parabolic rounding (sL, sR, w): value, first or second derivative by `order`.
double Parabolic(const SegmentView* view, double x, int32_t k, double xk, int order) {
    if (!HasCoefficients(view, 3)) return 0.0;
    const double q = SegmentRangeRatio(view);
    const double sL = Coef(view, 0, k), sR = Coef(view, 1, k), w = Coef(view, 2, k);
    const double u = x - xk;
    // With w = 0 no u falls inside, so the divisions by w below are not reached.
    const Zone zone = u <= -w ? Zone::Left : (u >= w ? Zone::Right : Zone::Inside);
    if (zone != Zone::Inside || sL == sR) {
        const double s = zone == Zone::Right ? sR : sL;
        return order == 0 ? s * q * u : (order == 1 ? s * q : 0.0);
    }
    // The result is relative to the knot's ordinate and joins both lines at u = ±w. For sL = 0, sR
    // = 1, w = 1 and q = 1 it is 0.25 at the knot and 1 at u = 1.
    if (order == 0) return ((w + u) * (w + u) * sR - (u - w) * (u - w) * sL) * q / (4 * w);
    if (order == 1) return ((w + u) * sR - (u - w) * sL) * q / (2 * w);
    return (sR - sL) * q / (2 * w);
}

// Circular rounding (sL, sR, cx, cy, r2, a0, a1).
double Circular(const SegmentView* view, double x, int32_t k, double xk, int order) {
    if (!HasCoefficients(view, 7)) return 0.0;
    const double q = SegmentRangeRatio(view);
    const double sL = Coef(view, 0, k), sR = Coef(view, 1, k);
    const double u = x - xk;
    // Coefficients 5 and 6 are the ends of the arc as offsets from the knot.
    const Zone zone = u <= Coef(view, 5, k) ? Zone::Left : (u >= Coef(view, 6, k) ? Zone::Right : Zone::Inside);
    if (zone != Zone::Inside) {
        const double s = zone == Zone::Right ? sR : sL;
        return order == 0 ? s * q * u : (order == 1 ? s * q : 0.0);
    }
    // v is the horizontal offset from the circle's centre and s the vertical one. When the slope
    // grows across the knot the lower arc cy - s applies, otherwise the upper one. r2 = 25 and v =
    // 3 give s = 4 and, with q = 1, a lower-arc slope of 0.75.
    const double v = u - Coef(view, 2, k);
    const double s = std::sqrt(Coef(view, 4, k) - v * v);
    const double cy = Coef(view, 3, k);
    if (order == 0) {
        if (std::fabs(sL - sR) < kSlopeTolerance * std::fmax(std::fabs(sL), std::fabs(sR))) return sL * q * u;
        return sL < sR ? (cy - s) * q : (cy + s) * q;
    }
    if (order == 1) return sL < sR ? v * q / s : (sL > sR ? -v * q / s : sL * q);
    const double second = (1 + v * v / (s * s)) * q / s;
    return sL < sR ? second : (sL > sR ? -second : 0.0);
}

// Hyperbolic rounding (l, d, h, e, g); its zone bounds are strict.
double Hyperbolic(const SegmentView* view, double x, int32_t k, double xk, int order) {
    if (!HasCoefficients(view, 5)) return 0.0;
    const double q = SegmentRangeRatio(view);
    const double l = Coef(view, 0, k), d = Coef(view, 1, k), h = Coef(view, 2, k), e = Coef(view, 3, k),
                 g = Coef(view, 4, k);
    const double u = x - xk;
    if (u < -e || u > e) {
        // l is the mean of the two slopes and g half their difference: l = 1 and g = 0.5 give 0.5
        // on the left and 1.5 on the right.
        const double s = u > e ? l + g : l - g;
        return order == 0 ? s * q * u : (order == 1 ? s * q : 0.0);
    }
    const double H = d * u * u + h;
    if (order == 0) return ((std::sqrt(H) + (1 - d) * e) * g + l * u) * q;
    // Both derivatives divide by the root of H, so at H = 0 the mean slope and a curvature of 0
    // stand in.
    if (H == 0) return order == 1 ? l * q : 0.0;
    if (order == 1) return (g * d * u / std::sqrt(H) + l) * q;
    return (1 - d * u * u / H) * g * q * d / std::sqrt(H);
}

} // namespace

extern "C" {

// These wrappers fix the derivative order and share one signature, which lets RoundingTerm select
// them from a table by method and order.
double HyperbolicRoundingValue(const SegmentView* v, double x, int32_t k, double xk) {
    return Hyperbolic(v, x, k, xk, 0);
}
double HyperbolicRoundingDerivative(const SegmentView* v, double x, int32_t k, double xk) {
    return Hyperbolic(v, x, k, xk, 1);
}
double HyperbolicRoundingSecondDerivative(const SegmentView* v, double x, int32_t k, double xk) {
    return Hyperbolic(v, x, k, xk, 2);
}
double CircularRoundingValue(const SegmentView* v, double x, int32_t k, double xk) { return Circular(v, x, k, xk, 0); }
double CircularRoundingDerivative(const SegmentView* v, double x, int32_t k, double xk) {
    return Circular(v, x, k, xk, 1);
}
double CircularRoundingSecondDerivative(const SegmentView* v, double x, int32_t k, double xk) {
    return Circular(v, x, k, xk, 2);
}
double ParabolicRoundingValue(const SegmentView* v, double x, int32_t k, double xk) {
    return Parabolic(v, x, k, xk, 0);
}
double ParabolicRoundingDerivative(const SegmentView* v, double x, int32_t k, double xk) {
    return Parabolic(v, x, k, xk, 1);
}
double ParabolicRoundingSecondDerivative(const SegmentView* v, double x, int32_t k, double xk) {
    return Parabolic(v, x, k, xk, 2);
}

} // extern "C"
