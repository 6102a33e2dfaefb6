// Whole-array operations. Every loop stays inside the storage of its operands: a check that fails and
// returns (assert switches off) never lets an operation read or write beyond an array.
#include "vek_array_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <vector>

#include "vek_builtins.h"

using namespace vek;

namespace {

// Passed to RuntimeCheck with a condition of 0. Since execution can continue after that call, the
// code following a refusal still has to leave a defined path, usually by returning or skipping the
// element.
constexpr const char* kIntegerDivisionByZero = "Integer division by zero";
constexpr const char* kSizesDoNotMatch = "Element-wise operation needs arrays of the same size";

bool IsNumeric(const ArrayDescriptor* a) { return a->valueType == VEK_ARRAY_INT || a->valueType == VEK_ARRAY_REAL; }

// Reads the storage that valueType selects and converts an int element. Missing storage or a
// non-numeric type reads as 0, but the index is not checked, so callers bound it first.
double RealAt(const ArrayDescriptor* a, int64_t i) {
    if (a->valueType == VEK_ARRAY_REAL) return a->realValues ? a->realValues[i] : 0.0;
    if (a->valueType == VEK_ARRAY_INT) return a->intValues ? a->intValues[i] : 0.0;
    return 0.0;
}

// The counterpart of RealAt for integer results; a real element goes through TruncateToInt.
VEK_int IntAt(const ArrayDescriptor* a, int64_t i) {
    if (a->valueType == VEK_ARRAY_INT) return a->intValues ? a->intValues[i] : 0;
    if (a->valueType == VEK_ARRAY_REAL) return a->realValues ? TruncateToInt(a->realValues[i]) : 0;
    return 0;
}

// Readable elements: storage present and count known.
int64_t Readable(const ArrayDescriptor* a) {
    // Null storage makes the count 0 whatever the sizes say. Callers therefore test Readable(a) <
    // ReadableCount(a) to recognise an array that has sizes but no values.
    if (a->valueType == VEK_ARRAY_INT && !a->intValues) return 0;
    if (a->valueType == VEK_ARRAY_REAL && !a->realValues) return 0;
    if (a->valueType == VEK_ARRAY_STRING && !a->strValues) return 0;
    return ReadableCount(a);
}

// Integer arithmetic wraps around (two's complement) instead of overflowing.
VEK_int WrapAdd(VEK_int a, VEK_int b) { return static_cast<VEK_int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Also serves as integer negation: WrapSub(0, -2147483648) wraps back to -2147483648, where a
// plain minus would be undefined.
VEK_int WrapSub(VEK_int a, VEK_int b) { return static_cast<VEK_int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// The product keeps its low 32 bits, so 65536 * 65536 gives 0.
VEK_int WrapMul(VEK_int a, VEK_int b) { return static_cast<VEK_int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Integer division truncating towards zero, checked before it happens.
bool CheckedDivide(RuntimeRecord* rec, VEK_int a, VEK_int b, VEK_int* out) {
    // On a zero divisor *out stays unwritten, so the caller must skip the element. A divisor of -1
    // is handled by wrapping negation because -2147483648 / -1 does not fit and would be
    // undefined.
    if (b == 0) {
        RuntimeCheck(0, kIntegerDivisionByZero, rec);
        return false;
    }
    *out = (b == -1) ? WrapSub(0, a) : a / b;
    return true;
}

// The result has its own sizes, which TransposeArray relies on when it swaps them and then still
// reads those of the argument. Types other than int and real get sizes but no storage.
ArrayDescriptor NewLike(WorkspacePools* pools, const ArrayDescriptor* shape, int32_t type) {
    ArrayDescriptor r{};
    r.ndims = shape->ndims;
    r.valueType = type;
    r.dims = CopySizes(pools, shape->dims, shape->ndims);
    if (type == VEK_ARRAY_INT || type == VEK_ARRAY_REAL) AllocateStorage(pools, &r, ElementCount64(&r));
    return r;
}

ArrayDescriptor NewMatrix(WorkspacePools* pools, int32_t type, int32_t rows, int32_t cols) {
    ArrayDescriptor r{};
    r.ndims = 2;
    r.valueType = type;
    r.dims = WorkspaceAllocInts(pools, 2);
    r.dims[0] = std::max(rows, 0);
    r.dims[1] = std::max(cols, 0);
    AllocateStorage(pools, &r, int64_t{r.dims[0]} * r.dims[1]);
    return r;
}

// Anything that is not real is written as int, so this may be called only for a numeric result
// with allocated storage.
void Store(ArrayDescriptor* r, int64_t i, double value) {
    if (r->valueType == VEK_ARRAY_REAL) r->realValues[i] = value;
    else r->intValues[i] = TruncateToInt(value);
}

// The test for dims comes with the rank, so code behind a passed IsVector or IsMatrix can read the
// sizes directly.
bool IsVector(const ArrayDescriptor* a) { return a->ndims == 1 && a->dims; }
bool IsMatrix(const ArrayDescriptor* a) { return a->ndims == 2 && a->dims; }
// A first operand that is not real hands the choice to the second: int with real gives real, but a
// string with an int gives int. ArrayElementwise therefore tests both operands for being numeric
// before it reads them.
int32_t ResultTypeOf(const ArrayDescriptor* a, const ArrayDescriptor* b) {
    return a->valueType == VEK_ARRAY_REAL ? VEK_ARRAY_REAL : b->valueType;
}
// Unlike ResultTypeOf this can yield only real or int, so its callers have numeric storage to
// write to; a string operand then reads as 0 through IntAt or RealAt.
int32_t EitherReal(const ArrayDescriptor* a, const ArrayDescriptor* b) {
    return (a->valueType == VEK_ARRAY_REAL || b->valueType == VEK_ARRAY_REAL) ? VEK_ARRAY_REAL : VEK_ARRAY_INT;
}

// Sum of products Σ a(i, k)·b(k, j) over k in increasing order, in the result's type.
template <typename AAt, typename BAt>
void Accumulate(ArrayDescriptor* r, int64_t at, int32_t inner, AAt aAt, BAt bAt, const ArrayDescriptor* a,
                const ArrayDescriptor* b) {
    // A real result converts each factor before multiplying. An int result wraps after each
    // product and each addition, and with inner = 0 either sum is 0.
    if (r->valueType == VEK_ARRAY_REAL) {
        double sum = 0;
        for (int32_t k = 0; k < inner; ++k) sum += RealAt(a, aAt(k)) * RealAt(b, bAt(k));
        r->realValues[at] = sum;
    } else if (r->valueType == VEK_ARRAY_INT) {
        VEK_int sum = 0;
        for (int32_t k = 0; k < inner; ++k) sum = WrapAdd(sum, WrapMul(IntAt(a, aAt(k)), IntAt(b, bAt(k))));
        r->intValues[at] = sum;
    }
}

// a·b with a vector operand taken as a row (first) or a column (second); message: the refused check or null.
// The result is a matrix (resultDims 2) or a vector (1).
ArrayDescriptor Product(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, const ArrayDescriptor* b,
                        const char* message, int32_t resultDims) {
    const int32_t type = ResultTypeOf(a, b);
    // The caller's verdict must be acted on before the sizes below are read, because a refused
    // operand may have null dims.
    if (message) {
        RuntimeCheck(0, message, rec);
        return EmptyArray(pools, type);
    }
    // A vector on the left counts as one row and a vector on the right as one column. A [2,3]
    // matrix times a [3] vector has rows 2, inner 3, cols 1 and gives length 2; a [2] vector times
    // a [2,4] matrix has rows 1, inner 2, cols 4 and gives length 4.
    const int32_t rows = a->ndims == 2 ? a->dims[0] : 1;
    const int32_t inner = a->ndims == 2 ? a->dims[1] : a->dims[0];
    const int32_t cols = b->ndims == 2 ? b->dims[1] : 1;
    ArrayDescriptor r = resultDims == 2 ? NewMatrix(pools, type, rows, cols)
                                        : NewVector(pools, type, a->ndims == 2 ? rows : cols);
    if (type == VEK_ARRAY_STRING || Readable(a) < ReadableCount(a) || Readable(b) < ReadableCount(b)) return r;
    // Storage is row-major: a(i, k) lies at i * inner + k and b(k, j) at k * cols + j. For a
    // vector on the right cols is 1, so the second index is just k.
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            Accumulate(&r, int64_t{i} * cols + j, inner, [&](int32_t k) { return int64_t{i} * inner + k; },
                       [&](int32_t k) { return int64_t{k} * cols + j; }, a, b);
    return r;
}

using ScalarFunction = double (*)(double);

struct FunctionEntry {
    ScalarFunction f;
    // Floor has kind 2 and so turns a real array into an int one, while ceil has kind 1 and stays
    // real.
    int32_t resultKind; // 0 keep the argument's type, 1 real, 2 integer
};

// The standard functions are overloaded for several types; these wrappers give the table a single
// signature, double to double.
double SinF(double x) { return std::sin(x); }
double CosF(double x) { return std::cos(x); }
double TanF(double x) { return std::tan(x); }
double AsinF(double x) { return std::asin(x); }
double AcosF(double x) { return std::acos(x); }
double AtanF(double x) { return std::atan(x); }
double SinhF(double x) { return std::sinh(x); }
double CoshF(double x) { return std::cosh(x); }
double TanhF(double x) { return std::tanh(x); }
double LogF(double x) { return std::log(x); }
double Log10F(double x) { return std::log10(x); }
double SqrtF(double x) { return std::sqrt(x); }
double FloorF(double x) { return std::floor(x); }
double CeilF(double x) { return std::ceil(x); }
double FabsF(double x) { return std::fabs(x); }

// Codes 1 to 18; code 2 (integer abs) and 3 (sign) are handled apart.
const FunctionEntry kFunctions[19] = {
    {nullptr, 0}, {FabsF, 0},  {nullptr, 0}, {RealSign, 0}, {SinF, 1},   {CosF, 1},   {TanF, 1},
    {AsinF, 1},   {AcosF, 1},  {AtanF, 1},   {SinhF, 1},    {CoshF, 1},  {TanhF, 1},  {ExpLimited, 1},
    {LogF, 1},    {Log10F, 1}, {SqrtF, 1},   {FloorF, 2},   {CeilF, 1},
};

// The codes must match the positions in kFunctions. The conditions are negated ranges, so NaN,
// which fails each comparison, is refused too.
const char* DomainMessage(int32_t code, double x) {
    if (code == 7 && !(x >= -1 && x <= 1)) return "ApplyScalarFuncOnArray: asin(x) x is not valid (-1<=x<=1).";
    if (code == 8 && !(x >= -1 && x <= 1)) return "ApplyScalarFuncOnArray: acos(x) x is not valid (-1<=x<=1).";
    if (code == 16 && !(x >= 0)) return "ApplyScalarFuncOnArray: sqrt(x) x is not valid (x>=0).";
    return nullptr;
}

// Each variadic argument must be a descriptor pointer and count must not exceed their number. The
// caller's va_list is used up here and can only be ended afterwards.
std::vector<const ArrayDescriptor*> ArgumentList(int32_t count, va_list args) {
    std::vector<const ArrayDescriptor*> list;
    for (int32_t k = 0; k < count; ++k) list.push_back(va_arg(args, const ArrayDescriptor*));
    return list;
}

constexpr const char* kEmptyMinimum = "The minimum of an empty array is not defined";
constexpr const char* kEmptyMaximum = "The maximum of an empty array is not defined";

// Minimum or maximum in index order: the running value is replaced only by an element that is better.
template <typename T, typename Better>
T Extreme(const T* values, const ArrayDescriptor& a, Better better, const char* emptyMessage) {
    // Null storage is treated as empty. Because comparisons with NaN are false, a NaN in first
    // place stays the result, whereas a later one is passed over: {NaN, 1} gives NaN and {1, NaN}
    // gives 1.
    const int64_t n = values ? ReadableCount(&a) : 0;
    if (n < 1) {
        RuntimeCheck(0, emptyMessage, nullptr);
        return T{};
    }
    T m = values[0];
    for (int64_t i = 1; i < n; ++i)
        if (better(values[i], m)) m = values[i];
    return m;
}

// Sum or product in index order.
template <typename T, typename Combine>
T Fold(const T* values, const ArrayDescriptor& a, T start, Combine combine) {
    // An empty array returns start unchanged, which is why sums begin at 0 and products at 1.
    const int64_t n = values ? ReadableCount(&a) : 0;
    for (int64_t i = 0; i < n; ++i) start = combine(start, values[i]);
    return start;
}

} // namespace

extern "C" {

// The result is shaped and allocated first, then the operands are checked, so a refused operation
// still hands back an array of the expected type and shape whose elements are as allocated.
ArrayDescriptor ArrayElementwise(RuntimeRecord* rec, WorkspacePools* pools, int32_t op, const ArrayDescriptor* a,
                                 const ArrayDescriptor* b) {
    const int32_t type = ResultTypeOf(a, b);
    // The shape follows a real first operand and otherwise the second. This matters where only the
    // counts agree: an int [2,3] multiplied by a real [6] comes back as real [6].
    ArrayDescriptor r = NewLike(pools, a->valueType == VEK_ARRAY_REAL ? a : b, type);
    // Addition and subtraction demand equal shapes; the other operations pair elements by storage
    // order and need only equal counts.
    if (op == VEK_OP_ADD || op == VEK_OP_SUBTRACT) {
        if (!ArraySameShape(a, b)) {
            RuntimeCheck(0,
                         op == VEK_OP_ADD ? "Add of arrays needs matching arguments (size, type)"
                                          : "Subtract of arrays needs matching arguments (size, type)",
                         rec);
            return r;
        }
    } else if (ReadableCount(a) != ReadableCount(b)) {
        RuntimeCheck(0, kSizesDoNotMatch, rec);
        return r;
    }
    if (type == VEK_ARRAY_STRING || !IsNumeric(a) || !IsNumeric(b)) return r;
    // Bounding by all three arrays keeps the loop inside the shortest storage, including that of
    // the result.
    const int64_t n = std::min({Readable(a), Readable(b), Readable(&r)});
    for (int64_t i = 0; i < n; ++i) {
        if (type == VEK_ARRAY_INT) {
            const VEK_int x = a->intValues[i];
            const VEK_int y = b->intValues[i];
            VEK_int v = 0;
            switch (op) {
            case VEK_OP_ADD: v = WrapAdd(x, y); break;
            case VEK_OP_SUBTRACT: v = WrapSub(x, y); break;
            case VEK_OP_MULTIPLY: v = WrapMul(x, y); break;
            case VEK_OP_DIVIDE:
                // After a zero divisor the element keeps its allocated value and the loop goes on,
                // so each zero in the array is reported.
                if (!CheckedDivide(rec, x, y, &v)) continue;
                break;
            case VEK_OP_POWER: v = TruncateToInt(RealPowInt(x, y)); break;
            default: continue;
            }
            r.intValues[i] = v;
        } else {
            const double x = RealAt(a, i);
            const double y = RealAt(b, i);
            double v = 0;
            switch (op) {
            case VEK_OP_ADD: v = x + y; break;
            case VEK_OP_SUBTRACT: v = x - y; break;
            case VEK_OP_MULTIPLY: v = x * y; break;
            // No check precedes a real division: a zero divisor gives an infinity or NaN under
            // IEEE arithmetic, unlike the integer branch.
            case VEK_OP_DIVIDE: v = x / y; break;
            // An int exponent array goes through RealPowInt, whereas a real one uses std::pow,
            // which returns NaN for a negative base with a fractional exponent.
            case VEK_OP_POWER: v = b->valueType == VEK_ARRAY_INT ? RealPowInt(x, b->intValues[i]) : std::pow(x, y); break;
            default: continue;
            }
            r.realValues[i] = v;
        }
    }
    return r;
}

// Takes the descriptors by value for callers that hold no pointers; the element storage is still
// reached through them.
ArrayDescriptor ArrayElementwiseOp(RuntimeRecord* rec, WorkspacePools* pools, ArrayDescriptor a, ArrayDescriptor b,
                                   int32_t op) {
    return ArrayElementwise(rec, pools, op, &a, &b);
}

ArrayDescriptor ArrayAdd(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, const ArrayDescriptor* b) {
    return ArrayElementwise(rec, pools, VEK_OP_ADD, a, b);
}

ArrayDescriptor ArraySubtract(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                              const ArrayDescriptor* b) {
    return ArrayElementwise(rec, pools, VEK_OP_SUBTRACT, a, b);
}

// Applies the shape test of ArrayElementwise without computing anything. Other operation codes
// pass unchecked.
void ArrayAddSubCheck(RuntimeRecord* rec, int32_t op, const ArrayDescriptor* a, const ArrayDescriptor* b) {
    if (op == VEK_OP_ADD && !ArraySameShape(a, b))
        RuntimeCheck(0, "Add of arrays needs matching arguments (size, type)", rec);
    else if (op == VEK_OP_SUBTRACT && !ArraySameShape(a, b))
        RuntimeCheck(0, "Subtract of arrays needs matching arguments (size, type)", rec);
}

ArrayDescriptor ArrayIntScalarOp(RuntimeRecord* rec, WorkspacePools* pools, int32_t op, const ArrayDescriptor* a,
                                 VEK_int s, int32_t scalarFirst) {
    // Dividing an int array by an int scalar gives reals, so {7} divided by 2 is {3.5}. The other
    // operations keep the array's type.
    const int32_t type =
        (a->valueType == VEK_ARRAY_INT && op == VEK_OP_DIVIDE) ? VEK_ARRAY_REAL : a->valueType;
    ArrayDescriptor r = NewLike(pools, a, type);
    if (!IsNumeric(a)) {
        // An empty array of a non-numeric type is returned without a report, since there is
        // nothing to scale.
        if (ReadableCount(a) > 0) RuntimeCheck(0, "Scale operation needs a compatible array type", rec);
        return r;
    }
    const int64_t n = std::min(Readable(a), Readable(&r));
    for (int64_t i = 0; i < n; ++i) {
        // Division never gets here, because it made the result real above. That is why this switch
        // has no case for it.
        if (a->valueType == VEK_ARRAY_INT && type == VEK_ARRAY_INT) {
            const VEK_int x = a->intValues[i];
            switch (op) {
            case VEK_OP_ADD: r.intValues[i] = WrapAdd(x, s); break;
            // scalarFirst matters only for operations that do not commute: for x = 5 and s = 2 it
            // selects -3 instead of 3.
            case VEK_OP_SUBTRACT: r.intValues[i] = scalarFirst ? WrapSub(s, x) : WrapSub(x, s); break;
            case VEK_OP_MULTIPLY: r.intValues[i] = WrapMul(x, s); break;
            case VEK_OP_POWER: r.intValues[i] = TruncateToInt(scalarFirst ? RealPowInt(s, x) : RealPowInt(x, s)); break;
            default: break;
            }
        } else {
            const double x = RealAt(a, i);
            const double sr = s;
            // Starting from the stored value means that an unknown operation writes the element
            // back unchanged.
            double v = r.realValues[i];
            switch (op) {
            case VEK_OP_ADD: v = sr + x; break;
            case VEK_OP_SUBTRACT: v = scalarFirst ? sr - x : x - sr; break;
            case VEK_OP_MULTIPLY: v = sr * x; break;
            case VEK_OP_DIVIDE: v = scalarFirst ? sr / x : x / sr; break;
            // With the scalar as base the exponents are real elements and need std::pow; with the
            // scalar as exponent it is an int and RealPowInt applies. Int arrays take the integer
            // branch for powers.
            case VEK_OP_POWER: v = scalarFirst ? std::pow(sr, x) : RealPowInt(x, s); break;
            default: break;
            }
            r.realValues[i] = v;
        }
    }
    return r;
}

ArrayDescriptor ArrayRealScalarOp(RuntimeRecord* rec, WorkspacePools* pools, int32_t op, const ArrayDescriptor* a,
                                  VEK_real s, int32_t scalarFirst) {
    // A real scalar makes any numeric array real, so an int array multiplied by 0.5 keeps its
    // fractions.
    ArrayDescriptor r = NewLike(pools, a, IsNumeric(a) ? VEK_ARRAY_REAL : a->valueType);
    if (!IsNumeric(a)) {
        if (ReadableCount(a) > 0) RuntimeCheck(0, "Scale operation needs a compatible array type", rec);
        return r;
    }
    const int64_t n = std::min(Readable(a), Readable(&r));
    for (int64_t i = 0; i < n; ++i) {
        const double x = RealAt(a, i);
        double v = r.realValues[i];
        const bool integer = a->valueType == VEK_ARRAY_INT;
        switch (op) {
        case VEK_OP_ADD: v = integer ? x + s : s + x; break;
        case VEK_OP_SUBTRACT: v = scalarFirst ? s - x : x - s; break;
        case VEK_OP_MULTIPLY: v = integer ? x * s : s * x; break;
        case VEK_OP_DIVIDE: v = scalarFirst ? s / x : x / s; break;
        case VEK_OP_POWER:
            // Int elements used as exponents go through RealPowInt, read directly from intValues.
            // When the scalar is the exponent it is real, so both element types use std::pow.
            v = scalarFirst ? (integer ? RealPowInt(s, a->intValues[i]) : std::pow(s, x)) : std::pow(x, s);
            break;
        default: break;
        }
        r.realValues[i] = v;
    }
    return r;
}

ArrayDescriptor ArrayMulIntScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_int s) {
    return ArrayIntScalarOp(rec, pools, VEK_OP_MULTIPLY, a, s, 0);
}

ArrayDescriptor ArrayDivIntScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_int s) {
    return ArrayIntScalarOp(rec, pools, VEK_OP_DIVIDE, a, s, 0);
}

ArrayDescriptor ArrayMulScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_real s) {
    return ArrayRealScalarOp(rec, pools, VEK_OP_MULTIPLY, a, s, 0);
}

ArrayDescriptor ArrayDivScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_real s) {
    return ArrayRealScalarOp(rec, pools, VEK_OP_DIVIDE, a, s, 0);
}

ArrayDescriptor ApplyScalarFuncOnArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                                       int32_t code) {
    // Guards the table lookups below, which would otherwise read outside its 19 entries. An
    // unknown code returns an array of the argument's shape with nothing computed and no report.
    const bool known = code >= 1 && code <= 18;
    int32_t type = a->valueType;
    // The result type must be settled before allocation: floor of {2.7} is stored as int {2}, and
    // sqrt of int {4} as real {2.0}. Kind 0 leaves the argument's type in place.
    if (known && kFunctions[code].resultKind == 2) type = VEK_ARRAY_INT;
    else if (known && kFunctions[code].resultKind == 1 && IsNumeric(a)) type = VEK_ARRAY_REAL;
    ArrayDescriptor r = NewLike(pools, a, type);
    if (!known) return r;
    if (code == 1 && a->valueType != VEK_ARRAY_REAL) {
        RuntimeCheck(0, "ApplyScalarFuncOnArray: fabs() needs real values.", rec);
        return r;
    }
    if (code == 2 && a->valueType != VEK_ARRAY_INT) {
        RuntimeCheck(0, "ApplyScalarFuncOnArray: abs() needs int values.", rec);
        return r;
    }
    if (!IsNumeric(a)) return r;
    const int64_t n = std::min(Readable(a), Readable(&r));
    for (int64_t i = 0; i < n; ++i) {
        // Code 2 has no function in the table, so it must be finished before the call below. It
        // works on integers directly, and the absolute value of -2147483648 wraps to itself.
        if (code == 2) {
            const VEK_int x = a->intValues[i];
            r.intValues[i] = x < 0 ? WrapSub(0, x) : x;
            continue;
        }
        const double x = RealAt(a, i);
        // A value outside the domain is reported and its element left as allocated; the remaining
        // elements are still computed.
        if (const char* message = DomainMessage(code, x)) {
            RuntimeCheck(0, message, rec);
            continue;
        }
        Store(&r, i, kFunctions[code].f(x));
    }
    return r;
}

// The real branch uses unary minus, not 0 - x, so 0.0 becomes -0.0. A string array ends with n =
// 0, because NewLike gives its result no storage.
ArrayDescriptor ArrayNegate(WorkspacePools* pools, const ArrayDescriptor* a) {
    ArrayDescriptor r = NewLike(pools, a, a->valueType);
    const int64_t n = std::min(Readable(a), Readable(&r));
    for (int64_t i = 0; i < n; ++i) {
        if (a->valueType == VEK_ARRAY_INT) r.intValues[i] = WrapSub(0, a->intValues[i]);
        else if (a->valueType == VEK_ARRAY_REAL) r.realValues[i] = -a->realValues[i];
    }
    return r;
}

// These reductions read the storage named by the function and do not look at valueType. Passing an
// array whose matching pointer is null is therefore the same as passing an empty one.
VEK_int IntArrayMin(ArrayDescriptor a) { return Extreme(a.intValues, a, std::less<VEK_int>(), kEmptyMinimum); }
VEK_real RealArrayMin(ArrayDescriptor a) { return Extreme(a.realValues, a, std::less<VEK_real>(), kEmptyMinimum); }
VEK_int IntArrayMax(ArrayDescriptor a) { return Extreme(a.intValues, a, std::greater<VEK_int>(), kEmptyMaximum); }
VEK_real RealArrayMax(ArrayDescriptor a) { return Extreme(a.realValues, a, std::greater<VEK_real>(), kEmptyMaximum); }

// The integer sum wraps at each step, so 2147483647 + 1 gives -2147483648.
VEK_int IntArraySum(ArrayDescriptor a) { return Fold(a.intValues, a, VEK_int{0}, WrapAdd); }
VEK_real RealArraySum(ArrayDescriptor a) {
    return Fold(a.realValues, a, VEK_real{0}, [](VEK_real x, VEK_real y) { return x + y; });
}
VEK_int IntArrayProduct(ArrayDescriptor a) { return Fold(a.intValues, a, VEK_int{1}, WrapMul); }
VEK_real RealArrayProduct(ArrayDescriptor a) {
    return Fold(a.realValues, a, VEK_real{1}, [](VEK_real x, VEK_real y) { return x * y; });
}

static constexpr const char* kScalarMessage = "The argument 1 of function \"scalar\" has to be a simple value.";

// The number of dimensions does not matter: sizes {1, 1} are accepted as readily as {1}, as long
// as exactly one element is claimed and its storage exists.
VEK_int IntArrayScalar(RuntimeRecord* rec, ArrayDescriptor a) {
    if (ElementCount64(&a) != 1 || !a.intValues) {
        RuntimeCheck(0, kScalarMessage, rec);
        return 0;
    }
    return a.intValues[0];
}

VEK_real RealArrayScalar(RuntimeRecord* rec, ArrayDescriptor a) {
    if (ElementCount64(&a) != 1 || !a.realValues) {
        RuntimeCheck(0, kScalarMessage, rec);
        return 0.0;
    }
    return a.realValues[0];
}

// The order of the tests is needed: sizes are compared only after both operands have proved to be
// matrices with dims. Product reports the message and returns an empty array.
ArrayDescriptor MatrixMultiply(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                               const ArrayDescriptor* b) {
    const char* message = nullptr;
    if (!IsMatrix(a) || !IsMatrix(b)) message = "Matrix multiply requires that both operands are a matrix";
    else if (b->dims[0] != a->dims[1]) message = "Matrix multiply requires that inner dimensions of operands match";
    return Product(rec, pools, a, b, message, 2);
}

ArrayDescriptor MatrixTimesVector(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                                  const ArrayDescriptor* v) {
    // As in MatrixMultiply, each test relies on those before it, and only the first failure is
    // reported.
    const char* message = nullptr;
    if (!IsMatrix(a)) message = "Matrix times vector requires that the first operand is a matrix";
    else if (!IsVector(v)) message = "Matrix times vector requires that the second operand is a vector";
    else if (v->dims[0] != a->dims[1]) message = "Matrix times vector requires: a1[j,k] a2[k]";
    return Product(rec, pools, a, v, message, 1);
}

ArrayDescriptor VectorTimesMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v,
                                  const ArrayDescriptor* a) {
    const char* message = nullptr;
    if (!IsVector(v)) message = "Vector times matrix requires that the first operand is a vector";
    else if (!IsMatrix(a)) message = "Vector times matrix requires that the second operand is a matrix";
    else if (a->dims[0] != v->dims[0]) message = "Vector times matrix requires: a1[k] a2[k, j]";
    return Product(rec, pools, v, a, message, 1);
}

// The result is real even for two int vectors, and the products are formed as reals, so {65536}
// with itself gives 4294967296 where the int matrix product would wrap to 0.
VEK_real ScalarProduct(RuntimeRecord* rec, WorkspacePools*, const ArrayDescriptor* a, const ArrayDescriptor* b) {
    const char* message = nullptr;
    if (!IsVector(a)) message = "A scalar product needs a vector as first operand";
    else if (!IsVector(b)) message = "A scalar product needs a vector as second operand";
    else if (!ArraySameShape(a, b)) message = "A scalar product requires a matching vector size";
    if (message) {
        RuntimeCheck(0, message, rec);
        return 0.0;
    }
    if (!IsNumeric(a)) return 0.0;
    const int64_t n = std::min(Readable(a), Readable(b));
    double sum = 0;
    for (int64_t i = 0; i < n; ++i) sum += RealAt(a, i) * RealAt(b, i);
    return sum;
}

// Element (i, j) is a(i) * b(j), stored by rows: {1, 2} with {3, 4, 5} gives a 2 x 3 matrix
// holding 3, 4, 5, 6, 8, 10.
ArrayDescriptor OuterProduct(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                             const ArrayDescriptor* b) {
    const int32_t type = EitherReal(a, b);
    if (!IsVector(a) || !IsVector(b)) {
        RuntimeCheck(0, "The arguments of the function outerProduct must be vectors.", rec);
        return EmptyArray(pools, type);
    }
    ArrayDescriptor r = NewMatrix(pools, type, a->dims[0], b->dims[0]);
    // Without values for both vectors the matrix is returned with its sizes but no products.
    if (Readable(a) < ReadableCount(a) || Readable(b) < ReadableCount(b)) return r;
    const int32_t m = r.dims[0], n = r.dims[1];
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const int64_t at = int64_t{i} * n + j;
            if (type == VEK_ARRAY_REAL) r.realValues[at] = RealAt(a, i) * RealAt(b, j);
            else r.intValues[at] = WrapMul(IntAt(a, i), IntAt(b, j));
        }
    return r;
}

ArrayDescriptor ArrayCross(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                           const ArrayDescriptor* b) {
    const int32_t type = EitherReal(a, b);
    const char* message = nullptr;
    if (!IsVector(a) || !IsVector(b)) message = "The arguments of the function cross must be vectors.";
    else if (a->dims[0] != 3) message = "The first argument of the function cross must be a 3-vector.";
    else if (b->dims[0] != 3) message = "The second argument of the function cross must be a 3-vector.";
    if (message) {
        RuntimeCheck(0, message, rec);
        return EmptyArray(pools, type);
    }
    ArrayDescriptor r = NewVector(pools, type, 3);
    // The declared size of 3 was checked above; this confirms that three elements can really be
    // read before they are fetched by index.
    if (Readable(a) < 3 || Readable(b) < 3) return r;
    if (type == VEK_ARRAY_REAL) {
        // The names count from 1 as in the textbook formula. For {1, 0, 0} and {0, 1, 0} only a1 *
        // b2 is nonzero, so the result is {0, 0, 1}.
        const double a1 = RealAt(a, 0), a2 = RealAt(a, 1), a3 = RealAt(a, 2);
        const double b1 = RealAt(b, 0), b2 = RealAt(b, 1), b3 = RealAt(b, 2);
        r.realValues[0] = a2 * b3 - a3 * b2;
        r.realValues[1] = a3 * b1 - a1 * b3;
        r.realValues[2] = a1 * b2 - a2 * b1;
    } else {
        const VEK_int a1 = IntAt(a, 0), a2 = IntAt(a, 1), a3 = IntAt(a, 2);
        const VEK_int b1 = IntAt(b, 0), b2 = IntAt(b, 1), b3 = IntAt(b, 2);
        r.intValues[0] = WrapSub(WrapMul(a2, b3), WrapMul(a3, b2));
        r.intValues[1] = WrapSub(WrapMul(a3, b1), WrapMul(a1, b3));
        r.intValues[2] = WrapSub(WrapMul(a1, b2), WrapMul(a2, b1));
    }
    return r;
}

// Multiplying the result by a vector w gives the cross product of v and w. For v = {1, 2, 3} the
// rows are {0, -3, 2}, {3, 0, -1} and {-2, 1, 0}.
ArrayDescriptor SkewMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v) {
    const int32_t type = v->valueType == VEK_ARRAY_REAL ? VEK_ARRAY_REAL : VEK_ARRAY_INT;
    if (!IsVector(v) || v->dims[0] != 3) {
        RuntimeCheck(0, "The argument of the function skew must be a 3-vector.", rec);
        return EmptyArray(pools, type);
    }
    ArrayDescriptor r = NewMatrix(pools, type, 3, 3);
    if (Readable(v) < 3) return r;
    // Int elements can take this detour through double without loss, since it represents each
    // 32-bit integer exactly; Store converts back.
    const double x = RealAt(v, 0), y = RealAt(v, 1), z = RealAt(v, 2);
    const double m[9] = {0, -z, y, z, 0, -x, -y, x, 0};
    for (int i = 0; i < 9; ++i) Store(&r, i, m[i]);
    return r;
}

ArrayDescriptor SymmetricMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a) {
    const int32_t type = a->valueType == VEK_ARRAY_REAL ? VEK_ARRAY_REAL : VEK_ARRAY_INT;
    if (!IsMatrix(a) || a->dims[0] != a->dims[1]) {
        RuntimeCheck(0, "Symmetric function needs square matrix.", rec);
        return EmptyArray(pools, type);
    }
    const int32_t n = a->dims[0];
    ArrayDescriptor r = NewMatrix(pools, type, n, n);
    if (Readable(a) < ReadableCount(a)) return r;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // Entries on and above the diagonal are the source and the lower triangle is ignored.
            // For {1, 2; 9, 4}, element (1, 0) reads index 0 * 2 + 1, so the result is {1, 2; 2,
            // 4}.
            const int64_t from = j > i ? int64_t{i} * n + j : int64_t{j} * n + i;
            if (type == VEK_ARRAY_REAL) r.realValues[int64_t{i} * n + j] = RealAt(a, from);
            else r.intValues[int64_t{i} * n + j] = IntAt(a, from);
        }
    return r;
}

ArrayDescriptor TransposeArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a) {
    // An array without sizes yields an equally bare descriptor of the same type, with no report.
    if (!a->dims) {
        ArrayDescriptor r{};
        r.valueType = a->valueType;
        return r;
    }
    if (a->ndims < 2) {
        RuntimeCheck(0, "The argument of the transpose function must be at least a matrix.", rec);
        return EmptyArray(pools, a->valueType);
    }
    ArrayDescriptor r = NewLike(pools, a, a->valueType);
    std::swap(r.dims[0], r.dims[1]);
    if (!IsNumeric(a) || Readable(a) < ReadableCount(a)) return r;
    const int64_t rows = a->dims[0], cols = a->dims[1];
    // Only the first two dimensions are exchanged; the elements of the remaining ones move
    // together as a block. Sizes [2,3,4] give 24 / 6 = 4. The condition avoids dividing by zero
    // when a leading size is 0.
    const int64_t block = rows * cols > 0 ? ReadableCount(a) / (rows * cols) : 0;
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j)
            for (int64_t q = 0; q < block; ++q) {
                const int64_t from = (i * cols + j) * block + q;
                // The target has cols rows of length rows. In a 2 x 3 matrix, element (0, 2) moves
                // from index 2 to 2 * 2 + 0 = 4.
                const int64_t to = (j * rows + i) * block + q;
                if (a->valueType == VEK_ARRAY_INT) r.intValues[to] = a->intValues[from];
                else r.realValues[to] = a->realValues[from];
            }
    return r;
}

ArrayDescriptor* TransposeInPlace(RuntimeRecord* rec, WorkspacePools* pools, ArrayDescriptor* a) {
    if (!a) return nullptr;
    if (!a->dims || a->ndims < 2) {
        if (a->dims) RuntimeCheck(0, "The argument of the transpose function must be at least a matrix.", rec);
        return a;
    }
    // This must precede the swap below, since TransposeArray takes the old sizes from a. It writes
    // to separate storage, because copying within a would overwrite elements not yet moved.
    const ArrayDescriptor t = TransposeArray(rec, pools, a);
    std::swap(a->dims[0], a->dims[1]);
    const int64_t n = std::min(Readable(a), Readable(&t));
    // Copying the values back keeps a's own storage pointer, so other descriptors sharing that
    // storage see the transposed values.
    if (a->valueType == VEK_ARRAY_INT && n > 0)
        std::memcpy(a->intValues, t.intValues, sizeof(VEK_int) * static_cast<size_t>(n));
    else if (a->valueType == VEK_ARRAY_REAL && n > 0)
        std::memcpy(a->realValues, t.realValues, sizeof(VEK_real) * static_cast<size_t>(n));
    return a;
}

ArrayDescriptor IntIdentityMatrix(WorkspacePools* pools, int32_t n) {
    ArrayDescriptor r = NewMatrix(pools, VEK_ARRAY_INT, n, n);
    // Only the ones are written; the zeros depend on what AllocateStorage supplies. The bound is
    // the clamped size, so a negative n writes nothing.
    for (int32_t i = 0; i < r.dims[0]; ++i) r.intValues[int64_t{i} * r.dims[0] + i] = 1;
    return r;
}

static ArrayDescriptor DiagonalMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v,
                                      int32_t type) {
    if (!IsVector(v)) {
        RuntimeCheck(0, "Diagonal operation needs a vector as input.", rec);
        return EmptyArray(pools, type);
    }
    // The length becomes a matrix dimension, which is a 32-bit integer, hence the limit.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(ReadableCount(v), INT32_MAX));
    ArrayDescriptor r = NewMatrix(pools, type, n, n);
    // Looks at the storage of the requested type, not at valueType. Without it the loop does not
    // run and the matrix keeps its allocated values.
    const bool readable = type == VEK_ARRAY_INT ? v->intValues != nullptr : v->realValues != nullptr;
    for (int32_t i = 0; readable && i < n; ++i) {
        if (type == VEK_ARRAY_INT) r.intValues[int64_t{i} * n + i] = v->intValues[i];
        else r.realValues[int64_t{i} * n + i] = v->realValues[i];
    }
    return r;
}

ArrayDescriptor IntDiagonalMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v) {
    return DiagonalMatrix(rec, pools, v, VEK_ARRAY_INT);
}

ArrayDescriptor RealDiagonalMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v) {
    return DiagonalMatrix(rec, pools, v, VEK_ARRAY_REAL);
}

// Only the sizes are new: the result shares the argument's storage, so a write through one shows
// in the other. A [3] vector becomes [3,1], and [2,3,1] becomes [2,3].
ArrayDescriptor ArrayToMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a) {
    ArrayDescriptor r{};
    r.ndims = 2;
    r.valueType = a->valueType;
    r.dims = WorkspaceAllocInts(pools, 2);
    if (a->ndims == 1 && a->dims) {
        r.dims[0] = a->dims[0];
        r.dims[1] = 1;
    } else if (a->ndims >= 2 && a->dims) {
        r.dims[0] = a->dims[0];
        r.dims[1] = a->dims[1];
    }
    // Dropping dimensions is harmless only if they had size 1. For [2,3,4] the view has 6 elements
    // against 24, which is reported; if execution continues, it covers the first 6.
    if (ElementCount64(&r) != ElementCount64(a)) {
        RuntimeCheck(0, "The higher dimensions (>2) of the argument of the matrix function must be of size 1.", rec);
        // A view must never claim more elements than the argument holds.
        if (ReadableCount(&r) > ReadableCount(a)) return EmptyArray(pools, a->valueType);
    }
    r.intValues = a->valueType == VEK_ARRAY_INT ? a->intValues : nullptr;
    r.realValues = a->valueType == VEK_ARRAY_REAL ? a->realValues : nullptr;
    return r;
}

ArrayDescriptor ArrayCat(RuntimeRecord* rec, WorkspacePools* pools, int32_t dimension, int32_t count, ...) {
    va_list args;
    va_start(args, count);
    const std::vector<const ArrayDescriptor*> arrays = ArgumentList(count, args);
    va_end(args);
    if (arrays.empty()) return EmptyArray(pools, VEK_ARRAY_INT);
    const ArrayDescriptor* first = arrays[0];
    int32_t type = first->valueType;
    // The first real array settles the type; if there is none, the type of the last array is used.
    for (size_t k = 1; k < arrays.size() && type != VEK_ARRAY_REAL; ++k) type = arrays[k]->valueType;
    const int32_t d = dimension - 1;
    if (!first->dims || d < 0 || d >= first->ndims) {
        RuntimeCheck(0, "ArrayCat : dimension is not valid.", rec);
        return EmptyArray(pools, type);
    }
    ArrayDescriptor r{};
    r.ndims = first->ndims;
    r.valueType = type;
    r.dims = CopySizes(pools, first->dims, first->ndims);
    // Summed in 64 bits so that many large sizes cannot overflow before the total is limited to
    // the 32-bit range.
    int64_t joined = first->dims[d];
    for (size_t k = 1; k < arrays.size(); ++k) {
        const ArrayDescriptor* a = arrays[k];
        if (a->ndims != first->ndims || !a->dims) {
            RuntimeCheck(0, "ArrayCat : Number of dimensions does not match.", rec);
            return EmptyArray(pools, type);
        }
        for (int32_t m = 0; m < first->ndims; ++m)
            if (m != d && a->dims[m] != first->dims[m]) {
                // Arrays that disagree outside the joined dimension cannot be laid side by side.
                RuntimeCheck(0, "ArrayCat : Sizes do not match.", rec);
                return EmptyArray(pools, type);
            }
        joined += a->dims[d];
    }
    r.dims[d] = static_cast<int32_t>(std::clamp<int64_t>(joined, 0, INT32_MAX));
    if (type != VEK_ARRAY_INT && type != VEK_ARRAY_REAL) return r;
    AllocateStorage(pools, &r, ElementCount64(&r));
    // outer counts the positions before the joined dimension and block the elements behind it.
    // Joining [2,1] and [2,2] along dimension 2 gives sizes [2,3] with outer 2 and block 1.
    int64_t outer = 1, block = 1;
    for (int32_t m = 0; m < d; ++m) outer *= r.dims[m];
    for (int32_t m = d + 1; m < r.ndims; ++m) block *= r.dims[m];
    int64_t offset = 0;
    for (const ArrayDescriptor* a : arrays) {
        const int64_t mk = a->dims[d];
        // An array without enough readable values is skipped, but offset still advances past its
        // place, so the arrays after it land where the sizes say.
        if (IsNumeric(a) && Readable(a) >= outer * mk * block)
            for (int64_t p = 0; p < outer; ++p)
                for (int64_t j = 0; j < mk; ++j)
                    for (int64_t q = 0; q < block; ++q) {
                        const int64_t from = (p * mk + j) * block + q;
                        // offset is the number of positions taken by the earlier arrays. In the
                        // [2,1] and [2,2] example the second array has offset 1, so its element
                        // (1, 0) goes from index 2 to 1 * 3 + 1 + 0 = 4.
                        const int64_t to = (p * r.dims[d] + offset + j) * block + q;
                        // In an int result no operand is real, and non-numeric ones were filtered
                        // out above, so reading intValues directly is valid.
                        if (type == VEK_ARRAY_REAL) r.realValues[to] = RealAt(a, from);
                        else r.intValues[to] = a->intValues[from];
                    }
        offset += mk;
    }
    return r;
}

ArrayDescriptor ArrayFromArrays(RuntimeRecord* rec, WorkspacePools* pools, int32_t count, ...) {
    va_list args;
    va_start(args, count);
    const std::vector<const ArrayDescriptor*> arrays = ArgumentList(count, args);
    va_end(args);
    if (arrays.empty()) return EmptyArray(pools, VEK_ARRAY_INT);
    const ArrayDescriptor* first = arrays[0];
    const int32_t leading = std::max(first->ndims, 0);
    ArrayDescriptor r{};
    r.ndims = leading + 1;
    r.valueType = first->valueType;
    r.dims = WorkspaceAllocInts(pools, r.ndims);
    // The arrays are stacked along a new first dimension: three arrays of size [2] give sizes
    // [3,2].
    r.dims[0] = count;
    for (int32_t m = 0; m < leading && first->dims; ++m) r.dims[m + 1] = first->dims[m];
    const int64_t each = ReadableCount(first);
    // A separate descriptor lets the storage be int or real even when the result itself keeps
    // another type.
    ArrayDescriptor storage = r;
    storage.valueType = first->valueType == VEK_ARRAY_INT ? VEK_ARRAY_INT : VEK_ARRAY_REAL;
    AllocateStorage(pools, &storage, each * count);
    r.intValues = storage.intValues;
    r.realValues = storage.realValues;
    for (size_t k = 0; k < arrays.size(); ++k) {
        const ArrayDescriptor* a = arrays[k];
        // Types are not mixed here as they are in ArrayCat. A mismatching array is reported and
        // its slice left as allocated, while the others are still copied.
        if (k > 0 && (!ArraySameShape(a, first) || a->valueType != first->valueType)) {
            RuntimeCheck(0, "ArrayFromArrays: Arrays needs matching arguments (size, type)", rec);
            continue;
        }
        if (!IsNumeric(a) || Readable(a) < each) continue;
        for (int64_t i = 0; i < each; ++i) {
            // Array k fills one contiguous slice: with two elements each, the third array goes to
            // indices 4 and 5.
            if (storage.valueType == VEK_ARRAY_INT) r.intValues[k * each + i] = a->intValues[i];
            else r.realValues[k * each + i] = a->realValues[i];
        }
    }
    return r;
}

int32_t ArrayCompare(RuntimeRecord* rec, const ArrayDescriptor* a, const ArrayDescriptor* b, int32_t op) {
    static constexpr const char* kRefused[] = {
        "ArrayCompare: Operator \">\" is not supported for arrays.",
        "ArrayCompare: Operator \"<\" is not supported for arrays.",
        "ArrayCompare: Operator \">=\" is not supported for arrays.",
        "ArrayCompare: Operator \"<=\" is not supported for arrays.",
        "ArrayCompare: Operator \"Unknown\" is not supported for arrays.",
    };
    if (op >= VEK_CMP_GREATER && op <= VEK_CMP_UNKNOWN) {
        // The index requires the operator codes from VEK_CMP_GREATER to VEK_CMP_UNKNOWN to be
        // consecutive and in the order of the messages.
        RuntimeCheck(0, kRefused[op - VEK_CMP_GREATER], rec);
        return 0;
    }
    if (op != VEK_CMP_EQUAL && op != VEK_CMP_NOT_EQUAL) return 0;
    bool equal = ArraySameShape(a, b) != 0;
    if (equal && IsNumeric(a) && IsNumeric(b)) {
        const int64_t n = ReadableCount(a);
        // When values are missing on either side, the arrays count as equal only if there are no
        // elements to compare.
        if (Readable(a) < n || Readable(b) < n) equal = n <= 0;
        for (int64_t i = 0; equal && i < n; ++i) {
            // A mixed pair is compared as reals, exactly and without tolerance. NaN differs from
            // itself, so an array containing one is unequal even to itself.
            if (a->valueType == VEK_ARRAY_INT && b->valueType == VEK_ARRAY_INT) equal = a->intValues[i] == b->intValues[i];
            else equal = RealAt(a, i) == RealAt(b, i);
        }
    }
    // Yields 1 when the finding agrees with the question: equal arrays under the equality
    // operator, or unequal arrays under the other.
    return (op == VEK_CMP_EQUAL) == equal ? 1 : 0;
}

} // extern "C"
