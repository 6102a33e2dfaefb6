// STAND-IN for the plant's equations in the test library, until they exist: a plant at rest, every state
// derivative 0.0 and no variable written, so that the runtime's drivers, the relations and the discrete
// events can be tested on their own.
#include "model_hooks.h"
#include "plant_layout.h"

void evaluateEquations(int /*count*/, double /*t*/, double* /*x*/, double* der) {
    for (int k = 0; k < plant::kStateCount; ++k) der[k] = 0.0;
}
