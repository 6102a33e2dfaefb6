// Characteristic maps: range handling and interval search per axis, line values and derivatives along axis 0
// with the curve kernels, and the linear (or held) combination along axes 1 and 2.
#include "vek_maps.h"

#include <cfloat>
#include <cmath>

#include "vek_curve_internal.h"

using vek_curves::IsRounding;
using vek_curves::NearerKnot;
using vek_curves::RoundingTerm;

namespace {

// Evaluates maps of one to three axes and their partial and time derivatives. Run has Setup bring
// each coordinate into range and find its interval; Evaluate then descends from the highest axis
// to lines along axis 0 and combines their results on the way back. The flags in MapAxisState
// change meaning on this path: MapAxisWrap leaves extrapolation or mirroring set only where it
// applies to the current coordinate, and the later steps rely on that. Intervals persist between
// calls in the axis caches.
constexpr uint32_t kAxisBits = VEK_CURVE_EXTRAPOLATE | VEK_CURVE_PERIODIC | VEK_CURVE_MIRROR;
constexpr int kMaxAxes = 3;

const double* Abscissas(const MapTable& map, int32_t axis) {
    return axis == 0 ? map.abscissas0 : (axis == 1 ? map.abscissas1 : map.abscissas2);
}

// Meaningful only after MapAxisWrap: the bit then says that the coordinate really lies outside the
// range, not just that the axis may extrapolate.
bool Extrapolating(const MapAxisState& s) { return (s.flags & VEK_CURVE_EXTRAPOLATE) != 0; }
bool Mirrored(const MapAxisState& s) { return (s.flags & VEK_CURVE_MIRROR) != 0; }

// The axes of one evaluation after range handling, interval search and zero functions.
struct Grid {
    MapAxisState axis[kMaxAxes];
    // Coordinates after wrapping or reflection; everything after Setup works with these and not
    // with the caller's.
    double at[kMaxAxes];
};

// The order inside the loop matters: wrapping settles the flags that the interval search reads,
// and the zero function needs both the flags and the interval. A null record counts as outside
// event mode.
Grid Setup(const MapTable& map, MapAxisCache* caches, const RuntimeRecord* record, double* zero,
           const double* coordinates, int dims) {
    Grid g{};
    const bool eventMode = record && record->eventMode;
    for (int a = 0; a < dims; ++a) {
        MapAxisState& s = g.axis[a];
        MapAxisStateInit(&map, &s, a);
        // Axes 1 and 2 are only combined linearly or held, so a spline there is treated as linear,
        // which also gives it the linear zero functions.
        if (a > 0 && s.method == VEK_CURVE_SPLINE) s.method = VEK_CURVE_LINEAR;
        g.at[a] = MapAxisWrap(coordinates[a], &map, &s, a);
        // A held axis with zero functions asks for a new interval only in event mode, so that its
        // output steps at events and not within an integration step.
        const bool search = !(s.method == VEK_CURVE_CONSTANT && zero && !eventMode);
        MapAxisInterval(g.at[a], a, &map, caches ? &caches[a] : nullptr, &s, search);
        if (zero) MapAxisZeroFunction(g.at[a], &zero[a], &map, &s, a);
    }
    return g;
}

enum class Op { Value, Slope, Curvature };

struct Line {
    const double* v;
    SegmentView view;
    bool periodic;
};

// Extrapolation along axis 0: base point and slope of the end interval.
double ExtrapolatedLine(const MapTable& map, const MapAxisState& s, const Line& line, double x, bool valueWanted) {
    const int32_t n = map.count0;
    const double* a = map.abscissas0;
    const double* v = line.v;
    const bool above = x > a[n - 1];
    // Only a held axis above its range has its interval at the last point, which has no right
    // neighbour.
    const double vlo = v[s.lo], vhi = s.lo == n - 1 ? vlo : v[s.lo + 1];
    const double baseX = above ? a[n - 1] : a[0];
    const double baseV = above ? vhi : vlo;
    double slope;
    if (s.method == VEK_CURVE_SPLINE)
        slope = SplineSegmentDerivative(baseX, s.lo, a, v, line.view.coefficients, line.periodic, nullptr, 0);
    else if (s.method == VEK_CURVE_CONSTANT)
        slope = 0.0;
    else
        slope = (vhi - vlo) / (above ? FlooredDifference(a[n - 1], a[n - 2]) : FlooredDifference(a[1], a[0]));
    // With knots 0, 1, 2 and values 0, 1, 3 on a linear axis, x = 4 gives 3 + (4 - 2)·2 = 7.
    return valueWanted ? baseV + (x - baseX) * slope : slope;
}

double LineValue(const MapTable& map, const MapAxisState& s, const Line& line, double x) {
    const double* a = map.abscissas0;
    const double* v = line.v;
    const int32_t lo = s.lo;
    const double r = v[lo];
    // A single knot has no right neighbour for any method.
    if (lo == s.hi) return r;
    // On a knot the stored value is exact. The hyperbolic and circular methods are left out
    // because they round the corner and need not pass through the knot.
    if (x == a[lo] && s.method != VEK_CURVE_HYPERBOLIC && s.method != VEK_CURVE_CIRCULAR) return r;
    switch (s.method) {
    case VEK_CURVE_LINEAR: return r + (x - a[lo]) * (v[lo + 1] - r) / (a[lo + 1] - a[lo]);
    case VEK_CURVE_SPLINE: return SplineSegmentValue(x, lo, a, v, line.view.coefficients, line.periodic, nullptr, 0);
    case VEK_CURVE_HYPERBOLIC:
    case VEK_CURVE_CIRCULAR:
    case VEK_CURVE_PARABOLIC: {
        // The rounding term is measured from the closer knot, so the value and its derivatives
        // must select the knot in the same way.
        const int32_t k = NearerKnot(a, lo, x);
        return v[k] + RoundingTerm(s.method, &line.view, x, k, a[k], 0);
    }
    default: return r;
    }
}

// Order is 1 or 2. Held lines and the second derivative of linear ones end at the final 0; a
// single knot has no slope either.
double LineSlope(const MapTable& map, const MapAxisState& s, const Line& line, double x, int order) {
    const double* a = map.abscissas0;
    const int32_t lo = s.lo;
    if (lo == s.hi) return 0.0;
    if (s.method == VEK_CURVE_SPLINE)
        return order == 1 ? SplineSegmentDerivative(x, lo, a, line.v, line.view.coefficients, line.periodic, nullptr, 0)
                          : SplineSegmentSecondDerivative(x, lo, a, line.v, line.view.coefficients, line.periodic);
    if (IsRounding(s.method)) {
        const int32_t k = NearerKnot(a, lo, x);
        // The knot's value is a constant, so only the rounding term contributes to a derivative.
        return RoundingTerm(s.method, &line.view, x, k, a[k], order);
    }
    if (s.method == VEK_CURVE_LINEAR && order == 1)
        return (line.v[lo + 1] - line.v[lo]) / FlooredDifference(a[lo + 1], a[lo]);
    return 0.0;
}

// Value or derivative of line (j, k) along axis 0; its values are those of the map unless given.
double LineOp(const MapTable& map, const MapAxisState& s, double x, int32_t j, int32_t k, Op op,
              const double* values = nullptr) {
    // A negative index marks an axis without an interval. Evaluate may pass such an index down, so
    // it is caught here before the values are read.
    if (j < 0 || k < 0 || s.lo < 0 || !map.abscissas0) return 0.0;
    Line line{};
    if (values)
        line.v = values;
    else if (map.values)
        line.v = map.values + static_cast<int64_t>(map.count0) * (j + static_cast<int64_t>(map.count1) * k);
    else
        return 0.0;
    line.periodic = (s.flags & VEK_CURVE_PERIODIC) != 0;
    // The view comes from the map's own line (j, k) even when other values were passed in, so j
    // and k must name an existing line and its spline coefficients must suit those values.
    MapLineView(&map, &line.view, 0, j, k, map.lineRatioCache);
    double result;
    if (op == Op::Value) {
        result = Extrapolating(s) ? ExtrapolatedLine(map, s, line, x, true) : LineValue(map, s, line, x);
        // Point reflection about the first knot. With v[0] = 1 and a value of 5 at the reflected
        // point the result is 2 - 5 = -3.
        return Mirrored(s) ? 2 * line.v[0] - result : result;
    }
    if (Extrapolating(s))
        result = op == Op::Slope ? ExtrapolatedLine(map, s, line, x, false) : 0.0;
    else
        result = LineSlope(map, s, line, x, op == Op::Slope ? 1 : 2);
    // d/dx of 2 v[0] - f(2 a[0] - x) is f'(2 a[0] - x); the second derivative changes sign.
    return Mirrored(s) && op == Op::Curvature ? -result : result;
}

// Linear (or held) combination of two line values (or of their derivatives) along axis 1 or 2, with
// extrapolation and the reflection about the centre wc (the same quantity on the axis's first line).
double Combine(const MapTable& map, const MapAxisState& s, int32_t axis, double y, double wlo, double whi,
               double wc) {
    // Both line values were already 0 in this case; leaving here keeps the index -1 away from the
    // abscissas.
    if (s.lo < 0) return 0.0;
    const int32_t n = MapAxisCount(&map, axis);
    const double* a = Abscissas(map, axis);
    double result;
    if (Extrapolating(s)) {
        // An extrapolating coordinate that is not above the range lies below it, so one test
        // selects the end.
        const bool above = y > a[n - 1];
        if (s.lo == n - 1) whi = wlo;
        const double slope =
            s.method == VEK_CURVE_CONSTANT
                ? 0.0
                : (whi - wlo) / (above ? FlooredDifference(a[n - 1], a[n - 2]) : FlooredDifference(a[1], a[0]));
        result = above ? whi + (y - a[n - 1]) * slope : wlo + (y - a[0]) * slope;
    } else if (s.lo == s.hi || y == a[s.lo] || s.method == VEK_CURVE_CONSTANT) {
        // Skips the division for a single line, a coordinate on a knot and a held axis; the line
        // at the lower index decides.
        result = wlo;
    } else {
        // With abscissas 10 and 20, y = 14, wlo = 2 and whi = 7 this gives 2 + 5·0.4 = 4.
        result = wlo + (whi - wlo) * (y - a[s.lo]) / (a[s.hi] - a[s.lo]);
    }
    // Also right for derivatives along the other axes, as long as wc is the same derivative taken
    // on the first line.
    return Mirrored(s) ? 2 * wc - result : result;
}

// Along a linear axis the derivative is constant within an interval, so the position is not
// needed. Reflection keeps a first derivative unchanged, which is why the mirror bit plays no
// part, and extrapolation uses the end interval that lo and hi already name.
double Quotient(const MapTable& map, const MapAxisState& s, int32_t axis, double wlo, double whi) {
    if (s.method == VEK_CURVE_CONSTANT || s.lo < 0 || s.lo == s.hi) return 0.0;
    const double* a = Abscissas(map, axis);
    return (whi - wlo) / (a[s.hi] - a[s.lo]);
}

// The map's value or derivative up to axis `level`; bit a of `quotients` differentiates along axis a >= 1.
double Evaluate(const MapTable& map, const Grid& g, int level, int32_t j, int32_t k, Op op, unsigned quotients) {
    if (level == 0) return LineOp(map, g.axis[0], g.at[0], j, k, op);
    const MapAxisState& s = g.axis[level];
    auto sub = [&](int32_t index) {
        return level == 1 ? Evaluate(map, g, 0, index, k, op, quotients) : Evaluate(map, g, 1, j, index, op, quotients);
    };
    const double wlo = sub(s.lo);
    // Without a right neighbour the lower result is reused, which saves an evaluation and keeps
    // the index in range.
    const double whi = s.hi == s.lo ? wlo : sub(s.hi);
    if (quotients & (1u << level)) return Quotient(map, s, level, wlo, whi);
    // The reflection centre is the first line of this axis, evaluated only when it is needed.
    const double wc = Mirrored(s) ? sub(0) : 0.0;
    return Combine(map, s, level, g.at[level], wlo, whi, wc);
}

// One evaluation over `dims` axes; 0 when an axis used has no points.
double Run(const MapTable* map, MapAxisCache** state, const RuntimeRecord* record, double* zero,
           const double* coordinates, int dims, Op op, unsigned quotients) {
    // Checked before Setup so that no cache or zero function is touched for an empty axis.
    for (int a = 0; a < dims; ++a)
        if (MapAxisCount(map, a) <= 0) return 0.0;
    // The caller guarantees map and state; a null cache array behind state leaves each interval at
    // -1 and leads to a result of 0.
    const Grid g = Setup(*map, *state, record, zero, coordinates, dims);
    return Evaluate(*map, g, dims - 1, 0, 0, op, quotients);
}

bool Ready(const MapTable* map, MapAxisCache** state, const RuntimeRecord* record) { return map && state && record; }

// Lets the second partials along x return 0 without an evaluation, in which case zero functions
// and caches stay as they were. Only axis 0 counts, since the others have no curvature anyway.
bool NotSmooth(const MapTable* map) {
    const int32_t m = map->axes ? map->axes[0].method : 0;
    return m == VEK_CURVE_LINEAR || m == VEK_CURVE_CONSTANT;
}

} // namespace

extern "C" {

// A null map and an unknown axis both count 0, so the other functions can use the count as their
// null check before they dereference the map.
int32_t MapAxisCount(const MapTable* map, int32_t axis) {
    if (!map) return 0;
    switch (axis) {
    case 0: return map->count0;
    case 1: return map->count1;
    case 2: return map->count2;
    default: return 0;
    }
}

double MapAxisAbscissa(const MapTable* map, int32_t axis, int32_t i) {
    if (i < 0 || i >= MapAxisCount(map, axis) || !Abscissas(*map, axis)) return 0.0;
    return Abscissas(*map, axis)[i];
}

// An axis without points reports a maximum below its minimum, so no coordinate lies within that
// range.
double MapAxisMax(const MapTable* map, int32_t axis) {
    const int32_t n = MapAxisCount(map, axis);
    if (n <= 0 || !Abscissas(*map, axis)) return -DBL_MAX;
    return Abscissas(*map, axis)[n - 1];
}

double MapAxisMin(const MapTable* map, int32_t axis) {
    const int32_t n = MapAxisCount(map, axis);
    if (n <= 0 || !Abscissas(*map, axis)) return DBL_MAX;
    return Abscissas(*map, axis)[0];
}

void MapAxisStateInit(const MapTable* map, MapAxisState* s, int32_t axis) {
    if (!s) return;
    // The index -1 stands for no interval; evaluation turns it into 0 unless MapAxisInterval
    // replaces it.
    s->lo = s->hi = -1;
    const bool known = map && map->axes && axis >= 0 && axis < kMaxAxes;
    s->method = known ? map->axes[axis].method : 0;
    s->flags = known ? map->axes[axis].flags & kAxisBits : 0;
}

// Moves x into the range where the axis allows it, and leaves in the flags only what still applies
// to the returned value. Periodic axes take precedence over mirrored ones.
double MapAxisWrap(double x, const MapTable* map, MapAxisState* s, int32_t axis) {
    const int32_t n = MapAxisCount(map, axis);
    if (n <= 0 || !s || !Abscissas(*map, axis)) return x;
    const double* a = Abscissas(*map, axis);
    const double lo = a[0], hi = a[n - 1];
    if (lo <= x && x <= hi) {
        // Inside the range there is nothing left to extrapolate or to reflect.
        s->flags &= ~(VEK_CURVE_EXTRAPOLATE | VEK_CURVE_MIRROR);
        return x;
    }
    if (s->flags & VEK_CURVE_PERIODIC) {
        const double P = hi - lo;
        // fmod keeps the sign of its first argument, so the sum can lie up to one period above hi
        // and is corrected below. With a range of 0 to 10, 23 gives 3 + 10 = 13 and then 3, while
        // -3 gives 7 directly.
        x = std::fmod(x - lo, P) + hi;
        if (x < lo)
            x += P;
        else if (x > hi)
            x -= P;
        s->flags &= ~(VEK_CURVE_EXTRAPOLATE | VEK_CURVE_MIRROR);
        return x;
    }
    // The mirror bit reflects below the range whether or not the axis extrapolates; beyond the reflected range
    // an axis without extrapolation stays on its end interval.
    if (s->flags & VEK_CURVE_MIRROR) {
        if (x < lo) {
            // The reflected point then falls inside the range. With a range of 0 to 10, -4 becomes
            // 4 and is evaluated normally, while -15 becomes 15 and stays an extrapolation if the
            // axis has that bit.
            if (x >= 2 * lo - hi) s->flags &= ~VEK_CURVE_EXTRAPOLATE;
            x = 2 * lo - x;
        } else {
            // Above the range nothing is reflected, so a set bit would wrongly mirror the result
            // later.
            s->flags &= ~VEK_CURVE_MIRROR;
        }
    }
    return x;
}

// The cached interval goes into the search and is replaced by its result, so consecutive calls
// depend on each other. Without a cache the answer is -1; with one, map must not be null.
int32_t MapFindInterval(double x, int32_t axis, const MapTable* map, MapAxisCache* cache, int32_t holdLast,
                        int32_t search) {
    const int32_t n = MapAxisCount(map, axis);
    if (!cache) return -1;
    const int32_t b = SegmentSearch(Abscissas(*map, axis), n, cache->interval, x, holdLast, search);
    cache->interval = b;
    return b;
}

void MapAxisInterval(double x, int32_t axis, const MapTable* map, MapAxisCache* cache, MapAxisState* s,
                     int32_t search) {
    if (!s) return;
    const int32_t n = MapAxisCount(map, axis);
    if (!cache || n <= 0) {
        s->lo = s->hi = -1;
        return;
    }
    if (n == 1) {
        s->lo = s->hi = 0;
        // A single point has no end interval to take a slope from; clearing the bit keeps the
        // extrapolation code from reading a second knot.
        s->flags &= ~VEK_CURVE_EXTRAPOLATE;
        return;
    }
    const bool constant = s->method == VEK_CURVE_CONSTANT;
    if (!(s->flags & VEK_CURVE_EXTRAPOLATE))
        s->lo = MapFindInterval(x, axis, map, cache, constant, search);
    else if (x <= Abscissas(*map, axis)[n - 1])
        s->lo = 0;
    else
        s->lo = constant ? n - 1 : n - 2;
    // Equal indices tell the later steps that there is no right neighbour.
    s->hi = s->lo <= n - 2 ? s->lo + 1 : s->lo;
}

void MapAxisZeroFunction(double x, double* out, const MapTable* map, const MapAxisState* s, int32_t axis) {
    if (!out || !s) return;
    const int32_t n = MapAxisCount(map, axis);
    const double* a = n > 0 ? Abscissas(*map, axis) : nullptr;
    double z;
    if (s->method == VEK_CURVE_SPLINE || s->method == VEK_CURVE_HYPERBOLIC || s->method == VEK_CURVE_CIRCULAR ||
        s->lo == s->hi || !a) {
        // A constant never crosses zero, so these methods and axes without an interval to leave
        // raise no events.
        z = 1.0;
    } else if (!(s->flags & VEK_CURVE_EXTRAPOLATE)) {
        // Positive between the two knots and zero on both, so leaving the interval on either side
        // changes the sign.
        z = (x - a[s->lo]) * (a[s->lo + 1] - x);
        // Alternating the sign makes neighbouring intervals agree beyond their common knot. With
        // knots 0, 1, 2, interval 0 turns negative past 1, and interval 1 is negative there too: x
        // = 1.5 gives -0.25.
        if (s->lo % 2) z = -z;
    } else if (x > a[n - 1]) {
        z = (n % 2) ? -(x - a[n - 1]) : x - a[n - 1];
    } else {
        z = x - a[0];
    }
    *out = (s->flags & VEK_CURVE_MIRROR) ? -z : z;
}

// The view is cleared first, so a null map or a negative index leaves it empty. Coefficients and
// ratio caches are held per line and share one numbering: with count1 = 3, line j = 2, k = 1 is
// number 5.
void MapLineView(const MapTable* map, SegmentView* view, int32_t axis, int32_t j, int32_t k,
                 RangeRatioCache* ratioCaches) {
    if (!view) return;
    *view = SegmentView{};
    if (!map || j < 0 || k < 0) return;
    const int64_t line = j + static_cast<int64_t>(map->count1) * k;
    view->count = MapAxisCount(map, axis);
    view->abscissas = map->abscissas0;
    view->ordinates = map->values ? map->values + map->count0 * line : nullptr;
    view->coefficients = map->lineCoefficients ? map->lineCoefficients[line] : nullptr;
    view->cache = ratioCaches ? &ratioCaches[line] : nullptr;
}

} // extern "C"

namespace {

// Evaluates along one axis using values from the caller's array, starting at offset. Here x must
// already be wrapped and s must hold its interval, because neither is computed. Axes 1 and 2
// support the value only; their derivatives return 0.
double AxisLine(double x, const double* values, const MapTable* map, const MapAxisState* s, int32_t offset, int32_t j,
                int32_t k, int32_t axis, Op op) {
    if (!map || !values || !s || s->lo < 0) return 0.0;
    if (axis == 0) return LineOp(*map, *s, x, j, k, op, values + offset);
    const double wlo = values[offset + s->lo], whi = values[offset + s->hi];
    if (op != Op::Value) return 0.0;
    // The element at offset is the first along the axis and so serves as the reflection centre.
    return Combine(*map, *s, axis, x, wlo, whi, values[offset]);
}

} // namespace

extern "C" {

// The axis caches are not consulted: the interval comes from s, and state only fills its place in
// the signature.
double MapLineValue(double x, const double* values, const MapTable* map, MapAxisCache** state, const MapAxisState* s,
                    int32_t offset, int32_t j, int32_t k, int32_t axis) {
    (void)state;
    return AxisLine(x, values, map, s, offset, j, k, axis, Op::Value);
}

double MapLineDerivative(double x, const double* values, const MapTable* map, MapAxisCache** state,
                         const MapAxisState* s, int32_t offset, int32_t j, int32_t k, int32_t axis) {
    (void)state;
    return AxisLine(x, values, map, s, offset, j, k, axis, Op::Slope);
}

double MapLineSecondDerivative(double x, const double* values, const MapTable* map, MapAxisCache** state,
                               const MapAxisState* s, int32_t offset, int32_t j, int32_t k, int32_t axis) {
    (void)state;
    return AxisLine(x, values, map, s, offset, j, k, axis, Op::Curvature);
}

// Unlike the derivative functions this accepts a null record. A single point is returned at once,
// without touching the zero functions or caches.
double MapValue1D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x) {
    if (!map || !state || map->count0 <= 0 || !map->values) return 0.0;
    if (map->count0 == 1) return map->values[0];
    return Run(map, state, record, zero, &x, 1, Op::Value, 0);
}

double MapValue2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x, double y) {
    if (!map || !state || map->count1 <= 0) return 0.0;
    // A single line does not depend on y, so the map drops one dimension and the zero function of
    // axis 1 is not written.
    if (map->count1 == 1) return MapValue1D(map, state, record, zero, x);
    const double at[] = {x, y};
    return Run(map, state, record, zero, at, 2, Op::Value, 0);
}

double MapValue3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x, double y,
                  double z) {
    if (!map || !state || map->count2 <= 0) return 0.0;
    // The same reduction as in two dimensions, so a map with one point on each upper axis ends in
    // the 1D case.
    if (map->count2 == 1) return MapValue2D(map, state, record, zero, x, y);
    const double at[] = {x, y, z};
    return Run(map, state, record, zero, at, 3, Op::Value, 0);
}

double MapEvaluate2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                     double y) {
    return MapValue2D(map, state, record, zero, x, y);
}

double MapPartial2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x, double y,
                    int32_t dx, int32_t dy) {
    if (!Ready(map, state, record) || map->count1 <= 0) return 0.0;
    const int dims = map->count1 >= 2 ? 2 : 1;
    const double at[] = {x, y};
    // dx wins when both flags are set. A map with a single line still has a slope along x, hence
    // the varying number of axes.
    if (dx) return Run(map, state, record, zero, at, dims, Op::Slope, 0);
    // Bit 1 replaces the combination along axis 1 by the difference quotient of the line values.
    if (dy && dims == 2) return Run(map, state, record, zero, at, 2, Op::Value, 1u << 1);
    return 0.0;
}

double MapSecondPartial2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                          double y, int32_t dx, int32_t dy) {
    // Without dx only the second derivative along y is left, which is 0 because that axis is
    // linear or held.
    if (!Ready(map, state, record) || map->count1 < 2 || !dx) return 0.0;
    const double at[] = {x, y};
    // A linear axis 0 has no curvature along x, but the slope along x still changes with y.
    if (dy) return Run(map, state, record, zero, at, 2, Op::Slope, 1u << 1);
    return NotSmooth(map) ? 0.0 : Run(map, state, record, zero, at, 2, Op::Curvature, 0);
}

double MapPartial3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x, double y,
                    double z, int32_t dx, int32_t dy, int32_t dz) {
    if (!Ready(map, state, record) || map->count2 <= 0) return 0.0;
    // Exactly one direction must be chosen; none or several give 0.
    if ((dx != 0) + (dy != 0) + (dz != 0) != 1) return 0.0;
    if (map->count2 == 1) return dz ? 0.0 : MapPartial2D(map, state, record, zero, x, y, dx, dy);
    const double at[] = {x, y, z};
    if (dx) return Run(map, state, record, zero, at, 3, Op::Slope, 0);
    // Here dx is 0, so either dy or dz is set and one quotient bit is enough.
    return Run(map, state, record, zero, at, 3, Op::Value, dy ? 1u << 1 : 1u << 2);
}

double MapSecondPartial3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                          double y, double z, int32_t dx, int32_t dy, int32_t dz) {
    if (!Ready(map, state, record) || map->count2 <= 0) return 0.0;
    if (map->count2 == 1) return dz ? 0.0 : MapSecondPartial2D(map, state, record, zero, x, y, dx, dy);
    const double at[] = {x, y, z};
    // One bit per direction. x alone is 1, the mixed pairs are 3, 5 and 6, and the remaining
    // combinations give 0: y or z alone has no curvature, and three directions are not a second
    // derivative.
    const int flags = (dx ? 1 : 0) | (dy ? 2 : 0) | (dz ? 4 : 0);
    switch (flags) {
    case 1: return NotSmooth(map) ? 0.0 : Run(map, state, record, zero, at, 3, Op::Curvature, 0);
    case 3: return Run(map, state, record, zero, at, 3, Op::Slope, 1u << 1);
    case 5: return Run(map, state, record, zero, at, 3, Op::Slope, 1u << 2);
    // Quotients on both upper axes: level 1 differentiates along y for each of two planes, and
    // level 2 takes the quotient of these results along z.
    case 6: return Run(map, state, record, zero, at, 3, Op::Value, (1u << 1) | (1u << 2));
    default: return 0.0;
    }
}

// Chain rule. A partial with a zero rate is not evaluated, so when both rates are 0 the zero
// functions are left as they were.
double MapTimeDerivative2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                           double y, double dx, double dy) {
    if (!Ready(map, state, record)) return 0.0;
    double result = 0.0;
    if (dx != 0.0) result += MapPartial2D(map, state, record, zero, x, y, 1, 0) * dx;
    if (dy != 0.0) result += MapPartial2D(map, state, record, zero, x, y, 0, 1) * dy;
    return result;
}

// Adds the partials times the second rates, the curvature along x times dx² and twice the mixed
// partial times dx·dy. A term with dy² is absent because the map is linear or held along y.
double MapSecondTimeDerivative2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                                 double x, double y, double dx, double dy, double ddx, double ddy) {
    if (!Ready(map, state, record)) return 0.0;
    double result = 0.0;
    if (ddx != 0.0) result += MapPartial2D(map, state, record, zero, x, y, 1, 0) * ddx;
    if (ddy != 0.0) result += MapPartial2D(map, state, record, zero, x, y, 0, 1) * ddy;
    if (dx != 0.0) {
        result += MapSecondPartial2D(map, state, record, zero, x, y, 1, 0) * dx * dx;
        // The factor 2 covers both orders of the mixed derivative. A mixed partial of 0.3 with dx
        // = 2 and dy = 5 adds 6.
        if (dy != 0.0) result += 2 * MapSecondPartial2D(map, state, record, zero, x, y, 1, 1) * dx * dy;
    }
    return result;
}

double MapTimeDerivative3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                           double y, double z, double dx, double dy, double dz) {
    if (!Ready(map, state, record)) return 0.0;
    double result = 0.0;
    if (dx != 0.0) result += MapPartial3D(map, state, record, zero, x, y, z, 1, 0, 0) * dx;
    if (dy != 0.0) result += MapPartial3D(map, state, record, zero, x, y, z, 0, 1, 0) * dy;
    if (dz != 0.0) result += MapPartial3D(map, state, record, zero, x, y, z, 0, 0, 1) * dz;
    return result;
}

double MapSecondTimeDerivative3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                                 double x, double y, double z, double dx, double dy, double dz, double ddx, double ddy,
                                 double ddz) {
    if (!Ready(map, state, record)) return 0.0;
    // The part with the second rates has the same form as the first time derivative, so that
    // function is reused with ddx, ddy and ddz as its rates.
    double result = MapTimeDerivative3D(map, state, record, zero, x, y, z, ddx, ddy, ddz);
    if (dx != 0.0) {
        result += MapSecondPartial3D(map, state, record, zero, x, y, z, 1, 0, 0) * dx * dx;
        if (dy != 0.0) result += 2 * MapSecondPartial3D(map, state, record, zero, x, y, z, 1, 1, 0) * dx * dy;
        if (dz != 0.0) result += 2 * MapSecondPartial3D(map, state, record, zero, x, y, z, 1, 0, 1) * dx * dz;
    }
    // Stands outside the dx block, since y and z can move together while x rests.
    if (dy != 0.0 && dz != 0.0) result += 2 * MapSecondPartial3D(map, state, record, zero, x, y, z, 0, 1, 1) * dy * dz;
    return result;
}

} // extern "C"
