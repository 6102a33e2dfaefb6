// The plant's equation evaluation: the blocks in their fixed order, the load loops, the tests between
// blocks and the failure signal.
#pragma once

#include <array>

#include "equation_support.h"
#include "load_loops.h"

namespace plant {

// Newton iterations each load loop took in one evaluation; -1 for a loop that did not run.
using LoopIterations = std::array<int, kMeshLoopCount>;

// One evaluation on x (value reference 1 on; an integrator stage copy reaches to the last parameter)
// into der. Success leaves der[0] finite, failure leaves kFailedEvaluation there and returns at once.
// `iterations`, when given, receives the iterations of each load loop.
void evaluatePlantEquations(double* x, double* der, LoopIterations* iterations = nullptr);

// Positions 21 to 69 and the loss assembly, run after position 20 of a successful evaluation with the
// scratch as position 20 left it. It exits with the failure signal before position 29 on a squared load
// that cannot go under the root, and at its end on any derivative that is not finite.
void evaluateLossAssembly(double* x, double* der, EquationScratch& scratch);

}  // namespace plant
