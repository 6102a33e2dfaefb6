// Scalar helpers of the integrator.
#include "sundials_math.h"

#include <cmath>

extern "C" {

// Wraps the C math functions, with roots and real powers giving 0 for a zero or negative argument.
double RAbs(double x) { return std::fabs(x); }
double RSqrt(double x) { return x <= 0.0 ? 0.0 : std::sqrt(x); }

double RPowerI(double base, int exponent) {
    double prod = 1.0;
    // Widened before negation so INT_MIN cannot overflow; exponent -3 multiplies three times, then
    // inverts.
    const long long count = exponent < 0 ? -static_cast<long long>(exponent) : exponent;
    for (long long i = 0; i < count; i++) prod *= base;
    return exponent < 0 ? 1.0 / prod : prod;
}

double RPowerR(double base, double exponent) { return base <= 0.0 ? 0.0 : std::pow(base, exponent); }
double RExp(double x) { return std::exp(x); }

}  // extern "C"
