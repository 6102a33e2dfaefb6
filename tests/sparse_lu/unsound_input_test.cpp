// Inputs and sequences that must fail cleanly: malformed patterns, codes with indices out of range, a replay or a
// solve without complete codes, matrices of other sizes, growth at full capacity, non-square systems, traces.
#include <gtest/gtest.h>

#include <functional>

#include "sparse_lu_test_support.h"

using namespace sparse_test;

namespace {

// Tridiagonal, with 7 elements numbered line by line and line starts 0, 2, 5, 7. The fixed indices
// used to damage patterns below refer to this numbering.
const std::vector<Row> kThree = {{{0, 4.0}, {1, 1.0}}, {{0, 1.0}, {1, 3.0}, {2, 1.0}}, {{1, 1.0}, {2, 2.0}}};

// Returns void because ASSERT_EQ needs it. A failed assertion leaves this helper but not the
// calling test, which goes on.
void generate(Sparse& A, LuState& S, const std::vector<Row>& rows, int ncol) {
    fill(A.m, rows, ncol);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
}

int solve_result(const MA_SparseMatrix& A, const MA_LequSparseState& S) {
    // Both vectors hold at least one element, since one of the damaged matrices has nlin = 0 and
    // x[0] is read below.
    std::vector<double> b(static_cast<std::size_t>(A.nlin > 0 ? A.nlin : 1), 1.0);
    // 42.0 is a marker: if the solver refuses the system, x[0] must still hold it.
    std::vector<double> x(static_cast<std::size_t>(A.ncol > 0 ? A.ncol : 1), 42.0);
    const int r = MA_LequSparseSolve(&A, &S, b.data(), x.data());
    if (r == MA_SOLVE_NOT_DECOMPOSED) {
        EXPECT_EQ(x[0], 42.0);  // nothing written
    }
    return r;
}

// Each entry breaks one rule of otherwise sound codes. Element indices must stay below
// nelDecomposed and lines below 3, the orders must not repeat a line or leave the range, and
// lengths must be multiples of three within their bounds. The two lengths raised by 3 remain
// multiples of three, so it is the bound that they violate. Rank 4 exceeds the three lines, while
// rank 2 claims a line without pivot for which the full-rank generation recorded no zero position.
TEST(SparseLuUnsoundInput, CorruptedCodesAreRefusedBeforeAnyReplay) {
    const std::vector<std::pair<const char*, std::function<void(MA_LequSparseState&)>>> corruptions = {
        {"decomposition target", [](MA_LequSparseState& S) { S.decCode[0] = S.nelDecomposed; }},
        {"decomposition source", [](MA_LequSparseState& S) { S.decCode[4] = S.nelDecomposed; }},
        {"fill-in source", [](MA_LequSparseState& S) { S.decCode[5] = -2 - S.nelDecomposed; }},
        {"solution line", [](MA_LequSparseState& S) { S.solCode[0] = 3; }},
        {"solution element", [](MA_LequSparseState& S) { S.solCode[5] = 1000; }},
        {"line order", [](MA_LequSparseState& S) { S.isort[1] = S.isort[0]; }},
        {"column order", [](MA_LequSparseState& S) { S.jsort[2] = 7; }},
        {"forward length", [](MA_LequSparseState& S) { S.forwardLength = S.solLength + 3; }},
        {"length not triples", [](MA_LequSparseState& S) { S.decLength -= 1; }},
        {"length over capacity", [](MA_LequSparseState& S) { S.solLength = S.solCapacity + 3; }},
        {"rank", [](MA_LequSparseState& S) { S.rank = 4; }},
        {"missing zero positions", [](MA_LequSparseState& S) { S.rank = 2; }},
        {"recorded sizes", [](MA_LequSparseState& S) { S.codeLines = 0; }},
    };
    for (const auto& [what, corrupt] : corruptions) {
        Sparse A;
        LuState S;
        // Matrix and state are built anew for each corruption, so one damage cannot hide behind
        // another.
        generate(A, S, kThree, 3);
        // Shows that the codes pass before the damage, so the refusal below is due to the
        // corruption alone.
        ASSERT_EQ(MA_LequSparseCheckCodes(&S.s), 0) << what;
        corrupt(S.s);
        EXPECT_EQ(MA_LequSparseCheckCodes(&S.s), 1) << what;
        // The check itself withdraws the codes by clearing codesValid. The calls that follow are
        // then refused, although the matrix was factored by the generation.
        EXPECT_EQ(S.s.codesValid, 0) << what;
        EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_BAD_SIZE) << what;
        EXPECT_EQ(solve_result(A.m, S.s), MA_SOLVE_NOT_DECOMPOSED) << what;
        Sparse K;
        // Result 3 is the kernel's answer to a sparse matrix whose codes are not valid.
        EXPECT_EQ(MA_LequSparseKernel(&A.m, &S.s, &K.m, nullptr), 3) << what;
    }
}

TEST(SparseLuUnsoundInput, MalformedPatternsAreNotFactored) {
    const std::vector<std::pair<const char*, std::function<void(MA_SparseMatrix&)>>> defects = {
        {"descending columns", [](MA_SparseMatrix& A) { std::swap(A.col[2], A.col[3]); }},
        {"repeated column", [](MA_SparseMatrix& A) { A.col[3] = A.col[2]; }},
        {"column out of range", [](MA_SparseMatrix& A) { A.col[6] = 3; }},
        {"negative column", [](MA_SparseMatrix& A) { A.col[0] = -1; }},
        {"line starts not ascending", [](MA_SparseMatrix& A) { A.startline[1] = 6; }},
        {"last line start not nel", [](MA_SparseMatrix& A) { A.startline[3] = 5; }},
        {"more elements than capacity", [](MA_SparseMatrix& A) { A.nmax = 5; }},
        {"no lines", [](MA_SparseMatrix& A) { A.nlin = 0; }},
    };
    for (const auto& [what, defect] : defects) {
        Sparse A;
        LuState S;
        generate(A, S, kThree, 3);  // codes of an earlier pattern must not survive a failed generation
        // The matrix is refilled because the generation worked on it in place; the defect then
        // hits a freshly laid out pattern at known indices.
        fill(A.m, kThree, 3);
        defect(A.m);
        EXPECT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_BAD_SIZE) << what;
        EXPECT_EQ(S.s.codesValid, 0) << what;
        // A failed generation must leave the matrix marked as not factored, otherwise a solve
        // could use raw values as factors.
        EXPECT_EQ(A.m.flags & MA_FLAG_DECOMPOSED, 0) << what;
        EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_BAD_SIZE) << what;
        EXPECT_EQ(solve_result(A.m, S.s), MA_SOLVE_NOT_DECOMPOSED) << what;
    }
}

// The result is singular and not a bad size, yet nothing can be replayed. A matrix with some
// elements and one empty line differs: its generation is singular too, but leaves codes of a lower
// rank that can be solved with.
TEST(SparseLuUnsoundInput, MatrixWithoutElementsGivesNoCodes) {
    Sparse A;
    LuState S;
    fill(A.m, {{}, {}}, 2);
    EXPECT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_SINGULAR);
    EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_BAD_SIZE);
    EXPECT_EQ(solve_result(A.m, S.s), MA_SOLVE_NOT_DECOMPOSED);
}

TEST(SparseLuUnsoundInput, CodesOfOtherSizesAreNotReplayed) {
    Sparse A, B;
    LuState S;
    generate(A, S, kThree, 3);
    fill(B.m, {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 2.0}}}, 2);  // two lines: the codes address three
    // The sizes recorded with the codes are compared with the matrix; a replay would otherwise
    // address elements beyond the four that B holds.
    EXPECT_EQ(MA_LequSparseDecomp(&B.m, &S.s), MA_DECOMP_BAD_SIZE);
    EXPECT_EQ(solve_result(B.m, S.s), MA_SOLVE_NOT_DECOMPOSED);
    // Just the recorded capacity is lowered, the array stays as it is, so restoring the number
    // below makes the matrix usable again.
    A.m.nmax = S.s.nelDecomposed - 1;  // too small for the fill-ins
    EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_BAD_SIZE);
    A.m.nmax = S.s.nelDecomposed;
    // A capacity equal to nelDecomposed is enough. The replay runs over values the generation
    // already turned into factors, so its return code is what counts here, not the numbers.
    EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_DONE);
}

TEST(SparseLuUnsoundInput, FullDescriptionIsRefusedEverywhere) {
    Sparse A;
    LuState S;
    ASSERT_EQ(MA_AllocFull(&A.m, 2, 2), 0);
    // The expectation inside the lambda checks the return code while the surrounding one checks
    // the printed text, so one call serves both.
    EXPECT_EQ(capture([&](FILE* f) { EXPECT_EQ(MA_LequSparseCodegen(&A.m, &S.s, f), MA_CODEGEN_NOT_SPARSE); }),
              "System matrix used as a full description  \n");
    // The state has no codes either, so this result shows that the kind of matrix is tested before
    // the codes.
    EXPECT_EQ(MA_LequSparseDecomp(&A.m, &S.s), MA_DECOMP_NOT_SPARSE);
    EXPECT_EQ(solve_result(A.m, S.s), MA_SOLVE_NOT_DECOMPOSED);
    Sparse K;
    // Here too the kind of matrix comes first: the answer is 2, not the 3 given for codes that are
    // not valid.
    EXPECT_EQ(capture([&](FILE* f) { EXPECT_EQ(MA_LequSparseKernel(&A.m, &S.s, &K.m, f), 2); }),
              "MA_LequSparseKernel: System matrix is not a sparse one  \n");
}

// Every fill-in needs a new element: with the capacity exactly at the element count the matrix must grow first.
TEST(SparseLuUnsoundInput, FillInAtFullCapacityGrowsTheMatrix) {
    // A cyclic tridiagonal pattern cannot be factored without fill-in.
    const std::vector<Row> cyclic = {{{0, 4.0}, {1, 1.0}, {3, 1.0}},
                                     {{0, 1.0}, {1, 4.0}, {2, 1.0}},
                                     {{1, 1.0}, {2, 4.0}, {3, 1.0}},
                                     {{0, 1.0}, {2, 1.0}, {3, 4.0}}};
    Sparse A;
    LuState S;
    fill(A.m, cyclic, 4);
    // Guards the premise of the test: 12 elements, capacity 12, no free place.
    ASSERT_EQ(A.m.nmax, A.m.nel);
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    EXPECT_GT(A.m.nmax, 12);
    EXPECT_GT(MA_LequSparseGetNel(&S.s), 12);
    // Each line sums to 4 + 1 + 1 = 6, so the exact solution is four ones.
    const std::vector<double> b = {6.0, 6.0, 6.0, 6.0};
    // The right side is passed as writable memory, so the solver gets a copy and b stays intact
    // for the LAPACK reference.
    std::vector<double> x(4), work(b);
    ASSERT_EQ(MA_LequSparseSolve(&A.m, &S.s, work.data(), x.data()), MA_SOLVE_DONE);
    std::vector<double> xl(b);
    ASSERT_EQ(lapack_solve(dense(cyclic, 4), 4, xl), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(x[static_cast<std::size_t>(i)], xl[static_cast<std::size_t>(i)], 1e-14);
    }
}

TEST(SparseLuUnsoundInput, AppendAfterFreeAllocatesAgain) {
    LuState S;
    // Free is called on a state that the destructor frees again later, so it has to leave the
    // state reusable, with zero capacities from which appending can start.
    MA_LequSparseFree(&S.s);
    EXPECT_EQ(S.s.decCapacity, 0);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(MA_LequSparseAppendDecomp(&S.s, i, -1, -1), 0);
        ASSERT_EQ(MA_LequSparseAppendSolution(&S.s, i, 0, -1), 0);
        ASSERT_EQ(MA_LequSparseAppendKernel(&S.s, i, 0, 0), 0);
    }
    // 700 triples make 2100 integers. The solution array ends exactly full, while the
    // decomposition array has grown to 3000.
    EXPECT_EQ(S.s.decLength, 2100);
    EXPECT_EQ(S.s.decCapacity, 3000);
    EXPECT_EQ(S.s.solCapacity, 2100);
    // Index 2097 = 3 * 699 is the first entry of the last triple, so the early contents and the
    // order survived the growth steps up to the end.
    EXPECT_EQ(S.s.decCode[2097], 699);
}

TEST(SparseLuUnsoundInput, NonSquareSystems) {
    // More columns than lines: rank 2, a one-dimensional kernel.
    const std::vector<Row> wide = {{{0, 1.0}, {1, 2.0}, {2, 1.0}}, {{1, 1.0}, {2, 3.0}}};
    Sparse A;
    LuState S;
    fill(A.m, wide, 3);
    // Full rank means as many pivots as the smaller dimension allows, here two for two lines and
    // three columns.
    ASSERT_EQ(MA_LequSparseCodegen(&A.m, &S.s, stdout), MA_CODEGEN_FULL_RANK);
    EXPECT_EQ(S.s.rank, 2);
    Sparse K;
    ASSERT_EQ(MA_LequSparseKernel(&A.m, &S.s, &K.m, nullptr), 0);
    ASSERT_EQ(K.m.ncol, 1);
    // Reading three stored values as a dense vector works because no component of this kernel
    // vanishes: it is a multiple of (5, -3, 1), with 5 - 6 + 1 = 0 and -3 + 3 = 0.
    const std::vector<double> k(K.m.value, K.m.value + 3);
    EXPECT_LT(norm_inf(residual(dense(wide, 3), 2, 3, k, {0.0, 0.0})), 1e-15);
    std::vector<double> b = {4.0, 4.0}, x(3);
    ASSERT_EQ(MA_LequSparseSolve(&A.m, &S.s, b.data(), x.data()), MA_SOLVE_DONE);
    // With a free variable the solution is not unique, so the residual is tested and not x itself.
    // The right side is written out again because b was passed as writable.
    EXPECT_LT(norm_inf(residual(dense(wide, 3), 2, 3, x, {4.0, 4.0})), 1e-14);

    // One line more than columns: two pivot steps are all there are, the third equation is not examined.
    const std::vector<Row> tall = {{{0, 2.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{0, 3.0}, {1, 2.0}}};
    Sparse T;
    LuState U;
    fill(T.m, tall, 2);
    U.s.SparseDebug = 5;
    capture([&](FILE* f) { EXPECT_EQ(MA_LequSparseCodegen(&T.m, &U.s, f), MA_CODEGEN_FULL_RANK); });
    EXPECT_EQ(U.s.rank, 2);
    // The right side belongs to x = (1, 1), which also satisfies the third equation: 3 + 2 = 5.
    std::vector<double> bt = {3.0, 2.0, 5.0}, xt(2);
    EXPECT_EQ(MA_LequSparseSolve(&T.m, &U.s, bt.data(), xt.data()), MA_SOLVE_DONE);
    EXPECT_NEAR(xt[0], 1.0, 1e-14);
    EXPECT_NEAR(xt[1], 1.0, 1e-14);
}

// Both callbacks take zero-based indices. The names returned for index 1 differ from the rest, so
// the report reveals which index was passed.
const char* variable_name(int i) { return i == 1 ? "x1" : nullptr; }
const char* equation_name(int i) { return i == 1 ? "eq1" : "eq"; }

TEST(SparseLuUnsoundInput, SingularityReportNamesAndTraces) {
    const std::vector<Row> rows = {{{0, 1.0}, {1, 1.0}}, {}};
    Sparse A;
    LuState S;
    MA_LequSparseSetVariableNames(&S.s, variable_name);
    MA_LequSparseSetEquationNames(&S.s, equation_name);
    fill(A.m, rows, 2);
    const std::string quiet = capture([&](FILE* f) { MA_LequSparseCodegen(&A.m, &S.s, f); });
    EXPECT_NE(quiet.find("structural singular at variable: x1,  equation: eq1"), std::string::npos) << quiet;
    // Every trace level runs through without touching memory it does not own.
    for (int level = 1; level <= 5; ++level) {
        // One singular and one regular matrix, so the traces are run for both outcomes of the
        // generation.
        for (const std::vector<Row>& m : {rows, kThree}) {
            Sparse B;
            LuState T;
            T.s.SparseDebug = level;
            // Gives ncol = 3 for the three-line matrix and 2 for the other.
            fill(B.m, m, 2 + static_cast<int>(m.size() == 3));
            const std::string trace = capture([&](FILE* f) {
                MA_LequSparseCodegen(&B.m, &T.s, f);
                Sparse K;
                MA_LequSparseKernel(&B.m, &T.s, &K.m, f);
            });
            if (level == 5) {
                // Searching backwards from position 0 can match at the very start alone, so this
                // demands that the trace begins with the text.
                EXPECT_EQ(trace.rfind("\n start lequsparse_codegen", 0), 0u);
                EXPECT_NE(trace.find("\n end of lequsparse_codegen \n\n"), std::string::npos);
            }
        }
    }
}

}  // namespace
