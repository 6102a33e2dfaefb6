// STAND-IN for the part of the plant's equations not yet built (positions 40 to 69: synchronizers, gear
// loss maps and lags), until it exists: every state derivative that positions 1 to 39 do not write is 0.0
// and no variable is written, so that the test library runs on the equations that exist.
#include "evaluate_equations.h"
#include "plant_layout.h"

namespace {

// Derivatives written by positions 1 to 39: states 3 to 11, 40 and 42 to 44.
constexpr bool writtenBefore(int k) { return (k >= 2 && k <= 10) || k == 39 || (k >= 41 && k <= 43); }

}  // namespace

void plant::evaluateSynchronizersAndLossMaps(double* /*x*/, double* der, EquationScratch& /*scratch*/) {
    for (int k = 0; k < plant::kStateCount; ++k)
        if (!writtenBefore(k)) der[k] = 0.0;
}
