// The homotopy on small systems with known solutions, and its failure reports.
#include <math.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "homotopy_bench.h"

namespace {

// F(y) = y^3 - 2y + 2: Newton from y = 0 cycles between 0 and 1. Its real root by Cardano's formula.
double CubicRoot() {
    const double root = sqrt(1.0 - 8.0 / 27.0);
    return cbrt(-1.0 + root) + cbrt(-1.0 - root);
}

// lambda F(y) + (1 - lambda) (y - 0)
void Cubic(const double* x, const int32_t*, double* r) {
    const double y = x[1];
    r[0] = x[0] * (y * y * y - 2.0 * y + 2.0) + (1.0 - x[0]) * y;
}

// F(u, v) = (u^2 + v^2 - 4, u - v) embedded as F(z) - (1 - lambda) F(z0) with z0 = (1, 0.5).
void Circle(const double* x, const int32_t*, double* r) {
    const double u = x[1], v = x[2];
    const double f0 = 1.0 + 0.25 - 4.0, f1 = 0.5;
    r[0] = u * u + v * v - 4.0 - (1.0 - x[0]) * f0;
    r[1] = u - v - (1.0 - x[0]) * f1;
}

// The curve lambda = y (1 - y): it turns at lambda = 0.25 and never reaches 1 on either side.
void Fold(const double* x, const int32_t*, double* r) { r[0] = x[0] - x[1] + x[1] * x[1]; }

// y = lambda g(d) with g(0) = 2 and g(1) = 3, d = (y > 1): the discrete value changes on the way.
void Switched(const double* x, const int32_t* d, double* r) { r[0] = x[1] - x[0] * (d[0] ? 3.0 : 2.0); }

// Two residuals in two variables: the Jacobian has no kernel.
void Square(const double* x, const int32_t*, double* r) {
    r[0] = x[0] - x[1];
    r[1] = x[0] + x[1] - 1.0;
}

HomotopySystem CubicSystem() { return ScalarSystem(Cubic, 0.0); }

TEST(HomotopyPath, FollowsTheCurveToTheRootsOfKnownSystems) {
    struct Case {
        const char* name;
        HomotopySystem system;
        std::vector<double> solution;
        bool exact; // the curve is a straight line on which the predictor lands exactly
    };
    HomotopySystem circle;
    circle.n = 3;
    circle.m = 2;
    circle.start = {1.0, 0.5};
    circle.residuals = Circle;
    HomotopySystem switched;
    switched.start = {0.0};
    switched.residuals = Switched;
    switched.switching = true;
    HomotopySystem bounded = CubicSystem(); // the bound shortens the first steps, the root lies inside it
    bounded.hasLowerBound = true;
    bounded.lowerBound = -5.0;
    const Case cases[] = {
        {"cubic where Newton cycles", CubicSystem(), {CubicRoot()}, false},
        {"cubic with a distant bound", bounded, {CubicRoot()}, false},
        {"circle and line", circle, {sqrt(2.0), sqrt(2.0)}, false},
        {"discrete switch on the way", switched, {3.0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomotopyBench bench(c.system);
        ASSERT_EQ(bench.Solve(), 0) << (bench.Ring().empty() ? "" : bench.Ring().back());
        EXPECT_EQ(bench.Lambda(), 1.0);
        // The end point is predicted from points corrected to the tolerances (1e-5 relative and absolute).
        for (size_t i = 0; i < c.solution.size(); ++i) {
            const double tolerance = c.exact ? 1e-12 : fabs(c.solution[i]) * 1e-5 + 1e-5;
            EXPECT_NEAR(bench.Y(i), c.solution[i], tolerance) << i;
        }
        // The start point came from the section itself; success leaves phase 0 and event mode on.
        EXPECT_EQ(bench.firstPhase, 1);
        EXPECT_EQ(bench.firstStartFlag, 1);
        EXPECT_EQ(bench.sd->runtime.homotopyPhase, 0);
        EXPECT_EQ(bench.sd->runtime.eventMode, 1);
        EXPECT_EQ(bench.sd->homotopyStartFlag, 0);
        if (c.system.switching) {
            EXPECT_EQ(bench.discrete[0], 1);
        }
        if (c.system.hasLowerBound) {
            const std::vector<std::string> ring = bench.Ring();
            EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), [](const std::string& text) {
                return text.find("is below the minimum (-5) of the Embedding state y (Damping factor: 0.") !=
                       std::string::npos;
            }));
        }
    }
}

TEST(HomotopyPath, ReportsWhyItFailed) {
    struct Case {
        const char* name;
        HomotopySystem system;
        uint32_t maxPathSteps;
        std::vector<std::string> lastMessages;
    };
    HomotopySystem failStart = CubicSystem();
    failStart.failAtStart = true;
    HomotopySystem failStop = CubicSystem();
    failStop.failAtStop = true;
    HomotopySystem fold;
    fold.start = {0.0};
    fold.residuals = Fold;
    HomotopySystem square;
    square.m = 2;
    square.start = {0.0};
    square.residuals = Square;
    const Case cases[] = {
        {"start point fails", failStart, 1000,
         {"Error: Cannot compute consistent initial values of the start point of the curve for "
          "lambdaHomotopy=0.0.\n"}},
        {"stop point fails", failStop, 1000,
         {"Error: Homotopy fails at the stop point of the curve for lambdaHomotopy=1.0.\n"}},
        {"curve turns back on both sides", fold, 1000,
         {"Error: The embedding path goes in the wrong embedding parameter direction."}},
        {"no kernel", square, 1000,
         {"Error: Kernel of the Jacobian does not exist for lambdaHomotopy = 0.\n",
          "Error: Tangent computation fails for lambdaHomotopy=0.0.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomotopyBench bench(c.system);
        ASSERT_EQ(bench.Init(), 0);
        bench.options.maxPathSteps = c.maxPathSteps;
        EXPECT_EQ(bench.Solve(), 1);
        const std::vector<std::string> ring = bench.Ring();
        ASSERT_GE(ring.size(), c.lastMessages.size());
        const std::vector<std::string> last(ring.end() - static_cast<long>(c.lastMessages.size()), ring.end());
        EXPECT_EQ(last, c.lastMessages);
    }
}

TEST(HomotopyPath, StopsAfterTheLastPermittedPathStep) {
    HomotopyBench bench(CubicSystem());
    ASSERT_EQ(bench.Init(), 0);
    bench.options.maxPathSteps = 1;
    EXPECT_EQ(bench.Solve(), 1);
    ASSERT_FALSE(bench.Ring().empty());
    const std::string text = bench.Ring().back();
    EXPECT_EQ(text.rfind("Error: Homotopy fails after 1 steps (lambdaHomotopy=", 0), 0u) << text;
    EXPECT_LT(bench.Lambda(), 1.0);
}

TEST(HomotopyPath, AVariableOutsideItsBoundDampsEveryStepToNothing) {
    // y starts at 0 below its minimum 0.5 and the tangent moves it further down: each tenth of the damping
    // factor is reported until it underflows to zero.
    HomotopySystem bounded = CubicSystem();
    bounded.hasLowerBound = true;
    bounded.lowerBound = 0.5;
    HomotopyBench bench(bounded);
    EXPECT_EQ(bench.Solve(), 1);
    const std::vector<std::string> ring = bench.Ring();
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring[1], "Reducing the damping factor to -0 because of the DAE state y.");
    EXPECT_EQ(ring[2], "DAE state y exceeds a border.");
    EXPECT_EQ(ring[3], "The in order to avoid exceeding the limits suggested step size -0 is smaller than the minimal "
                       "step size 1e-08. \n");
    EXPECT_EQ(ring[4], "Error: Tangent computation fails for lambdaHomotopy=0.0.\n");
}

TEST(HomotopyPath, AnUnwoundEvaluationEndsTheHomotopy) {
    HomotopySystem trapping = CubicSystem();
    trapping.trapAbove = true;
    HomotopyBench bench(trapping);
    EXPECT_EQ(bench.Solve(), 1);
    ASSERT_FALSE(bench.Ring().empty());
    EXPECT_EQ(bench.Ring().back(), FloatingPointExceptionText(VEK_EXCEPTION_FLOAT_DIVIDE_BY_ZERO)); // division by zero
    // The path had gone beyond 0.5, where the trap struck; nothing ran afterwards.
    EXPECT_GT(bench.Lambda(), 0.5);
}

TEST(HomotopySetup, RefusesSizesTheContextCannotHold) {
    struct Case {
        const char* name;
        int32_t a, b, m;
    };
    const Case cases[] = {
        {"more homotopy reals than kept reals", 0, 3, 1},
        {"negative parameter index", -1, 2, 1},
        {"only lambda", 1, 2, 1},
        {"more residuals than variables", 0, 2, 3},
        {"no residuals", 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomotopyBench bench(CubicSystem());
        EXPECT_EQ(InitHomotopy(bench.sd.get(), &bench.work, &bench.options, c.a, c.b, c.m, 1e-5, 1e-5), 1);
        EXPECT_EQ(bench.sd->daeStateBounds, nullptr);
        EXPECT_EQ(bench.work.residualVector, nullptr);
        ASSERT_EQ(bench.Ring().size(), 1u);
        EXPECT_EQ(bench.Ring()[0].rfind("Error: The homotopy of the model has invalid sizes", 0), 0u);
    }
}

TEST(HomotopySetup, SetsLambdaToOneAndTheDefaultsAndReleasesEverything) {
    HomotopyBench bench(CubicSystem());
    ASSERT_EQ(bench.Init(), 0);
    EXPECT_EQ(bench.Lambda(), 1.0);
    const HomotopyOptions& o = bench.options;
    EXPECT_EQ(o.initialStep, 0.2);
    EXPECT_EQ(o.maxPathSteps, 1000u);
    EXPECT_EQ(o.absTol, 1e-5);
    EXPECT_EQ(o.newtonTol, 1e-5);
    const HomotopyWork& w = bench.work;
    EXPECT_EQ(w.n, 2u);
    EXPECT_EQ(w.m, 1u);
    EXPECT_EQ(w.scale[1], 1.0);
    EXPECT_EQ(w.rangeLow[1], -1.0);
    EXPECT_EQ(w.minScale[0], 2.220446049250313e-16);
    ASSERT_NE(bench.sd->daeStateBounds, nullptr);
    EXPECT_EQ(bench.sd->daeStateBounds->count, 0);
    EXPECT_EQ(bench.sd->daeStateBounds->stateNames[1], nullptr);
    ASSERT_EQ(bench.Solve(), 0);
    FreeHomotopy(bench.sd.get(), &bench.work);
    bench.initialized = false;
    EXPECT_EQ(bench.sd->daeStateBounds, nullptr);
    EXPECT_EQ(bench.sd->homotopyResiduals, nullptr);
    EXPECT_EQ(bench.sd->homotopyJacobian, nullptr);
    EXPECT_EQ(bench.work.svdWork, nullptr);
}

} // namespace
