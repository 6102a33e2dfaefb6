// Characteristic curves: range handling (extrapolation, periodic wrapping, mirroring) with the decisions held
// between events, interpolation on the committed segment, derivatives, families and chain-rule time
// derivatives.
#include "vek_curves.h"

#include <cmath>
#include <cstdio>

#include "vek_curve_internal.h"

using vek_curves::IsRounding;
using vek_curves::NearerKnot;
using vek_curves::RoundingTerm;

namespace {

// Evaluates one column of a curve or its derivatives at x. Place first maps x into the range by
// wrapping or mirroring and decides on extrapolation, then SegmentOf picks the segment, and the
// method's formula gives the result. The period, mirroring, extrapolation and interval live in
// CurveState; when a zero function is requested, the range decisions change in event mode alone,
// so the branch stays fixed between events. The zero value tells the caller when x crosses a point
// where a decision may change.
constexpr size_t kRangeMessageCapacity = 500;

// For these methods Place lets the segment be searched at any time; linear and constant curves
// keep theirs until a commit.
bool IsSmooth(int32_t method) { return method == VEK_CURVE_SPLINE || IsRounding(method); }

bool ValidColumn(const CurveTable* curve, int32_t column) { return column >= 0 && column < curve->columnCount; }

void ReportRangeError(const CurveTable& curve, double x, RuntimeRecord* record) {
    char text[kRangeMessageCapacity];
    // Cutting the name at 400 characters leaves room in the buffer for the x-value and the fixed
    // text.
    snprintf(text, sizeof text, "%.400s: x-value %g is out of range (no extrapolation)", curve.name ? curve.name : "",
             x);
    ModelAssert(0, nullptr, text, record, 0, -1, 0.0, nullptr);
}

// Where one column is evaluated at x, after the range handling and the commit of the held decisions.
struct Placement {
    // The abscissa after wrapping and mirroring, which can differ from the one passed in.
    double x;
    int32_t method;
    uint32_t flags;
    bool extrapolating; // the abscissa lies in the extrapolated range now
    bool mirroring;     // the abscissa lies in the mirrored range now
    bool free;          // the segment may be searched anew
    bool above;         // extrapolating above the range
};

// Needs at least two points with different end abscissas, since the period is their distance. The
// range decisions of this call go into p, while the mirroring applied to x follows the state.
Placement Place(const CurveTable& c, CurveState& state, RuntimeRecord* record, bool hasZero, double x,
                int32_t column, bool relative, bool reportRangeError) {
    const int32_t n = c.pointCount;
    const double xmin = c.abscissas[0], xmax = c.abscissas[n - 1];
    Placement p{};
    p.method = c.columns[column].method;
    p.flags = c.columns[column].flags;
    // A relative column is added to column 0 and therefore follows that column's mirroring.
    const bool mirrorFlag = ((relative ? c.columns[0].flags : p.flags) & VEK_CURVE_MIRROR) != 0;
    const bool extrapolateFlag = (p.flags & VEK_CURVE_EXTRAPOLATE) != 0;
    // Without a zero function nobody watches for crossings, so the decisions are renewed on every
    // such call.
    const bool commit = !hasZero || record->eventMode != 0;
    p.free = commit || IsSmooth(p.method);

    double periods = 0.0;
    bool extrapolate = extrapolateFlag, mirror = mirrorFlag, rangeError = false;
    const double passed = x;
    if (xmin <= x && x <= xmax) {
        extrapolate = mirror = false;
    } else if (p.flags & VEK_CURVE_PERIODIC) {
        const double P = xmax - xmin;
        // fmod keeps the sign of its first argument, hence the added period. In the range 0 … 10,
        // x = -3 leaves -3, which becomes 7 in period -1.
        double r = std::fmod(x - xmin, P);
        if (r < 0) r += P;
        periods = std::floor((x - r) / P + 0.5);
        x = r + xmin;
        if (x < xmin) x += P;
        else if (x > xmax) x -= P;
        // Keeps x on the held side of a period boundary. With range 0 … 10, held period 2 and x =
        // 19.9, wrapping gives 9.9 in period 1; subtracting 10 yields -0.1, which continues the
        // first segment instead of jumping to the last.
        if (!p.free) {
            if (state.periods > periods) x -= P;
            else if (state.periods < periods) x += P;
        }
        extrapolate = mirror = false;
    } else if (mirrorFlag && x < xmin) {
        mirror = true;
        // The mirror image is as wide as the range itself. For 0 … 10, x = -4 needs no
        // extrapolation, but x = -12 lies beyond the image and does.
        if (x >= 2 * xmin - xmax) extrapolate = false;
        else rangeError = !extrapolateFlag;
    } else if (mirrorFlag && x > xmax) {
        mirror = false;
        rangeError = !extrapolateFlag;
    } else {
        rangeError = !extrapolateFlag;
    }
    // The message carries x as passed. CurveValue asks for the report and CurveSlope does not, so
    // taking a derivative adds no second message.
    if (rangeError && reportRangeError) ReportRangeError(c, passed, record);

    if (commit) {
        state.periods = vek_curves::SaturatedInt(periods);
        state.extrapolating = extrapolate;
        state.mirrored = mirror;
    }
    // Uses the held decision, not the current one. While mirroring is still held, x = 0.1 with
    // xmin = 0 becomes -0.1, so the reflected branch runs on smoothly past the boundary until the
    // next commit.
    if (state.mirrored) x = 2 * xmin - x;
    p.x = x;
    p.extrapolating = extrapolate;
    p.mirroring = mirror;
    // Tested after mirroring: in the range 0 … 10, x = -12 has become 12 and extrapolates at the
    // upper end.
    p.above = x > xmax;
    return p;
}

// The usual preconditions of an evaluation; the state pointer must designate a state from two points on.
bool Usable(const CurveTable* curve, CurveState** state, const RuntimeRecord* record, int32_t column) {
    if (!curve || !state || !record || !curve->columns || !curve->ordinates || !curve->abscissas) return false;
    if (!ValidColumn(curve, column) || !curve->ordinates[column]) return false;
    return curve->pointCount < 2 || *state != nullptr;
}

// Bundles a curve with one column so that ordinates are read with the same relative setting
// throughout. It refers to the curve and must not outlive it.
struct Column {
    const CurveTable& curve;
    int32_t column;
    bool relative;
    double Y(int32_t i) const { return CurveColumnValue(curve.ordinates[column], &curve, i, relative); }
    // The view carries the column's own ordinates, so the range ratio of a relative column does
    // not include column 0.
    SegmentView View() const {
        const SegmentCoefficients* coefficients = curve.coefficients ? curve.coefficients[column] : nullptr;
        RangeRatioCache* cache = curve.ratioCache ? &curve.ratioCache[column] : nullptr;
        return SegmentView{curve.pointCount, curve.abscissas, curve.ordinates[column], coefficients, cache};
    }
    const SegmentCoefficients* Coefficients() const {
        return curve.coefficients ? curve.coefficients[column] : nullptr;
    }
};

// End knot, neighbour and segment of the extrapolated side.
struct EndPair {
    // For n = 5 the upper side gives end knot 4, neighbour 3 and segment 3; the lower side gives
    // 0, 1 and 0.
    int32_t e, n, s;
};
EndPair EndOf(int32_t n, bool above) { return above ? EndPair{n - 1, n - 2, n - 2} : EndPair{0, 1, 0}; }

// A spline continues with its slope at the end knot and a constant curve with slope 0. Linear and
// rounded methods use the chord of the end segment. At the upper end both differences are
// reversed, so their signs cancel.
double ExtrapolationSlope(const Column& col, const Placement& p, const EndPair& end) {
    const double* a = col.curve.abscissas;
    if (p.method == VEK_CURVE_SPLINE)
        return SplineSegmentDerivative(a[end.e], end.s, a, col.curve.ordinates[col.column], col.Coefficients(),
                                       (p.flags & VEK_CURVE_PERIODIC) != 0, &col.curve, col.relative);
    if (p.method == VEK_CURVE_CONSTANT) return 0.0;
    return (col.Y(end.n) - col.Y(end.e)) / FlooredDifference(a[end.n], a[end.e]);
}

// Signed distance to the nearer knot of segment b, positive inside it, negated on odd segments.
double KnotDistance(const double* a, int32_t n, int32_t b, double x) {
    // The alternating sign keeps the function continuous when the segment changes. With knots 0,
    // 1, 2 and segment 0, x = 0.9 gives 0.1 and x = 1.1 gives -0.1; after the change to segment 1
    // the distance 0.1 is negated to -0.1 again.
    double d;
    if (b + 1 >= n) d = x - a[b]; // the constant column's last knot: no right neighbour
    else d = std::fabs(x - a[b]) <= std::fabs(a[b + 1] - x) ? x - a[b] : a[b + 1] - x;
    return (b % 2) ? -d : d;
}

// The zero function of the derivative operations.
double DerivativeZero(const CurveTable& c, const CurveState& state, const Placement& p, int32_t b) {
    const double* a = c.abscissas;
    const int32_t n = c.pointCount;
    const double xmin = a[0], xmax = a[n - 1], x = p.x;
    const bool periodic = (p.flags & VEK_CURVE_PERIODIC) != 0;
    double z;
    if (IsRounding(p.method)) {
        // A rounded curve has no corners at its knots, so the mirror point is the one crossing to
        // watch; 1.0 signals none.
        z = p.mirroring ? x - xmin : 1.0;
    } else if (p.method == VEK_CURVE_SPLINE) {
        if (periodic) z = 1.0;
        else if (!p.extrapolating) z = (x - xmax) * (x - xmin);
        else z = p.above ? xmax - x : x - xmin;
    } else if (p.extrapolating && !periodic) {
        // Above the range the sign follows the parity that KnotDistance gives the last segment n -
        // 2: with n = 3 that is segment 1, so the distance is negated here too.
        z = p.above ? ((n % 2) ? -(xmax - x) : xmax - x) : x - xmin;
    } else {
        z = KnotDistance(a, n, b, x);
    }
    // Undoes the reflection of x. With xmin = 0 and x = -0.1 the mirrored distance is 0.1, and
    // negating it gives -0.1, the same value as before the mirroring was committed.
    return state.mirrored ? -z : z;
}

int32_t SegmentOf(const CurveTable& c, CurveState** state, RuntimeRecord* record, const Placement& p) {
    // The end segment is returned without being stored in the state. The stored interval can
    // therefore be stale on return from extrapolation, which is why the held extrapolating flag
    // forces a search below.
    if (p.extrapolating) return EndOf(c.pointCount, p.above).s;
    const int32_t search = p.free || (*state)->extrapolating;
    return CurveFindInterval(&c, state, record, p.x, p.method == VEK_CURVE_CONSTANT, search);
}

} // namespace

extern "C" {

double CurveColumnValue(const double* ordinates, const CurveTable* curve, int32_t index, int32_t relative) {
    if (!ordinates || index < 0) return 0.0;
    if (curve && index >= curve->pointCount) return 0.0;
    double y = ordinates[index];
    // A relative column holds offsets: 2 above a base ordinate of 10 reads 12. Comparing the
    // pointers keeps column 0 from being added to itself.
    if (relative && curve && curve->ordinates && curve->ordinates[0] && curve->ordinates[0] != ordinates)
        y += curve->ordinates[0][index];
    return y;
}

int32_t CurveFindInterval(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double x,
                          int32_t holdLast, int32_t search) {
    (void)record;
    if (!curve || !state || !*state || curve->pointCount <= 1) return 0;
    // The stored interval is both the start of this search and, when searching is off, the answer.
    const int32_t b =
        SegmentSearch(curve->abscissas, curve->pointCount, (*state)->interval, x, holdLast, search);
    (*state)->interval = b;
    return b;
}

double CurveValue(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                  int32_t column, int32_t relative) {
    if (!Usable(curve, state, record, column)) return 0.0;
    const CurveTable& c = *curve;
    const Column col{c, column, relative != 0};
    // A single point is a constant for every x; it needs no state and leaves the zero value
    // unwritten.
    if (c.pointCount == 1) return col.Y(0);
    if (c.pointCount < 1) return 0.0;

    const Placement p = Place(c, **state, record, zero != nullptr, x, column, relative != 0, true);
    const double* a = c.abscissas;
    double result;
    int32_t b;
    if (!p.extrapolating) {
        b = SegmentOf(c, state, record, p);
        if (b < 0) return 0.0;
        // At a knot the ordinate is returned exactly. Rounded methods are excluded because their
        // curve generally does not pass through the knot.
        if (p.x == a[b] && !IsRounding(p.method)) {
            result = col.Y(b);
        } else {
            switch (p.method) {
            case VEK_CURVE_LINEAR:
                // Between events b may be the held segment with x already past its end, and the
                // same line is then extended.
                result = col.Y(b) + (col.Y(b + 1) - col.Y(b)) * (p.x - a[b]) / (a[b + 1] - a[b]);
                break;
            case VEK_CURVE_SPLINE:
                result = SplineSegmentValue(p.x, b, a, c.ordinates[column], col.Coefficients(),
                                            (p.flags & VEK_CURVE_PERIODIC) != 0, &c, relative);
                break;
            case VEK_CURVE_CONSTANT:
                result = col.Y(b);
                break;
            case VEK_CURVE_HYPERBOLIC:
            case VEK_CURVE_CIRCULAR:
            case VEK_CURVE_PARABOLIC: {
                // The rounding term is measured from the ordinate of its knot, so the value and
                // the term must use the same k.
                const int32_t k = NearerKnot(a, b, p.x);
                const SegmentView view = col.View();
                result = col.Y(k) + RoundingTerm(p.method, &view, p.x, k, a[k], 0);
                break;
            }
            default:
                result = 0.0;
            }
        }
    } else {
        const EndPair end = EndOf(c.pointCount, p.above);
        b = end.s;
        // A straight line from the end knot: ordinate 5 at x = 10 with slope 2 gives 9 at x = 12.
        result = col.Y(end.e) + (p.x - a[end.e]) * ExtrapolationSlope(col, p, end);
    }
    // Mirroring reflects through the first point, in y as well as in x. With the first point (0,
    // 1) and the value 6 at x = 4, the result at x = -4 is 2 - 6 = -4.
    if ((*state)->mirrored) result = 2 * col.Y(0) - result;

    // Written after the segment is settled, because the knot distance depends on b. Smooth methods
    // watch the mirror point alone.
    if (zero) {
        double z;
        if (IsSmooth(p.method)) z = p.mirroring ? p.x - a[0] : 1.0;
        else if (p.extrapolating && b == 0 && !p.mirroring && !(p.flags & VEK_CURVE_PERIODIC)) z = p.x - a[0];
        else z = KnotDistance(a, c.pointCount, b, p.x);
        *zero = (*state)->mirrored ? -z : z;
    }
    return result;
}

} // extern "C"

namespace {

// First (order 1) or second (order 2) derivative with respect to x.
double CurveSlope(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                  int32_t column, bool relative, int order) {
    if (!Usable(curve, state, record, column) || curve->pointCount < 2) return 0.0;
    const CurveTable& c = *curve;
    const int32_t method = c.columns[column].method;
    // These derivatives are zero everywhere, so the call ends before the state or the zero value
    // is touched.
    if (method == VEK_CURVE_CONSTANT || (order == 2 && method == VEK_CURVE_LINEAR)) return 0.0;
    const Column col{c, column, relative};
    const Placement p = Place(c, **state, record, zero != nullptr, x, column, relative, false);
    const double* a = c.abscissas;
    const bool periodic = (p.flags & VEK_CURVE_PERIODIC) != 0;
    const int32_t b = SegmentOf(c, state, record, p);
    double result = 0.0;
    if (p.extrapolating) {
        // The extrapolated part is a straight line, so its second derivative keeps the initial 0.
        if (order == 1) result = ExtrapolationSlope(col, p, EndOf(c.pointCount, p.above));
    } else if (b >= 0) {
        if (p.method == VEK_CURVE_SPLINE) {
            result = order == 1 ? SplineSegmentDerivative(p.x, b, a, c.ordinates[column], col.Coefficients(),
                                                          periodic, &c, relative)
                                : SplineSegmentSecondDerivative(p.x, b, a, c.ordinates[column],
                                                                col.Coefficients(), periodic);
        } else if (IsRounding(p.method)) {
            const int32_t k = NearerKnot(a, b, p.x);
            const SegmentView view = col.View();
            result = RoundingTerm(p.method, &view, p.x, k, a[k], order);
        } else if (order == 1) {
            // The floored divisor keeps the slope finite when two neighbouring abscissas coincide
            // and the ordinates are finite.
            result = (col.Y(b + 1) - col.Y(b)) / FlooredDifference(a[b + 1], a[b]);
        }
    }
    if (zero) *zero = DerivativeZero(c, **state, p, b);
    // Mirrored: y(x) = 2 Y(0) - y(2 x[0] - x), so the slope keeps its sign and the curvature changes it.
    if (order == 2 && (*state)->mirrored) result = -result;
    return result;
}

} // namespace

extern "C" {

double CurveDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                       int32_t column, int32_t relative) {
    return CurveSlope(curve, state, record, zero, x, column, relative != 0, 1);
}

double CurveSecondDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                             double x, int32_t column) {
    // Second derivatives are taken without the base column; relative is fixed at false.
    return CurveSlope(curve, state, record, zero, x, column, false, 2);
}

double CurveColumnParameter(const CurveTable* curve, int32_t i) {
    // -1.0 stands for a column that does not exist. A real parameter can have the same value, so
    // callers that need certainty must check the index themselves.
    if (!curve || !curve->columns || i < 0 || i >= curve->columnCount) return -1.0;
    return curve->columns[i].parameter;
}

double CurveLastColumnParameter(const CurveTable* curve) {
    return curve ? CurveColumnParameter(curve, curve->columnCount - 1) : -1.0;
}

double CurveFirstColumnParameter(const CurveTable* curve) {
    return curve && curve->columnCount > 0 ? CurveColumnParameter(curve, 0) : -1.0;
}

// Expects ascending parameters. For 1, 2, 4 the value p = 3 gives columns 1 and 2, p = 2 gives
// column 1 twice, and p = 9 gives the outer pair 1 and 2 for extrapolation. p = 1 gives 0 and 1,
// since the search for a match starts at the second column. NaN among several columns leaves both
// at -1.
void CurveFindColumns(const CurveTable* curve, double p, int32_t* lower, int32_t* upper) {
    const int32_t m = curve ? curve->columnCount : 0;
    int32_t lo = -1, hi = -1;
    // With a single column both this branch and the next one yield 0 for both indices.
    if (p > CurveColumnParameter(curve, m - 1)) {
        hi = m - 1;
        lo = m - 2 > 0 ? m - 2 : 0;
    } else if (p < CurveColumnParameter(curve, 0)) {
        lo = 0;
        hi = m - 1 < 1 ? m - 1 : 1;
    } else if (m == 1) {
        lo = hi = 0;
    } else {
        for (int32_t i = 1; i < m; ++i) {
            const double pi = CurveColumnParameter(curve, i);
            if (pi == p) {
                lo = hi = i;
                break;
            }
            if (p < pi) {
                lo = i - 1;
                hi = i;
                break;
            }
        }
    }
    // No column of a family without columns.
    if (m <= 0) lo = hi = -1;
    // Either output may be null when the caller needs just one of them.
    if (lower) *lower = lo;
    if (upper) *upper = hi;
}

} // extern "C"
