// STAND-IN for the part of the plant's equations not yet built (positions 21 to 69 and the loss
// assembly), until it exists: every state derivative that positions 1 to 20 do not write is 0.0 and no
// variable is written, so that the test library runs on the equations that exist.
#include "evaluate_equations.h"
#include "plant_layout.h"

namespace {

// Derivatives of states 3 to 7, written by positions 1 to 20.
constexpr int kFirstWritten = 2;
constexpr int kLastWritten = 6;

}  // namespace

void plant::evaluateLossAssembly(double* /*x*/, double* der, EquationScratch& /*scratch*/) {
    for (int k = 0; k < plant::kStateCount; ++k)
        if (k < kFirstWritten || k > kLastWritten) der[k] = 0.0;
}
