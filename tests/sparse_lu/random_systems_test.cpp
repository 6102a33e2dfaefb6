// Random sparse systems of several sizes, densities and patterns, some rank-deficient, against LAPACK's dense
// solve; bit-exact replay of the first factorisation; replay on new values; regeneration after a small pivot;
// kernel bases of the rank-deficient ones.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "sparse_lu_test_support.h"

using namespace sparse_test;

namespace {

// The first three kinds give regular matrices; each of the other four lacks exactly one rank.
enum class Kind { Scattered, Banded, Blocks, EmptyLastLine, EmptyMiddleLine, EmptyColumn, SumOfLines };

struct Case {
    const char* name;
    int n;
    double density;  // scattered elements; band half-width for Banded
    Kind kind;
    unsigned seed;
};

const Case kCases[] = {
    {"dense_5", 5, 1.0, Kind::Scattered, 1},
    {"scattered_20", 20, 0.1, Kind::Scattered, 2},
    {"scattered_50", 50, 0.3, Kind::Scattered, 3},
    {"dense_50", 50, 1.0, Kind::Scattered, 4},
    {"scattered_120", 120, 0.03, Kind::Scattered, 5},
    {"banded_50", 50, 2, Kind::Banded, 6},
    {"banded_200", 200, 3, Kind::Banded, 7},
    {"blocks_60", 60, 0.05, Kind::Blocks, 8},
    {"empty_last_line_20", 20, 0.2, Kind::EmptyLastLine, 9},
    {"empty_middle_line_50", 50, 0.1, Kind::EmptyMiddleLine, 10},
    {"empty_column_30", 30, 0.2, Kind::EmptyColumn, 11},
    {"sum_of_lines_40", 40, 0.15, Kind::SumOfLines, 12},
    {"sum_of_lines_dense_12", 12, 1.0, Kind::SumOfLines, 13},
};

constexpr double kRankTolerance = 1e-10;  // pivots of rank-deficient cases below it count as zero
// It divides the 60 lines of the Blocks case into twelve full blocks.
constexpr int kBlockSize = 5;

// Written as an exclusion: a kind added to the enumeration counts as rank-deficient until it is
// named here.
bool rank_deficient(Kind k) { return k != Kind::Scattered && k != Kind::Banded && k != Kind::Blocks; }

// SumOfLines is left out. Its lines depend on each other only through their values, and rounding
// can leave a tiny pivot where these three kinds give an exact zero.
bool structurally_singular(Kind k) {
    return k == Kind::EmptyLastLine || k == Kind::EmptyMiddleLine || k == Kind::EmptyColumn;
}

struct System {
    // Both members describe the same matrix, so whoever changes one has to change the other, as
    // the kernel test does.
    std::vector<Row> rows;
    std::vector<double> a;  // column-major dense copy
};

// Pattern of the case; values in [-1, 1] with a permuted set of elements in 1 .. 2 (random sign) so that the
// matrix is structurally regular without a diagonal.
System make_system(const Case& c, std::mt19937& rng) {
    const int n = c.n;
    std::uniform_real_distribution<double> value(-1.0, 1.0), strong(1.0, 2.0), unit(0.0, 1.0);
    std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
    // Kept apart from the values because a stored element may be zero: the pattern decides what
    // goes into the rows.
    std::vector<char> present(static_cast<std::size_t>(n) * n, 0);
    auto at = [&](int i, int j) { return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n; };
    std::vector<int> perm(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        perm[static_cast<std::size_t>(i)] = i;
    }
    // Banded and Blocks keep the identity, so their strong elements lie on the diagonal, inside
    // the band or the block.
    if (c.kind != Kind::Banded && c.kind != Kind::Blocks) {
        std::shuffle(perm.begin(), perm.end(), rng);
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            bool on = false;
            switch (c.kind) {
                // A density of 2 means two diagonals on each side of the main one.
                case Kind::Banded: on = std::abs(i - j) <= static_cast<int>(c.density); break;
                // Inside a block no random number is drawn, so the draws that follow depend on the
                // kind as well as on the seed.
                case Kind::Blocks: on = i / kBlockSize == j / kBlockSize || unit(rng) < c.density; break;
                default: on = unit(rng) < c.density; break;
            }
            if (on) {
                present[at(i, j)] = 1;
                d[at(i, j)] = value(rng);
            }
        }
        // perm names each column once, so every line and every column gets one strong element. It
        // replaces whatever the loop above put in that place.
        const int j = perm[static_cast<std::size_t>(i)];
        present[at(i, j)] = 1;
        d[at(i, j)] = (unit(rng) < 0.5 ? -1.0 : 1.0) * strong(rng);
    }
    // The line or column to be spoiled, 20 for n = 40. For SumOfLines it must be neither 0 nor 1,
    // the lines that are added, so n has to be at least 4.
    const int r = n / 2;
    switch (c.kind) {
        case Kind::EmptyLastLine:
        case Kind::EmptyMiddleLine: {
            const int line = c.kind == Kind::EmptyLastLine ? n - 1 : r;
            for (int j = 0; j < n; ++j) {
                present[at(line, j)] = 0;
                d[at(line, j)] = 0.0;
            }
            break;
        }
        case Kind::EmptyColumn:
            for (int i = 0; i < n; ++i) {
                present[at(i, r)] = 0;
                d[at(i, r)] = 0.0;
            }
            break;
        case Kind::SumOfLines:
            for (int j = 0; j < n; ++j) {
                // The pattern is the union of the two lines, so a sum that happens to be zero is
                // still stored.
                present[at(r, j)] = present[at(0, j)] | present[at(1, j)];
                d[at(r, j)] = d[at(0, j)] + d[at(1, j)];
            }
            break;
        default: break;
    }
    System s{std::vector<Row>(static_cast<std::size_t>(n)), d};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (present[at(i, j)] != 0) {
                // The elements come out line by line with rising columns. The tests below write
                // new values straight into A.m.value and rely on this order.
                s.rows[static_cast<std::size_t>(i)].emplace_back(j, d[at(i, j)]);
            }
        }
    }
    return s;
}

std::vector<double> multiply(const std::vector<double>& a, int n, const std::vector<double>& x) {
    // With a zero right-hand side, only the product is left of the residual.
    return residual(a, n, n, x, std::vector<double>(static_cast<std::size_t>(n), 0.0));
}

// The rounding error to expect of a backward stable solve: n times the machine precision times
// (norm of A times norm of x, plus norm of b), with the largest line sum as the norm of A. With n
// = 50, norms of 30 for A and b and 1 for x, it is about 6.7e-13.
double residual_scale(const std::vector<double>& a, int n, const std::vector<double>& x, const std::vector<double>& b) {
    double anorm = 0.0;
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j) {
            row += std::fabs(a[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n]);
        }
        anorm = std::fmax(anorm, row);
    }
    return n * std::numeric_limits<double>::epsilon() * (anorm * norm_inf(x) + norm_inf(b));
}

// b is taken by value because the solver gets a writable pointer to it; the caller still needs its
// own for the residual.
std::vector<double> solve(const MA_SparseMatrix& A, const MA_LequSparseState& S, std::vector<double> b, int& result) {
    std::vector<double> x(static_cast<std::size_t>(A.ncol));
    result = MA_LequSparseSolve(&A, &S, b.data(), x.data());
    return x;
}

// Solves A x = b sparse and dense; the sparse residual must be of the order of LAPACK's.
void expect_like_lapack(const MA_SparseMatrix& A, const MA_LequSparseState& S, const std::vector<double>& a, int n,
                        const std::vector<double>& b, const char* what) {
    int result = -1;
    const std::vector<double> x = solve(A, S, b, result);
    EXPECT_EQ(result, MA_SOLVE_DONE) << what;
    std::vector<double> xl(b);
    // A failing ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(lapack_solve(a, n, xl), 0) << what;
    // The scale comes from LAPACK's solution, so a sparse solution that is far too large cannot
    // widen its own bound.
    const double scale = residual_scale(a, n, xl, b);
    EXPECT_LT(norm_inf(residual(a, n, n, x, b)), 100.0 * scale) << what;
    // The dense solution has to meet the same bound. If it fails too, the system is at fault
    // rather than the sparse solver.
    EXPECT_LT(norm_inf(residual(a, n, n, xl, b)), 100.0 * scale) << what;
    std::vector<double> diff(x);
    for (std::size_t i = 0; i < diff.size(); ++i) {
        diff[i] -= xl[i];
    }
    // The bound is much looser than those on the residuals, because the condition of the matrix
    // magnifies the rounding errors in x.
    EXPECT_LT(norm_inf(diff), 1e-8 * (1.0 + norm_inf(xl))) << what;
}

class RandomSystems : public ::testing::TestWithParam<Case> {};

TEST_P(RandomSystems, SolveReplayAndKernel) {
    const Case& c = GetParam();
    const int n = c.n;
    std::mt19937 rng(c.seed);
    const System sys = make_system(c, rng);
    Sparse A, pattern;
    LuState S;
    if (rank_deficient(c.kind)) {
        // It has to be set before the codes are generated, since the rank is decided there. In
        // SumOfLines, rounding can leave a small value where the last pivot should be zero.
        S.s.piv_abs_tol = kRankTolerance;
    }
    // A capacity of n * n has room for every element that elimination can fill in.
    fill(A.m, sys.rows, n, n * n);
    // Generating the codes works in the arrays of A, so the original is kept here for the restarts
    // below.
    ASSERT_EQ(MA_CopySparse(&A.m, &pattern.m, 0), 0);
    // The count before any fill-in. The original elements keep these first places, and the
    // fill-ins come after them.
    const int nel0 = A.m.nel;

    const int generated = MA_LequSparseCodegen(&A.m, &S.s, stdout);
    ASSERT_EQ(generated, rank_deficient(c.kind) ? MA_CODEGEN_SINGULAR : MA_CODEGEN_FULL_RANK);
    ASSERT_EQ(S.s.rank, rank_deficient(c.kind) ? n - 1 : n);
    ASSERT_EQ(S.s.codesValid, 1);

    // Right-hand side from a known solution, so that it is consistent in every case.
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x0(static_cast<std::size_t>(n));
    for (double& v : x0) {
        v = value(rng);
    }
    // A right-hand side made as a product lies in the range of A, so the singular systems have a
    // solution too.
    const std::vector<double> b = multiply(sys.a, n, x0);
    if (!rank_deficient(c.kind)) {
        expect_like_lapack(A.m, S.s, sys.a, n, b, "first generation");
    } else {
        int result = -1;
        const std::vector<double> x = solve(A.m, S.s, b, result);
        EXPECT_EQ(result, MA_SOLVE_DONE);
        // The last column in the pivot order is the one left without a pivot; the solver sets its
        // unknown to zero.
        EXPECT_EQ(x[static_cast<std::size_t>(S.s.jsort[n - 1])], 0.0);  // the free variable
        EXPECT_LT(norm_inf(residual(sys.a, n, n, x, b)), 1e3 * residual_scale(sys.a, n, x, b));
        std::vector<double> off(b);
        // This entry belongs to a line that elimination reduced to zero. Changing it alone takes b
        // out of the range of A, which the solver must report.
        off[static_cast<std::size_t>(S.s.zeroPositions[0])] += 1.0;
        solve(A.m, S.s, off, result);
        EXPECT_EQ(result, MA_SOLVE_INCONSISTENT);
        if (structurally_singular(c.kind)) {
            std::vector<double> xl(b);
            // A positive return is LAPACK's report of a pivot that is exactly zero.
            EXPECT_GT(lapack_solve(sys.a, n, xl), 0);
        }
        Sparse K;
        ASSERT_EQ(MA_LequSparseKernel(&A.m, &S.s, &K.m, nullptr), 0);
        ASSERT_EQ(K.m.nlin, n);
        ASSERT_EQ(K.m.ncol, 1);
        const std::vector<double> k(K.m.value, K.m.value + n);
        // The free variable is set to 1, which fixes the scale of the kernel vector.
        EXPECT_EQ(k[static_cast<std::size_t>(S.s.jsort[n - 1])], 1.0);
        // The single zero passed as b makes its norm vanish, so only A and k determine the bound.
        EXPECT_LT(norm_inf(multiply(sys.a, n, k)), 1e3 * residual_scale(sys.a, n, k, std::vector<double>(1, 0.0)));
    }

    // Replaying on the original values reproduces the factors bit for bit, whatever the fill-ins held.
    const std::vector<double> factors(A.m.value, A.m.value + A.m.nel);
    const std::vector<int> columns(A.m.col, A.m.col + A.m.nel);
    std::memcpy(A.m.value, pattern.m.value, sizeof(double) * static_cast<std::size_t>(nel0));
    for (int e = nel0; e < A.m.nel; ++e) {
        // A replay that read a fill-in before writing it would carry the NaN into the factors and
        // fail the comparison below.
        A.m.value[e] = std::numeric_limits<double>::quiet_NaN();
    }
    S.s.decomp_piv_scope = 0.0;
    ASSERT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_DONE);
    // Comparing the bytes is stricter than comparing values: it also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(A.m.value, factors.data(), sizeof(double) * factors.size()), 0);
    EXPECT_EQ(std::vector<int>(A.m.col, A.m.col + A.m.nel), columns);
    // What follows expects full rank and a dense solution to compare with.
    if (rank_deficient(c.kind)) {
        return;
    }

    // New values on the same pattern: the replay serves them, or reports a small pivot and the codes are made anew.
    S.s.decomp_piv_scope = 1e-4;
    std::uniform_real_distribution<double> factor(0.5, 1.5);
    std::vector<Row> freshRows = sys.rows;
    std::vector<double> newValues;
    for (Row& r : freshRows) {
        for (auto& [col, v] : r) {
            // The factor lies between 0.5 and 1.5, so signs stay as they are and the strong
            // elements do not vanish.
            v *= factor(rng);
            newValues.push_back(v);
        }
    }
    const std::vector<double> freshDense = dense(freshRows, n);
    // This covers just the original elements; the fill-ins behind them keep old values, which the
    // replay has to overwrite.
    std::memcpy(A.m.value, newValues.data(), sizeof(double) * newValues.size());
    // A refused replay may have overwritten part of the values. So the pattern is copied back
    // first, again with room for fill-ins, then the new values are put in and the codes generated.
    if (MA_LequSparseDecomp(&A.m, &S.s) == MA_DECOMP_SMALL_PIVOT) {
        ASSERT_EQ(MA_CopySparse(&pattern.m, &A.m, n * n), 0);
        std::memcpy(A.m.value, newValues.data(), sizeof(double) * newValues.size());
        ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    }
    expect_like_lapack(A.m, S.s, freshDense, n, multiply(freshDense, n, x0), "new values");

    // A first pivot far below the replay's scope: the replay refuses, and regenerated codes pivot elsewhere.
    ASSERT_EQ(MA_CopySparse(&pattern.m, &A.m, n * n), 0);
    // The branch above may have chosen other pivots, so the codes are made again from the original
    // values before the first pivot is read.
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    // The first code is the place of the first pivot among the stored elements, so it can index
    // the values directly.
    const int firstPivot = S.s.decCode[0];
    std::vector<double> tiny(pattern.m.value, pattern.m.value + nel0);
    // The scope is still 1e-4, and 1e-7 is far below it.
    tiny[static_cast<std::size_t>(firstPivot)] = 1e-7;
    std::memcpy(A.m.value, tiny.data(), sizeof(double) * tiny.size());
    ASSERT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_SMALL_PIVOT);
    ASSERT_EQ(MA_CopySparse(&pattern.m, &A.m, n * n), 0);
    std::memcpy(A.m.value, tiny.data(), sizeof(double) * tiny.size());
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    int pivotLine = 0;
    while (pattern.m.startline[pivotLine + 1] <= firstPivot) {
        ++pivotLine;
    }
    if (pattern.m.startline[pivotLine + 1] - pattern.m.startline[pivotLine] > 1) {
        EXPECT_NE(S.s.decCode[0], firstPivot);  // a lone element stays the candidate of its line
    }
    std::vector<Row> tinyRows = sys.rows;
    int k = 0;
    for (Row& r : tinyRows) {
        for (auto& [col, v] : r) {
            // k runs on across the lines, in the order in which the values are stored.
            v = tiny[static_cast<std::size_t>(k++)];
        }
    }
    // b still comes from the original matrix. That does no harm, as the changed matrix is regular
    // and has a solution for any b.
    expect_like_lapack(A.m, S.s, dense(tinyRows, n), n, b, "regenerated");
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, RandomSystems, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SparseLuRegeneration, SmallReplayedPivotMovesThePivot) {
    const std::vector<Row> rows = {{{0, 2.0}, {1, 1.0}}, {{0, 4.0}, {1, 5.0}}};
    Sparse A, pattern;
    LuState S;
    fill(A.m, rows, 2);
    ASSERT_EQ(MA_CopySparse(&A.m, &pattern.m, 0), 0);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    ASSERT_EQ(S.s.jsort[0], 0);
    // In the order of storage: only the first element changes, from 2 to 1e-6, and it was the
    // first pivot.
    const double values[] = {1e-6, 1.0, 4.0, 5.0};
    std::copy(std::begin(values), std::end(values), A.m.value);
    ASSERT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_SMALL_PIVOT);
    ASSERT_EQ(MA_CopySparse(&pattern.m, &A.m, 0), 0);
    std::copy(std::begin(values), std::end(values), A.m.value);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    EXPECT_EQ(S.s.isort[0], 0);
    EXPECT_EQ(S.s.jsort[0], 1);  // 1e-6 is no longer eligible
    const std::vector<Row> now = {{{0, 1e-6}, {1, 1.0}}, {{0, 4.0}, {1, 5.0}}};
    // Both unknowns of this system are close to 1.
    expect_like_lapack(A.m, S.s, dense(now, 2), 2, {1.0, 9.0}, "regenerated 2x2");
}

}  // namespace

namespace {

// Two dependent lines in a matrix whose pivot order is no involution: a two-dimensional kernel.
TEST(SparseLuKernel, TwoDimensionalKernelOfAPermutedMatrix) {
    constexpr int n = 15;
    std::mt19937 rng(99);
    // make_system does not read the seed in the case; the generator passed in decides the values.
    System sys = make_system({"kernel_2", n, 0.4, Kind::Scattered, 99}, rng);
    // Replaces a line by the sum or the difference of two others, in the dense copy and in the
    // rows alike. Unlike in SumOfLines, a zero result is not stored.
    auto combine = [&](int target, int p, int q, double sign) {
        std::vector<double> line(static_cast<std::size_t>(n));
        Row row;
        for (int j = 0; j < n; ++j) {
            const auto at = [&](int i) { return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n; };
            const double v = sys.a[at(p)] + sign * sys.a[at(q)];
            sys.a[at(target)] = v;
            if (v != 0.0) {
                row.emplace_back(j, v);
            }
        }
        sys.rows[static_cast<std::size_t>(target)] = row;
    };
    combine(5, 0, 1, 1.0);
    combine(9, 2, 3, -1.0);
    Sparse A;
    LuState S;
    S.s.piv_abs_tol = kRankTolerance;
    fill(A.m, sys.rows, n);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_SINGULAR);
    ASSERT_EQ(S.s.rank, n - 2);
    Sparse K;
    ASSERT_EQ(MA_LequSparseKernel(&A.m, &S.s, &K.m, nullptr), 0);
    ASSERT_EQ(K.m.ncol, 2);
    for (int k = 0; k < 2; ++k) {
        // The kernel is stored column by column, so vector k takes the n values from k * n on.
        const std::vector<double> v(K.m.value + k * n, K.m.value + (k + 1) * n);
        // Each vector has 1 at its own free column and 0 at the other's: for k = 0 these are
        // jsort[13] and jsort[14], for k = 1 the reverse. That makes the two vectors independent.
        EXPECT_EQ(v[static_cast<std::size_t>(S.s.jsort[n - 2 + k])], 1.0);
        EXPECT_EQ(v[static_cast<std::size_t>(S.s.jsort[n - 1 - k])], 0.0);
        EXPECT_LT(norm_inf(multiply(sys.a, n, v)), 1e3 * residual_scale(sys.a, n, v, std::vector<double>(1, 0.0)));
    }
}

}  // namespace
