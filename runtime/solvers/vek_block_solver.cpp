// Damped Newton for nonlinear blocks (affine-invariant, natural monotonicity test, a-priori damping
// prediction) on a row- and column-scaled Jacobian, with plain Newton and a safeguarded bracketing iteration
// for blocks of one equation. The caller evaluates; this file only advances the record's state.
#include "vek_block_solver.h"
#include "vek_block_variant.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "vek_dense_lu.h"
#include "vek_lapack.h"

namespace vek::block {
namespace {

// Caps the damping estimate when the measured difference is tiny. Stored as both step norms after
// an untested step, it makes the numerator in PredictDamping huge, so the next prediction is
// normally held at 1.0.
constexpr double kNoEstimate = 1e35;
// Floor for the largest entry of a row in BlockRowScaling: the reciprocal of a subnormal number
// could overflow to infinity, while the reciprocal of this value is still finite.
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kScalarResolution = 1e-16;
constexpr double kFinalCheckFactor = 100.0;
constexpr double kScalarFinalCheckFactor = 10.0;
// A trial point that passed the test is evaluated again with a larger lambda only when the
// estimate is at least this many times the current one; smaller gains do not justify another
// evaluation.
constexpr double kLambdaIncrease = 4.0;
// The bracket search multiplies its step by the first factor while the residual shrinks and by the
// second when it does not. A step of 1 that fails becomes -1.6, which goes back past the starting
// point by 0.6.
constexpr double kBracketGrowth = 2.6;
constexpr double kBracketReversal = -1.6;
constexpr int32_t kScalarNewtonLimit = 10;
constexpr int32_t kBracketEvaluationLimit = 50;
constexpr int32_t kUntestedStepLimit = 20;
constexpr int32_t kOne = 1;
constexpr char kJacobianPhase[] = "jacobian";
constexpr char kValidStepPhase[] = "validStep";

}  // namespace

bool NumericColumnsInUse(const BlockRecord& b) { return b.numericColumnCount > 0 || b.numericFallback != 0; }

namespace {

// Compares the label's text, not its address, and treats a missing runtime or label as being
// outside the phase. Inside it the solver converges at once instead of asking for a last small
// step.
bool InValidStepPhase(const RuntimeRecord* runtime) {
    return runtime && runtime->phaseLabel && strcmp(runtime->phaseLabel, kValidStepPhase) == 0;
}

}  // namespace

void Converge(BlockRecord& b) {
    b.state = VEK_BLOCK_CONVERGED;
    b.proceed = 0;
}

void Restart(BlockRecord& b) {
    if (NumericColumnsInUse(b)) {
        // Column -1 marks the call that records the unperturbed residual, so every
        // finite-difference pass has to start from it.
        b.jacobianColumn = -1;
        b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
    } else {
        b.state = VEK_BLOCK_NEWTON_STEP;
    }
}

void RestoreSavedPhase(BlockRecord& b, RuntimeRecord* runtime) { b.messages->setPhaseLabel(runtime, b.savedPhase); }

namespace {

// The one restart that a relation switching inside the block allows.
void RestartAfterSwitch(BlockRecord& b) {
    // Leaving -1 uses up the restart, because the callers test for exactly -1. The value 1 also
    // turns off damping prediction in SystemNewtonStep.
    b.restartMode = 1;
    Restart(b);
    b.stepCount = 0;
    b.lambda = 1.0;
}

// Changes between the LU path (0) and least squares (1) and has the solve start again with fresh
// counters, a full step and no failure pending.
void SwitchLinearSolver(BlockRecord& b) {
    b.stepCount = 0;
    b.secondPhase = 0;
    b.linearSolver = b.linearSolver == 0 ? 1 : 0;
    b.state = VEK_BLOCK_RESTART;
    // Callers switch only while this is 1, so -1 keeps a block from alternating between the two
    // solvers.
    b.solverSwitch = -1;
    b.lambda = 1.0;
    b.failed = 0;
}

// Bounds of a scalar block are honoured unless the settings say to ignore them.
void ScalarBoundDamping(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    if (b.ignoreMinMax == 0) variant.boundDamping(&b, 1, runtime);
}

// ---- finite-difference Jacobian columns -------------------------------------------------------------------

bool NextNumericColumn(const BlockRecord& b, int32_t& column) {
    // Without the fallback the position indexes the list of numeric columns; with it the position
    // is itself the variable and all variables are differenced.
    if (b.numericFallback == 0 && b.jacobianColumn < b.numericColumnCount) {
        column = b.numericColumns[b.jacobianColumn];
        return true;
    }
    if (b.numericFallback == 1 && b.jacobianColumn < b.nVariables) {
        column = b.jacobianColumn;
        return true;
    }
    return false;
}

}  // namespace

// The caller moves the variable: its next evaluation is at x + h in that one variable.
void PerturbThroughStep(BlockRecord& b, int32_t column, int32_t) {
    // The step is subtracted from the variable, hence the minus sign: a step of -h evaluates at x
    // + h. Column -1 means no column is left, and the step stays zero.
    if (column >= 0) b.step[column] = -b.perturbation[column];
}

void BlockJacobianStep(BlockRecord& b, RuntimeRecord* runtime) {
    JacobianStepInto(b, runtime, b.jacobian, PerturbThroughStep);
}

// Each call stores the column whose perturbed residual has just been evaluated and sets up the
// next one. Two numeric columns therefore take three calls: the base residual with the first
// perturbation, column one with the second, then column two and the change of state.
void JacobianStepInto(BlockRecord& b, RuntimeRecord* runtime, double* jacobian,
                      void (*perturb)(BlockRecord& b, int32_t column, int32_t previous)) {
    const int32_t n = b.nEquations;
    b.messages->setPhaseLabel(runtime, kJacobianPhase);
    // Clears the previous perturbation so that only one variable is displaced at a time.
    std::fill(b.step, b.step + b.nVariables, 0.0);
    int32_t previous = -1;
    if (b.jacobianColumn == -1) {
        std::copy(b.residual, b.residual + n, b.baseResidual);
    } else {
        // Must be read before jacobianColumn advances: the residual in the record belongs to this
        // column, and currentPerturbation still holds its increment.
        previous = b.numericFallback ? b.jacobianColumn : b.numericColumns[b.jacobianColumn];
        // Columns are stored one after another with n rows each; the 64-bit offset keeps the
        // product from overflowing for large blocks.
        double* column = jacobian + static_cast<int64_t>(previous) * n;
        for (int32_t i = 0; i < n; ++i) column[i] = (b.residual[i] - b.baseResidual[i]) / b.currentPerturbation;
    }
    b.jacobianColumn += 1;
    int32_t next = 0;
    if (NextNumericColumn(b, next)) {
        b.currentPerturbation = b.perturbation[next];
        perturb(b, next, previous);
        return;
    }
    perturb(b, -1, previous);
    // Only the state changes here. The residual still belongs to the last perturbed point, so the
    // Newton step has to wait for the next evaluation.
    b.state = VEK_BLOCK_NEWTON_STEP;
    RestoreSavedPhase(b, runtime);
}

namespace {

// ---- blocks of several equations --------------------------------------------------------------------------

int32_t FirstNonzeroRow(const double* residual, int32_t n) {
    // The result counts from one so that zero can mean that no row is nonzero.
    for (int32_t i = 0; i < n; ++i)
        if (residual[i] != 0.0) return i + 1;
    return 0;
}

}  // namespace

// Square LU with column exchange for a singular Jacobian.
int32_t SquareLuStep(BlockRecord& b, RuntimeRecord* runtime) {
    // On entry step holds the scaled residual and on exit the solution. A regular factorization
    // uses the ordinary LAPACK solve; a singular one uses the column-exchange solve, whose info
    // tells whether the equations contradict each other.
    const int32_t n = b.nEquations;
    int32_t info = 0;
    DGETRF_COLPIV(&n, &n, b.jacobian, &n, b.rowPivots, b.columnPivots, &info);
    if (info == 0) {
        dgetrs_("N", &n, &kOne, b.jacobian, &n, b.rowPivots, b.step, &n, &info, 1);
    } else if (info > 0) {
        // A negative report means singular but not, so far, inconsistent. SystemTrial still runs
        // the step test for it, and SquareLuSimplified recovers the factorization's info from it.
        runtime->linearSolverReport = -info;
        DGETRS_COLPIV("N", &n, &kOne, b.jacobian, &n, b.rowPivots, b.columnPivots, b.step, &n, &info);
        if (b.numericFallback == 0 && info != 0) b.failed = 1;
    }
    return info;
}

void SquareLuSimplified(BlockRecord& b, RuntimeRecord* runtime) {
    const int32_t n = b.nEquations;
    // The simplified step must be solved with the same kind of factorization as the Newton step. A
    // Jacobian reported singular with info 3 was stored as -3 and is passed on as 3 again.
    if (runtime->linearSolverReport != 0) {
        int32_t info = -runtime->linearSolverReport;
        DGETRS_COLPIV("N", &n, &kOne, b.jacobian, &n, b.rowPivots, b.columnPivots, b.simplifiedStep, &n, &info);
    } else {
        int32_t info = 0;
        dgetrs_("N", &n, &kOne, b.jacobian, &n, b.rowPivots, b.simplifiedStep, &n, &info, 1);
    }
}

namespace {

// The Newton step of the scaled system into step; returns the inconsistent equation (> 0) or 0.
int32_t SolveNewtonSystem(BlockRecord& b, RuntimeRecord* runtime, int32_t columns, const BlockVariant& variant) {
    // The solvers work in place, so the right-hand side is copied into step and residual stays
    // intact.
    std::copy(b.residual, b.residual + b.nEquations, b.step);
    if (b.linearSolver == 0) return variant.luStep(b, runtime);
    return LeastSquaresStep(b, columns);
}

// Predicts lambda from how far the new Newton step differs from the last simplified step. With a
// previous step norm of 1, a simplified norm of 0.4, lambda 1, a difference q of 0.8 and a new
// step norm of 1, the result is 0.5. Equal steps give a full step without dividing by zero, and
// minLambda is the lower limit.
void PredictDamping(BlockRecord& b, int32_t count) {
    for (int32_t i = 0; i < count; ++i) b.stepDifference[i] = b.simplifiedStep[i] - b.step[i];
    const double q = BlockScaledRmsNorm(b.stepDifference, b.xScale, count);
    if (q == 0.0)
        b.lambda = 1.0;
    else
        b.lambda = std::max(b.minLambda,
                            std::min(1.0, b.previousStepNorm * b.simplifiedStepNorm * b.lambda / (q * b.stepNorm)));
}

// Past the step limit: returns true when the iteration goes on with the trial point of this step.
bool PassStepLimit(BlockRecord& b, RuntimeRecord* runtime, int32_t count) {
    // The remedies are tried in a fixed order, each one once: the restart after a switch, a second
    // phase with a fresh count, the other linear solver, and last the error message.
    if (b.restartMode == -1) {
        RestartAfterSwitch(b);
        return false;
    }
    // The second phase continues from the current point with a full step, whereas the other
    // remedies abandon this step.
    if (b.secondPhase == 0) {
        b.secondPhase = 1;
        b.stepCount = 0;
        b.lambda = 1.0;
        return true;
    }
    if (b.solverSwitch == 1)
        SwitchLinearSolver(b);
    else
        b.messages->tooManySteps(&b, runtime, count);
    return false;
}

// Scales the system, solves it, then either finishes, hands the step over as a trial point or
// turns to a remedy. The norms, scales and factorization left in the record are used again by
// StepTestAs.
void SystemNewtonStep(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    const int32_t n = b.nEquations;
    const int32_t columns = variant.unknowns(b);
    if (BlockRmsNorm(b.residual, n) == 0.0) {
        Converge(b);
        return;
    }
    runtime->linearSolverReport = 0;
    b.lambdaReduced = 0;
    variant.prepareNewtonStep(b, runtime);
    // Columns come first, because the row factors are taken from the column-scaled entries. The
    // row scaling changes jacobian and residual in place and leaves its factors in residualScale
    // for later residuals.
    variant.columnScaling(b, n, columns);
    BlockRowScaling(b.jacobian, b.residual, b.residualScale, n, columns);
    const int32_t inconsistent = SolveNewtonSystem(b, runtime, columns, variant);
    // The norm is taken before the step is multiplied by xScale, so the tolerance applies to the
    // step relative to the size of the variables.
    b.stepNorm = BlockRmsNorm(b.step, columns);
    for (int32_t i = 0; i < columns; ++i) b.step[i] = b.step[i] * b.xScale[i];
    if (inconsistent > 0) {
        // A positive report tells SystemTrial that the step does not solve the linear system and
        // cannot be judged by the monotonicity test.
        runtime->linearSolverReport = inconsistent;
        if (b.restartMode != 1 && b.secondPhase == 0) {
            b.messages->inconsistent(&b, runtime, static_cast<uint32_t>(n), static_cast<uint32_t>(columns), columns);
            if (b.solverSwitch == 1) {
                SwitchLinearSolver(b);
                return;
            }
        } else if (variant.toleratePersistentInconsistency(b, runtime)) {
            return;
        }
    } else {
        if (b.stepNorm < b.tolerance) {
            // A small nonzero step is still worth applying, so one more call is requested. A zero
            // step, or the validStep phase, ends the solve directly.
            if (b.stepNorm > 0.0 && !InValidStepPhase(runtime)) {
                b.state = VEK_BLOCK_LAST_STEP;
                if (b.checkBounds) variant.boundDamping(&b, columns, runtime);
            } else {
                Converge(b);
            }
            return;
        }
        // The prediction needs the norm and simplified step of an earlier accepted step, so the
        // first step is excluded.
        if (b.stepCount > 0 && b.restartMode != 1 && b.secondPhase == 0) PredictDamping(b, columns);
        // These steps are counted here and again when SystemTrial accepts them, so the limit comes
        // sooner: with maxSteps 10 the sixth step already counts 11.
        if (b.restartMode == 1 || b.secondPhase != 0) b.stepCount += 1;
        if (b.stepCount > b.maxSteps && !PassStepLimit(b, runtime, columns)) return;
    }
    if (b.checkBounds) variant.boundDamping(&b, columns, runtime);
    b.state = VEK_BLOCK_TRIAL;
}

// Judges the evaluated trial point. An accepted point leads to a new Jacobian or Newton step, a
// changed lambda to another evaluation, and an exhausted lambda to the remedies for a stalled
// iteration.
void SystemTrial(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    const int32_t n = b.nEquations;
    const int32_t columns = variant.unknowns(b);
    // StepTestAs first lifts a reduced lambda to minLambda, so this is reached by reduction only
    // after minLambda itself has failed and been halved.
    if (b.lambda < b.minLambda) {
        if (b.restartMode == -1) {
            RestartAfterSwitch(b);
        } else if (b.solverSwitch == 1) {
            SwitchLinearSolver(b);
        } else if (b.secondPhase == 0) {
            b.secondPhase = 1;
            b.state = VEK_BLOCK_RESTART;
            b.stepCount = 0;
            b.lambda = 1.0;
            b.failed = 0;
        } else {
            b.messages->lambdaTooSmall(&b, runtime, columns);
            // A residual already within the tolerance clears the failure, although no damped step
            // was accepted.
            if (BlockRmsNorm(b.residual, n) <= b.tolerance) b.failed = 0;
        }
        return;
    }
    if (runtime->linearSolverReport <= 0) {
        b.proceed = StepTestAs(b, columns, runtime, variant);
    } else {
        if (b.restartMode == -1) {
            RestartAfterSwitch(b);
            return;
        }
        // Steps from an inconsistent system are accepted without a test, so only their number
        // bounds the iteration.
        if (b.stepCount > kUntestedStepLimit) {
            if (b.solverSwitch == 1)
                SwitchLinearSolver(b);
            else
                variant.toleratePersistentInconsistency(b, runtime);
            return;
        }
        b.proceed = 1;
        b.previousStepNorm = kNoEstimate;
        b.simplifiedStepNorm = kNoEstimate;
    }
    // Only code 1 starts a new Newton step. Codes 4 and 5 are nonzero and keep the caller going
    // with the state set by the test; 0 ends the solve.
    if (b.proceed != 1) return;
    std::fill(b.step, b.step + columns, 0.0);
    b.stepCount += 1;
    if (NumericColumnsInUse(b)) {
        b.jacobianColumn = -1;
        b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
    } else {
        b.state = VEK_BLOCK_NEWTON_STEP;
        // With numeric columns the label is restored later, when JacobianStepInto has finished the
        // last column.
        RestoreSavedPhase(b, runtime);
    }
}

}  // namespace

// Checks the root mean square of the residual, scaled by the row factors of the last Newton step.
// A tolerance of 1e-6 allows 1e-4. In any state other than the final check it does nothing.
void SquareFinalCheck(BlockRecord& b, RuntimeRecord* runtime) {
    if (b.state != VEK_BLOCK_FINAL_CHECK) return;
    const int32_t n = b.nEquations;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double scaled = b.residual[i] * b.residualScale[i];
        sum += scaled * scaled;
    }
    if (sqrt(sum / n) <= kFinalCheckFactor * b.tolerance) {
        Converge(b);
    } else if (b.retryAfterCheck != 0) {
        Restart(b);
    } else {
        b.messages->notInImage(&b, runtime, n);
        b.state = VEK_BLOCK_CHECK_FAILED;
    }
}

namespace {

void SystemBranch(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    switch (b.state) {
    case VEK_BLOCK_NEWTON_STEP: SystemNewtonStep(b, runtime, variant); return;
    case VEK_BLOCK_TRIAL:
    case VEK_BLOCK_NEW_LAMBDA: SystemTrial(b, runtime, variant); return;
    case VEK_BLOCK_LAST_STEP:
    case VEK_BLOCK_LAST_CORRECTION: Converge(b); return;
    default: variant.finalCheck(b, runtime); return;
    }
}

// ---- blocks of one equation -------------------------------------------------------------------------------

void ScalarScales(BlockRecord& b) {
    // Makes the scaled residual equal to the Newton step relative to max(|x|, 1). For x = 4 and
    // slope 0.5 the scales are 4 and 0.5; a residual of 0.1 then gives 0.05, which is the step 0.2
    // divided by 4.
    const double magnitude = fabs(b.x[0]);
    b.xScale[0] = magnitude > 1.0 ? magnitude : 1.0;
    const double slope = fabs(b.jacobian[0] * b.xScale[0]);
    b.residualScale[0] = slope > 0.0 ? 1.0 / slope : 1.0;
}

// Relative for large values and absolute near zero: a tolerance of 1e-6 gives 1e-5 at x = 9 and
// 1e-6 at x = 0.
double ScalarLimit(const BlockRecord& b) { return (fabs(b.x[0]) + 1.0) * b.tolerance; }

void ScalarNewtonStep(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    const double x = b.x[0], slope = b.jacobian[0], f = b.residual[0];
    const double limit = ScalarLimit(b);
    if (slope == 0.0) {
        // The comparison is negated so that a residual that is not a number leads to the restart
        // instead of counting as converged.
        if (!(fabs(f) <= variant.zeroSlopeResidual)) {
            b.state = VEK_BLOCK_RESTART;
            // Any nonzero mode makes SolveBlockStepAs use ScalarBracketing from the restart on.
            b.scalarMode = 1;
        } else {
            Converge(b);
        }
        return;
    }
    const double s = f / slope;
    b.step[0] = s;
    b.stepNorm = fabs(s);
    if (fabs(s) < limit) {
        // A step lost in rounding would not move x, so another call to apply it would gain
        // nothing.
        if (x - s == x || InValidStepPhase(runtime)) {
            Converge(b);
        } else {
            b.state = VEK_BLOCK_LAST_STEP;
            ScalarBoundDamping(b, runtime, variant);
        }
        return;
    }
    b.stepCount += 1;
    if (b.stepCount > kScalarNewtonLimit) {
        b.state = VEK_BLOCK_RESTART;
        b.scalarMode = 1;
        return;
    }
    ScalarBoundDamping(b, runtime, variant);
    if (!NumericColumnsInUse(b)) RestoreSavedPhase(b, runtime);
}

void ScalarFinalCheck(BlockRecord& b, RuntimeRecord* runtime) {
    const double limit = kScalarFinalCheckFactor * b.tolerance;
    if (fabs(b.residual[0]) * b.residualScale[0] > limit) {
        // The stored scale may come from an earlier point. It is renewed with the present x and
        // slope before the residual is finally rejected.
        ScalarScales(b);
        if (fabs(b.residual[0]) * b.residualScale[0] > limit) {
            if (b.retryAfterCheck != 0) {
                b.state = VEK_BLOCK_NEWTON_STEP;
            } else {
                b.messages->notInImage(&b, runtime, 1);
                b.state = VEK_BLOCK_CHECK_FAILED;
            }
        }
    }
    // The state is unchanged only if neither a retry nor a failure was set above, which means the
    // check passed.
    if (b.state == VEK_BLOCK_FINAL_CHECK) Converge(b);
}

void ScalarNewton(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    switch (b.state) {
    case VEK_BLOCK_NEWTON_STEP:
        if (b.residual[0] == 0.0) {
            Converge(b);
            return;
        }
        ScalarScales(b);
        // The scales are set once here; later calls in the scalar step state keep using them.
        b.lambda = 1.0;
        b.state = VEK_BLOCK_SCALAR_STEP;
        ScalarNewtonStep(b, runtime, variant);
        return;
    case VEK_BLOCK_SCALAR_STEP: ScalarNewtonStep(b, runtime, variant); return;
    case VEK_BLOCK_LAST_STEP: Converge(b); return;
    case VEK_BLOCK_FINAL_CHECK: ScalarFinalCheck(b, runtime); return;
    default: return;
    }
}

void BracketSearchStart(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    const double x = b.x[0], slope = b.jacobian[0], f = b.residual[0];
    const double limit = ScalarLimit(b);
    // The first search step is the Newton step, but at least the convergence limit in size, so a
    // zero slope or a tiny step still moves x.
    double s = limit;
    if (slope != 0.0) {
        s = f / slope;
        if (fabs(s) < limit) s = limit;
    }
    b.step[0] = s;
    b.bracketPositive = x;
    b.bracketNegative = x;
    b.previousResidual = f;
    b.stepCount += 1;
    b.state = VEK_BLOCK_BRACKET_SEARCH;
    b.scalarMode = 2;
    b.scalarStep = s;
    ScalarBoundDamping(b, runtime, variant);
}

// Newton steps inside the bracket, bisection where Newton would leave it or converge too slowly.
void SafeguardedStep(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    double s = b.scalarStep;
    const double x = b.x[0], slope = b.jacobian[0], f = b.residual[0];
    b.state = VEK_BLOCK_SCALAR_STEP;
    if ((fabs(x) + 1.0) * kScalarResolution >= fabs(s)) {
        Converge(b);
        return;
    }
    // Replaces the end whose residual has the same sign as f, so the root stays enclosed.
    if (f > 0.0)
        b.bracketPositive = x;
    else
        b.bracketNegative = x;
    const double a = b.bracketPositive, c = b.bracketNegative;
    // Values of the tangent at the two bracket ends. With x = a = 1, c = 0, f = 1 and slope 2 they
    // are 1 and -1, so the Newton point 0.5 lies inside. With slope 0.5 they are 1 and 0.5, equal
    // in sign, and the bracket is halved.
    const double towardA = f - (x - a) * slope;
    const double towardC = f - (x - c) * slope;
    // The last condition rejects a Newton step longer than half of the step before the last one,
    // which forces the steps to keep shrinking.
    const bool bisect = (towardA >= 0.0 && towardC >= 0.0) || (towardA <= 0.0 && towardC <= 0.0) ||
                        fabs(2.0 * f) > fabs(slope * b.previousScalarStep);
    b.previousScalarStep = s;
    if (bisect) {
        s = (c - a) / 2.0;
        // The step is subtracted afterwards, so x is first set to end c. With a = 3 and c = 1 the
        // step is -1, x becomes 1, and x minus the step is the midpoint 2.
        b.x[0] = (a + c) / 2.0 + s;
    } else {
        s = f / slope;
    }
    if (b.x[0] - s == b.x[0]) {
        Converge(b);
        return;
    }
    b.scalarStep = s;
    b.step[0] = s;
    ScalarBoundDamping(b, runtime, variant);
    if (NumericColumnsInUse(b)) {
        // The slope must be differenced anew at the new point. That pass ends in the Newton step
        // state, which ScalarBracketing maps back to this function while scalarMode is 2.
        b.state = VEK_BLOCK_SCALAR_JACOBIAN;
        b.jacobianColumn = -1;
    } else {
        RestoreSavedPhase(b, runtime);
    }
}

void BracketSearch(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    const double x = b.x[0], f = b.residual[0];
    double s = b.step[0];
    b.stepCount += 1;
    if ((f > 0.0 && b.previousResidual < 0.0) || (f < 0.0 && b.previousResidual > 0.0)) {
        if (f > 0.0) {
            // During the search the two fields are not sorted by sign. The earlier point moves to
            // the other field first, and then x takes the side of its own sign.
            b.bracketNegative = b.bracketPositive;
            b.bracketPositive = x;
        } else {
            b.bracketPositive = b.bracketNegative;
            b.bracketNegative = x;
        }
        // The bracket width serves as the earlier step, so the first Newton step inside may be at
        // most half as long.
        b.previousScalarStep = fabs(b.bracketNegative - b.bracketPositive);
        b.scalarStep = s;
        SafeguardedStep(b, runtime, variant);
        return;
    }
    // The count can start past the limit after a restart: the search must end all the same.
    if (b.stepCount >= kBracketEvaluationLimit) {
        // A restart still available after a switch is used before the failure is reported.
        if (b.restartMode == -1) {
            b.restartMode = 1;
            b.state = VEK_BLOCK_RESTART;
        } else {
            b.messages->noBracket(&b, runtime);
        }
        // Back to mode 1, so that the next Newton step state begins a new search instead of a
        // safeguarded step without a valid bracket.
        b.scalarMode = 1;
        return;
    }
    if (fabs(b.previousResidual) > fabs(f)) {
        b.bracketPositive = x;
        s = kBracketGrowth * s;
    } else {
        b.bracketNegative = x;
        s = kBracketReversal * s;
    }
    b.step[0] = s;
    b.previousResidual = f;
    ScalarBoundDamping(b, runtime, variant);
}

void ScalarBracketing(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    int32_t state = b.state;
    if (state == VEK_BLOCK_NEWTON_STEP && b.scalarMode == 2) state = VEK_BLOCK_SCALAR_STEP;
    switch (state) {
    case VEK_BLOCK_NEWTON_STEP: BracketSearchStart(b, runtime, variant); return;
    case VEK_BLOCK_BRACKET_SEARCH: BracketSearch(b, runtime, variant); return;
    case VEK_BLOCK_SCALAR_STEP: SafeguardedStep(b, runtime, variant); return;
    default: return;
    }
}

// The caller's last evaluation failed.
void AfterFailedEvaluation(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    // A scalar block still in plain Newton turns to bracketing first. Otherwise lambda is halved
    // and the failure cleared for another attempt; below minLambda the failure stays set and is
    // reported.
    if (variant.scalar(b) && b.scalarMode == 0) {
        b.scalarMode = 1;
        Restart(b);
        return;
    }
    b.lambda = b.lambda / 2.0;
    if (b.lambda < b.minLambda) {
        b.messages->lambdaTooSmall(&b, runtime, variant.unknowns(b));
    } else {
        b.failed = 0;
        b.direction = -1.0;
    }
}

// ---- the square block -------------------------------------------------------------------------------------

int32_t SquareUnknowns(const BlockRecord& b) { return b.nEquations; }
bool SquareScalar(const BlockRecord& b) { return b.nEquations == 1; }
void SquareColumnScaling(BlockRecord& b, int32_t rows, int32_t columns) {
    BlockColumnScaling(b.jacobian, b.x, b.xScale, rows, columns);
}

}  // namespace

void NothingToGather(BlockRecord&) {}
void NothingToPrepare(BlockRecord&, RuntimeRecord*) {}

bool FailOnPersistentInconsistency(BlockRecord& b, RuntimeRecord* runtime) {
    // Reports the inconsistency but returns false, so SystemNewtonStep still sets up the step as a
    // trial point.
    b.messages->notInImage(&b, runtime, b.nEquations);
    return false;
}

// The entries are positional and must follow the member order of BlockVariant.
const BlockVariant kSquareBlock = {
    SquareUnknowns,      SquareScalar,       NothingToGather, BlockJacobianStep,
    NothingToPrepare,    SquareColumnScaling, SquareLuStep,   SquareLuSimplified,
    BlockBoundDamping,   true,               FailOnPersistentInconsistency,
    SquareFinalCheck,    0.0,
};

// Solves in place in step and leaves the factorization in leastSquares, where StepTestAs reuses it
// by changing only the right-hand side.
int32_t LeastSquaresStep(BlockRecord& b, int32_t columns) {
    const int32_t n = b.nEquations;
    LeastSquaresSolver& s = b.leastSquares;
    std::fill(s.columnPivots, s.columnPivots + b.nVariables, 0);
    s.m = n;
    s.n = columns;
    s.rightHandSide = b.step;
    LeastSquaresSolverFactor(&s);
    if (s.rank > 0) {
        LeastSquaresSolverSolve(&s);
        return 0;
    }
    // A zero Jacobian cannot reduce a nonzero residual: the step is zero and the equation inconsistent.
    std::fill(b.step, b.step + columns, 0.0);
    const int32_t info = FirstNonzeroRow(b.residual, n);
    if (b.numericFallback == 0 && info != 0) b.failed = 1;
    return info;
}

// The order of the tests matters: a failed evaluation is handled before any state, since its
// residual cannot be used, and Jacobian columns are formed before the choice between scalar and
// system.
void SolveBlockStepAs(BlockRecord& b, RuntimeRecord* runtime, const BlockVariant& variant) {
    variant.gather(b);
    if (b.failed) {
        AfterFailedEvaluation(b, runtime, variant);
        return;
    }
    const bool scalar = variant.scalar(b);
    b.direction = 1.0;
    if (scalar) b.lambda = 1.0;
    if (b.state == VEK_BLOCK_JACOBIAN_COLUMNS) {
        variant.jacobianStep(b, runtime);
        return;
    }
    if (b.state == VEK_BLOCK_EVENT_A || b.state == VEK_BLOCK_EVENT_B) {
        b.proceed = 0;
        return;
    }
    // An empty block has nothing to solve and converges before any of its equations is read.
    if (b.nEquations <= 0) {
        Converge(b);
        return;
    }
    if (scalar) {
        if (b.scalarMode == 0)
            ScalarNewton(b, runtime, variant);
        else
            ScalarBracketing(b, runtime, variant);
        return;
    }
    SystemBranch(b, runtime, variant);
}

// Solves the factorized Jacobian with the residual of the trial point and compares this simplified
// step with the Newton step. The outcome is a smaller lambda, a larger one, convergence or
// acceptance.
int32_t StepTestAs(BlockRecord& b, int32_t count, RuntimeRecord* runtime, const BlockVariant& variant) {
    const int32_t n = b.nEquations;
    // The new residual needs the same row factors that went into the factorized matrix.
    for (int32_t i = 0; i < n; ++i) b.simplifiedStep[i] = b.residualScale[i] * b.residual[i];
    if (b.linearSolver != 0) {
        b.leastSquares.rightHandSide = b.simplifiedStep;
        LeastSquaresSolverSolve(&b.leastSquares);
    } else {
        variant.luSimplified(b, runtime);
    }
    b.simplifiedStepNorm = BlockRmsNorm(b.simplifiedStep, count);
    for (int32_t i = 0; i < count; ++i) {
        b.simplifiedStep[i] = b.simplifiedStep[i] * b.xScale[i];
        // For a linear block the simplified step is exactly (1 - lambda) times the Newton step, so
        // this difference measures the nonlinearity.
        b.stepDifference[i] = b.simplifiedStep[i] - (1.0 - b.lambda) * b.step[i];
    }
    const double d = BlockScaledRmsNorm(b.stepDifference, b.xScale, count);
    const double half = 0.5 * b.stepNorm * (b.lambda * b.lambda);
    // Suggests the next lambda: a step norm of 1, lambda 0.5 and d = 0.25 give 0.125 / 0.25 = 0.5.
    // The comparison avoids dividing by a zero or vanishing d.
    const double estimate = d * kNoEstimate > half ? half / d : kNoEstimate;
    bool monotonicityFails = false;
    // In mode 0 the allowed ratio depends on the variant: with the quarter criterion, lambda 0.5
    // requires at most 0.875. Mode 1 requires a strict decrease, and other modes accept without
    // this test.
    if (runtime->eventMode == 0)
        monotonicityFails =
            b.simplifiedStepNorm / b.stepNorm > (variant.quarterCriterion ? 1.0 - b.lambda / 4.0 : 1.0);
    else if (runtime->eventMode == 1)
        monotonicityFails = b.simplifiedStepNorm >= b.stepNorm;
    if (monotonicityFails) {
        // Lambda is at least halved: from 1, an estimate of 0.3 is taken as it is, but 0.8 becomes
        // 0.5. It stops once at minLambda before it may fall below.
        double reduced = std::min(estimate, b.lambda / 2.0);
        if (b.lambda > b.minLambda) reduced = std::max(reduced, b.minLambda);
        b.lambda = reduced;
        b.state = VEK_BLOCK_NEW_LAMBDA;
        b.lambdaReduced = 1;
        return VEK_BLOCK_NEW_LAMBDA;
    }
    const double proposed = std::min(1.0, estimate);
    if (b.lambda == 1.0 && proposed == 1.0) {
        // Convergence is accepted only from a first trial with the full step; after a changed
        // lambda the point is merely accepted and another Newton step follows.
        if (b.state == VEK_BLOCK_TRIAL && b.simplifiedStepNorm <= b.tolerance) {
            if (b.simplifiedStepNorm > 0.0 && !InValidStepPhase(runtime)) {
                b.state = VEK_BLOCK_LAST_CORRECTION;
                return VEK_BLOCK_LAST_CORRECTION;
            }
            b.state = VEK_BLOCK_CONVERGED;
            return 0;
        }
    } else if (proposed >= kLambdaIncrease * b.lambda && b.lambdaReduced == 0) {
        b.lambda = proposed;
        b.state = VEK_BLOCK_NEW_LAMBDA;
        return VEK_BLOCK_NEW_LAMBDA;
    }
    // Kept for PredictDamping, which compares it with the next Newton step.
    b.previousStepNorm = b.stepNorm;
    return 1;
}

}  // namespace vek::block

using namespace vek::block;

extern "C" {

void SolveBlockStep(BlockRecord* block, RuntimeRecord* runtime) { SolveBlockStepAs(*block, runtime, kSquareBlock); }

void BlockBoundDamping(BlockRecord* block, int32_t count, RuntimeRecord* runtime) {
    BlockRecord& b = *block;
    DampAgainstBounds(
        b, count, runtime, [&b](int32_t k) { return b.x[k]; }, [](int32_t k) { return k; },
        [&b, runtime](int32_t k) { b.messages->belowMinimumDamped(&b, runtime, k); },
        [&b, runtime](int32_t k) { b.messages->aboveMaximumDamped(&b, runtime, k); }, nullptr);
}

int32_t BlockStepTest(BlockRecord* block, int32_t count, RuntimeRecord* runtime) {
    return StepTestAs(*block, count, runtime, kSquareBlock);
}

void BlockColumnScaling(double* jacobian, const double* x, double* xScale, int32_t rows, int32_t columns) {
    ScaleColumns(jacobian, [x](int32_t j) { return x[j]; }, xScale, rows, columns);
}

void BlockColumnScalingIndirect(double* jacobian, const double* const* x, double* xScale, int32_t rows,
                                int32_t columns) {
    ScaleColumns(jacobian, [x](int32_t j) { return *x[j]; }, xScale, rows, columns);
}

void BlockRowScaling(double* jacobian, double* residual, double* residualScale, int32_t rows, int32_t columns) {
    for (int32_t i = 0; i < rows; ++i) {
        double largest = 0.0;
        for (int32_t j = 0; j < columns; ++j) largest = std::max(largest, fabs(jacobian[i + static_cast<int64_t>(j) * rows]));
        // Divides a row by its largest entry: 2 and -8 with residual 4 become 0.25 and -1 with
        // 0.5. A zero row keeps factor 1, and its residual stays as it is.
        if (largest > 0.0) {
            const double c = 1.0 / std::max(largest, kSmallestNormal);
            residualScale[i] = c;
            residual[i] = residual[i] * c;
            for (int32_t j = 0; j < columns; ++j) jacobian[i + static_cast<int64_t>(j) * rows] *= c;
        } else {
            residualScale[i] = 1.0;
        }
    }
}

int32_t BlockSwitchLinearSolver(BlockRecord* block) {
    SwitchLinearSolver(*block);
    return VEK_BLOCK_RESTART;
}

}  // extern "C"
