// 96-bit counts of a resolution.
#include "vek_big_uint.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <cmath>
#include <utility>

#include "vek_runtime_record.h"

namespace {

// Does exact arithmetic on counts made of three 32-bit limbs, the lowest first, and converts
// between counts and reals by a resolution res. A carry or borrow out of one limb is passed on by
// PropagateCarry or PropagateBorrow, and one that leaves the top limb is a violated check. Check
// unwinds, so a result may be left half written when it fires. The signed form works on the same
// limb helpers, choosing addition or subtraction of magnitudes by its sign.
constexpr double kLimbBase = 4294967296.0;              // 2^32
constexpr double kInverseLimbBase = 2.3283064365386963e-10; // 2^-32
constexpr double kBigBase = 4.1855804968213563e298;       // DBL_MAX / 2^32

// A violated precondition is a programming error of the caller: report it and end the running callback.
void Check(bool holds, const char* text) {
    if (holds) return;
    if (RuntimeRecord* record = CurrentRuntimeRecord())
        MessageRingAddError(text, record);
    else
        ReportError(text, nullptr);
    RaiseRuntimeUnwind(VEK_EXCEPTION_ERROR);
}

// Adds one at limb from. A limb that wraps to 0 passes the carry on: {0xFFFFFFFF, 0xFFFFFFFF, 5}
// from limb 0 becomes {0, 0, 6}.
void PropagateCarry(uint32_t* v, int from) {
    for (int i = from;; ++i) {
        Check(i < VEK_big_uint_size, "0");
        if (++v[i] != 0) return;
    }
}

void PropagateBorrow(uint32_t* v, int from) {
    for (int i = from;; ++i) {
        Check(i < VEK_big_uint_size, "0");
        // Tests the value before the decrement: a 0 wraps to 0xFFFFFFFF and borrows from the next
        // limb, so {0, 1, 0} becomes {0xFFFFFFFF, 0, 0}.
        if (v[i]-- != 0) return;
    }
}

void AddLimbs(uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < VEK_big_uint_size; ++i) {
        const uint32_t sum = a[i] + b[i];
        // An unsigned sum smaller than its operand has wrapped. The carry goes into a[i + 1]
        // before b[i + 1] is read, so a and b must be different arrays.
        if (sum < a[i]) {
            Check(i + 1 < VEK_big_uint_size, "i+1 < VEK_big_uint_size");
            PropagateCarry(a, i + 1);
        }
        a[i] = sum;
    }
}

void SubLimbs(uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < VEK_big_uint_size; ++i) {
        const uint32_t difference = a[i] - b[i];
        // A difference larger than a[i] has wrapped and needs a borrow; for a < b the borrow
        // leaves the top limb and a check fires.
        if (difference > a[i]) {
            Check(i + 1 < VEK_big_uint_size, "i+1 < VEK_big_uint_size");
            PropagateBorrow(a, i + 1);
        }
        a[i] = difference;
    }
}

// a := b - a for b >= a; true when the result is zero.
bool ReverseSubtract(uint32_t* a, const uint32_t* b) {
    uint32_t result[VEK_big_uint_size];
    memcpy(result, b, sizeof result);
    SubLimbs(result, a);
    memcpy(a, result, sizeof result);
    return result[0] == 0 && result[1] == 0 && result[2] == 0;
}

// -1, 0, 1 as a < b, a = b, a > b, from the top limb down.
int CompareLimbs(const uint32_t* a, const uint32_t* b) {
    for (int i = VEK_big_uint_size - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Count of res in a non-negative value (v already zero), rounded to the nearest count with ties down.
void MagnitudeFromReal(uint32_t* v, double value, double res, const char* rangeText) {
    // Less than one res counts as 0 without rounding: at res 1, 0.9 gives 0 while 1.9 gives 2.
    if (value == 0.0 || res > value) return;
    if (value == res) {
        v[0] = 1;
        return;
    }
    Check(res >= 1.0 || (res < 1.0 && value <= res * DBL_MAX), rangeText);
    const double q = value / res;
    int imax = 0;
    // Finds the highest limb in use: q = 1e10 takes one step, so imax = 1; from 2^96 on the check
    // fires.
    for (double t = q; t >= kLimbBase; t *= kInverseLimbBase) {
        ++imax;
        Check(imax < VEK_big_uint_size, "imax < VEK_big_uint_size");
    }
    double c = q;
    for (int i = imax; i >= 1; --i) {
        double base = 1.0;
        for (int k = 0; k < i; ++k) base *= kLimbBase;
        const double quo = c / base;
        Check(quo < kLimbBase, "quo / base < (VEK_real)(VEK_big_uint_max)+1.0");
        v[i] = static_cast<uint32_t>(floor(quo));
        // Continuing 1e10: v[1] = 2, and c keeps 1e10 - 2 * 4294967296 = 1410065408 for the lowest
        // limb.
        c = c - static_cast<double>(v[i]) * base;
    }
    // Ties go down: 2.5 gives 2, 2.6 gives 3.
    const double r = ceil(c - 0.5);
    if (r <= 4294967295.0) {
        v[0] = r > 0.0 ? static_cast<uint32_t>(r) : 0;
    } else {
        // The lowest limb rounded up to 2^32, which does not fit it: it becomes 0 and limb 1 takes
        // the carry.
        v[0] = 0;
        PropagateCarry(v, 1);
    }
}

// The value of the limbs v at resolution res into val; the text of the first violated precondition, or null.
const char* MagnitudeToRealChecked(const uint32_t* v, double res, double& val) {
    if (!(res >= 0.0)) return "res >= 0.0";
    val = 0.0;
    double base = res;
    bool big = false;
    for (int i = 0; i < VEK_big_uint_size; ++i) {
        // big says that the base could not be raised for this limb without overflowing, so the
        // limb has to be 0.
        if (big && v[i] != 0) return "(big == 0) || (v1->v[i] == 0)";
        const double limb = static_cast<double>(v[i]);
        // Tests before adding, so val does not overflow. The division for base >= 1 avoids forming
        // a product that could overflow itself.
        if (!((base >= 1.0 && limb <= (DBL_MAX - val) / base) || (base < 1.0 && val + limb * base <= DBL_MAX)))
            return "((base >= 1.0) && ((VEK_real)v1->v[i] <= (DBL_MAX - val) / base)) || ((base < 1.0) && (val + "
                   "(VEK_real)v1->v[i] * base <= DBL_MAX))";
        val = val + limb * base;
        if (base > kBigBase)
            big = true;
        else
            base = base * kLimbBase;
    }
    return nullptr;
}

double MagnitudeToReal(const uint32_t* v, double res) {
    double val = 0.0;
    const char* violated = MagnitudeToRealChecked(v, res, val);
    Check(violated == nullptr, violated);
    return val;
}

constexpr VEK_big_uint kLargestCount{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu}};

void WriteLittleEndian32(uint8_t* out, uint32_t value) {
    // Shifts instead of copying memory, so the bytes come out the same on a host of either byte
    // order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ReadLittleEndian32(const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

} // namespace

extern "C" {

void VEK_big_uint_zero(VEK_big_uint* v) { *v = VEK_big_uint{}; }

void VEK_big_uint_set_max(VEK_big_uint* v) {
    for (uint32_t& limb : v->v) limb = VEK_big_uint_max;
}

void VEK_big_uint_copy(VEK_big_uint* dst, const VEK_big_uint* src) { *dst = *src; }

void VEK_big_uint_from_real(VEK_big_uint* count, double value, double res) {
    Check(value >= 0.0, "v2 >= 0.0");
    Check(res > 0.0, "res > 0.0");
    // MagnitudeFromReal leaves the limbs above the highest used one alone, so they have to be 0
    // beforehand.
    VEK_big_uint_zero(count);
    MagnitudeFromReal(count->v, value, res, "(res >= 1.0) || ((res < 1.0) && (v2 <= res * DBL_MAX))");
}

double VEK_big_uint_to_real(const VEK_big_uint* count, double res) { return MagnitudeToReal(count->v, res); }

double VEK_big_uint_max_to_real(double res) { return VEK_big_uint_to_real(&kLargestCount, res); }

int32_t VEK_big_uint_max_representable(double res) {
    double val = 0.0;
    return std::isfinite(res) && res > 0.0 && MagnitudeToRealChecked(kLargestCount.v, res, val) == nullptr ? 1 : 0;
}

void VEK_big_uint_add(VEK_big_uint* a, const VEK_big_uint* b) { AddLimbs(a->v, b->v); }

void VEK_big_uint_add_saturating(VEK_big_uint* a, const VEK_big_uint* b) {
    uint64_t carry = 0;
    // Collects the sum apart from a, so a and b may be the same object here.
    VEK_big_uint sum{};
    for (int i = 0; i < VEK_big_uint_size; ++i) {
        const uint64_t s = uint64_t{a->v[i]} + b->v[i] + carry;
        sum.v[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    if (carry)
        VEK_big_uint_set_max(a);
    else
        *a = sum;
}

void VEK_big_uint_sub(VEK_big_uint* a, const VEK_big_uint* b) { SubLimbs(a->v, b->v); }

void VEK_big_uint_increment(VEK_big_uint* v) { PropagateCarry(v->v, 0); }

void VEK_big_uint_decrement(VEK_big_uint* v) { PropagateBorrow(v->v, 0); }

void VEK_big_uint_div_real(VEK_big_uint* count, double divisor) {
    Check(divisor > 0.0, "v2 > 0.0");
    // Goes through a double, so low bits of counts above 2^53 can be lost. 7 divided by 2 is 3.5
    // and gives 3.
    const double x = VEK_big_uint_to_real(count, 1.0 / divisor);
    VEK_big_uint_from_real(count, x, 1.0);
}

int32_t VEK_big_uint_equal(const VEK_big_uint* a, const VEK_big_uint* b) { return CompareLimbs(a->v, b->v) == 0; }

int32_t VEK_big_uint_less(const VEK_big_uint* a, const VEK_big_uint* b) { return CompareLimbs(a->v, b->v) < 0; }

int32_t VEK_big_uint_greater(const VEK_big_uint* a, const VEK_big_uint* b) { return CompareLimbs(a->v, b->v) > 0; }

int32_t VEK_big_uint_is_zero(const VEK_big_uint* v) { return v->v[0] == 0 && v->v[1] == 0 && v->v[2] == 0; }

int32_t VEK_big_uint_greater_one(const VEK_big_uint* v) { return v->v[0] > 1 || v->v[1] != 0 || v->v[2] != 0; }

void VEK_big_int_zero(VEK_big_int* v) { *v = VEK_big_int{{0, 0, 0}, 1}; }

void VEK_big_int_set_max(VEK_big_int* v) { *v = VEK_big_int{{VEK_big_uint_max, VEK_big_uint_max, VEK_big_uint_max}, 1}; }

void VEK_big_int_from_uint(VEK_big_int* dst, const VEK_big_uint* src) {
    memcpy(dst->v, src->v, sizeof dst->v);
    dst->sign = 1;
}

void VEK_big_int_from_real(VEK_big_int* count, double value, double res) {
    VEK_big_int_zero(count);
    Check(value == value, "v == v"); // not a number has no count
    if (!(value >= 0.0)) {
        // A negative value smaller than res keeps sign -1 with magnitude 0; the add and subtract
        // functions below handle it as 0.
        count->sign = -1;
        value = -value;
    }
    Check(res > 0.0, "res > 0.0");
    MagnitudeFromReal(count->v, value, res, "(res >= 1.0) || ((res < 1.0) && (v <= res * DBL_MAX))");
}

double VEK_big_int_to_real(const VEK_big_int* count, double res) {
    const double val = MagnitudeToReal(count->v, res);
    return count->sign > 0 ? val : -val;
}

void VEK_big_int_add_uint(VEK_big_int* a, const VEK_big_uint* b) {
    if (a->sign > 0) {
        AddLimbs(a->v, b->v);
    } else if (CompareLimbs(a->v, b->v) > 0) {
        SubLimbs(a->v, b->v);
    } else {
        // -3 + 5 comes here: the magnitude becomes 5 - 3 = 2 and the sign turns positive. Equal
        // magnitudes also come here, so a zero sum is positive; -5 + 3 takes the branch above and
        // stays negative.
        ReverseSubtract(a->v, b->v);
        a->sign = 1;
    }
}

void VEK_big_int_sub_uint(VEK_big_int* a, const VEK_big_uint* b) {
    if (a->sign < 0) {
        AddLimbs(a->v, b->v);
    } else if (CompareLimbs(a->v, b->v) > 0) {
        SubLimbs(a->v, b->v);
    } else {
        const bool zero = ReverseSubtract(a->v, b->v);
        // 5 - 5 keeps sign 1, and 3 - 5 becomes -2.
        a->sign = zero ? 1 : -1;
    }
}

size_t VEK_big_uint_serialized_size(int32_t n) { return 8 + 12 * static_cast<size_t>(n > 0 ? n : 0); }

void VEK_big_uint_serialize(const VEK_big_uint* counters, int32_t n, uint8_t* out) {
    WriteLittleEndian32(out, static_cast<uint32_t>(n));
    WriteLittleEndian32(out + 4, VEK_big_uint_size);
    for (int32_t k = 0; k < n; ++k)
        for (int i = 0; i < VEK_big_uint_size; ++i) WriteLittleEndian32(out + 8 + 12 * k + 4 * i, counters[k].v[i]);
}

int32_t VEK_big_uint_deserialize(VEK_big_uint* counters, int32_t n, const uint8_t* in, size_t available) {
    // The length test comes first because the header reads need 8 bytes, and nothing is written to
    // counters until all tests have passed.
    if (n < 0 || available < VEK_big_uint_serialized_size(n)) return -1;
    if (static_cast<int32_t>(ReadLittleEndian32(in)) != n) return -1;
    if (ReadLittleEndian32(in + 4) != VEK_big_uint_size) return -1;
    for (int32_t k = 0; k < n; ++k)
        for (int i = 0; i < VEK_big_uint_size; ++i) counters[k].v[i] = ReadLittleEndian32(in + 8 + 12 * k + 4 * i);
    return 0;
}

} // extern "C"
