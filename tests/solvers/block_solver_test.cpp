// Nonlinear blocks solved through the reverse-communication caller: convergence from several starts, bounds,
// failing evaluations, singular and inconsistent systems, and the exact texts of the failures.
#include <math.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "block_caller.h"

namespace solvers_test {
namespace {

// ---- the systems --------------------------------------------------------------------------------------------

BlockProblem Linear3() {
    // A x = b with x = (1, -2, 3).
    BlockProblem p;
    p.names = {"a", "b", "c"};
    p.residuals = [](const double* v, double* f) {
        f[0] = 4 * v[0] + v[1] - 2;
        f[1] = v[0] + 3 * v[1] + v[2] + 2;
        f[2] = v[1] + 2 * v[2] - 4;
        return true;
    };
    p.jacobian = [](const double*, double* j) {
        // Stored column by column. This matrix is symmetric, so a mix-up of rows and columns would
        // not show here; the Rosenbrock and circle systems have unsymmetric ones.
        const double values[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
        std::copy(values, values + 9, j);
    };
    return p;
}

BlockProblem LargeLinear2() {
    // x = 1000, y = -2500: columns scaled by the iterates.
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        f[0] = 2 * v[0] + v[1] + 500;
        f[1] = v[0] - v[1] - 3500;
        return true;
    };
    p.jacobian = [](const double*, double* j) {
        j[0] = 2, j[1] = 1, j[2] = 1, j[3] = -1;
    };
    return p;
}

// The usual Rosenbrock residuals, with their only root at (1, 1). The determinant of the Jacobian
// is -20x * 0 + 10 = 10 at each point, so a difficult start tests the step control and not a
// singular matrix.
BlockProblem Rosenbrock() {
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        f[0] = 10 * (v[1] - v[0] * v[0]);
        f[1] = 1 - v[0];
        return true;
    };
    p.jacobian = [](const double* v, double* j) {
        j[0] = -20 * v[0], j[1] = -1, j[2] = 10, j[3] = 0;
    };
    return p;
}

// A circle of radius 2 cut by a curve that falls with x. They meet at two points, so the start
// decides which root is reached. With analytic false the Jacobian stays empty, and BlockCaller
// then lists both columns for finite differences.
BlockProblem CircleExponential(bool analytic = true) {
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        f[0] = v[0] * v[0] + v[1] * v[1] - 4;
        f[1] = exp(v[0]) + v[1] - 1;
        return true;
    };
    if (analytic)
        p.jacobian = [](const double* v, double* j) {
            j[0] = 2 * v[0], j[1] = exp(v[0]), j[2] = 2 * v[1], j[3] = 1;
        };
    return p;
}

BlockProblem Scalar(Residuals f, Jacobian j = {}) {
    BlockProblem p;
    p.names = {"x"};
    p.residuals = std::move(f);
    p.jacobian = std::move(j);
    return p;
}

BlockProblem Cubic() {
    return Scalar([](const double* v, double* f) { return f[0] = v[0] * v[0] * v[0] - 2 * v[0] - 5, true; },
                  [](const double* v, double* j) { j[0] = 3 * v[0] * v[0] - 2; });
}

// Full Newton steps overshoot here for starts beyond about 1.39 in magnitude. From 1.5 the step is
// atan(1.5) * 3.25, about 3.19, which lands at -1.69, farther from the root than before.
BlockProblem Arctangent() {
    return Scalar([](const double* v, double* f) { return f[0] = atan(v[0]), true; },
                  [](const double* v, double* j) { j[0] = 1 / (1 + v[0] * v[0]); });
}

// The value is at least 1 for each real x, so there are no two points with different signs and a
// bracket cannot be found.
BlockProblem NoRealRoot() {
    return Scalar([](const double* v, double* f) { return f[0] = v[0] * v[0] + 1, true; },
                  [](const double* v, double* j) { j[0] = 2 * v[0]; });
}

BlockProblem Inconsistent() {
    // Parallel equations: the Jacobian has rank 1 and the residual leaves its image. Powers of two keep the
    // finite-difference columns exact.
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        // The two residuals differ by 1 at each point, so both cannot be zero. At the start 1024 =
        // 2^10 the perturbation in CopyIn is 1024 * 2^-26 = 2^-16, about 1.53e-5 and inside its
        // limits, so the sums and differences are exact.
        f[0] = v[0] + v[1];
        f[1] = v[0] + v[1] - 1;
        return true;
    };
    p.jacobian = [](const double*, double* j) { j[0] = j[1] = j[2] = j[3] = 1; };
    return p;
}

BlockProblem Constant() {
    // No variable moves the residuals: the Jacobian is zero.
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double*, double* f) { return f[0] = 1, f[1] = 2, true; };
    p.jacobian = [](const double*, double* j) { j[0] = j[1] = j[2] = j[3] = 0; };
    return p;
}

// The second equation is twice the first, so each point of x + y = 2 is a solution. The table
// below expects (2, 0) from the origin: one variable takes the whole step and the other stays.
BlockProblem SingularConsistent() {
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        f[0] = v[0] + v[1] - 2;
        f[1] = 2 * v[0] + 2 * v[1] - 4;
        return true;
    };
    p.jacobian = [](const double*, double* j) { j[0] = 1, j[1] = 2, j[2] = 1, j[3] = 2; };
    return p;
}

BlockProblem LogarithmFailingBelowZero() {
    // log(x) is undefined for x <= 0: the first full step from x = 20 lands there.
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        if (v[0] <= 0) return false;
        // Newton's step from x = 20 goes to 20 - 20 * ln 5, about -12.2. Half of it gives about
        // 3.9, where the logarithm exists again.
        f[0] = log(v[0]) - log(4.0);
        f[1] = v[1] - 2;
        return true;
    };
    p.jacobian = [](const double* v, double* j) { j[0] = 1 / v[0], j[1] = 0, j[2] = 0, j[3] = 1; };
    return p;
}

BlockProblem FailingAwayFromStart() {
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        // The start is the one point that can be evaluated. Each shortened step fails again, until
        // lambda falls under its limit. The norm in the expected message is that of the step (-3,
        // -3), whose root mean square is 3.
        if (v[0] != 0 || v[1] != 0) return false;
        f[0] = v[0] - 3;
        f[1] = v[1] - 3;
        return true;
    };
    p.jacobian = [](const double*, double* j) { j[0] = 1, j[1] = 0, j[2] = 0, j[3] = 1; };
    return p;
}

BlockProblem WithBounds(BlockProblem p, std::vector<double> minimum, std::vector<double> maximum) {
    p.minimum = std::move(minimum);
    p.maximum = std::move(maximum);
    return p;
}

// The value goes through BlockCaller to SetBlockOptions: 1 selects least squares from the start,
// and -1 permits one change to it when the step limit is reached.
BlockProblem WithSolver(BlockProblem p, int32_t blockLinSolv) {
    p.blockLinSolv = blockLinSolv;
    return p;
}

double MaxAbsResidual(const BlockProblem& p, const std::vector<double>& v) {
    std::vector<double> f(p.names.size());
    // An evaluation that fails counts as an infinite residual, so a less-than check on the result
    // cannot pass.
    if (!p.residuals(v.data(), f.data())) return INFINITY;
    double largest = 0;
    for (double r : f) largest = std::max(largest, fabs(r));
    return largest;
}

// ---- convergence table ----------------------------------------------------------------------------------------

struct ConvergingCase {
    // Also used as the name of the test, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    BlockProblem problem;
    std::vector<double> start;
    std::vector<double> root;
    double rootTolerance;
};

class ConvergingBlock : public ::testing::TestWithParam<ConvergingCase> {};

// Checks the solution twice, against the known root and through the residual at that point.
// finished is asserted first, since failed and the solution mean little when the pass limit cut
// the solve off.
TEST_P(ConvergingBlock, ReachesTheRootWithoutFailure) {
    const ConvergingCase& c = GetParam();
    BlockCaller caller(c.problem);
    ASSERT_TRUE(caller.ok());
    const SolveResult result = caller.Solve(c.start);
    ASSERT_TRUE(result.finished) << c.label;
    EXPECT_FALSE(result.failed) << c.label << ": " << caller.Message();
    EXPECT_EQ(caller.block().state, VEK_BLOCK_CONVERGED);
    for (size_t i = 0; i < c.root.size(); ++i) EXPECT_NEAR(result.solution[i], c.root[i], c.rootTolerance) << c.label;
    EXPECT_LT(MaxAbsResidual(c.problem, result.solution), 1e-8) << c.label;
}

// The two points where the circle meets the curve: A lies left of zero and B right of it, and the
// circle starts in the table lie near one or the other.
const double kCircleA[2] = {-1.8162640688251506, 0.8373677998912478};
const double kCircleB[2] = {1.0041687384746592, -1.72963728702587};

INSTANTIATE_TEST_SUITE_P(
    Systems, ConvergingBlock,
    ::testing::Values(
        ConvergingCase{"linear3", Linear3(), {0, 0, 0}, {1, -2, 3}, 1e-12},
        ConvergingCase{"largeLinear", LargeLinear2(), {1, 1}, {1000, -2500}, 1e-9},
        ConvergingCase{"rosenbrockClassic", Rosenbrock(), {-1.2, 1}, {1, 1}, 1e-9},
        ConvergingCase{"rosenbrockFar", Rosenbrock(), {10, -10}, {1, 1}, 1e-9},
        ConvergingCase{"rosenbrockOrigin", Rosenbrock(), {0, 0}, {1, 1}, 1e-9},
        ConvergingCase{"circleRight", CircleExponential(), {1, -1}, {kCircleB[0], kCircleB[1]}, 1e-9},
        ConvergingCase{"circleLeft", CircleExponential(), {-2, 1}, {kCircleA[0], kCircleA[1]}, 1e-9},
        ConvergingCase{"circleNumeric", CircleExponential(false), {-2, 1}, {kCircleA[0], kCircleA[1]}, 1e-8},
        ConvergingCase{"circleLeastSquares", WithSolver(CircleExponential(), 1), {1, -1.5},
                       {kCircleB[0], kCircleB[1]}, 1e-9},
        ConvergingCase{"singularConsistent", SingularConsistent(), {0, 0}, {2, 0}, 1e-12},
        ConvergingCase{"failingEvaluation", LogarithmFailingBelowZero(), {20, 0}, {4, 2}, 1e-9},
        ConvergingCase{"rosenbrockAcrossBound", WithBounds(Rosenbrock(), {NAN, -2}, {}), {-1.2, 1}, {1, 1}, 1e-9},
        ConvergingCase{"cubic", Cubic(), {2}, {2.0945514815423265}, 1e-12},
        ConvergingCase{"cubicNumeric", Scalar(Cubic().residuals), {3}, {2.0945514815423265}, 1e-9},
        ConvergingCase{"cubicAcrossMaximum", WithBounds(Scalar([](const double* v, double* f) {
                           // The first step from 0.1 would reach about 33.4. It is cut to half the
                           // distance to the maximum 2 and lands at 0.1 + 0.95 = 1.05, close to
                           // the root.
                           return f[0] = v[0] * v[0] * v[0] - 1, true;
                       }, [](const double* v, double* j) { j[0] = 3 * v[0] * v[0]; }), {}, {2}),
                       {0.1}, {1}, 1e-9},
        ConvergingCase{"arctangentBracketing", Arctangent(), {1.5}, {0}, 1e-9}),
    [](const ::testing::TestParamInfo<ConvergingCase>& info) { return std::string(info.param.label); });

// ---- failures with their exact texts -------------------------------------------------------------------------

struct FailingCase {
    const char* label;
    BlockProblem problem;
    std::vector<double> start;
    const char* lastMessage;
};

class FailingBlock : public ::testing::TestWithParam<FailingCase> {};

// Each case must fail for good. BlockCaller tries a failed solve once more with finite-difference
// columns, so the message is from the second attempt; v is then set back from savedStart, which is
// why it can be compared exactly with the start.
TEST_P(FailingBlock, EndsFailedWithItsMessageAndTheStartRestored) {
    const FailingCase& c = GetParam();
    BlockCaller caller(c.problem);
    ASSERT_TRUE(caller.ok());
    const SolveResult result = caller.Solve(c.start);
    ASSERT_TRUE(result.finished) << c.label;
    EXPECT_TRUE(result.failed) << c.label;
    EXPECT_EQ(caller.Message(), c.lastMessage);
    EXPECT_EQ(result.solution, c.start);
}

// atTheBorder starts on its minimum 0 while the root is at -1. The distance to the bound is 0, so
// half of it allows no movement at all.
INSTANTIATE_TEST_SUITE_P(
    Systems, FailingBlock,
    ::testing::Values(
        FailingCase{"inconsistent", Inconsistent(), {1024, 1024},
                    "Problem during solving system of equations for x, y.\n"
                    "After 22 steps residual is not in the image of the Jacobian."},
        FailingCase{"zeroJacobianLeastSquares", WithSolver(Constant(), 1), {0, 0},
                    "Problem during solving system of equations for x, y.\n"
                    "After 22 steps residual is not in the image of the Jacobian."},
        FailingCase{"lambdaTooSmall", FailingAwayFromStart(), {0, 0},
                    "Problem during solving system of equations for x, y.\n"
                    "After 1 steps lambda is too small (||S|| = 3)."},
        FailingCase{"noBracket", NoRealRoot(), {0.5},
                    "Problem during solving equation for x.\n"
                    "An initial bracket for the root of equation could not be found."},
        FailingCase{"atTheBorder", WithBounds(Scalar([](const double* v, double* f) { return f[0] = v[0] + 1, true; },
                                                     [](const double*, double* j) { j[0] = 1; }),
                                              {0}, {}),
                    {0}, "Step 3: x exceeds a border."}),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return std::string(info.param.label); });

// ---- single behaviours --------------------------------------------------------------------------------------

TEST(BlockSolver, InconsistentEquationIsReportedBeforeTheFailure) {
    BlockCaller caller(Inconsistent());
    caller.Solve({1024, 1024});
    // Age 1 is the text before the last: the solver first names the equation, then reports the
    // failure.
    EXPECT_EQ(caller.Message(1),
              "Problem during solving system of equations for x, y.\n"
              "Step 22: Residual is not in the image of the 2*2-Jacobian: Equation 2");
    EXPECT_EQ(caller.block().numericFallback, 1);
}

TEST(BlockSolver, LinearSystemTakesOneNewtonStep) {
    BlockCaller caller(Linear3());
    const SolveResult result = caller.Solve({0, 0, 0});
    // The start, the full step, and at most the simplified correction.
    EXPECT_LE(result.evaluations.size(), 3u);
    EXPECT_EQ(caller.block().stepCount, 0);
    EXPECT_EQ(caller.block().lambda, 1.0);
}

TEST(BlockSolver, ZeroResidualEndsAtOnceWithoutTouchingTheJacobian) {
    BlockCaller caller(Linear3());
    const SolveResult result = caller.Solve({1, -2, 3});
    EXPECT_EQ(result.evaluations.size(), 1u);
    EXPECT_EQ(caller.block().state, VEK_BLOCK_CONVERGED);
    // The solver would scale the columns of b and c, whose magnitudes 2 and 3 exceed 1. Unchanged
    // entries show that it stopped on the residual before any scaling.
    const double analytic[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(caller.block().jacobian[k], analytic[k]);
}

TEST(BlockSolver, SmallLastStepIsAppliedExceptInTheStepCheck) {
    BlockProblem p = LargeLinear2();
    {
        BlockCaller caller(p);
        // The start is off by 1e-9, which gives residuals of about 2e-9 and 1e-9, above the
        // tolerance of 1e-10. One step removes them.
        const SolveResult result = caller.Solve({1000 + 1e-9, -2500});
        EXPECT_EQ(result.solution[0], 1000.0);
        EXPECT_EQ(result.evaluations.size(), 2u);
    }
    BlockCaller caller(p);
    // Must be set before Solve, which saves the label. In this phase the solver ends without
    // applying the small step, so the start comes back unchanged after one evaluation.
    caller.runtime().phaseLabel = "validStep";
    const SolveResult result = caller.Solve({1000 + 1e-9, -2500});
    EXPECT_EQ(result.solution[0], 1000 + 1e-9);
    EXPECT_EQ(result.evaluations.size(), 1u);
}

TEST(BlockSolver, FailedEvaluationHalvesLambdaAndStepsBackToTheMidpoint) {
    BlockCaller caller(LogarithmFailingBelowZero());
    const SolveResult result = caller.Solve({20, 0});
    ASSERT_FALSE(result.failed);
    const auto& e = result.evaluations;
    ASSERT_GE(e.size(), 3u);
    EXPECT_TRUE(e[0].ok);
    ASSERT_FALSE(e[1].ok); // the full step from x = 20 lands below zero
    EXPECT_TRUE(e[2].ok);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(e[2].point[i], (e[0].point[i] + e[1].point[i]) / 2, 1e-12);
}

TEST(BlockSolver, StepAcrossAMinimumIsCutToHalfTheDistance) {
    BlockCaller caller(WithBounds(Rosenbrock(), {NAN, -2}, {}));
    const SolveResult result = caller.Solve({-1.2, 1});
    ASSERT_FALSE(result.failed);
    // Half the remaining distance can come close to the bound but not reach it, so the comparison
    // is strict.
    for (const Evaluation& e : result.evaluations) EXPECT_GT(e.point[1], -2.0);
    // The undamped step would reach y = 1.44 - 2.4 (1 + 1.2) = -3.84; half the distance to -2 is taken.
    EXPECT_NEAR(result.evaluations[1].point[1], 1 - 0.5 * 3.0, 1e-12);
}

TEST(BlockSolver, StepAcrossAMaximumReportsTheDampingFactor) {
    BlockCaller caller(WithBounds(Scalar([](const double* v, double* f) { return f[0] = v[0] * v[0] * v[0] - 1, true; },
                                         [](const double* v, double* j) { j[0] = 3 * v[0] * v[0]; }),
                                  {}, {2}));
    bool seen = false;
    // The step s is about -33.3, so x - s is about 33.4 and the factor is 0.5 * (0.1 - 2) / -33.3,
    // about 0.0285.
    const double x = 0.1, s = (x * x * x - 1) / (3 * x * x);
    char expected[500];
    // Seventeen digits show each difference between two doubles, so these expressions must round
    // the way the solver's own do.
    snprintf(expected, sizeof expected,
             "Step 2: The value %-.17g exceeds the maximum (2) of x (Damping factor: %-.17g).", x - s,
             0.5 * (x - 2) / s);
    caller.Solve({x});
    for (int age = 0; age < caller.runtime().messageCount; ++age) seen = seen || caller.Message(age) == expected;
    EXPECT_TRUE(seen) << expected;
}

TEST(BlockSolver, ScalarNewtonGivesWayToTheBracketSearchAfterTenSteps) {
    BlockCaller caller(Arctangent());
    const SolveResult result = caller.Solve({1.5});
    ASSERT_FALSE(result.failed);
    EXPECT_EQ(caller.block().scalarMode, 2);
    // The start and ten Newton steps make 11 evaluations; a higher count shows that the search
    // went on after them.
    EXPECT_GT(result.evaluations.size(), 11u);
}

TEST(BlockSolver, StepLimitRestartsOnceWithLeastSquares) {
    BlockCaller caller(WithSolver(CircleExponential(), -1));
    ASSERT_EQ(caller.block().linearSolver, 0);
    ASSERT_EQ(caller.block().solverSwitch, 1);
    const SolveResult result = caller.Solve({-2, 1}, 1);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(caller.block().linearSolver, 1);
    // The -1 marks the change as used up, so the second run that hits the limit fails and does not
    // restart once more.
    EXPECT_EQ(caller.block().solverSwitch, -1);
    // The second run starts again from the start values and has the same step limit.
    const auto restart = std::find_if(result.evaluations.begin() + 1, result.evaluations.end(),
                                      [](const Evaluation& e) { return e.point == std::vector<double>{-2, 1}; });
    EXPECT_NE(restart, result.evaluations.end());
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(caller.Message(), "Problem during solving system of equations for x, y.\nMore than 1 steps.");
}

TEST(BlockSolver, TooManyStepsWithoutASwitchFails) {
    // The default option 0 stands here in place of the -1 above: with no change of linear solver
    // open, the same limit ends in the same text.
    BlockCaller caller(CircleExponential());
    const SolveResult result = caller.Solve({-2, 1}, 1);
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(caller.Message(), "Problem during solving system of equations for x, y.\nMore than 1 steps.");
}

TEST(BlockSolver, JacobianPhaseIsSetWhileColumnsAreFormedAndRestoredAfter) {
    BlockCaller caller(CircleExponential(false));
    // A label other than the constructor's, so the check below shows that the saved label comes
    // back and not a fixed one.
    caller.runtime().phaseLabel = "event";
    const SolveResult result = caller.Solve({-2, 1});
    ASSERT_FALSE(result.failed);
    EXPECT_STREQ(caller.runtime().phaseLabel, "event");
}

// Column-major 2 x 3 Jacobian; variables 0.5, -3 and 2: only the columns of variables above 1 in magnitude scale.
TEST(BlockScaling, ColumnsByLargeVariablesThenRowsByTheirLargestEntry) {
    const double x[3] = {0.5, -3, 2};
    const double* pointers[3] = {&x[0], &x[1], &x[2]};
    const double jacobian[6] = {1, -2, 0.5, 4, 0, 0};
    // Column 0 keeps its values because 0.5 is below 1; column 1 is multiplied by 3, the magnitude
    // of -3; column 2 gets scale 2 but holds only zeros.
    const std::vector<double> scaledColumns = {1, -2, 1.5, 12, 0, 0};
    const std::vector<double> columnScale = {1, 3, 2};
    double direct[6], indirect[6];
    std::copy(jacobian, jacobian + 6, direct);
    std::copy(jacobian, jacobian + 6, indirect);
    std::vector<double> scaleDirect(3), scaleIndirect(3);
    BlockColumnScaling(direct, x, scaleDirect.data(), 2, 3);
    BlockColumnScalingIndirect(indirect, pointers, scaleIndirect.data(), 2, 3);
    EXPECT_EQ(std::vector<double>(direct, direct + 6), scaledColumns);
    EXPECT_EQ(std::vector<double>(indirect, indirect + 6), scaledColumns);
    EXPECT_EQ(scaleDirect, columnScale);
    EXPECT_EQ(scaleIndirect, columnScale);

    // Row 0 has largest entry 1.5, row 1 has 12; a zero row keeps scale 1.
    double rows[6] = {1, -2, 1.5, 12, 0, 0};
    double residual[2] = {3, 6};
    std::vector<double> rowScale(2);
    BlockRowScaling(rows, residual, rowScale.data(), 2, 3);
    EXPECT_EQ(rowScale, (std::vector<double>{1 / 1.5, 1 / 12.0}));
    // Written as a product with the reciprocal, because a plain division may differ in the last
    // bit and the comparison is exact.
    EXPECT_EQ(residual[0], 3 * (1 / 1.5));
    EXPECT_EQ(residual[1], 6 * (1 / 12.0));
    EXPECT_EQ(rows[2], 1.5 * (1 / 1.5));
    EXPECT_EQ(rows[3], 12 * (1 / 12.0));
    // A zero row has no largest entry to divide by, so its scale is 1 and the residual passes
    // unchanged; starting zeroScale at 0 shows that the 1 is really written.
    double zero[2] = {0, 0}, zeroResidual[1] = {5};
    double zeroScale[1] = {0};
    BlockRowScaling(zero, zeroResidual, zeroScale, 1, 2);
    EXPECT_EQ(zeroScale[0], 1.0);
    EXPECT_EQ(zeroResidual[0], 5.0);
}

}  // namespace
}  // namespace solvers_test
