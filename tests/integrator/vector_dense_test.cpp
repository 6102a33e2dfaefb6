// Serial vectors, dense matrices with their LU, and the scalar helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dense_matrix.h"
#include "integrator_test_support.h"
#include "sundials_math.h"

using namespace integrator_test;

namespace {

// Checks the numerical building blocks under the integrator against small cases worked out by
// hand: serial vector operations, scalar helpers and dense LU factorisation. LinearSumCase drives
// one table-based test in which coefficients and aliasing of the output select the special case of
// N_VLinearSum. For matrices, make_matrix fills storage column by column, DenseGETRF factors it in
// place with a pivot array, and DenseGETRS needs both to solve. Smart pointers release what the
// tests allocate, apart from the vector array, which is destroyed by hand.
struct LinearSumCase {
    const char* rule;
    double a, b;
    bool z_is_y, z_is_x;
    std::function<double(double, double)> expected;  // from x[i], y[i]
};

// Results are compared for exact equality, so each expected formula has to use the operations of
// its rule: 3 * (x + y) and 3 * x + 3 * y can round differently.
TEST(SerialVector, LinearSumTakesTheFirstMatchingRule) {
    const std::vector<double> xs = {0.1, -0.7, 3.3};
    const std::vector<double> ys = {0.2, 1.9, -5.1};
    const LinearSumCase cases[] = {
        {"in place y += x (a=b=1, z=y)", 1.0, 1.0, true, false, [](double x, double y) { return x + y; }},
        {"in place y -= x", -1.0, 1.0, true, false, [](double x, double y) { return y - x; }},
        {"in place y += a x", 3.0, 1.0, true, false, [](double x, double y) { return 3.0 * x + y; }},
        {"in place x += b y", 1.0, 3.0, false, true, [](double x, double y) { return 3.0 * y + x; }},
        {"sum", 1.0, 1.0, false, false, [](double x, double y) { return x + y; }},
        {"x - y", 1.0, -1.0, false, false, [](double x, double y) { return x - y; }},
        {"y - x", -1.0, 1.0, false, false, [](double x, double y) { return y - x; }},
        {"b y + x", 1.0, 3.0, false, false, [](double x, double y) { return 3.0 * y + x; }},
        {"a x + y", 3.0, 1.0, false, false, [](double x, double y) { return 3.0 * x + y; }},
        {"b y - x", -1.0, 3.0, false, false, [](double x, double y) { return 3.0 * y - x; }},
        {"a x - y", 3.0, -1.0, false, false, [](double x, double y) { return 3.0 * x - y; }},
        {"a (x + y)", 3.0, 3.0, false, false, [](double x, double y) { return 3.0 * (x + y); }},
        {"a (x - y)", 3.0, -3.0, false, false, [](double x, double y) { return 3.0 * (x - y); }},
        {"general", 3.0, 7.0, false, false, [](double x, double y) { return 3.0 * x + 7.0 * y; }},
    };
    for (const auto& c : cases) {
        Vector x = make_vector(xs), y = make_vector(ys), z = make_vector({0, 0, 0});
        // For the in-place rules the output is one of the inputs, so that operand is overwritten
        // during the call.
        N_Vector target = c.z_is_y ? y.get() : (c.z_is_x ? x.get() : z.get());
        N_VLinearSum(c.a, x.get(), c.b, y.get(), target);
        // The expected value is computed from xs and ys, because x or y may hold the result by
        // now.
        for (int i = 0; i < 3; i++) EXPECT_EQ(NV_Ith_S(target, i), c.expected(xs[i], ys[i])) << c.rule << " i=" << i;
    }
}

TEST(SerialVector, ReductionsAndTests) {
    Vector x = make_vector({1.0, 0.0, 4.0});
    Vector z = make_vector({-9.0, -9.0, -9.0});
    // The zero at index 1 makes the test return 0 and ends the loop there: 1/1 is already stored
    // at index 0, and index 2 keeps its -9.
    EXPECT_EQ(N_VInvTest(x.get(), z.get()), 0);
    EXPECT_EQ(NV_Ith_S(z.get(), 0), 1.0);
    EXPECT_EQ(NV_Ith_S(z.get(), 2), -9.0);

    Vector num = make_vector({1.0, 2.0}), zero = make_vector({0.0, 0.0});
    // Zero denominators are skipped. If none is left, the result stays at the largest double;
    // below, only 2/4 = 0.5 counts.
    EXPECT_EQ(N_VMinQuotient(num.get(), zero.get()), 1.7976931348623157e308);
    Vector den = make_vector({0.0, 4.0});
    EXPECT_EQ(N_VMinQuotient(num.get(), den.get()), 0.5);

    Vector w = make_vector({2.0, 2.0}), id = make_vector({0.0, -1.0});
    // Only components with a positive id count, so 0 and -1 both leave theirs out and the sum
    // stays 0.
    EXPECT_EQ(N_VWrmsNormMask(num.get(), w.get(), id.get()), 0.0);
    // The weighted values are 1*2 = 2 and 2*2 = 4, with squares 4 and 16. This norm divides by the
    // length 2 before the root, the next one does not.
    EXPECT_DOUBLE_EQ(N_VWrmsNorm(num.get(), w.get()), std::sqrt((4.0 + 16.0) / 2.0));
    EXPECT_DOUBLE_EQ(N_VWL2Norm(num.get(), w.get()), std::sqrt(20.0));
    EXPECT_EQ(N_VMin(x.get()), 0.0);
    EXPECT_EQ(N_VMaxNorm(make_vector({-7.0, 3.0}).get()), 7.0);
    EXPECT_EQ(N_VL1Norm(make_vector({-7.0, 3.0}).get()), 10.0);
    EXPECT_EQ(N_VDotProd(num.get(), w.get()), 6.0);

    // Constraint codes: 2 positive, 1 non-negative, -1 non-positive, -2 negative, 0 free.
    Vector c = make_vector({2.0, 1.0, -1.0, -2.0, 0.0});
    Vector ok = make_vector({1.0, 0.0, 0.0, -1.0, -5.0});
    Vector bad = make_vector({0.0, -1.0, 1.0, 0.0, -5.0});
    // Filled with 9 so that a 0 in the mask shows that it was written.
    Vector m = make_vector({9, 9, 9, 9, 9});
    EXPECT_EQ(N_VConstrMask(c.get(), ok.get(), m.get()), 1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(NV_Ith_S(m.get(), i), 0.0);
    EXPECT_EQ(N_VConstrMask(c.get(), bad.get(), m.get()), 0);
    // A 1 marks a violated constraint. The value 0 fails both strict codes, 2 and -2, while the
    // free last component passes with -5.
    const double expected_mask[] = {1, 1, 1, 1, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(NV_Ith_S(m.get(), i), expected_mask[i]);

    Vector cmp = make_vector({0, 0, 0});
    // Compares absolute values with the bound, equality included: |-1| >= 1 gives 1 and 0.5 gives
    // 0.
    N_VCompare(1.0, make_vector({-1.0, 0.5, 2.0}).get(), cmp.get());
    EXPECT_EQ(NV_Ith_S(cmp.get(), 0), 1.0);
    EXPECT_EQ(NV_Ith_S(cmp.get(), 1), 0.0);
    EXPECT_EQ(NV_Ith_S(cmp.get(), 2), 1.0);
}

TEST(SerialVector, ConstructionCloningAndBorrowedData) {
    Vector empty(N_VNew_Serial(0));
    double borrowed[2] = {1.0, 2.0};
    // A vector of length 0 ignores the array offered to it, so its data pointer stays null.
    N_VSetArrayPointer(borrowed, empty.get());
    EXPECT_EQ(N_VGetArrayPointer(empty.get()), nullptr);

    // Only borrows the array, so destroying the vector must leave it alone; the ownership flag 0
    // records this. A clone allocates its own data and has the flag set.
    Vector made(N_VMake_Serial(2, borrowed));
    EXPECT_EQ(NV_OWN_DATA_S(made.get()), 0);
    EXPECT_EQ(N_VGetArrayPointer(made.get()), borrowed);

    Vector clone(N_VClone(made.get()));
    EXPECT_EQ(NV_OWN_DATA_S(clone.get()), 1);
    EXPECT_NE(clone->ops, made->ops);  // every vector owns its table
    EXPECT_EQ(clone->ops->nvlinearsum, made->ops->nvlinearsum);
    Vector clone_empty(N_VCloneEmpty(made.get()));
    EXPECT_EQ(N_VGetArrayPointer(clone_empty.get()), nullptr);
    EXPECT_EQ(N_VCloneEmpty_Serial(nullptr), nullptr);

    int lrw = 0, liw = 0;
    N_VSpace(made.get(), &lrw, &liw);
    EXPECT_EQ(lrw, 2);
    EXPECT_EQ(liw, 1);

    EXPECT_EQ(N_VCloneVectorArray(0, made.get()), nullptr);
    N_Vector* array = N_VCloneVectorArray_Serial(3, made.get());
    ASSERT_NE(array, nullptr);
    // The count must match the one used for cloning, since the array does not store its length.
    N_VDestroyVectorArray_Serial(array, 3);
}

// Non-positive arguments of the square root give 0 instead of NaN, and a negative integer power is
// the reciprocal, 1/8 for 2 to the power -3.
TEST(ScalarMath, EdgeValues) {
    EXPECT_EQ(RSqrt(-4.0), 0.0);
    EXPECT_EQ(RSqrt(0.0), 0.0);
    EXPECT_EQ(RSqrt(9.0), 3.0);
    EXPECT_EQ(RPowerR(0.0, 2.0), 0.0);
    EXPECT_EQ(RPowerI(2.0, -3), 0.125);
    EXPECT_EQ(RPowerI(3.0, 0), 1.0);
    EXPECT_EQ(RAbs(-2.5), 2.5);
    EXPECT_EQ(UNIT_ROUNDOFF, std::ldexp(1.0, -52));
}

// A matrix consists of several allocations, so it has to go back through DenseFreeMat and not
// through plain delete.
struct DenseDeleter {
    void operator()(_DenseMat* a) const { DenseFreeMat(a); }
};
using Matrix = std::unique_ptr<_DenseMat, DenseDeleter>;

// Writes through data[0] over all columns, which relies on the columns lying one after another in
// memory. {1, 3, 2, 4} becomes [[1, 2], [3, 4]]. The list should have exactly m * n values: more
// would run past the storage, fewer would leave entries unset.
Matrix make_matrix(int m, int n, std::initializer_list<double> column_major) {
    Matrix a(DenseAllocMat(m, n));
    int k = 0;
    for (double v : column_major) a->data[0][k++] = v;
    return a;
}

TEST(DenseMatrix, LuPivotingAndZeroPivots) {
    struct Case {
        const char* name;
        std::initializer_list<double> values;
        int result;
    };
    const Case cases[] = {
        {"zero first column", {0.0, 0.0, 1.0, 2.0}, 1},
        {"singular second pivot", {1.0, 1.0, 2.0, 2.0}, 2},
        {"regular", {1.0, 3.0, 2.0, 4.0}, 0},
    };
    for (const auto& c : cases) {
        Matrix a = make_matrix(2, 2, c.values);
        int p[2] = {-1, -1};
        // A zero pivot is reported by its column counted from 1, and 0 means success. In [[1, 2],
        // [1, 2]] elimination leaves 2 - 2 = 0 as the second pivot, hence 2.
        EXPECT_EQ(DenseGETRF(a.get(), p), c.result) << c.name;
    }
    Matrix a = make_matrix(2, 2, {1.0, 3.0, 2.0, 4.0});
    int p[2];
    ASSERT_EQ(DenseGETRF(a.get(), p), 0);
    // The larger entry 3 in row 1 is chosen as the first pivot, so the rows are swapped.
    EXPECT_EQ(p[0], 1);
    // [[1,2],[3,4]] x = [5, 11] has x = [1, 2].
    double b[2] = {5.0, 11.0};
    // The solution replaces b. After the swap, elimination gives (5 - 11/3) / (2 - 4/3) = 2 for
    // the second unknown and (11 - 4*2) / 3 = 1 for the first.
    DenseGETRS(a.get(), p, b);
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 2.0, 1e-15);
    EXPECT_EQ(DenseAllocMat(0, 3), nullptr);
    EXPECT_EQ(DenseAllocPiv(0), nullptr);
}

TEST(DenseMatrix, SolvesAgainstAnIndependentResidual) {
    // A 4x4 system: the residual of the computed solution must be at roundoff level.
    const double A[4][4] = {{4, -2, 1, 0.5}, {3, 6, -4, 2}, {2, 1, 8, -1}, {-1, 0.5, 2, 5}};
    Matrix a(DenseAllocMat(4, 4));
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) DENSE_ELEM(a.get(), i, j) = A[i][j];
    int p[4];
    ASSERT_EQ(DenseGETRF(a.get(), p), 0);
    // Kept apart from x, which the solve overwrites, just as A stays intact while its copy is
    // replaced by the factors.
    double rhs[4] = {1, -2, 3, 0.25};
    double x[4] = {1, -2, 3, 0.25};
    DenseGETRS(a.get(), p, x);
    for (int i = 0; i < 4; i++) {
        double r = -rhs[i];
        for (int j = 0; j < 4; j++) r += A[i][j] * x[j];
        EXPECT_NEAR(r, 0.0, 1e-14);
    }
}

TEST(DenseMatrix, ElementwiseHelpers) {
    Matrix a = make_matrix(2, 2, {1, 2, 3, 4});
    Matrix b(DenseAllocMat(2, 2));
    DenseCopy(a.get(), b.get());
    DenseScale(-2.0, b.get());
    // b now holds -2a + I: the diagonal gives -2*1 + 1 = -1 and -2*4 + 1 = -7. The unequal
    // off-diagonal values -4 and -6 would reveal swapped indices.
    DenseAddI(b.get());
    EXPECT_EQ(DENSE_ELEM(b.get(), 0, 0), -1.0);
    EXPECT_EQ(DENSE_ELEM(b.get(), 1, 0), -4.0);
    EXPECT_EQ(DENSE_ELEM(b.get(), 0, 1), -6.0);
    EXPECT_EQ(DENSE_ELEM(b.get(), 1, 1), -7.0);
    DenseZero(b.get());
    EXPECT_EQ(DENSE_ELEM(b.get(), 1, 1), 0.0);
}

}  // namespace
