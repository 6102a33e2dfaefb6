// The homotopy's pieces that a model's code may call on their own: angles and norms in the scaled product,
// the SVD on its own and for other sizes, evaluation, step-size rule, saved points and the two correctors.
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "homotopy_bench.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// y^2 - 2 at lambda = 1, embedded as lambda (y^2 - 2) + (1 - lambda)(y - 1).
void Square2(const double* x, const int32_t*, double* r) {
    // x[0] is lambda and x[1] is y, so at lambda = 0 only y - 1 is left and at lambda = 1 the
    // positive root is sqrt(2).
    const double y = x[1];
    r[0] = x[0] * (y * y - 2.0) + (1.0 - x[0]) * (y - 1.0);
}

HomotopySystem Square2System() { return ScalarSystem(Square2, 1.0); }

TEST(HomotopyServices, AnglesDotsAndNorms) {
    // Each scale multiplies its component in both vectors before the angle is taken. In the fourth
    // case (1, 1) becomes (1, 2) and (1, 0) stays, so the cosine is 1 / sqrt(5).
    struct {
        std::vector<double> a, b, scale;
        double angle;
    } cases[] = {
        {{1, 0}, {0, 1}, {1, 1}, kPi / 2},
        {{1, 0}, {-1, 0}, {1, 1}, kPi},
        {{1, 0}, {1, 1}, {1, 1}, kPi / 4},
        {{1, 1}, {1, 0}, {1, 2}, acos(1 / sqrt(5.0))},
        {{0, 0}, {1, 0}, {1, 1}, kPi}, // degenerate: s = 0 <= -d
    };
    for (const auto& c : cases) EXPECT_NEAR(HomotopyAngle(c.a.data(), c.b.data(), c.scale.data(), 2), c.angle, 1e-15);
    const double a[] = {1, 2}, b[] = {3, -1}, scale[] = {2, 0.5};
    // The scale enters squared, once for each vector: 12 - 0.5 = 11.5, which a double holds
    // exactly, so no tolerance is needed.
    EXPECT_EQ(HomotopyScaledDot(a, b, scale, 2), 1 * 3 * 4 + 2 * -1 * 0.25);
    double quotient[2];
    HomotopyDivide(a, b, quotient, 2);
    EXPECT_EQ(quotient[0], 1.0 / 3.0);
    EXPECT_EQ(quotient[1], -2.0);
    // The indirect norms take an array of pointers to the components, so the values need not lie
    // next to each other in memory.
    const double three = 3, four = 4;
    const double* pointers[] = {&three, &four};
    EXPECT_DOUBLE_EQ(HomotopyNormIndirect(pointers, 2), 5.0);
    EXPECT_DOUBLE_EQ(HomotopyScaledNormIndirect(pointers, scale, 2), sqrt(36.0 + 4.0));
    // The square of 1e300 is beyond the range of a double, so a plain root of the sum of squares
    // would give infinity here.
    const double huge = 1e300;
    const double* large[] = {&huge, &huge};
    EXPECT_DOUBLE_EQ(HomotopyNormIndirect(large, 2), 1e300 * sqrt(2.0)) << "no overflow";
}

TEST(HomotopyServices, SvdAloneAndForOtherSizes) {
    HomotopyBench bench(Square2System());
    ASSERT_EQ(bench.Init(), 0);
    HomotopyWork& w = bench.work;
    // The system has one equation in lambda and y, so its Jacobian is a single row. The singular
    // value of the row (3, 4) is its length, sqrt(9 + 16) = 5.
    w.jacobianMatrix[0] = 3.0;
    w.jacobianMatrix[1] = 4.0;
    EXPECT_EQ(HomotopySvdInfo(&w), 0);
    EXPECT_DOUBLE_EQ(w.svdS[0], 5.0);
    ASSERT_EQ(HomotopySvdResize(&w, 2, 3), 0);
    EXPECT_GT(w.svdWorkSize, 0);
    EXPECT_NE(w.svdU, nullptr);
    EXPECT_NE(w.svdVT, nullptr);
    EXPECT_EQ(HomotopySvdResize(&w, 0, 3), 1);
    EXPECT_EQ(HomotopySvdResize(&w, 1, 2), 0) << "back to the work's own size";
}

TEST(HomotopyServices, ReleasingTheWorkKeepsTheBounds) {
    HomotopyBench bench(Square2System());
    ASSERT_EQ(bench.Init(), 0);
    HomotopyFreeWork(&bench.work);
    EXPECT_EQ(bench.work.residualVector, nullptr);
    EXPECT_EQ(bench.work.svdWork, nullptr);
    EXPECT_EQ(bench.work.lsqSolver.columnPivots, nullptr);
    // The bounds hang on the model context and not on the work, so they must outlive it.
    ASSERT_NE(bench.sd->daeStateBounds, nullptr);
    EXPECT_NE(bench.sd->daeStateBounds->hasMin, nullptr);
}

TEST(HomotopyServices, EvaluationZeroFunctionsAndConvergence) {
    HomotopySystem switching;
    switching.start = {0.0};
    switching.residuals = Square2;
    switching.switching = true;
    HomotopyBench bench(switching);
    ASSERT_EQ(bench.Init(), 0);
    bench.kept = {1.0, 3.0};
    // raw points into the vector's own storage, so it is set after the assignment, which may move
    // that storage.
    bench.sd->homotopyVariables.raw = bench.kept.data();
    EXPECT_EQ(HomotopyEvaluate(bench.sd.get(), &bench.work, &bench.tablePointer), 0);
    // Lambda = 1 and y = 3 leave 3 * 3 - 2 = 7.
    EXPECT_EQ(bench.work.residualVector[0], 7.0);
    HomotopyCopyZeroFunctions(bench.sd.get(), &bench.work);
    EXPECT_EQ(bench.work.zfCurrent[0], 2.0);
    // |x| = sqrt(10) with unit scales: the limit is sqrt(10) 1e-5 + 1e-5.
    const double small[] = {1e-6, 0.0}, large[] = {0.0, 1e-4};
    // The limit is about 4.2e-5, so a correction of 1e-6 passes and one of 1e-4 does not.
    EXPECT_EQ(HomotopyCorrectionConverged(bench.sd.get(), &bench.work, &bench.options, small), 1);
    EXPECT_EQ(HomotopyCorrectionConverged(bench.sd.get(), &bench.work, &bench.options, large), 0);
}

TEST(HomotopyServices, SavedPointAndNextStepSize) {
    HomotopyBench bench(Square2System());
    ASSERT_EQ(bench.Init(), 0);
    HomotopyWork& w = bench.work;
    HomotopyOptions& o = bench.options;
    bench.kept = {0.5, 1.2};
    bench.sd->homotopyVariables.raw = bench.kept.data();
    w.tangent[0] = 1.0;
    w.tangent[1] = 0.0;
    w.kernelDim = 1;
    // Set beforehand so that the save can be seen to clear it.
    o.refinedPredictor = 1;
    HomotopySaveAcceptedPoint(bench.sd.get(), &w, &o);
    EXPECT_EQ(w.prevPoint[0], 0.5);
    EXPECT_EQ(w.prevPoint[1], 1.2);
    EXPECT_EQ(w.prevTangent[0], 1.0);
    EXPECT_EQ(w.prevKernelDim, 1u);
    EXPECT_EQ(o.refinedPredictor, 0);
    // Angle 0.3 against the reference 0.15: the step halves (0.5 -> 0.25); lambda 0.5 + 0.25 stays below 1.
    o.stepSize = 0.5;
    // These bounds are wide enough that neither expected step, 0.25 or 0.505, touches them.
    o.minStepNow = 1e-8;
    o.maxStepNow = 10.0;
    o.angleFactor = 0.5;
    o.angle = 0.3;
    EXPECT_DOUBLE_EQ(HomotopyNextStepSize(bench.sd.get(), &w, &o), 0.25);
    // No angle: the step doubles to 0.5 / 0.5 = 1, which would pass lambda = 1: 1.01 times the rest 0.5.
    o.stepSize = 0.5;
    o.angleFactor = 0.5;
    o.angle = 0.0;
    EXPECT_DOUBLE_EQ(HomotopyNextStepSize(bench.sd.get(), &w, &o), 0.5 * 1.01);
}

TEST(HomotopyServices, BothCorrectorsReachTheCurve) {
    using Corrector = int32_t (*)(ModelContext*, HomotopyWork*, HomotopyOptions*, const ModelFunctionTable* const*);
    for (Corrector corrector : {HomotopyCorrectorWithTangent, HomotopyCorrectorDamped}) {
        HomotopyBench bench(Square2System());
        ASSERT_EQ(bench.Init(), 0);
        HomotopyWork& w = bench.work;
        // At lambda = 1 the residual is 1.5 * 1.5 - 2 = 0.25, so the corrector starts off the
        // curve.
        bench.kept = {1.0, 1.5};
        bench.sd->homotopyVariables.raw = bench.kept.data();
        w.tangent[0] = w.prevTangent[0] = 1.0;
        w.kernelDim = w.prevKernelDim = 1;
        bench.options.maxAngle = 4.0; // any direction of the fresh tangent
        EXPECT_EQ(corrector(bench.sd.get(), &w, &bench.options, &bench.tablePointer), 0);
        double r = 0.0;
        // The residual is taken at the point the corrector left in bench.kept. Lambda may have
        // moved along with y, so the check accepts any point of the curve and does not ask for y =
        // sqrt(2).
        Square2(bench.kept.data(), nullptr, &r);
        EXPECT_NEAR(r, 0.0, 1e-7) << "a point of the curve";
    }
}

}  // namespace
