// Process-wide non-finite constants and their tests. Every writer stores the same values, so blocks in one
// process do not disturb one another.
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

// Zero until initNonFiniteConstants has run.
const NonFiniteConstants& nonFiniteConstants();
void initNonFiniteConstants();

double nanDouble();
float nanSingle();
double infDouble();
float infSingle();
double minusInfDouble();
float minusInfSingle();

bool isNaNDouble(double x);
bool isNaNSingle(float x);
// Compare with the stored constants: correct only after initNonFiniteConstants.
bool isInfDouble(double x);
bool isInfSingle(float x);

}  // namespace tcu
