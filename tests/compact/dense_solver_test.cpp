// The small dense solver on 2 x 2 systems with hand-computed solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dense_solver.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Solved {
    double x[2];
    std::int64_t rank;
    std::int64_t firstPivotColumn;
};

// Solves rows (a, b), (c, d) against rhs the way the plant's Newton blocks call the solver.
Solved solve(double a, double b, double c, double d, double r0, double r1) {
    double work[3][4] = {{a, b, -1, -1}, {c, d, -1, -1}, {-1, -1, -1, -1}};
    std::int64_t record[4] = {-7, -7, -7, -7};
    double rhs[2] = {r0, r1};
    luFactorize(2, &work[0][0], 4, record, rhs);
    return {{rhs[0], rhs[1]}, record[1], record[2]};
}

struct Case {
    const char* name;
    double a, b, c, d, r0, r1;
    std::int64_t rank;
    double x0, x1;
};

}  // namespace

TEST(DenseSolver, RegularDeficientAndScaledSystems) {
    const Case cases[] = {
        {"regular", 1, 2, 3, 4, 1, 2, 2, 0, 0.5},
        {"dependent rows: equilibrated minimum norm", 1, 2, 2, 4, 1, 2, 1, 0.5, 0.25},
        {"dependent rows: remainder discarded", 1, 2, 2, 4, 1, 5, 1, 0.5, 0.25},
        {"equal rows", 1, 1, 1, 1, 2, 2, 1, 1, 1},
        {"zero row and column", 2, 0, 0, 0, 4, 0, 1, 2, 0},
        {"row scaling lifts a small pivot", 1, 0, 0, 1e-12, 1, 1, 2, 1, 1e12},
        {"nearly dependent rows", 1, 1, 1, 1 + 1e-12, 2, 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const Solved s = solve(c.a, c.b, c.c, c.d, c.r0, c.r1);
        EXPECT_EQ(s.rank, c.rank) << c.name;
        EXPECT_NEAR(s.x[0], c.x0, 1e-12 * std::fmax(1.0, std::fabs(c.x0))) << c.name;
        EXPECT_NEAR(s.x[1], c.x1, 1e-12 * std::fmax(1.0, std::fabs(c.x1))) << c.name;
    }
    EXPECT_EQ(solve(1, 2, 3, 4, 1, 2).firstPivotColumn, 1);
}

TEST(DenseSolver, FailuresGiveRankZeroAndNaN) {
    const Case cases[] = {
        {"zero matrix", 0, 0, 0, 0, 1, 1, 0, 0, 0},
        {"right-hand side not finite", 1, 2, 3, 4, kNaN, 2, 0, 0, 0},
        {"infinite right-hand side", 1, 2, 3, 4, 1, -std::numeric_limits<double>::infinity(), 0, 0, 0},
        {"inconsistent", 1, 2, 2, 4, 1e-20, 1e190, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Solved s = solve(c.a, c.b, c.c, c.d, c.r0, c.r1);
        EXPECT_EQ(s.rank, 0) << c.name;
        EXPECT_TRUE(std::isnan(s.x[0]) && std::isnan(s.x[1])) << c.name;
    }
}

TEST(DenseSolver, ThreeByThreeRegularSystem) {
    // x = (1, -2, 3) of a system without a dominant diagonal.
    double work[4][6] = {{0, 2, 1}, {4, 1, -1}, {2, 5, 3}};
    std::int64_t record[6] = {};
    double rhs[3] = {0 * 1 + 2 * -2 + 1 * 3, 4 * 1 + 1 * -2 - 1 * 3, 2 * 1 + 5 * -2 + 3 * 3};
    luFactorize(3, &work[0][0], 6, record, rhs);
    EXPECT_EQ(record[2], 3);
    EXPECT_NEAR(rhs[0], 1, 1e-13);
    EXPECT_NEAR(rhs[1], -2, 1e-13);
    EXPECT_NEAR(rhs[2], 3, 1e-13);
}
