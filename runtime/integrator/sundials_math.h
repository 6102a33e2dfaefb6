// Scalar helpers of the integrator.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The double epsilon 2^-52.
#define UNIT_ROUNDOFF 2.220446049250313e-16
#define BIG_REAL 1.7976931348623157e308

double RAbs(double x);
double RSqrt(double x);
double RPowerI(double base, int exponent);
double RPowerR(double base, double exponent);
double RExp(double x);

#ifdef __cplusplus
}
#endif
