// STAND-IN for the plant's outputs in the test library, until they exist: the outputs keep the values they
// have, their start values unless the master wrote them.
#include "model_hooks.h"

void computeOutputs(double /*t*/, double* /*x*/, double* /*der*/) {}
