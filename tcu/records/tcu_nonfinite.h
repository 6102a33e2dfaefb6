// The non-finite constants (constant data, shared by every block of the unit) and their tests.
#pragma once

namespace tcu {

struct NonFiniteConstants {
    double nanDouble;
    float nanSingle;
    double infDouble;
    float infSingle;
    double minusInfDouble;
    float minusInfSingle;
};

const NonFiniteConstants& nonFiniteConstants();

double nanDouble();
float nanSingle();
double infDouble();
float infSingle();
double minusInfDouble();
float minusInfSingle();

bool isNaNDouble(double x);
bool isNaNSingle(float x);
// Compare with the constants.
bool isInfDouble(double x);
bool isInfSingle(float x);

}  // namespace tcu
