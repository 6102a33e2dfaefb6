// Rectangular (minimum-norm) and pair-table blocks through the reverse-communication caller, and their own
// operations directly, against hand-computed answers.
#include <math.h>

#include <gtest/gtest.h>

#include "block_caller.h"
#include "vek_dense_lu.h"

namespace solvers_test {
namespace {

// ---- rectangular blocks -----------------------------------------------------------------------------------

BlockProblem SumIsTwo() {
    // One equation in two variables: the minimum-norm correction is the projection onto the line.
    BlockProblem p;
    p.names = {"x1", "x2"};
    p.equations = 1;
    p.solve = SolveBlockStepMinNorm;
    p.residuals = [](const double* v, double* f) { return f[0] = v[0] + v[1] - 2, true; };
    p.jacobian = [](const double*, double* j) { j[0] = 1, j[1] = 1; };
    return p;
}

TEST(MinNormBlock, UnderdeterminedLinearEquationGoesToTheNearestSolution) {
    // Starts inside [-1, 1] leave the columns unscaled, so one step is the Euclidean projection
    // x - (x1 + x2 - 2) / 2 * (1, 1).
    struct Case {
        double x1, x2, expected1, expected2;
    } cases[] = {{0, 0, 1, 1}, {0.5, -0.5, 1.5, 0.5}, {-1, 0.25, 0.375, 1.625}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        BlockCaller caller(SumIsTwo());
        ASSERT_TRUE(caller.ok());
        const SolveResult result = caller.Solve({c.x1, c.x2});
        ASSERT_TRUE(result.finished);
        EXPECT_FALSE(result.failed) << caller.Message();
        EXPECT_NEAR(result.solution[0], c.expected1, 1e-14) << c.x1 << ", " << c.x2;
        EXPECT_NEAR(result.solution[1], c.expected2, 1e-14) << c.x1 << ", " << c.x2;
    }
}

TEST(MinNormBlock, RectangularNonlinearSystemsReachAZeroResidual) {
    // Two equations in three variables (a curve of solutions), and three consistent equations in two
    // variables by least squares (the one solution (2, 1)).
    BlockProblem wide;
    wide.names = {"x", "y", "z"};
    wide.equations = 2;
    wide.solve = SolveBlockStepMinNorm;
    wide.residuals = [](const double* v, double* f) {
        f[0] = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - 3;
        f[1] = v[0] * v[1] - 1;
        return true;
    };
    wide.jacobian = [](const double* v, double* j) {
        j[0] = 2 * v[0], j[1] = v[1], j[2] = 2 * v[1], j[3] = v[0], j[4] = 2 * v[2], j[5] = 0;
    };
    BlockProblem tall;
    tall.names = {"x", "y"};
    tall.equations = 3;
    tall.blockLinSolv = 1;
    tall.solve = SolveBlockStepMinNorm;
    tall.residuals = [](const double* v, double* f) {
        f[0] = v[0] * v[0] - 4;
        f[1] = v[1] - 1;
        f[2] = v[0] * v[1] - 2;
        return true;
    };
    tall.jacobian = [](const double* v, double* j) {
        j[0] = 2 * v[0], j[1] = 0, j[2] = v[1], j[3] = 0, j[4] = 1, j[5] = v[0];
    };
    struct Case {
        BlockProblem problem;
        std::vector<double> start;
    } cases[] = {{wide, {1.5, 0.5, 0.5}}, {wide, {0.2, 2, -1}}, {tall, {1.5, 0.5}}, {tall, {3, 3}}};
    for (const Case& c : cases) {
        BlockCaller caller(c.problem);
        ASSERT_TRUE(caller.ok());
        const SolveResult result = caller.Solve(c.start);
        ASSERT_TRUE(result.finished);
        EXPECT_FALSE(result.failed) << caller.Message();
        std::vector<double> f(3);
        c.problem.residuals(result.solution.data(), f.data());
        for (int32_t i = 0; i < c.problem.equations; ++i) EXPECT_NEAR(f[i], 0.0, 1e-9) << "equation " << i;
        if (c.problem.equations == 3) {
            EXPECT_NEAR(result.solution[0], 2.0, 1e-12);
            EXPECT_NEAR(result.solution[1], 1.0, 1e-12);
        }
    }
}

TEST(MinNormBlock, AVariableStoppedByItsBoundKeepsItsValueInTheNextStep) {
    // From (0, 0) the full step reaches (1, 1); x1 <= 0.5 damps it to a quarter: (0.25, 0.25). The next step
    // leaves x1 alone and moves x2 by the whole remaining residual 1.5.
    BlockProblem p = SumIsTwo();
    p.maximum = {0.5, NAN};
    BlockCaller caller(p);
    ASSERT_TRUE(caller.ok());
    const SolveResult result = caller.Solve({0, 0});
    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(result.failed) << caller.Message();
    // Evaluations: start, trial, the accepted point again for the next step, its trial.
    ASSERT_GE(result.evaluations.size(), 4u);
    EXPECT_NEAR(result.evaluations[1].point[0], 0.25, 1e-15);
    EXPECT_NEAR(result.evaluations[1].point[1], 0.25, 1e-15);
    EXPECT_EQ(result.evaluations[3].point[0], result.evaluations[1].point[0]);
    EXPECT_GT(result.evaluations[3].point[1], 1.0);
    EXPECT_NEAR(result.solution[0] + result.solution[1], 2.0, 1e-12);
    EXPECT_LE(result.solution[0], 0.5);
    // The minimum-norm step passes through an orthogonal factorisation: 1 and 0.25 to within rounding.
    EXPECT_EQ(caller.Message(1).rfind("Step 1: The value 1.000000000000000", 0), 0u) << caller.Message(1);
    EXPECT_NE(caller.Message(1).find(" exceeds the maximum (0.5) of x1 (Damping factor: 0.2"), std::string::npos);
    EXPECT_EQ(caller.Message(), "Problem during solving system of equations for x1.\nStep 2: The Newton update is set to zero.");
}

TEST(MinNormBlock, APersistentInconsistencyWithinTheToleranceEndsTheSolve) {
    // Two parallel equations 1e-11 apart: no point solves both, but the residual stays below the tolerance.
    // The square solver fails; the minimum-norm solver accepts with a warning.
    BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        f[0] = v[0] + v[1] - 2;
        f[1] = v[0] + v[1] - 2 - 1e-11;
        return true;
    };
    p.jacobian = [](const double*, double* j) { j[0] = j[1] = j[2] = j[3] = 1; };
    struct Case {
        void (*solve)(BlockRecord*, RuntimeRecord*);
        bool failed;
        std::string lastMessage;
    } cases[] = {
        {SolveBlockStep, true,
         "Problem during solving system of equations for x, y.\nAfter 22 steps residual is not in the image of the "
         "Jacobian."},
        {SolveBlockStepMinNorm, false, "Equation 2 failed. However, residual norm is less than the block tolerance."},
    };
    for (const Case& c : cases) {
        p.solve = c.solve;
        BlockCaller caller(p);
        ASSERT_TRUE(caller.ok());
        const SolveResult result = caller.Solve({0, 0});
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(caller.Message(), c.lastMessage);
        if (!c.failed) {
            EXPECT_NEAR(result.solution[0] + result.solution[1], 2.0, 1e-10);
        }
    }
}

TEST(MinNormBlock, FinalCheckAsksForTheJacobianThenComparesTheRescaledResidual) {
    // At (1, 1) the residual is zero: converged. At (1, 1.5) the rescaled residual 0.5 fails the check.
    struct Case {
        double x2;
        int16_t finalState;
        bool failed;
    } cases[] = {{1.0, VEK_BLOCK_CONVERGED, false}, {1.5, VEK_BLOCK_CHECK_FAILED, true}};
    for (const Case& c : cases) {
        BlockProblem p = SumIsTwo();
        BlockCaller caller(p);
        ASSERT_TRUE(caller.ok());
        ASSERT_FALSE(caller.Solve({0, 0}).failed);
        BlockRecord& b = caller.block();
        const double v[2] = {1.0, c.x2};
        b.x[0] = v[0], b.x[1] = v[1];
        b.state = VEK_BLOCK_FINAL_CHECK;
        b.proceed = 1;
        p.residuals(v, b.residual);
        SolveBlockStepMinNorm(&b, &caller.runtime());
        EXPECT_EQ(b.state, VEK_BLOCK_MINNORM_CHECK);
        EXPECT_NE(b.proceed, 0);
        p.residuals(v, b.residual);
        p.jacobian(v, b.jacobian);
        SolveBlockStepMinNorm(&b, &caller.runtime());
        EXPECT_EQ(b.state, c.finalState);
        EXPECT_EQ(b.proceed, 0);
        EXPECT_EQ(b.failed != 0, c.failed);
    }
}

TEST(BlockStepTests, OnlyTheSquareAndPairedTestsAskForALambdaQuarterContraction) {
    // A 1 x 1 system with the factor 1: the simplified correction is 0.9 of a unit step at lambda 1. The
    // standard test needs a ratio below 1 - 1/4 and reduces lambda; the minimum-norm one accepts.
    struct Case {
        int32_t (*test)(BlockRecord*, int32_t, RuntimeRecord*);
        int32_t result;
    } cases[] = {{BlockStepTest, 5}, {BlockStepTestPaired, 5}, {BlockStepTestMinNorm, 1}};
    for (const Case& c : cases) {
        BlockCaller caller(SumIsTwo());
        BlockRecord b{};
        const std::array<int32_t, VEK_BLOCK_INFO_WORDS> info{1, 1, 0, 0, 0, 0, -1, 0};
        ASSERT_EQ(InitBlockRecords(&b, 1, info.data(), nullptr, nullptr, nullptr), 0);
        b.jacobian[0] = 1.0;
        b.rowPivots[0] = b.columnPivots[0] = 1;
        b.residualScale[0] = b.xScale[0] = 1.0;
        b.residual[0] = 0.9;
        b.step[0] = 1.0;
        b.stepNorm = 1.0;
        b.lambda = 1.0;
        b.minNormTolerance = VEK_INCONSISTENCY_LIMIT;
        b.state = VEK_BLOCK_TRIAL;
        caller.runtime().eventMode = 0;
        caller.runtime().linearSolverReport = 0;
        EXPECT_EQ(c.test(&b, 1, &caller.runtime()), c.result);
        FreeBlockRecords(&b, 1);
    }
}

// ---- pair-table blocks ------------------------------------------------------------------------------------

BlockProblem PairedLinear(bool analytic) {
    // b + c = 3, b - c = 1; a takes no part: the columns of b and c are the only regular choice.
    BlockProblem p;
    p.names = {"a", "b", "c"};
    p.equations = 2;
    p.paired = true;
    p.solve = SolveBlockStepPaired;
    p.residuals = [](const double* v, double* f) {
        f[0] = v[1] + v[2] - 3;
        f[1] = v[1] - v[2] - 1;
        return true;
    };
    if (analytic)
        p.jacobian = [](const double*, double* j) {
            const double values[6] = {0, 0, 1, 1, 1, -1};
            std::copy(values, values + 6, j);
        };
    return p;
}

TEST(PairedBlock, SolvesOnTheRegularColumnsAndLeavesTheOtherVariable) {
    for (const bool analytic : {true, false}) {
        BlockCaller caller(PairedLinear(analytic));
        ASSERT_TRUE(caller.ok());
        const SolveResult result = caller.Solve({5, 0, 0});
        ASSERT_TRUE(result.finished) << analytic;
        EXPECT_FALSE(result.failed) << caller.Message();
        EXPECT_DOUBLE_EQ(result.solution[0], 5.0);
        EXPECT_NEAR(result.solution[1], 2.0, 1e-9);
        EXPECT_NEAR(result.solution[2], 1.0, 1e-9);
        const int32_t* chosen = caller.block().pairPermutation;
        EXPECT_EQ(std::min(chosen[0], chosen[1]), 1);
        EXPECT_EQ(std::max(chosen[0], chosen[1]), 2);
    }
}

TEST(PairedBlock, AScalarBlockWithAFlatResidualConvergesOnlyWhenTheResidualIsTiny) {
    // One equation in two variables with a zero derivative: 1e-13 counts as solved for a pair-table block; a
    // square block searches for a bracket and gives up.
    BlockProblem paired;
    paired.names = {"a", "b"};
    paired.equations = 1;
    paired.paired = true;
    paired.solve = SolveBlockStepPaired;
    paired.residuals = [](const double*, double* f) { return f[0] = 1e-13, true; };
    paired.jacobian = [](const double*, double* j) { j[0] = j[1] = 0; };
    BlockProblem square;
    square.names = {"a"};
    square.residuals = paired.residuals;
    square.jacobian = [](const double*, double* j) { j[0] = 0; };
    BlockCaller pairedCaller(paired), squareCaller(square);
    const SolveResult pairedResult = pairedCaller.Solve({1, 2});
    EXPECT_TRUE(pairedResult.finished);
    EXPECT_FALSE(pairedResult.failed);
    EXPECT_EQ(pairedResult.solution, (std::vector<double>{1, 2}));
    const SolveResult squareResult = squareCaller.Solve({1});
    EXPECT_TRUE(squareResult.failed);
}

TEST(PairedBlock, ColumnChoiceFollowsTheLargestPivotOfEachRow) {
    // Rows (0 1 1) and (0 1 -1): unweighted, row 0 takes b (first of the equal entries), then row 1 c. A weight
    // of 10 on c makes row 0 take c, and row 1 then b (its eliminated entry is 2).
    struct Case {
        const double* weights;
        int32_t first, second;
    };
    const double weights[3] = {1, 1, 10};
    for (const Case& c : {Case{nullptr, 1, 2}, Case{weights, 2, 1}}) {
        double matrix[6] = {0, 0, 1, 1, 1, -1};
        int32_t permutation[3] = {-1, -1, -1};
        BlockPivotColumnsWeighted(matrix, 2, 3, permutation, c.weights);
        EXPECT_EQ(permutation[0], c.first);
        EXPECT_EQ(permutation[1], c.second);
        EXPECT_EQ(permutation[2], 0);
    }
    double matrix[6] = {0, 0, 1, 1, 1, -1};
    int32_t permutation[3];
    BlockPivotColumns(matrix, 2, 3, permutation);
    EXPECT_EQ(permutation[0], 1);
    EXPECT_EQ(permutation[1], 2);
}

TEST(PairedBlock, BoundDampingReadsPairXThroughTheChosenColumns) {
    // Variable b (index 1) is column 0 of the step: from 0 the step -2 would reach 2 > 1.5, damping
    // 0.5 * (0 - 1.5) / -2 = 0.375.
    BlockCaller caller(PairedLinear(true));
    ASSERT_TRUE(caller.ok());
    BlockRecord& b = caller.block();
    b.pairX[0] = 5, b.pairX[1] = 0, b.pairX[2] = 0;
    b.pairPermutation[0] = 1, b.pairPermutation[1] = 2, b.pairPermutation[2] = 0;
    b.step[0] = -2, b.step[1] = -1;
    b.hasMaximum[1] = 1;
    b.maximum[1] = 1.5;
    BlockBoundDampingPaired(&b, 2, &caller.runtime());
    EXPECT_DOUBLE_EQ(b.boundDamping, 0.375);
    EXPECT_EQ(caller.Message(), "Step 1: The value 2 exceeds the maximum (1.5) of b (Damping factor: 0.375).");
}

TEST(PairedBlock, ARecordWithoutAPairTableIsSolvedAsASquareBlock) {
    BlockProblem p;
    p.names = {"x", "y"};
    p.solve = SolveBlockStepPaired;
    p.residuals = [](const double* v, double* f) { return f[0] = v[0] + v[1] - 3, f[1] = v[0] - v[1] - 1, true; };
    p.jacobian = [](const double*, double* j) { j[0] = 1, j[1] = 1, j[2] = 1, j[3] = -1; };
    BlockCaller caller(p);
    ASSERT_TRUE(caller.ok());
    const SolveResult result = caller.Solve({0, 0});
    EXPECT_FALSE(result.failed);
    EXPECT_NEAR(result.solution[0], 2.0, 1e-12);
    EXPECT_NEAR(result.solution[1], 1.0, 1e-12);
    EXPECT_EQ(BlockCheckBoundsPaired(&caller.block(), &caller.runtime(), 0, 2), 0);
}

TEST(PairedBlock, BoundCheckStopsAtTheFirstViolation) {
    struct Case {
        double values[3];
        int32_t first, last, result;
        std::string message;
    } cases[] = {
        {{0.5, 0.5, 0.5}, 0, 3, 0, ""},
        {{-1, 2, 0.5}, 0, 3, 1, "The value -1 is below the minimum (0) of a."},
        {{-1, 2, 0.5}, 1, 3, 1, "The value 2 exceeds the maximum (1) of b."},
        {{0.5, 0.5, 7}, 0, 2, 0, ""},
    };
    for (const Case& c : cases) {
        BlockCaller caller(PairedLinear(true));
        ASSERT_TRUE(caller.ok());
        BlockRecord& b = caller.block();
        for (int32_t i = 0; i < 3; ++i) {
            b.hasMinimum[i] = b.hasMaximum[i] = 1;
            b.minimum[i] = 0, b.maximum[i] = 1;
            b.pairValues[i] = c.values[i];
        }
        b.failed = 0;
        EXPECT_EQ(BlockCheckBoundsPaired(&b, &caller.runtime(), c.first, c.last), c.result);
        EXPECT_EQ(b.failed, c.result);
        EXPECT_EQ(caller.Message(), c.message);
        EXPECT_EQ(caller.runtime().messageCount, c.result);
    }
}

}  // namespace
}  // namespace solvers_test
