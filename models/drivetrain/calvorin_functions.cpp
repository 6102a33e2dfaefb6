#include "calvorin_functions.h"

#include <math.h>

#include "ModelicaStrings.h"
#include "calvorin_identity.h"
#include "vek_array_operations.h"
#include "vek_builtins.h"

namespace calvorin {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfNegative = -0.5;

void Assert(ModelContext* sd, const char* condition, const char* message, int32_t index) {
    ModelAssert(0, condition, message, &sd->runtime, 0, index, sd->time, kModelName);
}

// Number of entries of a vector argument: its first dimension, 0 when it has none.
int32_t Length(const ArrayDescriptor* v) {
    if (!v || v->ndims < 1 || !v->dims || v->dims[0] < 0) return 0;
    return v->dims[0];
}

// Element k (0-based) of a vector.
double At(const ArrayDescriptor* v, int32_t k) { return GetRealFromArray(v, ArrayIndex(v, "d", k)); }

void Put(ArrayDescriptor* v, int32_t k, double value) { v->realValues[ArrayIndex(v, "d", k)] = value; }

// Gives an output vector n real values: new ones from the evaluation pools unless it already is a real vector
// of that length.
void SizeOutput(ModelContext* sd, ArrayDescriptor* out, int32_t n) {
    const bool fits = out->realValues && out->valueType == VEK_ARRAY_REAL && out->ndims == 1 && out->dims &&
                      out->dims[0] == n;
    if (fits) return;
    out->realValues = WorkspaceAllocReals(&sd->evalPools, n);
    if (out->ndims != 1 || !out->dims) out->dims = WorkspaceAllocInts(&sd->evalPools, 1);
    out->ndims = 1;
    out->dims[0] = n;
    out->valueType = VEK_ARRAY_REAL;
}

// out := in * factor, through a product in the call pools, so that out may be in itself.
void Scaled(ModelContext* sd, const ArrayDescriptor* in, double factor, ArrayDescriptor* out) {
    const ArrayDescriptor product = ArrayMulScalar(&sd->runtime, &sd->callPools, in, factor);
    ArrayAssign(&sd->evalPools, &sd->runtime, out, &product);
}

ArrayDescriptor EmptyRealVector() { return {1, nullptr, nullptr, nullptr, nullptr, VEK_ARRAY_REAL}; }

const char* Text(const char* text) { return text ? text : ""; }

// The interpolation proper on n >= 1 points, the elements read through x(k) and y(k) (0-based).
template <typename ReadX, typename ReadY>
double InterpolateIn(ModelContext* sd, ReadX x, ReadY y, int32_t n, double xi, int32_t iLast, int32_t* iNew) {
    if (n == 1) return y(0);
    // i is the 1-based interval [x[i], x[i+1]].
    int32_t i = IntMin(IntMax(iLast, 1), n - 1);
    if (xi >= x(i - 1)) {
        while (i < n && xi >= x(i - 1)) ++i;
        --i;
    } else {
        while (i > 1 && xi < x(i - 1)) --i;
    }
    const double x1 = x(i - 1), x2 = x(i), y1 = y(i - 1), y2 = y(i);
    if (!(x2 > x1))
        Assert(sd, "x2>x1", "Abscissa table vector values must be increasing", kInterpolationOrderAssert);
    if (iNew) *iNew = i;
    return (y2 - y1) * (xi - x1) / (x2 - x1) + y1;
}

constexpr int32_t kEqual = 2;

} // namespace

void lowPassCoefficients(ModelContext* sd, const ArrayDescriptor* cr, const ArrayDescriptor* c0,
                         const ArrayDescriptor* c1, double f_cut, ArrayDescriptor* crOut, ArrayDescriptor* c0Out,
                         ArrayDescriptor* c1Out) {
    if (!(f_cut > 0)) Assert(sd, "f_cut>0", "Cut-off frequency f_cut must be positive", kCutOffAssert);
    const double w = f_cut * kTwoPi;
    Scaled(sd, cr, w, crOut);
    Scaled(sd, c0, w * w, c0Out);
    Scaled(sd, c1, w, c1Out);
}

void lowPassPoles(ModelContext* sd, const ArrayDescriptor* cr, const ArrayDescriptor* c0, const ArrayDescriptor* c1,
                  double f_cut, ArrayDescriptor* r, ArrayDescriptor* a, ArrayDescriptor* b, ArrayDescriptor* ku) {
    ArrayDescriptor crOut = EmptyRealVector(), c0Out = EmptyRealVector(), c1Out = EmptyRealVector();
    lowPassCoefficients(sd, cr, c0, c1, f_cut, &crOut, &c0Out, &c1Out);
    const int32_t realPoles = Length(&crOut);
    const int32_t factors = Length(&c0Out);
    SizeOutput(sd, r, realPoles);
    SizeOutput(sd, a, factors);
    SizeOutput(sd, b, factors);
    SizeOutput(sd, ku, factors);
    for (int32_t i = 0; i < realPoles; ++i) Put(r, i, -At(&crOut, i));
    // Only the factors that both c0 and c1 hold are computed: a short c1 is never read past its end.
    const int32_t complete = factors < Length(&c1Out) ? factors : Length(&c1Out);
    for (int32_t i = 0; i < complete; ++i) {
        const double re = At(&c1Out, i) * kHalfNegative;
        const double im = sqrt(At(&c0Out, i) - re * re);
        Put(a, i, re);
        Put(b, i, im);
        Put(ku, i, At(&c0Out, i) / im);
    }
}

double interpolate(ModelContext* sd, const ArrayDescriptor* x, const ArrayDescriptor* y, double xi, int32_t iLast,
                   int32_t* iNew) {
    if (iNew) *iNew = 1;
    const int32_t n = Length(x);
    if (n <= 0) {
        Assert(sd, "nx>0", "The table vectors must have at least 1 entry.", kInterpolationSizeAssert);
        return 0.0;
    }
    if (Length(y) < n) {
        Assert(sd, "size(y,1)>=size(x,1)", "The ordinate vector must have at least as many entries as the abscissa.",
               kInterpolationSizeAssert);
        return 0.0;
    }
    // Vectors of the expected type and shape are read directly, others element by element through the
    // checked access; both read the same elements.
    const double* xs = RealVectorElements(x, n);
    const double* ys = RealVectorElements(y, n);
    if (xs && ys)
        return InterpolateIn(sd, [xs](int32_t k) { return xs[k]; }, [ys](int32_t k) { return ys[k]; }, n, xi, iLast,
                             iNew);
    return InterpolateIn(sd, [x](int32_t k) { return At(x, k); }, [y](int32_t k) { return At(y, k); }, n, xi, iLast,
                         iNew);
}

int32_t stringLength(ModelContext*, const char* text) { return ModelicaStrings_length(Text(text)); }

const char* stringSubstring(ModelContext*, const char* text, int32_t startIndex, int32_t endIndex) {
    return ModelicaStrings_substring(Text(text), startIndex, endIndex);
}

int32_t stringSkipWhiteSpace(ModelContext*, const char* text, int32_t i) {
    return ModelicaStrings_skipWhiteSpace(Text(text), i);
}

int32_t stringCompare(ModelContext*, const char* a, const char* b, int32_t caseSensitive) {
    return ModelicaStrings_compare(Text(a), Text(b), caseSensitive);
}

int32_t stringFindLast(ModelContext* sd, const char* text, const char* search, int32_t startIndex,
                       int32_t caseSensitive) {
    const int32_t searchLength = stringLength(sd, search);
    // An empty search text would ask for a substring that ends before it starts.
    if (searchLength == 0) return 0;
    const int32_t lastFit = stringLength(sd, text) + 1 - searchLength;
    if (startIndex == 0 || startIndex > lastFit) startIndex = lastFit;
    for (; startIndex >= 1; --startIndex) {
        const char* candidate = stringSubstring(sd, text, startIndex, startIndex + searchLength - 1);
        if (stringCompare(sd, candidate, search, caseSensitive) == kEqual) return startIndex;
    }
    return 0;
}

} // namespace calvorin
