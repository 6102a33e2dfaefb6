// The block-solving loop of Calvorin's clutch blocks (see calvorin_block_loop.h).
#include "calvorin_block_loop.h"
#include "calvorin_vectors.h"

#include <math.h>

#include <algorithm>
#include <iterator>

#include "model_template.h"
#include "vek_block_solver.h"
#include "vek_zero_functions.h"

namespace calvorin {

namespace {

// Solves a small equation block by Newton iteration inside repeated passes. SolveClutchBlock
// resets the block's record and counts the passes; within a pass RunSolve copies the values into
// the record, evaluates the equations under a guard, lets SolveBlockStep choose the step and
// writes the next values back. The record's state steers these functions, so their order matters.
// In event mode, relation changes and crossing fractions then decide whether the solution stands,
// is pulled back towards a crossing or is solved again.
constexpr double kCrossingEnd = 0.999;     // a crossing this close to the end of the step is taken as none
constexpr double kCrossingSeparation = 1e-12;
constexpr double kCrossingOvershoot = 0.001;
constexpr double kSqrtEpsilon = 1.4901161193847656e-08; // sqrt(2.220446049250313e-16)
constexpr double kPerturbationMin = 1e-5, kPerturbationMax = 0.001;

// True if the block has difference columns of its own or if RunSolve has fallen back to them after
// a failure.
bool NumericColumns(const BlockRecord& b) { return b.numericColumnCount > 0 || b.numericFallback != 0; }

// Back to a fresh Newton step (or fresh difference columns) from the current point.
void RestartChoice(BlockRecord& b) {
    if (NumericColumns(b)) {
        // With -1 in this state, the next PrepareValues takes the current values as
        // evaluationBase, the point the columns are measured from.
        b.jacobianColumn = -1;
        b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
    } else {
        b.state = VEK_BLOCK_NEWTON_STEP;
    }
}

// Zero is a class of its own, so a move from 0 to 2 counts as a change; a NaN also falls into
// class 0.
int SignClass(double v) { return v < 0.0 ? -1 : (v > 0.0 ? 1 : 0); }

// Zero at either end does not count, which keeps the divisor zo - zn in TrackRelations away from
// zero.
bool StrictCrossing(double zo, double zn) { return (zo < 0.0 && 0.0 < zn) || (zo > 0.0 && 0.0 > zn); }
// Leaving zero counts but arriving there does not: 0 to 1 is a crossing, 1 to 0 is not.
bool Crossing(double zo, double zn) { return (zo <= 0.0 && 0.0 < zn) || (zo >= 0.0 && 0.0 > zn); }

bool EventState(int16_t state) { return state == VEK_BLOCK_EVENT_A || state == VEK_BLOCK_EVENT_B; }

// Per pass: the first two crossing fractions of the last step and whether a relation or a start flag changed.
struct Crossings {
    // The value 1.0 stands for the end of the step, that is, no crossing found.
    double first = 1.0;
    double second = 1.0;
    bool changed = false;
};

void PrepareValues(ModelContext* sd, BlockRecord& b, const BlockEquations& eq) {
    const auto values = BlockValues(sd);
    for (int32_t p = 0; p < kBlockVariables; ++p) {
        double& v = values[eq.positions[p]];
        if (b.firstCall == 1) {
            // Only the first call during initialization replaces a NaN or an infinity by the start
            // value; later ones pass through unchanged.
            if (sd->runtime.initialFlag && !isfinite(v)) v = b.startValue[p];
            if (b.checkBounds == 0) {
                if (b.hasMinimum[p]) b.minimum[p] = 0.0;
                if (b.hasMaximum[p]) b.maximum[p] = 0.0;
            }
            b.eventValues[p] = v;
        }
        // The base is taken only before the first column or at a trial point. During later columns
        // the value carries a perturbation, which would otherwise end up in the base.
        if ((b.jacobianColumn == -1 && b.state == VEK_BLOCK_JACOBIAN_COLUMNS) || b.state == VEK_BLOCK_TRIAL ||
            b.state == VEK_BLOCK_NEW_LAMBDA)
            b.evaluationBase[p] = v;
        // firstPass is 1 only for the first evaluation of a pass, so savedStart keeps the point
        // that a failure or a restart returns to.
        if (b.firstPass == 1) b.savedStart[p] = v;
        if (b.state == VEK_BLOCK_NEWTON_STEP) b.stepBase[p] = v;
        b.x[p] = v;
        // The lower limit holds up to a magnitude of about 671 and the upper one from about 67109:
        // a value of 1 gives 1e-5, not 1.49e-8.
        b.perturbation[p] = std::min(std::max(fabs(v) * kSqrtEpsilon, kPerturbationMin), kPerturbationMax);
    }
}

void TrackRelations(ModelContext* sd, BlockRecord& b, const BlockEquations& eq, int32_t pass, Crossings& c) {
    const bool firstRestartOpen = b.restartMode == 0;
    bool signClassChanged = false;
    for (int32_t i = 0; i < kBlockRelations; ++i) {
        const double zo = b.zeroFunctionValues[i];
        const double zn = RelationValues(sd)[eq.relations[i]];
        if (b.state == VEK_BLOCK_EVENT_A && pass >= 2 && StrictCrossing(zo, zn)) {
            // Linear interpolation of the zero along the step: zo = -1 and zn = 3 give 0.25. The
            // two smallest distinct fractions are kept, so 0.6 followed by 0.25 leaves first =
            // 0.25 and second = 0.6.
            const double f = zo / (zo - zn);
            if (f < c.first) {
                if (f < c.first - kCrossingSeparation) c.second = c.first;
                c.first = f;
            } else if (f < c.second && f > c.first + kCrossingSeparation) {
                c.second = f;
            }
        }
        if (EventState(b.state) && Crossing(zo, zn)) c.changed = true;
        if (firstRestartOpen && SignClass(zo) != SignClass(zn)) signClassChanged = true;
    }
    if (signClassChanged) {
        // A relation switched inside the block: fresh columns, and the solver may restart once on a failure.
        b.jacobianColumn = -1;
        b.restartMode = -1;
    }
    // From a switch on, the memory keeps the values from before it: the check after the solve then sees where
    // between them and the solution a relation crossed and pulls the iterate back there. Were it to take the
    // switched values, the check would compare the solution with itself, and two sliding solutions on either
    // side of the sticking band would chase each other up to the pass limit.
    if (EventState(b.state) || b.restartMode == 0)
        for (int32_t i = 0; i < kBlockRelations; ++i) b.zeroFunctionValues[i] = RelationValues(sd)[eq.relations[i]];
}

void TrackStartFlags(ModelContext* sd, BlockRecord& b, Crossings& c) {
    const int32_t backward = DiscreteInts(sd)[kBackwardStart], forward = DiscreteInts(sd)[kForwardStart];
    // The flags are integers without a crossing fraction, so a difference only asks for another
    // solve and never pulls the step back.
    if (backward != b.relationValues[0] || forward != b.relationValues[1]) {
        c.changed = true;
        b.relationValues[0] = backward;
        b.relationValues[1] = forward;
    }
}

// The next iteration values as the solver's state says; the state moves on from a restart.
void NextValues(ModelContext* sd, BlockRecord& b, const BlockEquations& eq, const Crossings& c) {
    const auto values = BlockValues(sd);
    // The values below belong to the state the step was computed for, while RestartChoice may
    // already move b.state on.
    const int16_t state = b.state;
    const double damped = b.boundDamping * b.lambda * b.direction;
    double next[kBlockVariables];
    for (int32_t p = 0; p < kBlockVariables; ++p) {
        double v = values[eq.positions[p]];
        // A step from a failed evaluation is not used; the block goes back to where the pass
        // began.
        if (b.failed) {
            next[p] = b.savedStart[p];
            continue;
        }
        // With difference columns the current value may be a perturbed one, so the step starts
        // from the base. The comparison relies on the order of the state constants.
        if (state < VEK_BLOCK_CONVERGED && NumericColumns(b)) v = b.evaluationBase[p];
        switch (state) {
        case VEK_BLOCK_JACOBIAN_COLUMNS: v -= b.step[p]; break;
        case VEK_BLOCK_TRIAL:
        case VEK_BLOCK_LAST_STEP: v -= damped * b.step[p]; break;
        case VEK_BLOCK_LAST_CORRECTION: v -= b.simplifiedStep[p] * b.boundDamping; break;
        // Measured from stepBase and not from the last trial, so a new lambda replaces the old
        // step instead of adding to it: base 2, step 1, lambda 0.5 and no bound damping give 1.5.
        case VEK_BLOCK_NEW_LAMBDA: v = b.stepBase[p] - b.boundDamping * b.lambda * b.step[p]; break;
        case VEK_BLOCK_RESTART: v = b.savedStart[p]; break;
        case VEK_BLOCK_SCALAR_JACOBIAN:
        case VEK_BLOCK_SCALAR_STEP:
        case VEK_BLOCK_BRACKET_SEARCH: v = b.x[p] - damped * b.step[p]; break;
        default: break;
        }
        next[p] = v;
    }
    if (!b.failed) {
        if (state == VEK_BLOCK_RESTART || state == VEK_BLOCK_SCALAR_JACOBIAN) RestartChoice(b);
        if ((state == VEK_BLOCK_SCALAR_JACOBIAN || state == VEK_BLOCK_SCALAR_STEP) && NumericColumns(b)) {
            b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
            b.jacobianColumn = -1;
        }
    }
    for (int32_t p = 0; p < kBlockVariables; ++p) {
        double v = next[p];
        if (!b.failed) {
            if (b.state == VEK_BLOCK_EVENT_A) {
                // SolveClutchBlock tests the exact opposite of this condition to choose its next
                // state; the two must change together. A single crossing leaves second at 1.0, and
                // the full step is kept.
                if (c.first < kCrossingEnd && c.second < 1.0) {
                    // Pull the step back to just past the first crossing.
                    const double s = std::min(c.first + kCrossingOvershoot, (c.first + c.second) * 0.5);
                    v = (1.0 - s) * b.eventValues[p] + s * v;
                } else {
                    // The reference point advances only with a full step; after a pull-back it
                    // stays until the pulled-back point has been evaluated.
                    b.eventValues[p] = v;
                }
            } else if (b.state == VEK_BLOCK_EVENT_B) {
                b.eventValues[p] = v;
            }
        }
        values[eq.positions[p]] = v;
    }
}

// Resets what belongs to one pass. The state, jacobianColumn and numericFallback are left alone,
// so a block that fell back to difference columns keeps them in later passes.
void StartPass(ModelContext* sd, BlockRecord& b) {
    std::fill(b.jacobian, b.jacobian + b.nEquations * b.nVariables, 0.0);
    b.proceed = 1;
    b.savedPhase = sd->runtime.phaseLabel;
    b.firstPass = 1;
    b.failed = 0;
    b.stepCount = 0;
    b.scalarMode = 0;
    b.boundDamping = 1.0;
    b.restartMode = 0;
    if (b.solverSwitch < 0) b.solverSwitch = 1;
    b.lambda = 1.0;
    b.maxSteps = 1;
}

bool JacobianWanted(const BlockRecord& b) {
    // Analytic derivatives are requested only in states that begin a step or check one, and not
    // after the fallback to difference columns.
    return b.numericFallback == 0 && (b.state == VEK_BLOCK_NEWTON_STEP || b.state == VEK_BLOCK_SCALAR_STEP ||
                                      b.state == VEK_BLOCK_MINNORM_CHECK);
}

// One evaluation under its own guard: false when it was unwound.
bool GuardedEvaluation(ModelContext* sd, BlockRecord& b, const BlockEquations& eq) {
    const bool withJacobian = JacobianWanted(b);
    // The lambda returns 0 when the evaluation runs to its end, so another result means that it
    // was unwound.
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [&] {
               eq.evaluate(sd, &b, withJacobian);
               return 0;
           }) == 0;
}

// The inner loop of one pass; false when an evaluation at the start point was unwound.
bool RunSolve(ModelContext* sd, BlockRecord& b, const BlockEquations& eq, int32_t pass, Crossings& c) {
    while (b.proceed != 0) {
        // An undamped step with a report below 1 leads to the final check. Clearing proceed does
        // not skip this round: the new values are still evaluated and passed to SolveBlockStep.
        // After a restart the block takes a new Newton step instead.
        if ((b.state == VEK_BLOCK_TRIAL || b.state == VEK_BLOCK_LAST_STEP || b.state == VEK_BLOCK_SCALAR_STEP) &&
            sd->runtime.linearSolverReport < 1 && b.boundDamping == 1.0) {
            if (b.restartMode == 1) {
                b.state = VEK_BLOCK_NEWTON_STEP;
                b.restartMode = 0;
            } else {
                b.state = VEK_BLOCK_FINAL_CHECK;
                b.proceed = 0;
            }
        }
        PrepareValues(sd, b, eq);
        // Cleared only after PrepareValues has saved the start point, so later rounds of the pass
        // cannot overwrite it.
        b.firstPass = 0;
        b.failed = 0;
        if (!GuardedEvaluation(sd, b, eq)) {
            // Before the first completed step there is no earlier point to return to, so the
            // caller is told at once.
            if (b.firstCall == 1) return false;
            b.failed = 1;
        }
        SolveBlockStep(&b, &sd->runtime);
        b.firstCall = 0;
        // Outside event mode the crossings keep their defaults, and the check after the solve
        // accepts the solution.
        if (sd->runtime.eventMode) {
            TrackRelations(sd, b, eq, pass, c);
            if (EventState(b.state)) TrackStartFlags(sd, b, c);
        }
        // This must follow the tracking, because the pull-back uses the fractions collected there.
        NextValues(sd, b, eq, c);
        // restartMode runs from 0 to -1 when a relation switches and to 1 once the restart is
        // taken. TrackRelations sets -1 only from 0, so a restart already under way is not
        // requested again.
        if (b.restartMode == -1 && b.state == VEK_BLOCK_CHECK_FAILED) {
            b.failed = 0;
            b.proceed = 1;
            RestartChoice(b);
            b.restartMode = 1;
        }
        // With the fallback already in use, a failure stays marked, and SolveClutchBlock reports
        // it when the loop ends.
        if (b.failed == 1 && b.numericFallback == 0) {
            // One retry from the start, with difference columns.
            b.numericFallback = 1;
            b.jacobianColumn = -1;
            b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
            b.lambda = 1.0;
            b.proceed = 1;
            b.failed = 0;
        }
    }
    return true;
}

void RestartAfterEvent(ModelContext* sd, BlockRecord& b) {
    if (NumericColumns(b)) {
        b.jacobianColumn = -1;
        b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
    } else {
        b.state = VEK_BLOCK_NEWTON_STEP;
        // Unlike RestartChoice, the Newton branch also puts back the phase label that StartPass
        // saved.
        sd->runtime.phaseLabel = b.savedPhase;
    }
}

} // namespace

bool BlockRefreshAllowed(const ModelContext* sd, const BlockRecord* block) {
    const RuntimeRecord& r = sd->runtime;
    // Relations may be refreshed only in event mode: after a restart, during an event check, or
    // before the first step of the first event round. During initialization that last case also
    // needs the initialization section.
    if (!r.eventMode) return false;
    if (block->restartMode == 1 || EventState(block->state)) return true;
    const bool atStart = block->state == VEK_BLOCK_NEWTON_STEP ||
                         (block->state == VEK_BLOCK_JACOBIAN_COLUMNS && block->jacobianColumn == -1);
    return atStart && block->stepCount == 0 && r.firstEventRound && (!r.initialFlag || r.inInitializationSection);
}

void EvaluateRelation(ModelContext* sd, double a, double b, Relation k) {
    SetZeroFunction(a, b, positions::Index(k), sd);
    RelationsEvaluated(sd)[k] = 1;
    RelationsActive(sd)[k] = 1;
}

void EvaluateBlockRelation(ModelContext* sd, const BlockRecord* block, double a, double b, Relation k) {
    // The refresh comes before the new value is set; in rounds where it is not allowed, the
    // relation is only evaluated.
    if (BlockRefreshAllowed(sd, block)) UpdateZeroFunctionPre(sd, positions::Index(k));
    EvaluateRelation(sd, a, b, k);
}

// Clears only the active mark; the evaluated mark stays as it was.
void SkipRelation(ModelContext* sd, Relation k) { RelationsActive(sd)[k] = 0; }

void StoreJacobian(BlockRecord* block, const BlockJacobian& entries) {
    // Column by column: both residuals by the first variable, then both by the second, so the
    // second residual by the first variable is at index 1.
    const double columns[] = {entries.firstResidualByFirst, entries.secondResidualByFirst,
                              entries.firstResidualBySecond, entries.secondResidualBySecond};
    std::copy(std::begin(columns), std::end(columns), block->jacobian);
}

BlockResult SolveClutchBlock(ModelContext* sd, const BlockEquations& eq) {
    BlockRecord& b = sd->blocks[eq.block];
    b.firstCall = 1;
    b.numericFallback = 0;
    b.jacobianColumn = -1;
    b.state = VEK_BLOCK_NEWTON_STEP;
    // Seeds the remembered flags, so that TrackStartFlags reports only changes made since this
    // solve began.
    b.relationValues[0] = DiscreteInts(sd)[kBackwardStart];
    b.relationValues[1] = DiscreteInts(sd)[kForwardStart];
    // The body does the counting, since a pass can use up one count, two or none.
    for (int32_t pass = 0; pass < kBlockPasses;) {
        Crossings c;
        if (b.state == VEK_BLOCK_CONVERGED) {
            // Turning a converged solve into its event check costs no count. The first check thus
            // runs with pass 0, where TrackRelations computes no fractions; a change there adds
            // two, and from then on the fractions are used.
            --pass;
            b.state = VEK_BLOCK_EVENT_A;
        }
        StartPass(sd, b);
        if (!RunSolve(sd, b, eq, pass, c)) return BlockResult::kFirstCallFailed;
        if (b.failed == 1) return BlockResult::kFailed;
        if (b.state == VEK_BLOCK_EVENT_B) RestartAfterEvent(sd, b);
        if (b.state == VEK_BLOCK_EVENT_A) {
            if (c.first >= kCrossingEnd || c.second >= 1.0) {
                // No relation and no start flag changed at the solution, so it is consistent with
                // the switching it was computed for.
                if (!c.changed) return BlockResult::kSolved;
                ++pass;
                RestartAfterEvent(sd, b);
            } else {
                // The values were pulled back to the crossing; the next pass evaluates there
                // before a fresh solve starts.
                b.state = VEK_BLOCK_EVENT_B;
            }
        }
        ++pass;
    }
    int32_t& unsettled = b.relationCounters[kUnsettledSolves];
    // The counter stops at its maximum instead of overflowing.
    if (unsettled < INT32_MAX) ++unsettled;
    return BlockResult::kUnsettled;
}

} // namespace calvorin
