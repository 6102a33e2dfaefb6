// The runtime's LU with zero-column exchange and its solves, against LAPACK and hand-computed examples.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "lapack_reference.h"
#include "vek_dense_lu.h"

namespace solvers_test {
namespace {

// Both triangles share the storage of a: U on and above the diagonal, L below it with its unit
// diagonal implied. ipiv and jpvt hold 1-based exchange partners, one per elimination step, not
// finished permutations.
struct Factors {
    Matrix a;
    std::vector<int32_t> ipiv, jpvt;
    int32_t info = 0;
};

// Factors a copy, so the caller keeps the original to rebuild or solve against. The pivot vectors
// hold min(m, n) entries, and at least one so that data() has an element to point to for an empty
// matrix.
Factors FactorColpiv(const Matrix& a, bool blocked) {
    Factors f{a, std::vector<int32_t>(std::max(1, std::min(a.rows, a.columns))),
              std::vector<int32_t>(std::max(1, std::min(a.rows, a.columns))), 0};
    if (blocked)
        DGETRF_COLPIV(&f.a.rows, &f.a.columns, f.a.data.data(), &f.a.ld, f.ipiv.data(), f.jpvt.data(), &f.info);
    else
        DGETF2_COLPIV(&f.a.rows, &f.a.columns, f.a.data.data(), &f.a.ld, f.ipiv.data(), f.jpvt.data(), &f.info);
    return f;
}

// Largest |P A Q - L U| for the factors of a.
double ReconstructionError(const Matrix& original, const Factors& f) {
    const int32_t m = original.rows, n = original.columns, mn = std::min(m, n);
    // The exchanges must be replayed in increasing j, since each one acts on the result of those
    // before it. With jpvt = {2, 2}, columns 1 and 2 swap first and column 2 then stays in place.
    Matrix paq = original;
    for (int32_t j = 0; j < mn; ++j)
        for (int32_t c = 0; c < n; ++c) std::swap(paq(j, c), paq(f.ipiv[j] - 1, c));
    for (int32_t j = 0; j < mn; ++j)
        for (int32_t r = 0; r < m; ++r) std::swap(paq(r, j), paq(r, f.jpvt[j] - 1));
    double worst = 0;
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j) {
            double sum = 0;
            // L has nothing right of its diagonal and U nothing below it, so only k up to the
            // smaller of i and j contributes. The limit mn - 1 covers the rows or columns beyond
            // the square part, and k == i takes L's implied 1 instead of the stored entry, which
            // belongs to U.
            for (int32_t k = 0; k <= std::min({i, j, mn - 1}); ++k)
                sum += (k == i ? 1.0 : f.a(i, k)) * f.a(k, j);
            worst = std::max(worst, fabs(sum - paq(i, j)));
        }
    return worst;
}

// ld is the distance between column starts and must be at least m; a larger value leaves padding
// rows below the matrix.
struct Shape {
    int32_t m, n, ld;
};

class UnblockedAgainstLapack : public ::testing::TestWithParam<Shape> {};

TEST_P(UnblockedAgainstLapack, IsBitForBitTheSameOnRegularMatrices) {
    const Shape s = GetParam();
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        const Matrix a = RandomMatrix(s.m, s.n, seed * 977 + s.m, s.ld);
        Matrix reference = a;
        std::vector<lapack_int> ipiv(std::min(s.m, s.n));
        // The impossible start value shows up in the comparison below if LAPACK does not set info.
        lapack_int info = -99;
        dgetf2_(&reference.rows, &reference.columns, reference.data.data(), &reference.ld, ipiv.data(), &info);
        const Factors f = FactorColpiv(a, false);
        ASSERT_EQ(f.info, info);
        // Compares the whole storage by bytes, so a changed padding row or a zero of the other
        // sign also fails, which a comparison with a tolerance would let through.
        EXPECT_EQ(memcmp(f.a.data.data(), reference.data.data(), a.data.size() * sizeof(double)), 0);
        for (int32_t j = 0; j < std::min(s.m, s.n); ++j) {
            EXPECT_EQ(f.ipiv[j], ipiv[j]);
            // A column with a usable pivot is not exchanged, so each entry is its own 1-based
            // number.
            EXPECT_EQ(f.jpvt[j], j + 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, UnblockedAgainstLapack,
                         ::testing::Values(Shape{1, 1, 1}, Shape{2, 2, 2}, Shape{5, 5, 5}, Shape{6, 6, 9},
                                           Shape{9, 4, 9}, Shape{4, 9, 6}, Shape{17, 17, 17}, Shape{33, 30, 40}));

TEST(DenseLu, BlockedFormMatchesLapackOnRegularMatrices) {
    for (const Shape s : {Shape{4, 4, 4}, Shape{12, 7, 12}, Shape{7, 12, 7}, Shape{40, 40, 41}}) {
        const Matrix a = RandomMatrix(s.m, s.n, 31 + s.n, s.ld);
        Matrix reference = a;
        std::vector<lapack_int> ipiv(std::min(s.m, s.n));
        lapack_int info = -99;
        dgetrf_(&reference.rows, &reference.columns, reference.data.data(), &reference.ld, ipiv.data(), &info);
        const Factors f = FactorColpiv(a, true);
        EXPECT_EQ(f.info, 0);
        for (int32_t j = 0; j < std::min(s.m, s.n); ++j) {
            EXPECT_EQ(f.ipiv[j], ipiv[j]);
            EXPECT_EQ(f.jpvt[j], j + 1);
        }
        // Blocking may group the updates differently from LAPACK and so round differently. The
        // pivots must still agree exactly, but the factors only to 1e-12, and only the m used rows
        // are compared.
        for (int32_t j = 0; j < s.n; ++j)
            for (int32_t i = 0; i < s.m; ++i) EXPECT_NEAR(f.a(i, j), reference(i, j), 1e-12);
    }
}

TEST(DenseLu, PanelsOfLargeMatricesFactorRegularAndSingularMatrices) {
    for (const Shape s : {Shape{150, 150, 150}, Shape{160, 110, 161}, Shape{110, 160, 110}}) {
        Matrix a = RandomMatrix(s.m, s.n, 7 + s.m, s.ld);
        Factors f = FactorColpiv(a, true);
        EXPECT_EQ(f.info, 0);
        EXPECT_LT(ReconstructionError(a, f), 1e-11);
        // Zero-based columns 3, 70 and 71 are zero from the start, while column 100 becomes
        // dependent only once its twin, column 5, has been eliminated. The indices stay below 110,
        // the smallest column count here. The factors must still reproduce the matrix when info is
        // positive.
        for (int32_t i = 0; i < s.m; ++i) a(i, 3) = a(i, 70) = a(i, 71) = 0.0, a(i, 100) = a(i, 5);
        f = FactorColpiv(a, true);
        EXPECT_GT(f.info, 0);
        EXPECT_LT(ReconstructionError(a, f), 1e-11);
    }
}

// A = [0 1; 0 1]. Step 1 finds column 1 zero and swaps in column 2, giving pivot 1 and multiplier
// 1. What remains is zero, so step 2 has no partner but itself and info names pivot 2.
TEST(DenseLu, ZeroFirstColumnIsExchanged) {
    Matrix a(2, 2);
    a(0, 1) = a(1, 1) = 1.0;
    for (bool blocked : {false, true}) {
        const Factors f = FactorColpiv(a, blocked);
        EXPECT_EQ(f.jpvt[0], 2);
        EXPECT_EQ(f.jpvt[1], 2);
        EXPECT_EQ(f.info, 2);
        EXPECT_LT(ReconstructionError(a, f), 1e-15);
    }
}

TEST(DenseLu, SolveWithRegularFactorsIsLapacksSolve) {
    const int32_t n = 6, nrhs = 3;
    const Matrix a = RandomMatrix(n, n, 99, 8);
    const Factors f = FactorColpiv(a, true);
    // The lower-case "c" checks that case is ignored, and that the conjugate transpose equals the
    // transpose for real data.
    for (const char* trans : {"N", "T", "c"}) {
        Matrix b = RandomMatrix(n, nrhs, 5, 7), reference = b;
        int32_t info = 0;
        DGETRS_COLPIV(trans, &n, &nrhs, f.a.data.data(), &f.a.ld, f.ipiv.data(), f.jpvt.data(), b.data.data(), &b.ld,
                      &info);
        lapack_int referenceInfo = 0;
        // LAPACK's solve knows nothing of jpvt; it can take these factors only because no column
        // was exchanged. The trailing 1 is the hidden Fortran length of trans.
        dgetrs_(trans, &n, &nrhs, f.a.data.data(), &f.a.ld, f.ipiv.data(), reference.data.data(), &reference.ld,
                &referenceInfo, 1);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(b.data, reference.data) << trans;
    }
}

struct SingularSolve {
    const char* trans;
    double b[2];
    int32_t info;
    double x[2];
};

// Pivoting on the 2 gives U = [2 2; 0 0] and multiplier 0.5. For b = (2, 5) the exchanged
// right-hand side is (5, 2), and elimination leaves 2 - 2.5 = -0.5 against the zero pivot: info
// becomes 2, x2 is set to 0 and x1 = 5 / 2. For (2, 4) the remainder is 0, so the same zeroing is
// a valid solution and info is 0.
TEST(DenseLu, SingularSolveZeroesPivotsAndNamesTheInconsistentRow) {
    // A = [1 1; 2 2]: rank 1, zero second pivot.
    Matrix a(2, 2);
    a(0, 0) = 1, a(1, 0) = 2, a(0, 1) = 1, a(1, 1) = 2;
    const Factors f = FactorColpiv(a, false);
    ASSERT_EQ(f.info, 2);
    const SingularSolve cases[] = {
        {"N", {2, 4}, 0, {2, 0}},   // A (1, 1)
        {"N", {2, 5}, 2, {2.5, 0}}, // no solution
        {"T", {3, 3}, 0, {0, 1.5}}, // A^T (1, 1)
        {"T", {3, 4}, 2, {0, 1.5}},
    };
    const int32_t n = 2, nrhs = 1;
    for (const SingularSolve& c : cases) {
        double b[2] = {c.b[0], c.b[1]};
        // info goes in as the factorisation's result and comes back as the solve's, so each case
        // starts again from f.info.
        int32_t info = f.info;
        DGETRS_COLPIV(c.trans, &n, &nrhs, f.a.data.data(), &f.a.ld, f.ipiv.data(), f.jpvt.data(), b, &n, &info);
        EXPECT_EQ(info, c.info) << c.trans << c.b[1];
        EXPECT_EQ(b[0], c.x[0]) << c.trans << c.b[1];
        EXPECT_EQ(b[1], c.x[1]) << c.trans << c.b[1];
    }
}

// The factors belong to the exchanged columns, so the solve first yields (3, 0). Undoing the
// exchange moves the 3 back to x2; without it the result would be wrong although info is 0.
TEST(DenseLu, SingularSolveRestoresTheVariableOrderAfterAColumnExchange) {
    // A = [0 1; 0 1], b = (3, 3): x2 = 3, x1 free and zero.
    Matrix a(2, 2);
    a(0, 1) = a(1, 1) = 1.0;
    const Factors f = FactorColpiv(a, false);
    double b[2] = {3, 3};
    int32_t info = f.info;
    const int32_t n = 2, nrhs = 1;
    DGETRS_COLPIV("N", &n, &nrhs, f.a.data.data(), &f.a.ld, f.ipiv.data(), f.jpvt.data(), b, &n, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b[0], 0.0);
    EXPECT_EQ(b[1], 3.0);
}

TEST(DenseLu, TriangularSolveIsBlasOnEveryRegularCombination) {
    const int32_t m = 5, n = 3;
    for (const char* side : {"L", "R"})
        for (const char* uplo : {"U", "L"})
            for (const char* trans : {"N", "T"})
                for (const char* diag : {"N", "U"})
                    for (double alpha : {1.0, -0.5}) {
                        // The triangle multiplies from the left or the right, so its order is the
                        // row count m or the column count n of b.
                        const int32_t k = *side == 'L' ? m : n;
                        Matrix a = RandomMatrix(k, k, 11);
                        // The match with BLAS holds only for nonzero pivots, because a zero pivot
                        // zeroes the unknown instead of dividing.
                        for (int32_t i = 0; i < k; ++i) a(i, i) += 3.0;
                        Matrix b = RandomMatrix(m, n, 12), reference = b;
                        int32_t info = -1;
                        DTRSM_INFO(side, uplo, trans, diag, &m, &n, &alpha, a.data.data(), &a.ld, b.data.data(), &b.ld,
                                   &info);
                        // The four trailing ones are the hidden Fortran lengths of the four
                        // character arguments.
                        dtrsm_(side, uplo, trans, diag, &m, &n, &alpha, a.data.data(), &a.ld, reference.data.data(),
                               &reference.ld, 1, 1, 1, 1);
                        EXPECT_EQ(info, 0);
                        EXPECT_EQ(b.data, reference.data) << side << uplo << trans << diag << alpha;
                    }
}

TEST(DenseLu, TriangularSolveWithZeroAlphaZeroesTheRightHandSide) {
    const int32_t m = 2, n = 2;
    const double alpha = 0.0;
    Matrix a = RandomMatrix(2, 2, 1), b = RandomMatrix(2, 2, 2);
    int32_t info = 0;
    DTRSM_INFO("L", "U", "N", "N", &m, &n, &alpha, a.data.data(), &a.ld, b.data.data(), &b.ld, &info);
    EXPECT_EQ(b.data, std::vector<double>(4, 0.0));
}

TEST(DenseLu, TriangularSolveReportsTheSmallestAndTheLargestInconsistentRow) {
    // U = diag(0, 1, 0) with ones above: back substitution meets row 3 first, then row 1.
    Matrix u(3, 3);
    u(1, 1) = 1;
    u(0, 1) = u(0, 2) = u(1, 2) = 1;
    const int32_t m = 3, n = 1;
    const double one = 1.0;
    double b[3] = {5, 1, 2};
    int32_t info = 0;
    // Row 3 has pivot 0 against 2, so x3 = 0 and info is 3. Row 2 gives x2 = 1. Row 1 is left with
    // 5 - 1 = 4 against pivot 0, so x1 = 0 and info is overwritten with 1: the last inconsistent
    // row met is the one reported.
    DTRSM_INFO("L", "U", "N", "N", &m, &n, &one, u.data.data(), &u.ld, b, &m, &info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(b[0], 0.0);
    EXPECT_EQ(b[1], 1.0);
    EXPECT_EQ(b[2], 0.0);
    double bt[3] = {1, 1, 7};
    // The transposed solve runs forwards: row 1 fails with 1 against pivot 0, x2 = 1, and row 3 is
    // left with 7 - 1 = 6. The last failure is now the largest row.
    DTRSM_INFO("L", "U", "T", "N", &m, &n, &one, u.data.data(), &u.ld, bt, &m, &info);
    EXPECT_EQ(info, 3);
}

TEST(DenseLu, ColumnInterchanges) {
    Matrix a = RandomMatrix(3, 4, 3), expected = a;
    // Entries are applied in order from first to last, so original column 1 moves to place 3 and
    // then to place 4, giving the order 3, 2, 4, 1. Entry 2 is a swap with itself, and the fourth
    // entry lies beyond last.
    const int32_t jpvt[] = {3, 2, 4, 4};
    const int32_t rows = 3, first = 1, last = 3;
    DLASWP_COLS(&rows, a.data.data(), &a.ld, &first, &last, jpvt);
    for (int32_t i = 0; i < 3; ++i) {
        std::swap(expected(i, 0), expected(i, 2));
        std::swap(expected(i, 2), expected(i, 3));
    }
    EXPECT_EQ(a.data, expected.data);
}

// ---- minimum norm -----------------------------------------------------------------------------------------------

struct MinNormRun {
    std::vector<double> x;
    int32_t info = 0;
};

MinNormRun MinNorm(const Matrix& a, std::vector<double> b, double tol = 1e-13) {
    // k is the number of surplus variables, the dimension of the null space when a wide matrix has
    // full row rank; it is 0 for square and tall ones. It sizes the workspaces, which keep at
    // least one element.
    const int32_t m = a.rows, n = a.columns, k = std::max(n - m, 0);
    Factors f = FactorColpiv(a, true);
    std::vector<double> basis(std::max(1, n * k)), basisCopy(basis.size()), rhsCopy(std::max(n, 1)),
        work(35 * k + 32);
    std::vector<int32_t> pivots(std::max(k, 1));
    // b carries m right-hand sides in and n unknowns out, so it needs room for the larger count.
    b.resize(std::max(m, n));
    MinNormRun run;
    // No leading dimension is passed, so the matrix must be stored without padding rows.
    DGETRS_MINNORM(&f.a.rows, &f.a.columns, f.a.data.data(), f.ipiv.data(), f.jpvt.data(), b.data(), &run.info,
                   basis.data(), basisCopy.data(), rhsCopy.data(), work.data(), pivots.data(), &tol);
    run.x = b;
    return run;
}

TEST(MinimumNorm, OneEquationInTwoVariables) {
    Matrix a(1, 2);
    a(0, 0) = a(0, 1) = 1;
    const MinNormRun run = MinNorm(a, {2});
    EXPECT_EQ(run.info, 0);
    EXPECT_DOUBLE_EQ(run.x[0], 1.0);
    EXPECT_DOUBLE_EQ(run.x[1], 1.0);
}

TEST(MinimumNorm, UnderdeterminedSystemsMatchLapacksLeastSquares) {
    for (const Shape s : {Shape{2, 4, 2}, Shape{3, 7, 3}, Shape{5, 6, 5}}) {
        // With full row rank the minimum-norm solution is unique, which is why two different
        // algorithms can be compared entry by entry.
        const Matrix a = RandomMatrix(s.m, s.n, 40 + s.n);
        const std::vector<double> b = RandomVector(s.m, 41);
        const MinNormRun run = MinNorm(a, b);
        Matrix reference = a;
        std::vector<double> rb = b;
        // dgelsy also returns its n unknowns in the right-hand side, so that is lengthened from m
        // to n.
        rb.resize(s.n);
        std::vector<lapack_int> jpvt(s.n, 0);
        lapack_int rank = 0, info = 0, lwork = -1;
        const double rcond = 1e-14;
        double query = 0;
        // With lwork = -1 this call only reports the best workspace size in query; the second call
        // solves. The zeros in jpvt leave every column free to be pivoted.
        dgelsy_(&s.m, &s.n, &kOneColumn, reference.data.data(), &reference.ld, rb.data(), &s.n, jpvt.data(), &rcond,
                &rank, &query, &lwork, &info);
        std::vector<double> work(static_cast<size_t>(query));
        lwork = static_cast<lapack_int>(query);
        dgelsy_(&s.m, &s.n, &kOneColumn, reference.data.data(), &reference.ld, rb.data(), &s.n, jpvt.data(), &rcond,
                &rank, work.data(), &lwork, &info);
        EXPECT_EQ(run.info, 0);
        for (int32_t i = 0; i < s.n; ++i) EXPECT_NEAR(run.x[i], rb[i], 1e-12) << s.m << "x" << s.n;
    }
}

TEST(MinimumNorm, ExtraEquationsMustHold) {
    Matrix a(3, 1);
    a(0, 0) = 1, a(1, 0) = 2, a(2, 0) = 3;
    MinNormRun run = MinNorm(a, {1, 2, 3});
    EXPECT_EQ(run.info, 0);
    EXPECT_DOUBLE_EQ(run.x[0], 1.0);
    // The first two equations still give x = 1 but the third needs 4/3, so no x fits and info must
    // be nonzero.
    run = MinNorm(a, {1, 2, 4});
    EXPECT_EQ(run.info, 3);
}

}  // namespace
}  // namespace solvers_test
