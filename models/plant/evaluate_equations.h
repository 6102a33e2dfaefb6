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
// into der. Success leaves der[kFailureSignal] finite, failure leaves kFailedEvaluation there and returns at once.
// `iterations`, when given, receives the iterations of each load loop.
void evaluatePlantEquations(Reals x, ModelVector der, LoopIterations* iterations = nullptr);

// The loss assembly, run after the eight load loops of a successful evaluation with the scratch as they
// left it: the bearing loads of the lower shaft and the angular pair, the clutches, the input shafts, the
// shaft angles, the synchronizers and gear losses. It exits with the failure signal before the angular pair's
// axial loads on a squared load that cannot go under the root, and at its end on any derivative that is not
// finite.
void evaluateLossAssembly(Reals x, ModelVector der, EquationScratch& scratch);

// The synchronizer chain and the gear-loss maps with their lags, on the scratch as the input shafts leave
// it: heldOutputSideSpeed holding outputSideSpeed, inputShaft1Rpm and inputShaft2Rpm the shaft speeds in rpm.
void evaluateSynchronizersAndGearLosses(Reals x, ModelVector der, EquationScratch& scratch);

// At the end of an evaluation that ran through: a derivative that is not finite would let the integrator
// shrink its step on a NaN error norm or integrate NaN, so it turns into the failure signal in der[kFailureSignal].
void signalNonFiniteDerivatives(ModelVector der);

}  // namespace plant
