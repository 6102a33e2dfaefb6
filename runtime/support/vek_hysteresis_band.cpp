// The band of a hysteresis curve: branch and centre values and derivatives with the band's point symmetry
// below its first abscissa, and the range ratios of the absolute branches.
#include <cmath>

#include "vek_hysteresis.h"

#include "vek_curve_internal.h"

namespace {

// Evaluates the three columns of a band curve, the centre as stored and each branch with the
// centre added, and fills their range ratio caches. The branch functions all go through Branch,
// which below the first abscissa of a mirrored band reads the other branch at the reflected point,
// and ColumnOp then calls the curve operation for the wanted order. The centre functions use
// column 0 directly, and the time derivatives build on them by the chain rule.
constexpr int32_t kCenter = 0, kFirst = 1, kSecond = 2;

// Column 0's flag decides for the whole band. The test is strict, so x on the first abscissa is
// evaluated normally. Its null checks also cover Reflected, which has none.
bool BandMirrored(const CurveTable* curve, double x) {
    return curve && curve->columns && curve->abscissas && curve->pointCount > 0 &&
           (curve->columns[0].flags & VEK_CURVE_MIRROR) && x < curve->abscissas[0];
}

// With a first abscissa of 1, x = -2 is evaluated at 4.
double Reflected(const CurveTable* curve, double x) { return 2 * curve->abscissas[0] - x; }

enum class Order { Value, Slope, Curvature };

// The second derivative takes no relative argument, so relative matters only for value and slope.
double ColumnOp(Order order, const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                double x, int32_t column, int32_t relative) {
    switch (order) {
    case Order::Value: return CurveValue(curve, state, record, zero, x, column, relative);
    case Order::Slope: return CurveDerivative(curve, state, record, zero, x, column, relative);
    default: return CurveSecondDerivative(curve, state, record, zero, x, column);
    }
}

double Branch(Order order, double x, int32_t column, const CurveTable* curve, CurveState** state,
              RuntimeRecord* record, double* zero) {
    if (BandMirrored(curve, x)) {
        // The symmetry turns the upper branch into the negated lower one, so the columns change
        // places. With a first abscissa of 0, the first branch at -2 is minus the second branch at
        // 2.
        const int32_t other = column == kFirst ? kSecond : kFirst;
        // -f(2 x[0] - x): its slope is f', its curvature -f''.
        const double result = ColumnOp(order, curve, state, record, zero, Reflected(curve, x), other, 1);
        return order == Order::Slope ? result : -result;
    }
    // Relative 1 adds column 0, since the branch columns hold only their distance from the centre.
    return ColumnOp(order, curve, state, record, zero, x, column, 1);
}

int32_t Selected(int32_t selector) { return selector ? kFirst : kSecond; }

// The absolute value of a branch at the first point; a column that is absent or has no ordinates
// contributes 0.
double FirstOrdinate(const CurveTable* curve, int32_t column) {
    if (column >= curve->columnCount || !curve->ordinates || !curve->ordinates[column]) return 0.0;
    return CurveColumnValue(curve->ordinates[column], curve, 0, 1);
}

// A column has room for one ratio, so every caller must use the same relative setting for it. A
// valid entry is never recomputed here, even if the ordinates change afterwards. The caller checks
// that the cache array exists.
void FillRatio(const CurveTable* curve, int32_t column, int32_t relative) {
    if (column >= curve->columnCount) return;
    RangeRatioCache& cache = curve->ratioCache[column];
    if (cache.valid) return;
    cache.ratio = CurveRangeRatio(curve, column, relative);
    cache.valid = 1;
}

} // namespace

extern "C" {

// These six pass no zero-function slot; the selector variants further down hand theirs on to the
// curve operation.
double BandFirstBranchValue(double x, const CurveTable* c, CurveState** s, RuntimeRecord* r) {
    return Branch(Order::Value, x, kFirst, c, s, r, nullptr);
}
double BandSecondBranchValue(double x, const CurveTable* c, CurveState** s, RuntimeRecord* r) {
    return Branch(Order::Value, x, kSecond, c, s, r, nullptr);
}
double BandFirstBranchDerivative(double x, const CurveTable* c, CurveState** s, RuntimeRecord* r) {
    return Branch(Order::Slope, x, kFirst, c, s, r, nullptr);
}
double BandSecondBranchDerivative(double x, const CurveTable* c, CurveState** s, RuntimeRecord* r) {
    return Branch(Order::Slope, x, kSecond, c, s, r, nullptr);
}
double BandFirstBranchSecondDerivative(double x, const CurveTable* c, CurveState** s, RuntimeRecord* r) {
    return Branch(Order::Curvature, x, kFirst, c, s, r, nullptr);
}
double BandSecondBranchSecondDerivative(double x, const CurveTable* c, CurveState** s, RuntimeRecord* r) {
    return Branch(Order::Curvature, x, kSecond, c, s, r, nullptr);
}
double BandBranchValue(double x, int32_t selector, const CurveTable* c, CurveState** s, RuntimeRecord* r, double* z) {
    return Branch(Order::Value, x, Selected(selector), c, s, r, z);
}
double BandBranchDerivative(double x, int32_t selector, const CurveTable* c, CurveState** s, RuntimeRecord* r,
                            double* z) {
    return Branch(Order::Slope, x, Selected(selector), c, s, r, z);
}
double BandBranchSecondDerivative(double x, int32_t selector, const CurveTable* c, CurveState** s,
                                  RuntimeRecord* r, double* z) {
    return Branch(Order::Curvature, x, Selected(selector), c, s, r, z);
}

double BandCenterValue(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero) {
    const double value = CurveValue(curve, state, record, zero, x, kCenter, 0);
    if (!BandMirrored(curve, x)) return value;
    return value + FirstOrdinate(curve, kFirst) + FirstOrdinate(curve, kSecond);
}

double BandCenterDerivative(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                            double* zero) {
    // Below a mirrored band's first abscissa the centre is the mirrored column 0 plus constants: column 0's
    // own derivatives are the centre's.
    return ColumnOp(Order::Slope, curve, state, record, zero, x, kCenter, 0);
}

double BandCenterSecondDerivative(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                  double* zero) {
    return ColumnOp(Order::Curvature, curve, state, record, zero, x, kCenter, 0);
}

double BandCenterTimeDerivative(double x, double dx, const CurveTable* curve, CurveState** state,
                                RuntimeRecord* record, double* zero) {
    // A resting input needs no evaluation; the zero-function slot is then left as it was.
    if (dx == 0.0 || !curve || !state || !record) return 0.0;
    return BandCenterDerivative(x, curve, state, record, zero) * dx;
}

// Chain rule c'·ddx + c''·dx². With c' = 2, c'' = 3, dx = 4 and ddx = 5 the result is 10 + 48 =
// 58. Terms with a zero factor are not evaluated, so with both rates at 0 the zero-function slot
// stays unwritten.
double BandCenterSecondTimeDerivative(double x, double dx, double ddx, const CurveTable* curve,
                                      CurveState** state, RuntimeRecord* record, double* zero) {
    if (!curve || !state || !record) return 0.0;
    double result = 0.0;
    if (ddx != 0.0) result += BandCenterDerivative(x, curve, state, record, zero) * ddx;
    if (dx != 0.0) result += BandCenterSecondDerivative(x, curve, state, record, zero) * dx * dx;
    return result;
}

// Unusable input gives the neutral ratio 1.0. The ratio is taken over the values CurveColumnValue
// returns, so a relative column is measured as the absolute branch and not as its distance from
// the centre.
double CurveRangeRatio(const CurveTable* curve, int32_t column, int32_t relative) {
    if (!curve || !curve->ordinates || !curve->abscissas || column < 0 || column >= curve->columnCount ||
        !curve->ordinates[column] || curve->pointCount < 1)
        return 1.0;
    const double* y = curve->ordinates[column];
    return vek_curves::RangeRatioOf(curve->pointCount, curve->abscissas,
                                    [&](int32_t i) { return CurveColumnValue(y, curve, i, relative); });
}

// Runs at the start of every hysteresis operation and costs little once the entries are valid.
// Other curve kinds are left alone, because their columns 1 and 2 need not be relative to column
// 0.
void CurvePrepareBand(const CurveTable* curve) {
    if (!curve || curve->kind != VEK_CURVE_KIND_BAND || !curve->ratioCache) return;
    FillRatio(curve, kCenter, 0);
    FillRatio(curve, kFirst, 1);
    FillRatio(curve, kSecond, 1);
}

} // extern "C"
