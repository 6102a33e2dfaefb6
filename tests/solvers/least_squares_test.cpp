// Least squares in three parts against LAPACK's complete orthogonal solver.
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lapack_reference.h"
#include "vek_least_squares.h"

namespace solvers_test {
namespace {

// This is 2^-52, the spacing of doubles at 1. The solver must use the same threshold as the
// reference, or their ranks could differ; WorkspaceCoversLapacksNeeds checks that Init sets it.
constexpr double kRcond = 2.220446049250313e-16;

struct Reference {
    std::vector<double> x;
    // No computed rank is -1, so a call that fails to set it is noticed.
    lapack_int rank = -1;
};

// Both arguments are copies, because dgelsy_ overwrites the matrix with its factors and the
// right-hand side with the solution.
Reference Dgelsy(Matrix a, std::vector<double> b) {
    const lapack_int m = a.rows, n = a.columns, ldb = std::max({1, m, n});
    // b takes m values in and n values out, so it needs the larger length: for a 4 x 6 matrix it
    // grows from 4 to 6.
    b.resize(ldb);
    // A zero entry leaves its column free to be moved by the pivoting.
    std::vector<lapack_int> jpvt(std::max(n, 1), 0);
    Reference r;
    lapack_int info = 0, lwork = -1;
    double query = 0;
    // With lwork = -1 this call only reports the best workspace length, in query; the second call
    // does the work.
    dgelsy_(&m, &n, &kOneColumn, a.data.data(), &a.ld, b.data(), &ldb, jpvt.data(), &kRcond, &r.rank, &query, &lwork,
            &info);
    lwork = static_cast<lapack_int>(query);
    std::vector<double> work(std::max(lwork, 1));
    dgelsy_(&m, &n, &kOneColumn, a.data.data(), &a.ld, b.data(), &ldb, jpvt.data(), &kRcond, &r.rank, work.data(),
            &lwork, &info);
    // For m > n the entries after the first n are not part of the solution.
    b.resize(n);
    r.x = b;
    return r;
}

// A solver that owns its arrays, set up as its callers do.
struct OwnedSolver {
    // s points into the vectors next to it, so a copied OwnedSolver would still point into the
    // arrays of the one it was copied from.
    Matrix a;
    std::vector<double> rhs, work;
    std::vector<int32_t> pivots;
    LeastSquaresSolver s{};

    // The order matters: Init needs the sizes, and the length of work is known only after it. The
    // matrix is a copy, so the caller's stays as it was for the reference.
    explicit OwnedSolver(const Matrix& matrix) : a(matrix) {
        s.matrix = a.data.data();
        s.m = a.rows;
        s.n = a.columns;
        s.rightHandSideLength = std::max(a.rows, a.columns);
        LeastSquaresSolverInit(&s);
        work.resize(s.lwork);
        pivots.resize(std::max(s.n, 1));
        rhs.resize(std::max(s.rightHandSideLength, 1));
        s.work = work.data();
        s.columnPivots = pivots.data();
        s.rightHandSide = rhs.data();
    }
    std::vector<double> Solve(const std::vector<double>& b) {
        // rhs still holds the previous solution. For a 4 x 6 matrix b covers only the first four
        // entries, and the other two would keep old values.
        std::fill(rhs.begin(), rhs.end(), 0.0);
        std::copy(b.begin(), b.end(), rhs.begin());
        LeastSquaresSolverSolve(&s);
        // The solve works in place and leaves the n unknowns at the front.
        return {rhs.begin(), rhs.begin() + s.n};
    }
};

struct RankCase {
    int32_t m, n, rank;
    double magnitude;
};

class LeastSquaresAgainstDgelsy : public ::testing::TestWithParam<RankCase> {};

TEST_P(LeastSquaresAgainstDgelsy, OneFactorisationServesSeveralRightHandSides) {
    const RankCase c = GetParam();
    Matrix a = RankDeficient(c.m, c.n, c.rank, 1000 + c.m * 10 + c.n);
    // The magnitude is applied before OwnedSolver takes its copy, so solver and reference get the
    // same numbers.
    for (double& value : a.data) value *= c.magnitude;
    OwnedSolver solver(a);
    LeastSquaresSolverFactor(&solver.s);
    // The matrix is factored once, above, so a solve that damaged the factors would show at the
    // second or third seed. The third right-hand side, at 1e-300, lies below about 1e-292, where
    // dgelsy_ scales its data up.
    for (uint64_t seed : {1, 2, 3}) {
        std::vector<double> b = RandomVector(c.m, seed);
        for (double& value : b) value *= seed == 3 ? 1e-300 : 1.0;
        const Reference reference = Dgelsy(a, b);
        EXPECT_EQ(solver.s.rank, reference.rank);
        // The comparison is exact, without a tolerance: the solver has to round just as dgelsy_
        // does.
        EXPECT_EQ(solver.Solve(b), reference.x) << "right-hand side " << seed;
    }
}

// Tall, wide and square shapes, with and without full rank. The last two leave the range from
// about 1e-292 to 1e292 in which dgelsy_ does not scale the matrix.
INSTANTIATE_TEST_SUITE_P(Shapes, LeastSquaresAgainstDgelsy,
                         ::testing::Values(RankCase{6, 4, 2, 1.0}, RankCase{4, 6, 3, 1.0}, RankCase{5, 5, 3, 1.0},
                                           RankCase{5, 3, 3, 1.0}, RankCase{3, 5, 3, 1.0}, RankCase{7, 7, 1, 1.0},
                                           RankCase{5, 4, 2, 1e-300}, RankCase{4, 5, 2, 1e296}));

TEST(LeastSquares, ScaledMatricesUseTheScalingCodes) {
    Matrix tiny = RandomMatrix(3, 3, 4), huge = tiny;
    for (double& value : tiny.data) value *= 1e-300;
    for (double& value : huge.data) value *= 1e300;
    OwnedSolver small(tiny), large(huge);
    LeastSquaresSolverFactor(&small.s);
    LeastSquaresSolverFactor(&large.s);
    // Code 1 stands for a matrix scaled up from tiny values, 2 for one scaled down from huge ones.
    EXPECT_EQ(small.s.scaling, 1);
    EXPECT_EQ(large.s.scaling, 2);
}

TEST(LeastSquares, ZeroMatrixHasRankZeroAndAZeroSolution) {
    OwnedSolver solver(Matrix(3, 2));
    LeastSquaresSolverFactor(&solver.s);
    EXPECT_EQ(solver.s.rank, 0);
    // Every x fits a zero matrix equally well, and the shortest of them is zero, whatever the
    // right-hand side.
    EXPECT_EQ(solver.Solve({1, 2, 3}), std::vector<double>(2, 0.0));
}

TEST(LeastSquares, WorkspaceCoversLapacksNeeds) {
    for (const auto& [m, n] : {std::pair{1, 1}, {2, 7}, {7, 2}, {30, 30}}) {
        LeastSquaresSolver s{};
        s.m = m;
        s.n = n;
        s.rightHandSideLength = std::max(m, n);
        LeastSquaresSolverInit(&s);
        // This is the least that dgelsy_ asks for with one right-hand side: 2 + 21 + 1 = 24 for 2
        // x 7.
        EXPECT_GE(s.lwork, std::min(m, n) + 3 * n + 1);
        EXPECT_EQ(s.rcond, kRcond);
        EXPECT_GT(s.bignum, 1e290);
        EXPECT_DOUBLE_EQ(s.smlnum * s.bignum, 1.0);
    }
}

// Allocation requests as (element count, element size), each served with zeroed memory until the budget of
// successful requests is spent.
thread_local std::vector<std::pair<size_t, size_t>> gRequests;
// Despite its name it holds the requests still to be served. It is lowered on refused requests
// too, so it goes below zero and every later request also fails.
thread_local int gRequestsServed = 0;
void* BudgetAllocator(size_t count, size_t size) {
    // Refused requests are recorded as well.
    gRequests.emplace_back(count, size);
    return gRequestsServed-- > 0 ? calloc(count, size) : nullptr;
}

std::vector<std::pair<size_t, size_t>> SortedRequests() {
    std::vector<std::pair<size_t, size_t>> requests;
    // Empty requests are left out and the rest sorted, so the test depends neither on the order of
    // the allocations nor on whether empty arrays are asked for.
    for (const auto& request : gRequests)
        if (request.first > 0) requests.push_back(request);
    std::sort(requests.begin(), requests.end());
    return requests;
}

TEST(LeastSquares, MinimumNormWorkspaceHasTheLengthsOfItsSolve) {
    // v = 5 variables, k = 2 of them beyond the equations: the null-space basis and its copy (v x k reals), a
    // copy of the right-hand side (v reals), the workspace (35k + 32 reals) and the column pivots (k int32).
    constexpr int32_t v = 5, k = 2;
    MinNormWorkspace w{};
    gRequests.clear();
    gRequestsServed = 100;
    ASSERT_EQ(LeastSquaresSolverAlloc(&w, v, k, v * k, 35 * k + 32, BudgetAllocator), 0);
    // With v = 5 and k = 2, the basis and its copy have 5 * 2 = 10 reals each and the workspace 35
    // * 2 + 32 = 102.
    const std::vector<std::pair<size_t, size_t>> expected = {
        {2, sizeof(int32_t)}, {5, sizeof(double)}, {10, sizeof(double)}, {10, sizeof(double)}, {102, sizeof(double)}};
    EXPECT_EQ(SortedRequests(), expected);
    MinNormWorkspaceFree(&w);
    EXPECT_EQ(w.basis, nullptr);
    EXPECT_EQ(w.pivots, nullptr);

    // The default allocator: every entry exists and starts at zero (the sanitizer build checks the bounds).
    ASSERT_EQ(LeastSquaresSolverAlloc(&w, v, k, v * k, 35 * k + 32, nullptr), 0);
    for (int32_t i = 0; i < v * k; ++i) EXPECT_EQ(w.basis[i] + w.basisCopy[i], 0.0) << i;
    for (int32_t i = 0; i < v; ++i) EXPECT_EQ(w.rhsCopy[i], 0.0) << i;
    for (int32_t i = 0; i < 35 * k + 32; ++i) EXPECT_EQ(w.work[i], 0.0) << i;
    for (int32_t i = 0; i < k; ++i) EXPECT_EQ(w.pivots[i], 0) << i;
    MinNormWorkspaceFree(&w);

    EXPECT_EQ(LeastSquaresSolverAlloc(nullptr, v, k, v * k, 35 * k + 32, nullptr), 0); // no workspace: nothing
}

TEST(LeastSquares, MinimumNormWorkspaceLeavesArraysOfLengthZeroNull) {
    MinNormWorkspace w{};
    gRequestsServed = 100;
    ASSERT_EQ(LeastSquaresSolverAlloc(&w, 3, 0, 0, 0, BudgetAllocator), 0);
    // With k = 0 the copy of the right-hand side, three reals, is the only array that has a
    // length.
    EXPECT_NE(w.rhsCopy, nullptr);
    EXPECT_EQ(w.basis, nullptr);
    EXPECT_EQ(w.basisCopy, nullptr);
    EXPECT_EQ(w.work, nullptr);
    EXPECT_EQ(w.pivots, nullptr);
    MinNormWorkspaceFree(&w);
}

TEST(LeastSquares, MinimumNormWorkspaceReportsRunningOutOfMemoryAndStaysReleasable) {
    // There are five arrays, so budgets of 0 to 4 make a different one of them fail each time.
    for (int served = 0; served < 5; ++served) {
        MinNormWorkspace w{};
        gRequestsServed = served;
        EXPECT_EQ(LeastSquaresSolverAlloc(&w, 5, 2, 10, 102, BudgetAllocator), -1) << served;
        // Counting the pointers that are not null works because the record starts out zeroed.
        const int held = (w.basis != nullptr) + (w.basisCopy != nullptr) + (w.rhsCopy != nullptr) +
                         (w.work != nullptr) + (w.pivots != nullptr);
        EXPECT_EQ(held, served); // what was allocated stays in the record; the leak check sees it released
        MinNormWorkspaceFree(&w);
    }
}

}  // namespace
}  // namespace solvers_test
