// Entry points of model code for characteristic curves: columns, all columns, families over an
// interpolated family parameter, and the first and second time derivatives of the chain rule.
#include <cstddef>

#include "vek_curves.h"

namespace {

// Checks the arguments of model calls and turns them into evaluations by CurveValue,
// CurveDerivative and CurveSecondDerivative. Family calls first bracket the parameter p between
// two columns, evaluate both and then interpolate or take a difference quotient. Time derivatives
// multiply those results by the rates of x and p. Evaluations made within one call share the same
// state and zero pointer, so what the last one writes there is what remains.
bool Ready(const CurveTable* curve, CurveState** state, const RuntimeRecord* record) {
    return curve && state && record;
}

bool InColumns(const CurveTable* curve, int32_t column) { return column >= 0 && column < curve->columnCount; }

// f'·d1 + f''·d2², a term skipped when its factor is 0 (so that its evaluation cannot trap or set state).
double ChainSecond(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                   int32_t column, double dx, double ddx) {
    // The curvature is evaluated second, so a zero value it writes replaces that of the slope.
    // With f' = 3, f'' = 5, dx = 2 and ddx = 1 the result is 3 + 20 = 23.
    double result = 0.0;
    if (ddx != 0.0) result += CurveDerivative(curve, state, record, zero, x, column, 0) * ddx;
    if (dx != 0.0) result += CurveSecondDerivative(curve, state, record, zero, x, column) * dx * dx;
    return result;
}

// The two columns around p and the position f of p between their parameters.
struct Bracket {
    // Column indices, both -1 when no bracket exists and equal when one column alone applies.
    int32_t lo, hi;
    // f is 0 at the lower and 1 at the upper column and leaves that range when p lies outside the
    // parameters; span is the parameter distance between the two. Both stay 0 unless two different
    // columns are found.
    double f, span;
    bool valid() const { return lo >= 0 && hi >= 0; }
    bool single() const { return lo == hi; }
};

Bracket BracketOf(const CurveTable* curve, double p) {
    Bracket b{};
    CurveFindColumns(curve, p, &b.lo, &b.hi);
    if (b.valid() && !b.single()) {
        // Parameters 10 and 20 with p = 25 give span 10 and f = 1.5, so a family is extended
        // linearly beyond its outer columns.
        const double plo = CurveColumnParameter(curve, b.lo);
        b.span = CurveColumnParameter(curve, b.hi) - plo;
        b.f = (p - plo) / b.span;
    }
    return b;
}

using ColumnOperation = double (*)(const CurveTable*, CurveState**, RuntimeRecord*, double*, double, int32_t);

// Value and Slope fix the trailing relative argument at 0, which gives them the signature of
// ColumnOperation. CurveSecondDerivative has that signature already and is passed directly.
double Value(const CurveTable* c, CurveState** s, RuntimeRecord* r, double* z, double x, int32_t k) {
    return CurveValue(c, s, r, z, x, k, 0);
}
double Slope(const CurveTable* c, CurveState** s, RuntimeRecord* r, double* z, double x, int32_t k) {
    return CurveDerivative(c, s, r, z, x, k, 0);
}

// The operation of the two bracketing columns interpolated at f (the lower column alone when they coincide).
double Interpolated(ColumnOperation op, const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                    double* zero, double x, const Bracket& b) {
    // An invalid bracket, as from a family without columns or a NaN parameter among several
    // columns, ends here before an index of -1 is used.
    if (!b.valid()) return 0.0;
    const double vlo = op(curve, state, record, zero, x, b.lo);
    if (b.single()) return vlo;
    const double vhi = op(curve, state, record, zero, x, b.hi);
    return vlo + (vhi - vlo) * b.f;
}

// The difference quotient of the operation along the family parameter (0 on a single column).
double AcrossColumns(ColumnOperation op, const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                     double* zero, double x, const Bracket& b) {
    // This return also keeps the division below from using the span of 0 that a single column
    // leaves.
    if (!b.valid() || b.single()) return 0.0;
    const double vlo = op(curve, state, record, zero, x, b.lo);
    const double vhi = op(curve, state, record, zero, x, b.hi);
    return (vhi - vlo) / b.span;
}

} // namespace

extern "C" {

// Evaluates the first column whatever the number of columns.
double CurveEvaluate(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x) {
    if (!Ready(curve, state, record)) return 0.0;
    return CurveValue(curve, state, record, zero, x, 0, 0);
}

double CurveEvaluateColumn(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                           double x, int32_t column) {
    // A column outside the curve returns here, before the state or the zero value is touched.
    if (!Ready(curve, state, record) || !InColumns(curve, column)) return 0.0;
    return CurveValue(curve, state, record, zero, x, column, 0);
}

// The *At variants check the column against the curve too: a column past the last one reads nothing.
double CurveEvaluateColumnAt(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                             double x, int32_t column) {
    // Tests the lower bound alone; null pointers and the upper bound are rejected by the
    // precondition check inside CurveValue.
    if (column < 0) return 0.0;
    return CurveValue(curve, state, record, zero, x, column, 0);
}

double CurveDerivativeColumnAt(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                               double x, int32_t column) {
    if (column < 0) return 0.0;
    return CurveDerivative(curve, state, record, zero, x, column, 0);
}

double CurveSecondDerivativeColumnAt(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                     double* zero, double x, int32_t column) {
    if (column < 0) return 0.0;
    return CurveSecondDerivative(curve, state, record, zero, x, column);
}

void CurveEvaluateAll(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                      double* out) {
    // out needs room for columnCount values and keeps its old contents when this check fails.
    if (!Ready(curve, state, record) || !out) return;
    // The columns are evaluated in ascending order through one state, so decisions committed for
    // one column are what the next one starts from.
    for (int32_t i = 0; i < curve->columnCount; ++i) out[i] = CurveValue(curve, state, record, zero, x, i, 0);
}

double CurveFamilyValue(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                        double p) {
    // Only the curve is tested here; a null state or record makes the column evaluations return 0,
    // and the interpolation of zeros is 0.
    if (!curve) return 0.0;
    return Interpolated(Value, curve, state, record, zero, x, BracketOf(curve, p));
}

double CurveFamilyEvaluate(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                           double x, double p) {
    if (!Ready(curve, state, record)) return 0.0;
    return CurveFamilyValue(curve, state, record, zero, x, p);
}

// Selector 0 asks for the derivative along x, interpolated between the columns, and selector 1 for
// the derivative along p, the difference quotient of their values. Other selectors give 0.
double CurveFamilyDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                             double x, double p, int32_t selector) {
    if (!Ready(curve, state, record)) return 0.0;
    const Bracket b = BracketOf(curve, p);
    if (selector == 0) return Interpolated(Slope, curve, state, record, zero, x, b);
    if (selector == 1) return AcrossColumns(Value, curve, state, record, zero, x, b);
    return 0.0;
}

// Selector 0 is the curvature along x. Selector 1 is the mixed derivative in x and p, taken as the
// change of slope between the two columns per unit of p.
double CurveFamilySecondDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                   double* zero, double x, double p, int32_t selector) {
    if (!Ready(curve, state, record)) return 0.0;
    const Bracket b = BracketOf(curve, p);
    if (selector == 0) return Interpolated(CurveSecondDerivative, curve, state, record, zero, x, b);
    if (selector == 1) return AcrossColumns(Slope, curve, state, record, zero, x, b);
    return 0.0;
}

double CurveTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                           double x, double dx) {
    // With dx = 0 or a column count other than 1 the result is 0 without an evaluation, so the
    // zero value and the state stay as they were.
    if (!Ready(curve, state, record) || dx == 0.0 || curve->columnCount != 1) return 0.0;
    return CurveDerivative(curve, state, record, zero, x, 0, 0) * dx;
}

double CurveSecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                 double x, double dx, double ddx) {
    if (!Ready(curve, state, record)) return 0.0;
    return ChainSecond(curve, state, record, zero, x, 0, dx, ddx);
}

double CurveColumnTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                 double x, int32_t column, double dx) {
    if (!Ready(curve, state, record) || !InColumns(curve, column)) return 0.0;
    // The slope is evaluated even when dx is 0, so the state and the zero value are still updated.
    return CurveDerivative(curve, state, record, zero, x, column, 0) * dx;
}

double CurveColumnSecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                       double* zero, double x, int32_t column, double dx, double ddx) {
    if (!Ready(curve, state, record) || !InColumns(curve, column)) return 0.0;
    return ChainSecond(curve, state, record, zero, x, column, dx, ddx);
}

void CurveAllTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                            double x, double dx, double* out) {
    // As in CurveEvaluateAll, out holds one value per column and is left alone when a pointer is
    // missing.
    if (!Ready(curve, state, record) || !out) return;
    for (int32_t i = 0; i < curve->columnCount; ++i)
        out[i] = dx == 0.0 ? 0.0 : CurveDerivative(curve, state, record, zero, x, i, 0) * dx;
}

void CurveAllSecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                  double x, double dx, double ddx, double* out) {
    if (!Ready(curve, state, record) || !out) return;
    for (int32_t i = 0; i < curve->columnCount; ++i) out[i] = ChainSecond(curve, state, record, zero, x, i, dx, ddx);
}

double CurveFamilyTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                 double x, double p, double dx, double dp) {
    if (!Ready(curve, state, record)) return 0.0;
    double result = 0.0;
    // The x part comes before the p part. With slope 2, dx = 0.5, a quotient of 3 across the
    // columns and dp = 1 the sum is 1 + 3 = 4.
    if (dx != 0.0) result += CurveFamilyDerivative(curve, state, record, zero, x, p, 0) * dx;
    if (dp != 0.0) result += CurveFamilyDerivative(curve, state, record, zero, x, p, 1) * dp;
    return result;
}

double CurveFamilySecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                       double* zero, double x, double p, double dx, double dp, double ddx,
                                       double ddp) {
    // Sums f_x·ddx + f_xx·dx² + 2·f_xp·dx·dp + f_p·ddp. A term in dp² is absent because the family
    // is linear in p between two columns, which makes its second derivative in p zero there.
    if (!Ready(curve, state, record)) return 0.0;
    double result = 0.0;
    if (ddx != 0.0) result += CurveFamilyDerivative(curve, state, record, zero, x, p, 0) * ddx;
    if (dx != 0.0) {
        result += CurveFamilySecondDerivative(curve, state, record, zero, x, p, 0) * dx * dx;
        if (dp != 0.0) result += 2 * CurveFamilySecondDerivative(curve, state, record, zero, x, p, 1) * dx * dp;
    }
    if (ddp != 0.0) result += CurveFamilyDerivative(curve, state, record, zero, x, p, 1) * ddp;
    return result;
}

double TableRowValue(const void* ignored, int32_t row, int32_t column, const double* const* table) {
    (void)ignored;
    // Rows count from 1 and columns from 0: row 1, column 0 reads table[0][0]. The upper ends are
    // not tested, so callers must keep both indices within the table.
    if (!table || row < 1 || column < 0 || !table[row - 1]) return 0.0;
    return table[row - 1][column];
}

// Interpolates on the segment stored in index without searching, so x may lie outside it and then
// follows the extended line. Abscissas 0 and 2 with ordinates 1 and 5, index 0 and x = 0.5 give 1
// + 4·0.5/2 = 2.
double LinearLookupCached(const LinearLookupRecord* lookup, double x) {
    if (!lookup || !lookup->abscissas || !lookup->ordinates || lookup->index < 0 || lookup->index >= lookup->count)
        return 0.0;
    const int32_t i = lookup->index;
    // The last point is paired with the first one, which keeps j inside the arrays.
    const int32_t j = i + 1 >= lookup->count ? 0 : i + 1;
    const double* a = lookup->abscissas;
    const double* y = lookup->ordinates;
    // Coincident abscissas would divide by zero; a table of one point also ends here, because i
    // and j are then both 0.
    if (a[i] == a[j]) return y[i];
    return y[i] + (y[j] - y[i]) * (x - a[i]) / (a[j] - a[i]);
}

} // extern "C"
