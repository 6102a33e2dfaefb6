// Single-precision scalar maths of the simulation host. Pure functions with no host state, so a unit may
// link its own copy.
#pragma once

extern "C" {
float muSingleScalarAbs(float x);
float muSingleScalarFloor(float x);
// Remainder after truncated division: the result has the sign of x (x - trunc(x / y) * y, computed exactly).
float muSingleScalarRem(float x, float y);
// A NaN argument is ignored: the other argument is the result.
float muSingleScalarMin(float a, float b);
float muSingleScalarMax(float a, float b);
bool muSingleScalarIsNaN(float x);
bool muSingleScalarIsInf(float x);
}
