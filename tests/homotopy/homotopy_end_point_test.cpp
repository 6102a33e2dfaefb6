// The point that the homotopy hands back solves the real problem (lambda = 1), and its reports stay in the
// instance's messages.
#include <math.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "homotopy_bench.h"

namespace {

// F(y) = y^3 + y - 3 embedded as lambda F(y) + (1 - lambda) y; its real root by Cardano's formula.
void CardanoCubic(const double* x, const int32_t*, double* r) {
    const double y = x[1];
    r[0] = x[0] * (y * y * y + y - 3.0) + (1.0 - x[0]) * y;
}

double CardanoRoot() {
    const double root = sqrt(2.25 + 1.0 / 27.0);
    return cbrt(1.5 + root) + cbrt(1.5 - root);
}

// F(u, v) = (u^2 - v - 1, u + v - 5), roots (2, 3) and (-3, 8), embedded as F(z) - (1 - lambda) F(z0) with
// z0 = (1, 1), F(z0) = (-1, -3).
void Parabola(const double* x, const int32_t*, double* r) {
    const double u = x[1], v = x[2];
    r[0] = u * u - v - 1.0 + (1.0 - x[0]);
    r[1] = u + v - 5.0 + 3.0 * (1.0 - x[0]);
}

// One residual in two unknowns besides lambda: the kernel of the Jacobian has dimension 2.
void Plane(const double* x, const int32_t*, double* r) { r[0] = x[1] + x[2] - 2.0 * x[0]; }

TEST(HomotopyEndPoint, TheReturnedPointSolvesTheRealProblem) {
    struct Case {
        const char* name;
        HomotopySystem system;
        std::vector<double> solution;
    };
    HomotopySystem cubic;
    cubic.start = {0.0};
    cubic.residuals = CardanoCubic;
    HomotopySystem parabola;
    parabola.n = 3;
    parabola.m = 2;
    parabola.start = {1.0, 1.0};
    parabola.residuals = Parabola;
    for (const Case& c : {Case{"cubic", cubic, {CardanoRoot()}}, Case{"parabola and line", parabola, {2.0, 3.0}}}) {
        SCOPED_TRACE(c.name);
        HomotopyBench bench(c.system);
        ASSERT_EQ(bench.Solve(), 0) << (bench.Ring().empty() ? "" : bench.Ring().back());
        EXPECT_EQ(bench.Lambda(), 1.0);
        for (size_t i = 0; i < c.solution.size(); ++i) EXPECT_NEAR(bench.Y(i), c.solution[i], 1e-12) << i;
        std::vector<double> r(c.system.m);
        c.system.residuals(bench.kept.data(), bench.discrete.data(), r.data());
        for (double value : r) EXPECT_NEAR(value, 0.0, 1e-12);
    }
}

TEST(HomotopyEndPoint, AWideKernelIsReportedToTheInstanceNotToStandardOutput) {
    HomotopySystem plane;
    plane.n = 3;
    plane.start = {0.0, 0.0};
    plane.residuals = Plane;
    HomotopyBench bench(plane);
    testing::internal::CaptureStdout();
    const int32_t result = bench.Solve();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(result, 0) << (bench.Ring().empty() ? "" : bench.Ring().back());
    EXPECT_NEAR(bench.Y(0) + bench.Y(1), 2.0, 1e-12);
    const std::vector<std::string> ring = bench.Ring();
    EXPECT_NE(std::find(ring.begin(), ring.end(), "dim_factor > 1. Extend CalcAngleTangents.\n"), ring.end());
}

}  // namespace
