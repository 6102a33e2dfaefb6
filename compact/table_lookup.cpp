#include "table_lookup.h"

#include <emmintrin.h>

#include <algorithm>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum Smoothness : std::int64_t { kConstant = -1, kStraight = 0, kCubic = 1 };
enum Extrapolation : std::int64_t { kNone = 0, kHold = 1, kEndLine = 2, kEndCurve = 3 };

// Highest derivative order that is not identically 0, per smoothness code.
std::int64_t highestOrder(std::int64_t smoothness) {
    switch (smoothness) {
        case kCubic: return 3;
        case kStraight: return 1;
        default: return 0;
    }
}

bool validCodes(std::int64_t smoothness, std::int64_t extrapolation) {
    return smoothness >= kConstant && smoothness <= kCubic && extrapolation >= kNone && extrapolation <= kEndCurve;
}

// One axis with its ordinates, breakpoints counted from 1. y(k) is read only for k in [yFirst, yLast].
struct Curve {
    const double* x;
    std::int64_t xStride;
    const double* y;
    std::int64_t yStride;
    std::int64_t yFirst;
    std::int64_t n;

    double xAt(std::int64_t k) const { return x[(k - 1) * xStride]; }
    double yAt(std::int64_t k) const { return y[(k - yFirst) * yStride]; }
};

// The one-axis rules of the two lookups differ: the two-input lookup knows no repeated breakpoints.
enum class Rules { OneInput, TwoInput };

// Result of one axis evaluation: a value, or the requested order being identically 0 there.
struct AxisResult {
    double value;
    bool zero;
};

constexpr AxisResult kZero{0.0, true};

AxisResult valueOf(double v) { return {v, false}; }

// Interval by bisection: the largest k in 1 .. n - 1 with x_k <= x, else 1.
std::int64_t findInterval(const Curve& c, double x) {
    std::int64_t lo = 1, hi = c.n;
    while (hi - lo > 1) {
        const std::int64_t mid = (lo + hi) / 2;
        if (c.xAt(mid) > x) hi = mid; else lo = mid;
    }
    return lo;
}

// The same interval as the two-input lookup searches it, probing from the upper middle.
std::int64_t findIntervalFromAbove(const Curve& axis, double u) {
    std::int64_t lo = 1, hi = axis.n - 1;
    while (lo < hi) {
        const std::int64_t mid = (lo + hi + 1) / 2;
        if (axis.xAt(mid) > u) hi = mid - 1; else lo = mid;
    }
    return lo;
}

// The same interval on a contiguous axis that is non-decreasing and free of NaN: 1 + the number of the
// breakpoints 2 .. n - 1 that are not above x. Independent comparisons, four at a time, instead of a chain
// of dependent probes. Every comparison signals a NaN input, as the bisection's do.
[[gnu::always_inline]] inline std::int64_t countInterval(const double* axis, std::int64_t n, double x) {
    const __m128d u = _mm_set1_pd(x);
    __m128i minusCountA = _mm_setzero_si128(), minusCountB = _mm_setzero_si128();  // a true lane is -1
    auto notAbove = [u](const double* at) { return _mm_castpd_si128(_mm_cmpngt_pd(_mm_loadu_pd(at), u)); };
    std::int64_t m = 1;  // index of breakpoint m + 1
    for (; m + 4 <= n - 1; m += 4) {
        minusCountA = _mm_add_epi64(minusCountA, notAbove(axis + m));
        minusCountB = _mm_add_epi64(minusCountB, notAbove(axis + m + 2));
    }
    if (m + 2 <= n - 1) {
        minusCountA = _mm_add_epi64(minusCountA, notAbove(axis + m));
        m += 2;
    }
    if (m < n - 1) {
        const __m128d last = _mm_cmpngt_sd(_mm_load_sd(axis + m), u);
        minusCountB = _mm_add_epi64(minusCountB, _mm_move_epi64(_mm_castpd_si128(last)));
    }
    const __m128i minusCount = _mm_add_epi64(minusCountA, minusCountB);
    return 1 - _mm_cvtsi128_si64(minusCount) - _mm_cvtsi128_si64(_mm_unpackhi_epi64(minusCount, minusCount));
}

bool outsideRange(const Curve& c, std::int64_t i, double x) {
    return (i == 1 && x < c.xAt(1)) || (i == c.n - 1 && x > c.xAt(c.n));
}

double secant(const Curve& c, std::int64_t k) { return (c.yAt(k + 1) - c.yAt(k)) / (c.xAt(k + 1) - c.xAt(k)); }

// Derivative at x_k of the parabola through breakpoints k - 1, k, k + 1.
double threePointSlope(const Curve& c, std::int64_t k) {
    const double hLeft = c.xAt(k) - c.xAt(k - 1);
    const double hRight = c.xAt(k + 1) - c.xAt(k);
    return (hRight * secant(c, k - 1) + hLeft * secant(c, k)) / (hLeft + hRight);
}

// The straight segment from (x0, y0) to (x1, y1) at x: its value (order 0), slope (order 1), or 0 above.
// Only what the order needs is computed, so that enabled floating-point traps fire where they always have.
[[gnu::always_inline]] inline AxisResult straightBetween(double x0, double x1, double y0, double y1, double x,
                                                         std::int64_t order) {
    const double h = x1 - x0;
    if (order == 0) {
        const double w = (x1 - x) / h;
        return valueOf(w * y0 + (1 - w) * y1);
    }
    if (order == 1) return valueOf((y1 - y0) / h);
    return kZero;
}

AxisResult straightSegment(const Curve& c, std::int64_t i, double x, std::int64_t order) {
    return straightBetween(c.xAt(i), c.xAt(i + 1), c.yAt(i), c.yAt(i + 1), x, order);
}

// Straight segments on interval i of an axis with two breakpoints at least, given the interval's ordinates:
// the end value held beyond the ends with extrapolation 1, else the segment's line continued.
[[gnu::always_inline]] inline AxisResult straightAlong(const Curve& axis, std::int64_t i, double x, double y0,
                                                       double y1, std::int64_t order, std::int64_t extrapolation) {
    const bool below = i == 1 && x < axis.xAt(1);
    const bool above = i == axis.n - 1 && x > axis.xAt(axis.n);
    if ((below || above) && extrapolation == kHold) return order == 0 ? valueOf(below ? y0 : y1) : kZero;
    return straightBetween(axis.xAt(i), axis.xAt(i + 1), y0, y1, x, order);
}

// Line through the end breakpoint `end` and its neighbour `inner`, continued beyond the end.
AxisResult endLine(const Curve& c, std::int64_t end, std::int64_t inner, double x, std::int64_t order) {
    const double s = (c.yAt(end) - c.yAt(inner)) / (c.xAt(end) - c.xAt(inner));
    if (order == 0) return valueOf(c.yAt(end) + (x - c.xAt(end)) * s);
    if (order == 1) return valueOf(s);
    return kZero;
}

AxisResult firstParabola(const Curve& c, double x, std::int64_t order) {
    const double p = threePointSlope(c, 2);
    const double h = c.xAt(2) - c.xAt(1), a = x - c.xAt(1), b = x - c.xAt(2);
    const double y1 = c.yAt(1), y2 = c.yAt(2);
    switch (order) {
        case 0: return valueOf((h * a * b * p + b * b * y1 - a * (2 * b - a) * y2) / (h * h));
        case 1: return valueOf((h * (a + b) * p - 2 * b * (y2 - y1)) / (h * h));
        case 2: return valueOf(2 * (h * p + y1 - y2) / (h * h));
        default: return kZero;
    }
}

AxisResult lastParabola(const Curve& c, double x, std::int64_t order) {
    const std::int64_t n = c.n;
    const double p = threePointSlope(c, n - 1);
    const double h = c.xAt(n) - c.xAt(n - 1), a = x - c.xAt(n - 1), b = x - c.xAt(n);
    const double yn = c.yAt(n), yp = c.yAt(n - 1);
    switch (order) {
        case 0: return valueOf((a * a * yn - h * a * b * p - b * (2 * a - b) * yp) / (h * h));
        case 1: return valueOf((2 * a * (yn - yp) - h * (a + b) * p) / (h * h));
        case 2: return valueOf(2 * (yn - yp - h * p) / (h * h));
        default: return kZero;
    }
}

AxisResult cubicSegment(const Curve& c, std::int64_t i, double x, std::int64_t order, double si, double sj) {
    const double h = c.xAt(i + 1) - c.xAt(i), a = x - c.xAt(i), b = x - c.xAt(i + 1);
    const double yi = c.yAt(i), yj = c.yAt(i + 1), delta = yj - yi;
    const double h3 = h * h * h;
    switch (order) {
        case 0: return valueOf(((3 * a - b) * b * b * yi - (3 * b - a) * a * a * yj + h * a * b * (b * si + a * sj)) / h3);
        case 1: return valueOf((h * (b * (2 * a + b) * si + a * (a + 2 * b) * sj) - 6 * a * b * delta) / h3);
        case 2: return valueOf(2 * (h * ((a + 2 * b) * si + (2 * a + b) * sj) - 3 * (a + b) * delta) / h3);
        default: return valueOf(6 * (h * (si + sj) - 2 * delta) / h3);
    }
}

// Smoothness 1 on interval i: end parabola, cubic Hermite segment, or the straight segment when neither
// neighbour of the interval can give a three-point slope.
AxisResult smoothSegment(const Curve& c, std::int64_t i, double x, std::int64_t order, std::int64_t extrapolation,
                         Rules rules) {
    const std::int64_t n = c.n;
    const bool oneInput = rules == Rules::OneInput;
    const bool leftUsable = i > 1 && (!oneInput || c.xAt(i - 1) != c.xAt(i));
    const bool rightUsable = i < n - 1 && (!oneInput || c.xAt(i + 1) != c.xAt(i + 2));
    if (!leftUsable && !rightUsable) return straightSegment(c, i, x, order);
    if (extrapolation == kEndCurve && i == 1) return firstParabola(c, x, order);
    if (extrapolation == kEndCurve && i == n - 1) return lastParabola(c, x, order);
    const double d = secant(c, i);
    double si = d, sj = d;
    if (i == 1) {
        if (extrapolation == kHold) si = 0.0;
    } else if (leftUsable) {
        si = threePointSlope(c, i);
    }
    if (i == n - 1) {
        if (extrapolation == kHold) sj = 0.0;
    } else if (rightUsable) {
        sj = threePointSlope(c, i + 1);
    }
    return cubicSegment(c, i, x, order, si, sj);
}

// Evaluation on interval i once the extrapolation-0 test has passed and smoothness is 0 or 1.
AxisResult evaluateInterval(const Curve& c, std::int64_t i, double x, std::int64_t order, std::int64_t smoothness,
                            std::int64_t extrapolation, Rules rules) {
    const std::int64_t n = c.n;
    if (n == 1) return order == 0 ? valueOf(c.yAt(1)) : kZero;
    if (rules == Rules::OneInput && c.xAt(i) == c.xAt(i + 1)) {
        if (order != 0) return kZero;
        return valueOf(x < c.xAt(i) ? c.yAt(i) : c.yAt(i + 1));
    }
    const bool below = i == 1 && x < c.xAt(1);
    const bool above = i == n - 1 && x > c.xAt(n);
    if (below || above) {
        if (extrapolation == kHold) return order == 0 ? valueOf(c.yAt(below ? 1 : n)) : kZero;
        if (extrapolation == kEndLine && smoothness == kCubic)
            return below ? endLine(c, 1, 2, x, order) : endLine(c, n, n - 1, x, order);
    }
    if (smoothness == kStraight || (rules == Rules::TwoInput && n == 2)) return straightSegment(c, i, x, order);
    return smoothSegment(c, i, x, order, extrapolation, rules);
}

// The checks both lookups begin with. Returns false with the result already in `result`.
[[gnu::always_inline]] inline bool admit(const TableCatalog& catalog, std::int64_t tableID, std::int64_t minOrder,
                                         std::int64_t maxOrder, double& result) {
    if (tableID < 1 || tableID > catalog.count) {
        result = kNaN;
        return false;
    }
    const std::int64_t k = tableID - 1;
    if (!validCodes(catalog.smoothness[k], catalog.extrapolation[k]) || catalog.rows[k] < 1 || catalog.columns[k] < 1) {
        result = kNaN;
        return false;
    }
    // No call site asks for a negative order; it gets the answer of an order the curve does not have.
    if (minOrder < 0 || maxOrder > highestOrder(catalog.smoothness[k])) {
        result = 0.0;
        return false;
    }
    return true;
}

constexpr int kMaxColumnWindow = 4;

}  // namespace

double catalogLookup1D(const TableCatalog& catalog, std::int64_t tableID, std::int64_t column, double x,
                       std::int64_t order) {
    double result;
    if (!admit(catalog, tableID, order, order, result)) return result;
    const std::int64_t k = tableID - 1;
    const std::int64_t columns = catalog.columns[k];
    if (column < 1 || column > columns) return kNaN;
    const double* data = catalog.data[k];
    const double* abscissae = catalog.axes ? catalog.axes[k].abscissae : nullptr;
    const Curve c{abscissae ? abscissae : data, abscissae ? 1 : columns, data + (column - 1), columns, 1,
                  catalog.rows[k]};
    const std::int64_t i = abscissae ? countInterval(abscissae, c.n, x) : findInterval(c, x);
    const std::int64_t smoothness = catalog.smoothness[k], extrapolation = catalog.extrapolation[k];
    if (extrapolation == kNone && outsideRange(c, i, x)) return kNaN;
    if (c.n == 1) return order == 0 ? c.yAt(1) : 0.0;
    if (smoothness == kConstant) return x >= c.xAt(i + 1) ? c.yAt(i + 1) : c.yAt(i);
    if (smoothness == kStraight && c.xAt(i) != c.xAt(i + 1))
        return straightAlong(c, i, x, c.yAt(i), c.yAt(i + 1), order, extrapolation).value;
    return evaluateInterval(c, i, x, order, smoothness, extrapolation, Rules::OneInput).value;
}

double catalogLookup2D(const TableCatalog& catalog, std::int64_t tableID, double u1, double u2, std::int64_t order1,
                       std::int64_t order2) {
    double result;
    if (!admit(catalog, tableID, std::min(order1, order2), std::max(order1, order2), result)) return result;
    const std::int64_t k = tableID - 1;
    const std::int64_t columns = catalog.columns[k];
    const std::int64_t M = catalog.rows[k] - 1, N = columns - 1;
    if (M < 1 || N < 1) return kNaN;
    const double* data = catalog.data[k];
    const std::int64_t smoothness = catalog.smoothness[k], extrapolation = catalog.extrapolation[k];
    auto f = [&](std::int64_t i, std::int64_t j) { return data[i * columns + j]; };

    // Both axes, breakpoints counted from 1: the row axis down column 0, the column axis along row 0, or
    // their contiguous copies where the catalog has them.
    const TableAxes* axes = catalog.axes ? &catalog.axes[k] : nullptr;
    if (axes && !(axes->rowAxis && axes->columnAxis)) axes = nullptr;
    const Curve rowAxis = axes ? Curve{axes->rowAxis, 1, nullptr, 0, 1, M}
                               : Curve{data + columns, columns, nullptr, 0, 1, M};
    const Curve columnAxis{axes ? axes->columnAxis : data + 1, 1, nullptr, 0, 1, N};
    std::int64_t i = axes ? countInterval(rowAxis.x, M, u1) : findIntervalFromAbove(rowAxis, u1);
    std::int64_t j = axes ? countInterval(columnAxis.x, N, u2) : findIntervalFromAbove(columnAxis, u2);
    if (extrapolation == kNone && (outsideRange(rowAxis, i, u1) || outsideRange(columnAxis, j, u2))) return kNaN;
    if (smoothness == kConstant) {
        if (M > 1 && u1 > rowAxis.xAt(i + 1)) ++i;
        if (N > 1 && u2 > columnAxis.xAt(j + 1)) ++j;
        return f(i, j);
    }

    // Straight segments: columns j and j + 1 along the row axis, then the two results across.
    if (smoothness == kStraight && M > 1 && N > 1) {
        const double* cell = data + (i * columns + j);  // f(i, j)
        const AxisResult left = straightAlong(rowAxis, i, u1, cell[0], cell[columns], order1, extrapolation);
        if (left.zero) return 0.0;
        const AxisResult right = straightAlong(rowAxis, i, u1, cell[1], cell[columns + 1], order1, extrapolation);
        if (right.zero) return 0.0;
        const AxisResult r = straightAlong(columnAxis, j, u2, left.value, right.value, order2, extrapolation);
        return r.zero ? 0.0 : r.value;
    }

    // Row pass over the columns that the column pass reads, then the column pass over its results.
    std::int64_t first = j, last = j;
    if (N > 1) last = j + 1;
    if (smoothness == kCubic && N > 2) {
        if (j > 1) first = j - 1;
        if (j < N - 1) last = j + 2;
    }
    double window[kMaxColumnWindow];
    for (std::int64_t col = first; col <= last; ++col) {
        const Curve along{rowAxis.x, rowAxis.xStride, data + columns + col, columns, 1, M};
        const AxisResult r = evaluateInterval(along, i, u1, order1, smoothness, extrapolation, Rules::TwoInput);
        if (r.zero) return 0.0;
        window[col - first] = r.value;
    }
    const Curve across{columnAxis.x, 1, window, 1, first, N};
    const AxisResult r = evaluateInterval(across, j, u2, order2, smoothness, extrapolation, Rules::TwoInput);
    return r.zero ? 0.0 : r.value;
}

double tableLookup1D(std::int64_t tableID, std::int64_t column, double x, std::int64_t order) {
    return catalogLookup1D(tableCatalog, tableID, column, x, order);
}

double tableLookup2D(std::int64_t tableID, double u1, double u2, std::int64_t order1, std::int64_t order2) {
    return catalogLookup2D(tableCatalog, tableID, u1, u2, order1, order2);
}
