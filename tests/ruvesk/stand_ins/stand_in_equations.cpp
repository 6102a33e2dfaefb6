// STAND-IN for the plant's equations and outputs in the test library: a plant at rest. Every state
// derivative is 0.0 and the outputs keep their start values, so that the runtime's drivers, the relations
// and the discrete events can be tested before the equations exist.
#include "model_hooks.h"
#include "plant_layout.h"

void evaluateEquations(int /*count*/, double /*t*/, double* /*x*/, double* der) {
    for (int k = 0; k < plant::kStateCount; ++k) der[k] = 0.0;
}

void computeOutputs(double /*t*/, double* /*x*/, double* /*der*/) {}
