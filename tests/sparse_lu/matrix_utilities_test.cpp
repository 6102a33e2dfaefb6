// Copy, transpose, product, element access, growth, full-description matrices and the real form of a complex
// matrix, each against a dense computation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sparse_lu_test_support.h"

using namespace sparse_test;
using ::testing::ElementsAre;

namespace {

// Each line is a list of (column, value) pairs. As a dense matrix kA reads 1 0 2 / 0 3 0 / 4 5 6;
// the last line of kB is empty.
const std::vector<Row> kA = {{{0, 1.0}, {2, 2.0}}, {{1, 3.0}}, {{0, 4.0}, {1, 5.0}, {2, 6.0}}};
const std::vector<Row> kB = {{{1, -1.0}}, {{0, 2.0}, {2, 0.5}}, {}};

// The elements of line l are those from startline[l] up to, but not including, startline[l + 1].
// The result is column-major, and elements stored twice for one place add up.
std::vector<double> dense_of(const MA_SparseMatrix& M) {
    std::vector<double> d(static_cast<std::size_t>(M.nlin) * static_cast<std::size_t>(M.ncol), 0.0);
    for (int l = 0; l < M.nlin; ++l) {
        for (int e = M.startline[l]; e < M.startline[l + 1]; ++e) {
            d[static_cast<std::size_t>(l) + static_cast<std::size_t>(M.col[e]) * static_cast<std::size_t>(M.nlin)] += M.value[e];
        }
    }
    return d;
}

TEST(SparseMatrixUtilities, InitFreeAndFullDescription) {
    Sparse A;
    A.m.dim = 17;
    A.m.flags = 4 | MA_FLAG_DECOMPOSED;
    // Init clears the decomposed flag but keeps the other flag bits and dim.
    MA_InitSparse(&A.m);
    EXPECT_EQ(A.m.dim, 17);
    EXPECT_EQ(A.m.flags, 4);
    // A refused size still leaves the record marked as full, only without values, so the mark
    // alone does not show that there is anything to read.
    EXPECT_EQ(MA_AllocFull(&A.m, 0, 3), 1);
    EXPECT_NE(MA_IsFullSparse(&A.m), 0);
    EXPECT_EQ(MA_FullValues(&A.m), nullptr);
    ASSERT_EQ(MA_AllocFull(&A.m, 2, 3), 0);
    ASSERT_NE(MA_FullValues(&A.m), nullptr);
    EXPECT_THAT(std::vector<double>(A.m.value, A.m.value + 6), ElementsAre(0, 0, 0, 0, 0, 0));
    // A full matrix prints nothing.
    EXPECT_EQ(capture([&](FILE* f) { MA_PrintSparse(&A.m, f); }), "");
    MA_FreeSparse(&A.m);
    EXPECT_EQ(A.m.value, nullptr);
    EXPECT_EQ(A.m.nlin, 0);
    EXPECT_EQ(MA_IsFullSparse(&A.m), 0);
    EXPECT_EQ(A.m.dim, 17);
    EXPECT_EQ(MA_Abs(-2.5), 2.5);
}

TEST(SparseMatrixUtilities, CopyWithExtraCapacityAndOntoItself) {
    Sparse A, D;
    fill(A.m, kA, 3);
    D.m.dim = 9;
    // The third argument asks for a total capacity, not for places on top of the six elements: 20
    // gives 22 here and 40 gives 42 below. A request as small as 2 leaves the target with the
    // source's nmax.
    ASSERT_EQ(MA_CopySparse(&A.m, &D.m, 20), 0);
    EXPECT_EQ(D.m.nmax, 22);
    EXPECT_EQ(D.m.dim, 9);
    EXPECT_EQ(dense_of(D.m), dense(kA, 3));
    ASSERT_EQ(MA_CopySparse(&A.m, &D.m, 2), 0);
    EXPECT_EQ(D.m.nmax, A.m.nmax);
    // Source and target are the same record, so the elements have to survive the exchange of its
    // arrays.
    ASSERT_EQ(MA_CopySparse(&D.m, &D.m, 40), 0);
    EXPECT_EQ(D.m.nmax, 42);
    EXPECT_EQ(dense_of(D.m), dense(kA, 3));
    Sparse F;
    ASSERT_EQ(MA_AllocFull(&F.m, 2, 2), 0);
    F.m.value[3] = 7.0;
    // D held a sparse matrix until now; the copy has to change its form as well as its contents.
    ASSERT_EQ(MA_CopySparse(&F.m, &D.m, 0), 0);
    EXPECT_NE(MA_IsFullSparse(&D.m), 0);
    EXPECT_EQ(D.m.value[3], 7.0);
    Sparse empty;
    EXPECT_EQ(MA_CopySparse(&empty.m, &D.m, 0), 1);
    empty.m.nlin = empty.m.ncol = empty.m.nmax = 2;  // sizes without arrays
    EXPECT_EQ(MA_CopySparse(&empty.m, &D.m, 0), 1);
    // The sizes go back to 0 before the record goes out of scope, so that they match its missing
    // arrays again.
    empty.m.nlin = empty.m.ncol = empty.m.nmax = 0;
}

TEST(SparseMatrixUtilities, TransposeOfSquareMatrices) {
    Sparse A, T;
    fill(A.m, kA, 3);
    ASSERT_EQ(MA_TransposeSparse(&A.m, &T.m), 0);
    const std::vector<double> a = dense(kA, 3), t = dense_of(T.m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(t[static_cast<std::size_t>(i + 3 * j)], a[static_cast<std::size_t>(j + 3 * i)]);
        }
    }
    // Each column of kA has two elements, so each line of the transpose starts two places after
    // the one before.
    EXPECT_THAT(std::vector<int>(T.m.startline, T.m.startline + 4), ElementsAre(0, 2, 4, 6));
    Sparse W;
    // Two lines and three columns: only square matrices are transposed.
    fill(W.m, {{{0, 1.0}, {2, 1.0}}, {{1, 1.0}}}, 3);
    EXPECT_EQ(MA_TransposeSparse(&W.m, &T.m), 1);
}

TEST(SparseMatrixUtilities, ProductAndElementAccess) {
    Sparse A;
    fill(A.m, kA, 3);
    const double x[] = {1.0, -1.0, 2.0};
    double y[3] = {};
    ASSERT_EQ(MA_MultSparse(&A.m, x, y), 0);
    // By lines: 1 + 2 * 2 = 5, 3 * -1 = -3 and 4 - 5 + 6 * 2 = 11.
    EXPECT_THAT(std::vector<double>(y, y + 3), ElementsAre(5.0, -3.0, 11.0));
    ASSERT_NE(MA_GetSparseElement(&A.m, 2, 1), nullptr);
    EXPECT_EQ(*MA_GetSparseElement(&A.m, 2, 1), 5.0);
    // This place lies inside the matrix but has no stored element; the next two lie outside. Null
    // is the answer to both, so it does not tell them apart.
    EXPECT_EQ(MA_GetSparseElement(&A.m, 1, 0), nullptr);
    EXPECT_EQ(MA_GetSparseElement(&A.m, 3, 0), nullptr);
    EXPECT_EQ(MA_GetSparseElement(&A.m, 0, -1), nullptr);
    A.m.col[4] = 5;  // a column outside the matrix is never read through x
    EXPECT_EQ(MA_MultSparse(&A.m, x, y), 1);
}

TEST(SparseMatrixUtilities, GrowKeepsElements) {
    Sparse A;
    fill(A.m, kA, 3);
    EXPECT_EQ(MA_GrowSparse(&A.m), 1);  // no follower
    // Growing needs the follower array and is refused without it; here it gets one entry for each
    // of the six elements.
    A.m.follower = static_cast<int*>(std::malloc(sizeof(int) * 6));
    ASSERT_EQ(MA_GrowSparse(&A.m), 0);
    // The sum is 28, up from the six elements of kA.
    EXPECT_EQ(A.m.nmax, 2 * 3 + 2 * 3 + 6 + 10);
    EXPECT_EQ(dense_of(A.m), dense(kA, 3));
    A.m.value[A.m.nmax - 1] = 1.0;  // the new capacity is really there
}

TEST(SparseMatrixUtilities, RealFormOfAComplexMatrix) {
    Sparse A, B, R;
    fill(A.m, kA, 3);
    fill(B.m, kB, 3);
    const double x = 2.0, y = -0.5;
    for (int round = 0; round < 2; ++round) {  // the second round reuses R
        ASSERT_EQ(MA_ComplexFormSparse(&R.m, &A.m, &B.m, x, y), 0);
        ASSERT_EQ(R.m.nlin, 6);
        // The elements of A and B go to separate blocks and never merge, so each of the 6 + 3
        // appears twice: 18.
        EXPECT_EQ(R.m.nel, 2 * (6 + 3));
        const std::vector<double> r = dense_of(R.m), a = dense(kA, 3), b = dense(kB, 3);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const auto at = [](int l, int c) { return static_cast<std::size_t>(l + 6 * c); };
                const double av = a[static_cast<std::size_t>(i + 3 * j)], bv = b[static_cast<std::size_t>(i + 3 * j)];
                // The blocks are xA and -yB above yB and xA, the real form of xA + iyB. For
                // example, B(0, 1) = -1 with y = -0.5 gives -0.5 at (0, 4) and 0.5 at (3, 1).
                EXPECT_EQ(r[at(i, j)], x * av);
                EXPECT_EQ(r[at(i, j + 3)], -y * bv);
                EXPECT_EQ(r[at(i + 3, j)], y * bv);
                EXPECT_EQ(r[at(i + 3, j + 3)], x * av);
            }
        }
    }
    Sparse W;
    // A 2 x 2 matrix cannot be combined with the 3 x 3 one.
    fill(W.m, {{{0, 1.0}}, {{1, 1.0}}}, 2);
    EXPECT_EQ(MA_ComplexFormSparse(&R.m, &A.m, &W.m, x, y), 1);
}

}  // namespace
