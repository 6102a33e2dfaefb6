// Small systems whose codes, orders and solutions are known by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sparse_lu_test_support.h"

using namespace sparse_test;
using ::testing::ElementsAre;

namespace {

// Elements are numbered line by line through the matrix, and the expected codes below refer to
// these numbers.
const std::vector<Row> kTwoByTwo = {{{0, 2.0}, {1, 1.0}}, {{0, 4.0}, {1, 5.0}}};
const std::vector<Row> kSparserColumnFirst = {{{0, 1.0}, {1, 2.0}}, {{0, 3.0}}};
const std::vector<Row> kNoDiagonal = {{{1, 1.0}}, {{0, 1.0}}};

// Takes b by value because the solver receives it as writable memory. The -7.0 in x makes a
// component the solver did not write stand out.
std::vector<double> solve(const MA_SparseMatrix& A, const MA_LequSparseState& S, std::vector<double> b,
                          int* result = nullptr) {
    std::vector<double> x(static_cast<std::size_t>(A.ncol), -7.0);
    const int r = MA_LequSparseSolve(&A, &S, b.data(), x.data());
    if (result != nullptr) {
        *result = r;
    }
    return x;
}

TEST(SparseLuWorkedExamples, TwoByTwoCodesOrdersSolutionAndReplay) {
    Sparse A;
    LuState S;
    fill(A.m, kTwoByTwo, 2);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    // The triples read: invert element 0; multiply element 1 by element 0; subtract element 2
    // times element 1 from element 3; invert element 3. For the values 2, 1, 4, 5 this leaves 0.5,
    // 0.5, 4 and 1/3, so pivots are stored inverted and the pivot line is scaled.
    EXPECT_THAT(ints(S.s.decCode, S.s.decLength), ElementsAre(0, -1, -1, 1, 0, -1, 3, 2, 1, 3, -1, -1));
    EXPECT_THAT(ints(S.s.solCode, S.s.solLength), ElementsAre(0, 0, -1, 1, 0, 2, 1, 3, -1, 0, 1, 1));
    // The first three triples are the forward part, the last one is the back substitution.
    EXPECT_EQ(S.s.forwardLength, 9);
    EXPECT_THAT(ints(S.s.isort, 2), ElementsAre(0, 1));
    EXPECT_THAT(ints(S.s.jsort, 2), ElementsAre(0, 1));
    EXPECT_EQ(S.s.rank, 2);
    EXPECT_EQ(MA_LequSparseGetNel(&S.s), 4);
    EXPECT_EQ(A.m.follower, nullptr);
    EXPECT_NE(A.m.flags & MA_FLAG_DECOMPOSED, 0);
    EXPECT_THAT(solve(A.m, S.s, {3.0, 9.0}), ElementsAre(1.0, 1.0));

    const double fresh[] = {4.0, 2.0, 2.0, 3.0};
    // Fresh values must go in before a replay, because factors occupy the same array. They follow
    // the element order of the original pattern.
    std::copy(std::begin(fresh), std::end(fresh), A.m.value);
    ASSERT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_DONE);
    // Traced through the codes: 1 / 4 = 0.25, 2 * 0.25 = 0.5, 2 unchanged, then 3 - 2 * 0.5 = 2
    // and its inverse 0.5. These steps are exact in binary, so exact comparison holds.
    EXPECT_THAT(std::vector<double>(A.m.value, A.m.value + 4), ElementsAre(0.25, 0.5, 2.0, 0.5));
    // [[4, 2], [2, 3]] x = (8, 7) has x = (1.25, 1.5).
    EXPECT_THAT(solve(A.m, S.s, {8.0, 7.0}), ElementsAre(1.25, 1.5));
}

TEST(SparseLuWorkedExamples, PivotGoesToTheSparserColumnAndCheaperLine) {
    Sparse A;
    LuState S;
    fill(A.m, kSparserColumnFirst, 2);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    EXPECT_THAT(ints(S.s.isort, 2), ElementsAre(1, 0));
    EXPECT_THAT(ints(S.s.decCode, S.s.decLength), ElementsAre(2, -1, -1, 1, -1, -1));
    EXPECT_THAT(ints(S.s.solCode, S.s.solLength), ElementsAre(1, 2, -1, 0, 1, 0, 0, 1, -1));
    // No back substitution is needed, since the one coupling between the lines is used up in the
    // forward part.
    EXPECT_EQ(S.s.forwardLength, S.s.solLength);
    EXPECT_THAT(solve(A.m, S.s, {5.0, 3.0}), ElementsAre(1.0, 2.0));
}

TEST(SparseLuWorkedExamples, MatrixWithoutDiagonal) {
    Sparse A;
    LuState S;
    fill(A.m, kNoDiagonal, 2);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    EXPECT_EQ(S.s.isort[0], 0);
    EXPECT_EQ(S.s.jsort[0], 1);
    EXPECT_EQ(S.s.rank, 2);
    EXPECT_THAT(solve(A.m, S.s, {3.0, 5.0}), ElementsAre(5.0, 3.0));
}

// Line 0 holds 1e-3 in column 0, whose only element it is: far cheaper, but a thousand times below the line's
// largest magnitude. Allowing that ratio makes it the first pivot.
TEST(SparseLuWorkedExamples, SmallElementIsNotEligibleWhateverItsColumn) {
    const std::vector<Row> rows = {{{0, 1e-3}, {1, 1.0}}, {{1, 2.0}, {2, 1.0}}, {{1, 1.0}, {2, 3.0}}};
    for (const auto& [scope, line, column] : {std::tuple{0.1, 1, 2}, std::tuple{1e-4, 0, 0}}) {
        Sparse A;
        LuState S;
        S.s.gener_piv_scope = scope;
        fill(A.m, rows, 3);
        ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
        EXPECT_EQ(S.s.isort[0], line) << scope;
        EXPECT_EQ(S.s.jsort[0], column) << scope;
        std::vector<double> b = {1.0, 2.0, 3.0};
        const std::vector<double> a = dense(rows, 3);
        const std::vector<double> x = solve(A.m, S.s, b);
        // The pivot order changes with the scope but the solution must not, so both runs have to
        // satisfy the same equations.
        EXPECT_LT(norm_inf(residual(a, 3, 3, x, b)), 1e-14);
    }
}

TEST(SparseLuWorkedExamples, TiesKeepTheFirstElementAndTheFirstLine) {
    Sparse A;
    LuState S;
    // Line 0: equal magnitudes in columns of equal counts; both lines cost 5.
    fill(A.m, {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 2.0}}}, 2);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    EXPECT_EQ(S.s.decCode[0], 0);
    EXPECT_THAT(ints(S.s.isort, 2), ElementsAre(0, 1));
    EXPECT_THAT(ints(S.s.jsort, 2), ElementsAre(0, 1));
}

TEST(SparseLuWorkedExamples, StructurallyEmptyLine) {
    Sparse A;
    LuState S;
    fill(A.m, {{{0, 2.0}, {2, 1.0}}, {}, {{0, 1.0}, {1, 3.0}}}, 3);
    // Singular, but unlike a matrix without elements it leaves codes that the solves below use.
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_SINGULAR);
    EXPECT_EQ(S.s.rank, 2);
    EXPECT_EQ(S.s.criticalLine, 1);
    EXPECT_EQ(S.s.criticalColumn, 0);  // the column left without pivot
    EXPECT_THAT(ints(S.s.zeroPositions, 1), ElementsAre(1));
    int result = -1;
    // The variable without pivot is set to 0, which leaves x[2] = 4 / 1 and x[1] = 6 / 3. The
    // empty line demands 0 = 1, so the result is inconsistent, yet x is still filled.
    EXPECT_THAT(solve(A.m, S.s, {4.0, 1.0, 6.0}, &result), ElementsAre(0.0, 2.0, 4.0));
    EXPECT_EQ(result, MA_SOLVE_INCONSISTENT);
    // With 0 on the empty line's right side the same solution is a full one.
    EXPECT_THAT(solve(A.m, S.s, {4.0, 0.0, 6.0}, &result), ElementsAre(0.0, 2.0, 4.0));
    EXPECT_EQ(result, MA_SOLVE_DONE);
}

// An empty line keeps no elements while fill-ins renumber its neighbours: its emptiness must not be read from line
// starts that have moved (an empty last line, and an empty line before one that gains a new first element).
TEST(SparseLuWorkedExamples, EmptyLineStaysEmptyWhenNeighboursGainFillIns) {
    const std::vector<std::vector<Row>> cases = {
        {{{0, 1.0}, {2, 0.01}}, {{0, 1.0}, {1, 0.01}}, {}},
        {{{0, 0.01}, {1, 1.0}}, {}, {{1, 1.0}, {2, 0.01}}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        Sparse A;
        LuState S;
        fill(A.m, cases[c], 3);
        ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_SINGULAR) << c;
        EXPECT_EQ(S.s.rank, 2) << c;
        // Four stored elements and one fill-in. A count of 4 would mean the case no longer tests
        // the renumbering.
        EXPECT_EQ(MA_LequSparseGetNel(&S.s), 5) << c;  // one fill-in
        const int emptyLine = c == 0 ? 2 : 1;
        EXPECT_EQ(S.s.criticalLine, emptyLine) << c;
        std::vector<double> b = {1.0, 1.0, 1.0};
        // Zero on the empty line makes the system solvable; the 1.0 put back further down makes it
        // contradictory.
        b[static_cast<std::size_t>(emptyLine)] = 0.0;
        int result = -1;
        const std::vector<double> x = solve(A.m, S.s, b, &result);
        EXPECT_EQ(result, MA_SOLVE_DONE) << c;
        EXPECT_LT(norm_inf(residual(dense(cases[c], 3), 3, 3, x, b)), 1e-14) << c;
        b[static_cast<std::size_t>(emptyLine)] = 1.0;
        solve(A.m, S.s, b, &result);
        EXPECT_EQ(result, MA_SOLVE_INCONSISTENT) << c;
    }
}

TEST(SparseLuWorkedExamples, ReplayPivotAtTheScopePassesBelowItStops) {
    Sparse A;
    LuState S;
    fill(A.m, {{{0, 1.0}}}, 1);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    // The limit is inclusive and applies to the magnitude, hence the two signs.
    for (const double v : {1e-4, -1e-4}) {
        A.m.value[0] = v;
        EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_DONE) << v;
        EXPECT_EQ(A.m.value[0], 1.0 / v);
    }
    // nextafter gives the largest double below the limit. NaN compares false with any number, so
    // it is stopped only if the check asks whether the pivot reaches the limit, not whether it
    // falls below.
    for (const double v : {std::nextafter(1e-4, 0.0), 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        A.m.value[0] = v;
        EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_SMALL_PIVOT) << v;
        // The factors are unusable until the next successful replay or generation.
        double b = 1.0, x = 0.0;
        EXPECT_EQ(MA_LequSparseSolve(&A.m, &S.s, &b, &x), MA_SOLVE_NOT_DECOMPOSED);
    }
    A.m.value[0] = 2.0;
    // A small pivot spoils the factors but not the codes, so new values and a replay are enough to
    // recover.
    ASSERT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_DONE);
    double b = 1.0, x = 0.0;
    EXPECT_EQ(MA_LequSparseSolve(&A.m, &S.s, &b, &x), MA_SOLVE_DONE);
    EXPECT_EQ(x, 0.5);
}

TEST(SparseLuWorkedExamples, ResultTexts) {
    const char* text = "untouched";
    EXPECT_EQ(MA_LequSparseMessage(4, &text), 1);
    EXPECT_STREQ(text, "MA_LequSparseCodegen: tolerances not suitable");
    // Reset so that the unknown code 6 can be seen to leave the pointer alone.
    text = "untouched";
    EXPECT_EQ(MA_LequSparseMessage(6, &text), 0);
    EXPECT_STREQ(text, "untouched");
    // Code 0 also returns 0, but differs from an unknown code in that it sets the text, to an
    // empty one.
    EXPECT_EQ(MA_LequSparseMessage(0, &text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(MA_LequSparseMessage(1, &text), 1);
    EXPECT_STREQ(text, "MA_LequSparseCodegen: matrix singular");
    EXPECT_EQ(MA_LequSparseMessage(2, &text), 2);
    EXPECT_STREQ(text, "MA_LequSparseCodegen: line or column < 1");
    EXPECT_EQ(MA_LequSparseMessage(3, &text), 2);
    EXPECT_STREQ(text, "MA_LequSparseCodegen: not enough memory");
    EXPECT_EQ(MA_LequSparseMessage(5, &text), 2);
    EXPECT_STREQ(text, "MA_LequSparseCodegen: no sparse matrix");
}

TEST(SparseLuWorkedExamples, OptionsOfAState) {
    LuState S;
    const double small = 1e-6;
    // Real options are read through the last argument, integer ones through the one before it.
    EXPECT_EQ(MA_LequSparseSetOption(&S.s, "egpivl", nullptr, &small), 0);
    EXPECT_EQ(S.s.decomp_piv_scope, 1e-6);
    // Names are case-sensitive; an unknown name gives 1.
    EXPECT_EQ(MA_LequSparseSetOption(&S.s, "EGPIVL", nullptr, &small), 1);
    // A known name without a value is refused as well.
    EXPECT_EQ(MA_LequSparseSetOption(&S.s, "piv_abs_tol", nullptr, nullptr), 1);
    const int level = 3;
    EXPECT_EQ(MA_LequSparseSetOption(&S.s, "SparseDebug", &level, nullptr), 0);
    EXPECT_EQ(S.s.SparseDebug, 3);
    const double values[] = {1e-12, 1e-9, 0.25};
    // The short names reach the same fields as the long ones: egpiva sets piv_abs_tol, egpivr sets
    // piv_rel_tol and egpivl above sets decomp_piv_scope.
    EXPECT_EQ(MA_LequSparseSetOption(&S.s, "egpiva", nullptr, &values[0]), 0);
    EXPECT_EQ(MA_LequSparseSetOption(&S.s, "egpivr", nullptr, &values[1]), 0);
    EXPECT_EQ(MA_LequSparseSetOption(&S.s, "gener_piv_scope", nullptr, &values[2]), 0);
    EXPECT_EQ(S.s.piv_abs_tol, 1e-12);
    EXPECT_EQ(S.s.piv_rel_tol, 1e-9);
    EXPECT_EQ(S.s.gener_piv_scope, 0.25);
    EXPECT_EQ(capture([&S](FILE* f) { MA_LequSparsePrintOptions(&S.s, f); }),
              "\n  sparse matrix solver"
              "\n  piv_abs_tol  piv_rel_tol  gener_piv_scope  decomp_piv_scope  SparseDebug"
              "\n      1.0e-12      1.0e-09          2.5e-01           1.0e-06            3");
    EXPECT_EQ(MA_LequSparseSetOption(nullptr, "egpivl", nullptr, &small), 1);
    EXPECT_EQ(MA_LequSparsePrintOptions(nullptr, stdout), 1);
}

TEST(SparseLuWorkedExamples, StatisticsReport) {
    Sparse A;
    LuState S;
    fill(A.m, {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 2.0}}, {}}, 2);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_SINGULAR);
    // The 12 and 12 are four triples in each code array. The 4 is the number of stored elements,
    // since this elimination adds none.
    EXPECT_EQ(capture([&](FILE* f) { MA_LequSparsePrintStatistics(&S.s, f); }),
              "\n  sparse matrix solver"
              "\n  fill_ins  dec_code_length  sol_code_length  fill_ins_after_dec"
              "\n         4               12               12                   4"
              "\n  sec_nonzero_elements      rank"
              "\n                     0         2 \n"
              "\n  critical position in case of singularity"
              "\n  line:            2            column:           -1 \n");
}

TEST(SparseLuWorkedExamples, EmptyMatrixPrint) {
    // A matrix that was just initialised and has no arrays yet must be printable.
    Sparse A;
    EXPECT_EQ(capture([&](FILE* f) { MA_PrintSparse(&A.m, f); }), "\n MA_PrintSparse:  matrix empty\n");
}

TEST(SparseLuWorkedExamples, MatrixPrint) {
    Sparse A;
    fill(A.m, {{{0, 2.0}}, {{1, -1.5}}}, 2);
    // Elements and line starts share the row index of the table, so the closing start, 2, stands
    // alone on a row after the last element.
    EXPECT_EQ(capture([&](FILE* f) { MA_PrintSparse(&A.m, f); }),
              "\n    line (nlin):  2  column (ncol): 2 elements (nel):  2   nmax: 2 \n"
              " not decomposed\n"
              "                value         col  startline\n"
              "       0     2.000000e+00       0          0   \n"
              "       1    -1.500000e+00       1          1   \n"
              "                                           2   \n");
}

}  // namespace
