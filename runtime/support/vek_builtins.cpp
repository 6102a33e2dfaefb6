// Scalar built-ins: pure functions of their arguments with IEEE results for every input.
#include "vek_builtins.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Computes limits, powers, tolerances and numeric codes for scalar arguments without keeping state
// between calls. Comparisons are arranged so that NaN falls into a defined branch, and conversions
// to codes are clamped before use. MaterialCode packs four digit groups made by one helper, while
// ShapeCode looks a name up in a table and otherwise reads a leading number.
constexpr double kExpLimit = 1e100;
const double kLogExpLimit = std::log(kExpLimit);
constexpr double kRelativeEpsilon = 2.220446049250313e-15;

struct ShapeName {
    const char* name;
    double code;
};

constexpr ShapeName kShapes[] = {
    {"box", 101},     {"sphere", 102}, {"cylinder", 103},  {"cone", 104},          {"pipe", 105},
    {"beam", 106},    {"wirebox", 107}, {"gearwheel", 108}, {"vector", 109},       {"pipecylinder", 110},
    {"spring", 111},  {"tire", 112},   {"tyre", 112},
};
constexpr double kShapeCodeBase = 200;

// (x·scale − 0.5) truncated towards zero and limited to 0 … limit; NaN gives 0.
double LimitedDigitCode(double x, double scale, double limit) {
    const double v = std::trunc(x * scale - 0.5);
    if (!(v > 0)) return 0;
    return v > limit ? limit : v;
}

} // namespace

extern "C" {

VEK_int IntMax(VEK_int a, VEK_int b) { return a < b ? b : a; }
VEK_int IntMin(VEK_int a, VEK_int b) { return b < a ? b : a; }
// NaN in either argument fails the comparison and selects b, so the order of the arguments
// matters.
VEK_real RealMax(VEK_real a, VEK_real b) { return a >= b ? a : b; }
VEK_real RealMin(VEK_real a, VEK_real b) { return a <= b ? a : b; }

VEK_real RealSign(VEK_real x) {
    if (x > 0) return 1;
    if (x < 0) return -1;
    return 0;
}

// A negative n inverts x first, then multiplies |n| times: x = 2, n = -3 gives 0.5³ = 0.125. n = 0
// gives 1 for any x.
VEK_real RealPowInt(VEK_real x, VEK_int n) {
    int64_t count = n;
    if (count < 0) {
        x = 1 / x;
        count = -count;
    }
    VEK_real result = 1;
    for (int64_t i = 0; i < count; ++i) result *= x;
    return result;
}

VEK_real RealPow(VEK_real x, VEK_real y) { return std::pow(x, y); }

VEK_real ExpLimited(VEK_real x) { return x < kLogExpLimit ? std::exp(x) : kExpLimit; }

int32_t IsFinite(VEK_real x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return ((bits >> 52) & 0x7FF) != 0x7FF;
}

VEK_real AbsRemainder(VEK_real x, VEK_real y) { return std::fabs(std::remainder(x, y)); }

VEK_real RelativeEpsilon(VEK_real a, VEK_real b) {
    double m = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    // The negated test also replaces NaN, and two zeros still yield a positive tolerance.
    if (!(m > kRelativeEpsilon)) m = kRelativeEpsilon;
    return m * kRelativeEpsilon;
}

int32_t IsInitial(const RuntimeRecord* rec) { return rec ? rec->initialFlag : 0; }

int32_t ReturnZero(void) { return 0; }

// Four arguments of 0.5 give the digits 49, 49, 49 and 4, packed as 4949494.
VEK_real MaterialCode(VEK_real a, VEK_real b, VEK_real c, VEK_real d) {
    const double A = LimitedDigitCode(a, 100, 99);
    const double B = LimitedDigitCode(b, 100, 99);
    const double C = LimitedDigitCode(c, 100, 99);
    const double D = LimitedDigitCode(d, 10, 9);
    return ((A * 100 + B) * 100 + C) * 10 + D;
}

// Table names match exactly and return their code without the base; "20" gives 220, and a name
// with no leading number gives 200.
VEK_real ShapeCode(const char* name) {
    if (!name) return kShapeCodeBase;
    for (const ShapeName& shape : kShapes)
        if (std::strcmp(shape.name, name) == 0) return shape.code;
    // The leading number of the name, as atoi reads it, but without overflow.
    errno = 0;
    long value = std::strtol(name, nullptr, 10);
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return kShapeCodeBase + static_cast<double>(value);
}

} // extern "C"
