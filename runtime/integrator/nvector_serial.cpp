// Serial vectors: one contiguous array of doubles, operations dispatched through a per-vector table.
#include "nvector_serial.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sundials_math.h"

namespace {

// Implements vectors of doubles in one array, together with the generic calls that reach them
// through a table of function pointers. Constructors build a handle, a private copy of the table
// and a content record, then optionally attach data; clones take the length and table of their
// model but not its values. The arithmetic routines work index by index and mostly take the length
// from their first vector, so the other operands must be at least as long. Whether destroying a
// vector frees its data depends on the ownership flag set when the data was attached.
int length_of(N_Vector v) { return NV_LENGTH_S(v); }
double* data_of(N_Vector v) { return NV_DATA_S(v); }

// Entries are matched to the slots by position, so their order must follow _generic_N_Vector_Ops
// exactly.
const _generic_N_Vector_Ops serial_ops = {
    N_VClone_Serial,      N_VCloneEmpty_Serial,    N_VDestroy_Serial,         N_VSpace_Serial,
    N_VGetArrayPointer_Serial, N_VSetArrayPointer_Serial, N_VLinearSum_Serial, N_VConst_Serial,
    N_VProd_Serial,       N_VDiv_Serial,           N_VScale_Serial,           N_VAbs_Serial,
    N_VInv_Serial,        N_VAddConst_Serial,      N_VDotProd_Serial,         N_VMaxNorm_Serial,
    N_VWrmsNorm_Serial,   N_VWrmsNormMask_Serial,  N_VMin_Serial,             N_VWL2Norm_Serial,
    N_VL1Norm_Serial,     N_VCompare_Serial,       N_VInvTest_Serial,         N_VConstrMask_Serial,
    N_VMinQuotient_Serial,
};

// Handle, its own copy of the table and empty content; null with nothing left allocated on failure.
N_Vector new_empty_with_ops(int length, const _generic_N_Vector_Ops* ops) {
    N_Vector v = static_cast<N_Vector>(std::malloc(sizeof *v));
    if (v == nullptr) return nullptr;
    auto* table = static_cast<N_Vector_Ops>(std::malloc(sizeof(_generic_N_Vector_Ops)));
    auto* content = static_cast<N_VectorContent_Serial>(std::malloc(sizeof(_N_VectorContent_Serial)));
    // Both allocations are tested together; free accepts null, so the one that succeeded is
    // released without finding out which it was.
    if (table == nullptr || content == nullptr) {
        std::free(table);
        std::free(content);
        std::free(v);
        return nullptr;
    }
    *table = *ops;
    content->length = length;
    // With the flag at 0 and data null, the vector can be destroyed at any point before data is
    // attached.
    content->own_data = 0;
    content->data = nullptr;
    v->content = content;
    v->ops = table;
    return v;
}

// z = x + a*y style in-place update y += a*x.
void axpy_in_place(double a, N_Vector x, N_Vector y) {
    const int n = length_of(x);
    const double* xd = data_of(x);
    double* yd = data_of(y);
    // Factors 1 and -1 save the multiplication. Each element is read before it is written, so x
    // and y may be the same vector.
    if (a == 1.0) {
        for (int i = 0; i < n; i++) yd[i] = xd[i] + yd[i];
    } else if (a == -1.0) {
        for (int i = 0; i < n; i++) yd[i] = yd[i] - xd[i];
    } else {
        for (int i = 0; i < n; i++) yd[i] = a * xd[i] + yd[i];
    }
}

// Gives an empty vector data of its own (uninitialised); destroys it and yields null when memory is short.
N_Vector with_own_data(N_Vector v) {
    // A length of 0 or less is no failure: the vector is returned with null data and the ownership
    // flag still 0.
    if (v == nullptr || length_of(v) <= 0) return v;
    auto* data = static_cast<double*>(std::malloc(static_cast<size_t>(length_of(v)) * sizeof(double)));
    if (data == nullptr) {
        N_VDestroy_Serial(v);
        return nullptr;
    }
    NV_OWN_DATA_S(v) = 1;
    NV_DATA_S(v) = data;
    return v;
}

// Makes count clones of w with the given clone function. If one fails, the clones made so far and
// the array are released, so the caller gets either a full array or null. A count of 0 or less
// also gives null.
template <typename Clone>
N_Vector* clone_array(int count, N_Vector w, Clone clone) {
    if (count <= 0) return nullptr;
    auto* vs = static_cast<N_Vector*>(std::malloc(static_cast<size_t>(count) * sizeof(N_Vector)));
    if (vs == nullptr) return nullptr;
    for (int j = 0; j < count; j++) {
        vs[j] = clone(w);
        if (vs[j] == nullptr) {
            for (int k = 0; k < j; k++) N_VDestroy(vs[k]);
            std::free(vs);
            return nullptr;
        }
    }
    return vs;
}

}  // namespace

extern "C" {

N_Vector N_VNewEmpty_Serial(int length) { return new_empty_with_ops(length, &serial_ops); }

N_Vector N_VNew_Serial(int length) { return with_own_data(N_VNewEmpty_Serial(length)); }

// The caller keeps ownership of data: the flag stays 0, so destroying the vector leaves the array
// alone, and the array must outlive the vector's use of it.
N_Vector N_VMake_Serial(int length, double* data) {
    N_Vector v = N_VNewEmpty_Serial(length);
    if (v == nullptr) return nullptr;
    if (length > 0) NV_DATA_S(v) = data;
    return v;
}

N_Vector* N_VCloneVectorArray_Serial(int count, N_Vector w) { return clone_array(count, w, N_VClone_Serial); }
N_Vector* N_VCloneEmptyVectorArray_Serial(int count, N_Vector w) {
    return clone_array(count, w, N_VCloneEmpty_Serial);
}
N_Vector* N_VCloneVectorArray(int count, N_Vector w) { return clone_array(count, w, N_VClone); }
N_Vector* N_VCloneEmptyVectorArray(int count, N_Vector w) { return clone_array(count, w, N_VCloneEmpty); }

// count must not exceed the number of vectors in the array. Null entries are tolerated because
// N_VDestroy_Serial ignores them.
void N_VDestroyVectorArray_Serial(N_Vector* vs, int count) {
    if (vs == nullptr) return;
    for (int j = 0; j < count; j++) N_VDestroy_Serial(vs[j]);
    std::free(vs);
}

// Each vector is released through its own table, unlike in the serial version, which calls
// N_VDestroy_Serial directly.
void N_VDestroyVectorArray(N_Vector* vs, int count) {
    if (vs == nullptr) return;
    for (int j = 0; j < count; j++) N_VDestroy(vs[j]);
    std::free(vs);
}

void N_VPrint_Serial(N_Vector x) {
    for (int i = 0; i < length_of(x); i++) std::printf("%11.8g\n", data_of(x)[i]);
    std::printf("\n");
}

N_Vector N_VCloneEmpty_Serial(N_Vector w) {
    if (w == nullptr) return nullptr;
    // The table comes from w and not from serial_ops, so an operation replaced in w carries over
    // to its clones.
    return new_empty_with_ops(length_of(w), w->ops);
}

N_Vector N_VClone_Serial(N_Vector w) { return with_own_data(N_VCloneEmpty_Serial(w)); }

void N_VDestroy_Serial(N_Vector v) {
    if (v == nullptr) return;
    // The flag and the data pointer live in the content record, so the data must be released
    // before the content.
    if (NV_OWN_DATA_S(v) == 1) std::free(NV_DATA_S(v));
    std::free(v->content);
    std::free(v->ops);
    std::free(v);
}

void N_VSpace_Serial(N_Vector v, int* lrw, int* liw) {
    *lrw = length_of(v);
    *liw = 1;
}

double* N_VGetArrayPointer_Serial(N_Vector v) { return data_of(v); }

// Leaves the ownership flag unchanged: N_VDestroy_Serial frees whichever pointer is set at that
// time if the flag is 1.
void N_VSetArrayPointer_Serial(double* data, N_Vector v) {
    if (length_of(v) > 0) NV_DATA_S(v) = data;
}

// Computes z = a*x + b*y and picks a loop that avoids needless multiplications. The narrow cases
// must come before the wide ones: a == 1 and b == 1 would otherwise be caught by the plain a == 1
// branch. With x = 3, y = 4 and a = b = 2, the a == b branch gives 2 * (3 + 4) = 14 with one
// multiplication where the general loop needs two.
void N_VLinearSum_Serial(double a, N_Vector x, double b, N_Vector y, N_Vector z) {
    if (b == 1.0 && z == y) {
        axpy_in_place(a, x, y);
        return;
    }
    // Mirror image of the case above: the result lands in x, so the roles of the operands and
    // factors are exchanged.
    if (a == 1.0 && z == x) {
        axpy_in_place(b, y, x);
        return;
    }
    const int n = length_of(x);
    const double* xd = data_of(x);
    const double* yd = data_of(y);
    double* zd = data_of(z);
    if (a == 1.0 && b == 1.0) {
        for (int i = 0; i < n; i++) zd[i] = xd[i] + yd[i];
    } else if (a == 1.0 && b == -1.0) {
        for (int i = 0; i < n; i++) zd[i] = xd[i] - yd[i];
    } else if (a == -1.0 && b == 1.0) {
        for (int i = 0; i < n; i++) zd[i] = yd[i] - xd[i];
    } else if (a == 1.0) {
        for (int i = 0; i < n; i++) zd[i] = b * yd[i] + xd[i];
    } else if (b == 1.0) {
        for (int i = 0; i < n; i++) zd[i] = a * xd[i] + yd[i];
    } else if (a == -1.0) {
        for (int i = 0; i < n; i++) zd[i] = b * yd[i] - xd[i];
    } else if (b == -1.0) {
        for (int i = 0; i < n; i++) zd[i] = a * xd[i] - yd[i];
    } else if (a == b) {
        for (int i = 0; i < n; i++) zd[i] = a * (xd[i] + yd[i]);
    } else if (a == -b) {
        for (int i = 0; i < n; i++) zd[i] = a * (xd[i] - yd[i]);
    } else {
        for (int i = 0; i < n; i++) zd[i] = a * xd[i] + b * yd[i];
    }
}

void N_VConst_Serial(double c, N_Vector z) {
    for (int i = 0; i < length_of(z); i++) data_of(z)[i] = c;
}

void N_VProd_Serial(N_Vector x, N_Vector y, N_Vector z) {
    for (int i = 0; i < length_of(x); i++) data_of(z)[i] = data_of(x)[i] * data_of(y)[i];
}

// Zero divisors are not tested; under IEEE arithmetic they produce infinities or NaN in z.
void N_VDiv_Serial(N_Vector x, N_Vector y, N_Vector z) {
    for (int i = 0; i < length_of(x); i++) data_of(z)[i] = data_of(x)[i] / data_of(y)[i];
}

void N_VScale_Serial(double c, N_Vector x, N_Vector z) {
    const int n = length_of(x);
    const double* xd = data_of(x);
    double* zd = data_of(z);
    // The in-place case comes first, whatever c is, and works on a single array; the cases after
    // it write to another vector.
    if (z == x) {
        for (int i = 0; i < n; i++) zd[i] = c * zd[i];
    } else if (c == 1.0) {
        for (int i = 0; i < n; i++) zd[i] = xd[i];
    } else if (c == -1.0) {
        for (int i = 0; i < n; i++) zd[i] = -xd[i];
    } else {
        for (int i = 0; i < n; i++) zd[i] = c * xd[i];
    }
}

void N_VAbs_Serial(N_Vector x, N_Vector z) {
    for (int i = 0; i < length_of(x); i++) data_of(z)[i] = std::fabs(data_of(x)[i]);
}

// Needs x without zeros; N_VInvTest_Serial is the variant that checks for them.
void N_VInv_Serial(N_Vector x, N_Vector z) {
    for (int i = 0; i < length_of(x); i++) data_of(z)[i] = 1.0 / data_of(x)[i];
}

void N_VAddConst_Serial(N_Vector x, double b, N_Vector z) {
    for (int i = 0; i < length_of(x); i++) data_of(z)[i] = data_of(x)[i] + b;
}

double N_VDotProd_Serial(N_Vector x, N_Vector y) {
    double sum = 0.0;
    for (int i = 0; i < length_of(x); i++) sum += data_of(x)[i] * data_of(y)[i];
    return sum;
}

double N_VMaxNorm_Serial(N_Vector x) {
    // Starting from 0 is sound because magnitudes are never negative, and it makes the norm of an
    // empty vector 0.
    double max = 0.0;
    for (int i = 0; i < length_of(x); i++) {
        if (std::fabs(data_of(x)[i]) > max) max = std::fabs(data_of(x)[i]);
    }
    return max;
}

// Weighted root mean square: each element is multiplied by its weight, squared, summed and
// averaged. For x = (3, 4) with weights of 1 the sum is 25, and 25 / 2 = 12.5 goes to RSqrt. The
// vector should not be empty, as the sum is divided by its length.
double N_VWrmsNorm_Serial(N_Vector x, N_Vector w) {
    const int n = length_of(x);
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const double prod = data_of(x)[i] * data_of(w)[i];
        sum += prod * prod;
    }
    return RSqrt(sum / n);
}

double N_VWrmsNormMask_Serial(N_Vector x, N_Vector w, N_Vector id) {
    const int n = length_of(x);
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        if (data_of(id)[i] > 0.0) {
            const double prod = data_of(x)[i] * data_of(w)[i];
            sum += prod * prod;
        }
    }
    // The divisor is the full length, not the number of selected elements. With x = (3, 4),
    // weights of 1 and id = (1, 0), RSqrt receives 9 / 2 = 4.5.
    return RSqrt(sum / n);
}

double N_VMin_Serial(N_Vector x) {
    // An empty vector has no element to read; nothing in it is below any bound.
    if (length_of(x) <= 0) return BIG_REAL;
    const double* xd = data_of(x);
    double min = xd[0];
    for (int i = 1; i < length_of(x); i++) {
        if (xd[i] < min) min = xd[i];
    }
    return min;
}

// Like the weighted RMS norm but without the division by the length, so x = (3, 4) with weights of
// 1 passes 25 to RSqrt.
double N_VWL2Norm_Serial(N_Vector x, N_Vector w) {
    double sum = 0.0;
    for (int i = 0; i < length_of(x); i++) {
        const double prod = data_of(x)[i] * data_of(w)[i];
        sum += prod * prod;
    }
    return RSqrt(sum);
}

double N_VL1Norm_Serial(N_Vector x) {
    double sum = 0.0;
    for (int i = 0; i < length_of(x); i++) sum += std::fabs(data_of(x)[i]);
    return sum;
}

// Tests magnitudes, with equality counting as reached: c = 2 turns (-3, 1, 2) into (1, 0, 1).
void N_VCompare_Serial(double c, N_Vector x, N_Vector z) {
    for (int i = 0; i < length_of(x); i++) data_of(z)[i] = (std::fabs(data_of(x)[i]) >= c) ? 1.0 : 0.0;
}

int N_VInvTest_Serial(N_Vector x, N_Vector z) {
    for (int i = 0; i < length_of(x); i++) {
        // Stops at the first zero, so z is only partly written on a 0 result: x = (2, 0, 4) stores
        // 0.5 in z[0] and leaves the rest of z as it was.
        if (data_of(x)[i] == 0.0) return 0;
        data_of(z)[i] = 1.0 / data_of(x)[i];
    }
    return 1;
}

// Checks the sign of each x[i] against a code in c, sets m[i] to 1 where the check fails, and
// returns 1 only if none failed. Both inputs are read before m[i] is cleared, so m may share
// storage with either.
int N_VConstrMask_Serial(N_Vector c, N_Vector x, N_Vector m) {
    int all_pass = 1;
    for (int i = 0; i < length_of(x); i++) {
        const double ci = data_of(c)[i];
        const double product = data_of(x)[i] * ci;
        data_of(m)[i] = 0.0;
        if (ci == 0.0) continue;
        // A code of magnitude above 1.5 demands a strict sign, one above 0.5 up to 1.5 also allows
        // zero. For x = 0, code 2 gives product 0 and fails while code 1 passes; x = 3 with code
        // -1 gives -3 and fails.
        const bool failed = std::fabs(ci) > 1.5 ? product <= 0.0 : (std::fabs(ci) > 0.5 && product < 0.0);
        if (failed) {
            all_pass = 0;
            data_of(m)[i] = 1.0;
        }
    }
    return all_pass;
}

// Smallest num[i] / denom[i] over the nonzero denominators, or BIG_REAL if there are none. For (6,
// 1, 4) over (2, 0, 4) the quotients are 3 and 1, the middle pair is skipped, and the result is 1.
double N_VMinQuotient_Serial(N_Vector num, N_Vector denom) {
    bool none_yet = true;
    double min = BIG_REAL;
    for (int i = 0; i < length_of(num); i++) {
        if (data_of(denom)[i] == 0.0) continue;
        const double quotient = data_of(num)[i] / data_of(denom)[i];
        // The first quotient is taken without comparison, so even one larger than BIG_REAL
        // replaces the starting value.
        if (none_yet || quotient < min) min = quotient;
        none_yet = false;
    }
    return min;
}

// Generic calls.
N_Vector N_VClone(N_Vector w) { return w->ops->nvclone(w); }
N_Vector N_VCloneEmpty(N_Vector w) { return w->ops->nvcloneempty(w); }
void N_VDestroy(N_Vector v) {
    // The function pointer is fetched before the call, so the callee may free the table it was
    // found in.
    if (v != nullptr) v->ops->nvdestroy(v);
}
void N_VSpace(N_Vector v, int* lrw, int* liw) { v->ops->nvspace(v, lrw, liw); }
double* N_VGetArrayPointer(N_Vector v) { return v->ops->nvgetarraypointer(v); }
void N_VSetArrayPointer(double* data, N_Vector v) { v->ops->nvsetarraypointer(data, v); }
// The output vector's table selects the routine here and in the other calls that write to z; x and
// y must therefore have a content layout that routine understands.
void N_VLinearSum(double a, N_Vector x, double b, N_Vector y, N_Vector z) { z->ops->nvlinearsum(a, x, b, y, z); }
void N_VConst(double c, N_Vector z) { z->ops->nvconst(c, z); }
void N_VProd(N_Vector x, N_Vector y, N_Vector z) { z->ops->nvprod(x, y, z); }
void N_VDiv(N_Vector x, N_Vector y, N_Vector z) { z->ops->nvdiv(x, y, z); }
void N_VScale(double c, N_Vector x, N_Vector z) { z->ops->nvscale(c, x, z); }
void N_VAbs(N_Vector x, N_Vector z) { z->ops->nvabs(x, z); }
void N_VInv(N_Vector x, N_Vector z) { z->ops->nvinv(x, z); }
void N_VAddConst(N_Vector x, double b, N_Vector z) { z->ops->nvaddconst(x, b, z); }
// Dispatches through the second operand, whereas the norms below go through x.
double N_VDotProd(N_Vector x, N_Vector y) { return y->ops->nvdotprod(x, y); }
double N_VMaxNorm(N_Vector x) { return x->ops->nvmaxnorm(x); }
double N_VWrmsNorm(N_Vector x, N_Vector w) { return x->ops->nvwrmsnorm(x, w); }
double N_VWrmsNormMask(N_Vector x, N_Vector w, N_Vector id) { return x->ops->nvwrmsnormmask(x, w, id); }
double N_VMin(N_Vector x) { return x->ops->nvmin(x); }
double N_VWL2Norm(N_Vector x, N_Vector w) { return x->ops->nvwl2norm(x, w); }
double N_VL1Norm(N_Vector x) { return x->ops->nvl1norm(x); }
void N_VCompare(double c, N_Vector x, N_Vector z) { z->ops->nvcompare(c, x, z); }
int N_VInvTest(N_Vector x, N_Vector z) { return z->ops->nvinvtest(x, z); }
int N_VConstrMask(N_Vector c, N_Vector x, N_Vector m) { return x->ops->nvconstrmask(c, x, m); }
double N_VMinQuotient(N_Vector num, N_Vector denom) { return num->ops->nvminquotient(num, denom); }

}  // extern "C"
