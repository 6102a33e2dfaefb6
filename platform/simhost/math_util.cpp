/*
 * Gives C-linkage names to single-precision cmath operations, with no state of their own.
 */
#include "simhost/math_util.h"

#include <cmath>

extern "C" {

float muSingleScalarAbs(float x) { return std::fabs(x); }

float muSingleScalarFloor(float x) { return std::floor(x); }

// The result takes the sign of x: -7 and 3 give -1.
float muSingleScalarRem(float x, float y) { return std::fmod(x, y); }

float muSingleScalarMin(float a, float b) { return std::fmin(a, b); }

float muSingleScalarMax(float a, float b) { return std::fmax(a, b); }

bool muSingleScalarIsNaN(float x) { return std::isnan(x); }

bool muSingleScalarIsInf(float x) { return std::isinf(x); }
}
