// A caller of the block solver written the way a model's code drives it (reverse communication):
// copy the iteration variables in, evaluate, call SolveBlockStep, move the variables as the state says.
#ifndef TESTS_SOLVERS_BLOCK_CALLER_H
#define TESTS_SOLVERS_BLOCK_CALLER_H

#include <math.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vek_block_solver.h"

namespace solvers_test {

// Residuals f(v) of a block; returns false when the evaluation fails (as an exception in the equations would).
using Residuals = std::function<bool(const double* v, double* f)>;
// Column-major Jacobian of the residuals.
using Jacobian = std::function<void(const double* v, double* jacobian)>;

// A test's description of one block, copied into the BlockCaller that runs it. The length of names
// fixes the number of variables. The bound lists may be shorter than names or empty, because
// SetBound treats a missing entry like NaN.
struct BlockProblem {
    std::vector<std::string> names;
    Residuals residuals;
    Jacobian jacobian;                 // empty: every column by finite differences
    std::vector<double> minimum;       // NaN: no bound
    std::vector<double> maximum;
    int32_t blockLinSolv = 0;
    int32_t ignoreMinMax = 0;
    double tolerance = 1e-10;
    // A smaller count than names makes a rectangular block; in a paired block it becomes the table
    // entry {n - equations, n}, so 2 equations in 3 variables are passed as {1, 3}.
    int32_t equations = 0;  // 0: as many as variables
    bool paired = false;    // a pair-table block: variables pairX, Jacobian pairJacobian
    void (*solve)(BlockRecord*, RuntimeRecord*) = SolveBlockStep;
};

struct Evaluation {
    std::vector<double> point;
    bool ok;
};

struct SolveResult {
    bool failedAtOnce = false; // the first evaluation failed
    bool failed = false;
    bool finished = false;     // proceed reached 0 within the pass limit
    std::vector<double> solution;
    std::vector<Evaluation> evaluations;
};

inline std::vector<double> NoBounds(size_t n) { return std::vector<double>(n, NAN); }

// One block record with its runtime record, set up as the instance constructor and enter-initialization do.
class BlockCaller {
public:
    // Builds the tables that InitBlockRecords reads, then fills in names, start values and bounds.
    // The arrays of the record are not touched when the set-up failed, which a test sees through
    // ok().
    explicit BlockCaller(const BlockProblem& problem) : problem_(problem), runtime_(new RuntimeRecord{}) {
        const int32_t n = static_cast<int32_t>(problem.names.size());
        const int32_t equations = problem.equations > 0 ? problem.equations : n;
        const std::array<int32_t, VEK_BLOCK_INFO_WORDS> info{equations, n, 0, 0, 0, 0, problem.paired ? 0 : -1, 0};
        const std::array<int32_t, 2> pairs{n - equations, n};
        // The first entry is the number of finite-difference columns and their indices follow: {0}
        // with an analytic Jacobian, {2, 0, 1} for two variables without one.
        std::vector<int32_t> numericColumns{problem.jacobian ? 0 : n};
        for (int32_t j = 0; !problem.jacobian && j < n; ++j) numericColumns.push_back(j);
        ok_ = InitBlockRecords(&block_, 1, info.data(), numericColumns.data(), pairs.data(), nullptr) == 0;
        for (int32_t i = 0; ok_ && i < n; ++i) {
            // The pointer goes into the member copy problem_, not into the constructor's argument,
            // so the names live as long as the record that refers to them.
            block_.names[i] = problem_.names[i].c_str();
            block_.startValue[i] = 1.0;
            SetBound(problem.minimum, i, block_.hasMinimum, block_.minimum);
            SetBound(problem.maximum, i, block_.hasMaximum, block_.maximum);
        }
        RuntimeRecordInit(runtime_.get(), nullptr);
        runtime_->phaseLabel = "residuals";
        // The bounds must already be set, because SetBlockOptions turns on checkBounds from the
        // has flags.
        if (ok_) SetBlockOptions(1, &block_, problem.tolerance, problem.blockLinSolv, problem.ignoreMinMax);
    }
    ~BlockCaller() { FreeBlockRecords(&block_, 1); }
    // A copied record would share the arrays that the destructor releases, and its names would
    // still point into the first object.
    BlockCaller(const BlockCaller&) = delete;
    BlockCaller& operator=(const BlockCaller&) = delete;

    bool ok() const { return ok_; }
    BlockRecord& block() { return block_; }
    RuntimeRecord& runtime() { return *runtime_; }

    // The newest ring text, and the one before it.
    std::string Message(int32_t age = 0) const {
        const RuntimeRecord& r = *runtime_;
        if (age >= r.messageCount) return {};
        // Adding the ring size keeps the dividend from going negative: with the newest text at
        // index 0, age 1 gives the last slot.
        const int32_t index = (r.newestMessage - age + VEK_MESSAGE_RING_SIZE) % VEK_MESSAGE_RING_SIZE;
        return r.messages[index].text;
    }

    // Runs passes of copy in, evaluate, solver step and move until the solver clears proceed. The
    // start is taken by value, so the test's own vector stays unchanged. When passLimit is reached
    // first, finished stays false.
    SolveResult Solve(std::vector<double> v, int32_t maxSteps = 50, int32_t passLimit = 20000) {
        BlockRecord& b = block_;
        const int32_t n = b.nVariables;
        SolveResult result;
        // Before a solve, and at the start of the (only) repetition.
        b.firstCall = 1;
        b.numericFallback = 0;
        b.jacobianColumn = -1;
        b.state = VEK_BLOCK_NEWTON_STEP;
        std::fill(b.jacobian, b.jacobian + static_cast<size_t>(b.nEquations) * n, 0.0);
        if (b.pairJacobian) std::fill(b.pairJacobian, b.pairJacobian + static_cast<size_t>(b.nEquations) * n, 0.0);
        b.proceed = 1;
        b.savedPhase = runtime_->phaseLabel;
        // Holds for the first CopyIn alone, which then saves the start in savedStart; a later
        // failure or restart goes back to that point.
        b.firstPass = 1;
        b.failed = 0;
        b.stepCount = 0;
        b.scalarMode = 0;
        b.boundDamping = 1.0;
        b.restartMode = 0;
        // The solver leaves -1 after it has used its one change of linear solver; this makes the
        // change available again for the new solve.
        if (b.solverSwitch == -1) b.solverSwitch = 1;
        b.lambda = 1.0;
        b.maxSteps = maxSteps;
        for (int32_t pass = 0; pass < passLimit && b.proceed != 0; ++pass) {
            CopyIn(v);
            b.firstPass = 0;
            b.failed = 0;
            const bool evaluated = problem_.residuals(v.data(), b.residual);
            result.evaluations.push_back({v, evaluated});
            if (evaluated && WantsAnalyticJacobian())
                problem_.jacobian(v.data(), b.pairJacobian ? b.pairJacobian : b.jacobian);
            // A failure at the very first point leaves nothing to step back to, so the solve ends
            // here. Later failures are handed to the solver in failed, and it can shorten the
            // step.
            if (!evaluated) {
                if (b.firstCall) {
                    result.failedAtOnce = true;
                    return result;
                }
                b.failed = 1;
            }
            problem_.solve(&b, runtime_.get());
            b.firstCall = 0;
            MoveVariables(v);
            if (b.restartMode == -1 && b.state == VEK_BLOCK_CHECK_FAILED) {
                b.failed = 0;
                b.proceed = 1;
                Restart();
                b.restartMode = 1;
            }
            // The first failure of a solve is not final: MoveVariables has just put v back to the
            // start, and the block is tried again with finite-difference columns. numericFallback
            // then stays 1, so a second failure is left standing.
            if (b.failed && b.numericFallback == 0) {
                b.numericFallback = 1;
                b.jacobianColumn = -1;
                b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
                b.lambda = 1.0;
                b.proceed = 1;
                b.failed = 0;
            }
        }
        result.finished = b.proceed == 0;
        result.failed = b.failed != 0;
        result.solution = v;
        return result;
    }

private:
    static void SetBound(const std::vector<double>& bounds, int32_t i, int16_t* has, double* value) {
        if (i < static_cast<int32_t>(bounds.size()) && !std::isnan(bounds[i])) {
            has[i] = 1;
            value[i] = bounds[i];
        }
    }

    bool NumericColumnsInUse() const { return block_.numericColumnCount > 0 || block_.numericFallback != 0; }

    bool WantsAnalyticJacobian() const {
        const int16_t s = block_.state;
        return problem_.jacobian && block_.numericFallback == 0 &&
               (s == VEK_BLOCK_NEWTON_STEP || s == VEK_BLOCK_SCALAR_STEP || s == VEK_BLOCK_MINNORM_CHECK);
    }

    void Restart() {
        if (NumericColumnsInUse()) {
            block_.jacobianColumn = -1;
            block_.state = VEK_BLOCK_JACOBIAN_COLUMNS;
        } else {
            block_.state = VEK_BLOCK_NEWTON_STEP;
        }
    }

    void CopyIn(std::vector<double>& v) {
        BlockRecord& b = block_;
        for (int32_t i = 0; i < b.nVariables; ++i) {
            if (b.firstCall && !std::isfinite(v[i])) v[i] = b.startValue[i];
            // The condition on jacobianColumn limits the saving to the start of a column sweep, so
            // that a v perturbed later in the sweep does not replace the base that MoveVariables
            // returns to.
            if ((b.jacobianColumn == -1 && b.state == VEK_BLOCK_JACOBIAN_COLUMNS) || b.state == VEK_BLOCK_TRIAL ||
                b.state == VEK_BLOCK_NEW_LAMBDA)
                b.evaluationBase[i] = v[i];
            if (b.firstPass) b.savedStart[i] = v[i];
            if (b.state == VEK_BLOCK_NEWTON_STEP) b.stepBase[i] = v[i];
            b.x[i] = v[i];
            if (b.pairX) b.pairX[i] = v[i];
            // The square root is about 1.49e-8, so a value of 1 would give 1.49e-8 and is raised
            // to 1e-5, 2500 gives about 3.7e-5, and 1e5 would give 1.49e-3 and is cut to 1e-3.
            b.perturbation[i] = std::min(std::max(fabs(v[i]) * sqrt(2.220446049250313e-16), 1e-5), 1e-3);
        }
    }

    // Position k of variable i in the step: a pair-table block moves only its selected variables.
    int32_t StepIndex(int32_t i) const {
        const BlockRecord& b = block_;
        if (!b.pairX) return i;
        for (int32_t k = 0; k < b.nEquations; ++k)
            if (b.pairPermutation[k] == i) return k;
        return -1;
    }

    void MoveVariables(std::vector<double>& v) {
        BlockRecord& b = block_;
        const double damped = b.lambda * b.boundDamping * b.direction;
        if (b.pairX && !b.failed && b.state == VEK_BLOCK_JACOBIAN_COLUMNS) {
            std::copy(b.pairX, b.pairX + b.nVariables, v.begin()); // the solver perturbed pairX itself
            return;
        }
        for (int32_t i = 0; i < b.nVariables; ++i) {
            if (b.failed) {
                v[i] = b.savedStart[i];
                continue;
            }
            // Takes back the column perturbation before the move below. The comparison relies on
            // VEK_BLOCK_CONVERGED having a higher value than the states in which the iteration
            // still goes on.
            if (NumericColumnsInUse() && b.state < VEK_BLOCK_CONVERGED) v[i] = b.evaluationBase[i];
            const int32_t k = StepIndex(i);
            if (b.state == VEK_BLOCK_RESTART) {
                v[i] = b.savedStart[i];
                continue;
            }
            if (k < 0) continue;
            switch (b.state) {
            case VEK_BLOCK_JACOBIAN_COLUMNS: v[i] = v[i] - b.step[k]; break;
            case VEK_BLOCK_TRIAL:
            case VEK_BLOCK_LAST_STEP: v[i] = v[i] - damped * b.step[k]; break;
            case VEK_BLOCK_LAST_CORRECTION: v[i] = v[i] - b.boundDamping * b.simplifiedStep[k]; break;
            // Measured again from the start of the Newton step, so the step with the smaller
            // lambda replaces the rejected one and is not added to it.
            case VEK_BLOCK_NEW_LAMBDA: v[i] = b.stepBase[i] - b.lambda * b.boundDamping * b.step[k]; break;
            case VEK_BLOCK_SCALAR_STEP:
            case VEK_BLOCK_BRACKET_SEARCH:
            case VEK_BLOCK_SCALAR_JACOBIAN: v[i] = b.x[k] - damped * b.step[k]; break;
            default: break;
            }
        }
        if (b.failed) return;
        // These are requests to the caller, not states to evaluate in: each is turned into the
        // state that produces a Jacobian at the point just set.
        if (b.state == VEK_BLOCK_RESTART || b.state == VEK_BLOCK_SCALAR_JACOBIAN) {
            Restart();
        } else if (b.state == VEK_BLOCK_SCALAR_STEP && NumericColumnsInUse()) {
            b.state = VEK_BLOCK_JACOBIAN_COLUMNS;
            b.jacobianColumn = -1;
        }
    }

    BlockProblem problem_;
    std::unique_ptr<RuntimeRecord> runtime_;
    BlockRecord block_{};
    bool ok_ = false;
};

}  // namespace solvers_test

#endif
