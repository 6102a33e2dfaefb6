// Sparse and full-description matrices: life cycle, copy, transpose, product, element access, growth, the real
// form of a complex matrix and printing.
#include "ma_sparse_matrix.h"

#include <cmath>
#include <cstring>

#include "ma_sparse_internal.h"

namespace {

// Builds, copies, transposes, multiplies and prints matrices held as compressed rows or as dense
// arrays. The copy, the transpose and a complex form that cannot reuse its target assemble the
// result in a local matrix and hand its arrays to the destination only once complete, so a failure
// there leaves the destination as it was. Transpose, product and complex form pass their input
// through the structure check before walking its lines. Status codes are 1 for unsuitable input
// and 2 for memory or size limits, while element access answers with a null pointer.
constexpr int kClearedFlags = ~(MA_FLAG_FULL_DESCRIPTION | MA_FLAG_DECOMPOSED);
// Width of the index, value and column fields of one printed element, 8+2+15+2+6+2 = 35, so
// startline stays aligned on rows past the last element.
constexpr int kPrintRowBlanks = 35;
// Width of the follower field, 2+8+1 = 11.
constexpr int kPrintFollowerBlanks = 11;

// Moves a freshly built matrix into D: D's arrays are released, its dim is kept. Building aside first lets the
// source and the destination be one matrix.
void replace(MA_SparseMatrix* D, MA_SparseMatrix& built) {
    // Taken before the struct assignment below would overwrite it. Afterwards D owns the arrays of
    // built, so the caller must not free built.
    built.dim = D->dim;
    MA_FreeSparse(D);
    *D = built;
}

bool sparse_with_capacity(const MA_SparseMatrix& S) {
    return S.nlin >= 1 && S.ncol >= 1 && !ma::is_full(S) && S.nmax >= 1 && S.nmax >= S.nel;
}

// value, col and startline for a sparse matrix of the given capacity and line count.
bool alloc_sparse_arrays(MA_SparseMatrix& M, long long capacity, long long startEntries) {
    // A failure can leave some of the three allocated, so the caller frees M on false. M must come
    // in without arrays, because its pointers are overwritten.
    M.value = ma::heap_array<double>(capacity);
    M.col = ma::heap_array<int>(capacity);
    M.startline = ma::heap_array<int>(startEntries);
    return M.value != nullptr && M.col != nullptr && M.startline != nullptr;
}

void print_blanks(FILE* out, int count) { std::fprintf(out, "%*s", count, ""); }

}  // namespace

namespace ma {

bool compressed_rows_valid(const MA_SparseMatrix& A, bool ascending) {
    // The size and null tests stand first because the last two conditions read startline.
    if (A.nlin < 1 || A.ncol < 1 || is_full(A) || A.nel < 0 || A.nmax < A.nel || A.value == nullptr ||
        A.col == nullptr || A.startline == nullptr || A.startline[0] != 0 || A.startline[A.nlin] != A.nel) {
        return false;
    }
    for (int l = 0; l < A.nlin; ++l) {
        const int begin = A.startline[l], end = A.startline[l + 1];
        if (begin > end) {
            return false;
        }
        for (int e = begin; e < end; ++e) {
            // The e > begin test keeps a line's first column from being compared with the previous
            // line's last. With ascending set, equal neighbours fail too, which rules out
            // duplicates.
            if (A.col[e] < 0 || A.col[e] >= A.ncol || (ascending && e > begin && A.col[e] <= A.col[e - 1])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace ma

extern "C" {

double MA_Abs(double x) { return std::fabs(x); }

// Drops the array pointers without freeing them, so a matrix that still owns arrays would leak
// them here. dim is left alone.
void MA_InitSparse(MA_SparseMatrix* A) {
    A->nlin = A->ncol = A->nel = A->nmax = 0;
    A->value = nullptr;
    A->col = nullptr;
    A->startline = nullptr;
    A->follower = nullptr;
    A->flags &= kClearedFlags;
}

// Works on a half-built matrix and may be repeated, since freeing null does nothing and each
// pointer is null afterwards.
void MA_FreeSparse(MA_SparseMatrix* A) {
    A->nlin = A->ncol = A->nel = A->nmax = 0;
    ma::heap_free(A->value);
    ma::heap_free(A->col);
    ma::heap_free(A->startline);
    ma::heap_free(A->follower);
    A->flags &= kClearedFlags;
}

int MA_IsFullSparse(const MA_SparseMatrix* A) { return A->flags & MA_FLAG_FULL_DESCRIPTION; }

double* MA_FullValues(const MA_SparseMatrix* A) {
    return A->nlin > 0 && A->ncol > 0 && ma::is_full(*A) ? A->value : nullptr;
}

// Unlike the copy, this releases the old contents first, so they are lost even when the call
// fails. The flag is set after the release because the release clears it.
int MA_AllocFull(MA_SparseMatrix* A, int lines, int columns) {
    MA_FreeSparse(A);
    A->flags |= MA_FLAG_FULL_DESCRIPTION;
    if (lines < 1 || columns < 1) {
        return 1;
    }
    // The product is formed in long long so that large int sizes cannot overflow. The elements
    // start at zero.
    A->value = ma::heap_array<double>(static_cast<long long>(lines) * columns, true);
    if (A->value == nullptr) {
        return 2;
    }
    // Sizes are set only once the array exists; after a failure they stay 0 and MA_FullValues
    // returns null.
    A->nlin = lines;
    A->ncol = columns;
    return 0;
}

int MA_CopySparse(const MA_SparseMatrix* S, MA_SparseMatrix* D, int extra) {
    const bool full = ma::is_full(*S);
    if (S->nlin < 1 || S->ncol < 1 || S->value == nullptr ||
        (!full && (S->nmax < 1 || S->nmax < S->nel || S->col == nullptr || S->startline == nullptr))) {
        return 1;
    }
    // Zero-initialised, so it can be freed at whatever point an allocation fails.
    MA_SparseMatrix built{};
    built.nlin = S->nlin;
    built.ncol = S->ncol;
    built.nel = S->nel;
    built.flags = S->flags & (MA_FLAG_FULL_DESCRIPTION | MA_FLAG_DECOMPOSED);
    if (full) {
        const long long count = static_cast<long long>(S->nlin) * S->ncol;
        built.value = ma::heap_array<double>(count);
        if (built.value == nullptr) {
            return 2;
        }
        std::memcpy(built.value, S->value, static_cast<std::size_t>(count) * sizeof(double));
        built.nmax = S->nmax;
        replace(D, built);
        return 0;
    }
    // extra is a wanted element count that can only enlarge the capacity, with two slots added.
    // With nmax 10, extra 20 gives 22, while extra 5 keeps 10.
    const long long capacity = extra > 0 && extra + 2LL > S->nmax ? extra + 2LL : S->nmax;
    if (capacity > std::numeric_limits<int>::max()) {
        return 2;
    }
    built.nmax = static_cast<int>(capacity);
    bool ok = alloc_sparse_arrays(built, capacity, S->nlin + 2LL);
    if (ok && S->follower != nullptr) {
        built.follower = ma::heap_array<int>(capacity);
        ok = built.follower != nullptr;
    }
    if (!ok) {
        MA_FreeSparse(&built);
        return 2;
    }
    // All nmax entries are copied, not just the nel in use. Slots added through extra stay
    // uninitialised.
    std::memcpy(built.value, S->value, static_cast<std::size_t>(S->nmax) * sizeof(double));
    std::memcpy(built.col, S->col, static_cast<std::size_t>(S->nmax) * sizeof(int));
    // The source owns nlin + 1 line starts; the copy's extra slot is left for a caller that needs it.
    std::memcpy(built.startline, S->startline, (static_cast<std::size_t>(S->nlin) + 1) * sizeof(int));
    built.startline[S->nlin + 1] = S->startline[S->nlin];
    if (S->follower != nullptr) {
        std::memcpy(built.follower, S->follower, static_cast<std::size_t>(S->nmax) * sizeof(int));
    }
    replace(D, built);
    return 0;
}

int MA_TransposeSparse(const MA_SparseMatrix* S, MA_SparseMatrix* D) {
    if (!sparse_with_capacity(*S) || S->nlin != S->ncol || !ma::compressed_rows_valid(*S, false)) {
        return 1;
    }
    MA_SparseMatrix built{};
    built.nlin = S->nlin;
    built.ncol = S->ncol;
    built.nel = S->nel;
    built.nmax = S->nmax;
    built.flags = S->flags & (MA_FLAG_FULL_DESCRIPTION | MA_FLAG_DECOMPOSED);
    if (!alloc_sparse_arrays(built, S->nmax, S->nlin + 2LL)) {
        MA_FreeSparse(&built);
        return 2;
    }
    // Count the elements of each column, turn the counts into line starts, then place in element order.
    std::memset(built.startline, 0, (static_cast<std::size_t>(S->nlin) + 2) * sizeof(int));
    // Counts go one place to the right so that the running sum turns them into starts. Lines with
    // columns {0,2}, {1}, {0} count to 0,2,1,1 and sum to 0,2,3,4.
    for (int e = 0; e < S->nel; ++e) {
        ++built.startline[S->col[e] + 1];
    }
    for (int l = 0; l < S->nlin; ++l) {
        built.startline[l + 1] += built.startline[l];
    }
    // next holds the free slot of each column; it is a copy because placing advances it while
    // startline must keep the starts.
    int* next = ma::heap_array<int>(S->nlin);
    if (next == nullptr) {
        MA_FreeSparse(&built);
        return 2;
    }
    std::memcpy(next, built.startline, static_cast<std::size_t>(S->nlin) * sizeof(int));
    // Source lines are visited in ascending order, so the columns within each result line never
    // descend, even if the source lines were unsorted.
    for (int l = 0; l < S->nlin; ++l) {
        for (int e = S->startline[l]; e < S->startline[l + 1]; ++e) {
            const int slot = next[S->col[e]]++;
            built.value[slot] = S->value[e];
            built.col[slot] = l;
        }
    }
    std::free(next);
    built.startline[S->nlin + 1] = built.startline[S->nlin];
    replace(D, built);
    return 0;
}

// y must not overlap x, because y[l] is written while later lines still read x. A line without
// elements gives 0.
int MA_MultSparse(const MA_SparseMatrix* A, const double* x, double* y) {
    if (A->nlin < 1 || A->ncol < 1 || A->nmax < 1 || !ma::compressed_rows_valid(*A, false)) {
        return 1;
    }
    for (int l = 0; l < A->nlin; ++l) {
        double sum = 0.0;
        for (int e = A->startline[l]; e < A->startline[l + 1]; ++e) {
            sum += A->value[e] * x[A->col[e]];
        }
        y[l] = sum;
    }
    return 0;
}

// Scans the line's run and returns its first match; null also means that the element is simply not
// stored. A marked column (~column) does not match. The pointer refers into value, so growing or
// freeing the matrix invalidates it.
double* MA_GetSparseElement(MA_SparseMatrix* A, int line, int column) {
    if (A->nlin < 0 || A->ncol < 1 || A->nmax < 1 || line < 0 || line >= A->nlin || column < 0 ||
        column >= A->ncol || A->startline == nullptr || A->col == nullptr || A->value == nullptr) {
        return nullptr;
    }
    const int begin = A->startline[line], end = A->startline[line + 1];
    if (begin < 0 || end > A->nmax || end > A->nel) {
        return nullptr;
    }
    for (int e = begin; e < end; ++e) {
        if (A->col[e] == column) {
            return &A->value[e];
        }
    }
    return nullptr;
}

int MA_GrowSparse(MA_SparseMatrix* A) {
    if (A->value == nullptr || A->col == nullptr || A->startline == nullptr || A->follower == nullptr) {
        return 1;
    }
    // With 100 lines, 100 columns and nmax 500 this gives 910. startline is resized to the same
    // count, and the added entries of all four arrays are uninitialised. Pointers into the arrays
    // must be fetched again afterwards.
    const long long grown = 2LL * A->nlin + 2LL * A->ncol + A->nmax + 10;
    if (grown > std::numeric_limits<int>::max() || !ma::heap_resize(A->value, grown) ||
        !ma::heap_resize(A->col, grown) || !ma::heap_resize(A->startline, grown) ||
        !ma::heap_resize(A->follower, grown)) {
        return 2;  // arrays that did grow are merely larger than nmax says
    }
    A->nmax = static_cast<int>(grown);
    return 0;
}

// This is the real form of (x*A + i*y*B)(u + i*v): the upper half of the lines yields x*A*u -
// y*B*v, the lower half y*B*u + x*A*v.
int MA_ComplexFormSparse(MA_SparseMatrix* R, const MA_SparseMatrix* A, const MA_SparseMatrix* B, double x,
                         double y) {
    if (!ma::compressed_rows_valid(*A, false) || !ma::compressed_rows_valid(*B, false) || A->nlin != A->ncol ||
        B->nlin != B->ncol || A->nlin != B->nlin) {
        return 1;
    }
    const int n = A->nlin;
    // Each element of A and B appears twice: 3 and 2 elements give 10, and a new matrix gets
    // capacity 30.
    const long long nel = 2LL * (static_cast<long long>(A->nel) + B->nel);
    if (2LL * n > std::numeric_limits<int>::max() || nel + 20 > std::numeric_limits<int>::max()) {
        return 2;
    }
    // A target of matching size is overwritten in place, which spares repeated calls the
    // allocation. R must not be A or B then, as the sources are still being read.
    const bool reusable = R != A && R != B && R->nlin == 2 * n && R->ncol == 2 * n && R->nel == nel &&
                          R->nmax >= nel && !ma::is_full(*R) && R->value != nullptr && R->col != nullptr &&
                          R->startline != nullptr;
    MA_SparseMatrix built{};
    MA_SparseMatrix& T = reusable ? *R : built;
    if (!reusable) {
        built.nlin = built.ncol = 2 * n;
        built.nel = static_cast<int>(nel);
        built.nmax = static_cast<int>(nel + 20);
        if (!alloc_sparse_arrays(built, built.nmax, 2LL * n + 2)) {
            MA_FreeSparse(&built);
            return 2;
        }
    }
    int k = 0;
    // Appends one source line at k, scaled and moved right by shift. The first block of a line has
    // columns below n and the second from n on, so ascending sources give ascending lines.
    auto put = [&](const MA_SparseMatrix& M, int line, double factor, int shift) {
        for (int e = M.startline[line]; e < M.startline[line + 1]; ++e) {
            T.value[k] = factor * M.value[e];
            T.col[k] = M.col[e] + shift;
            ++k;
        }
    };
    for (int i = 0; i < n; ++i) {
        T.startline[i] = k;
        put(*A, i, x, 0);
        put(*B, i, -y, n);
    }
    for (int i = 0; i < n; ++i) {
        T.startline[n + i] = k;
        put(*B, i, y, 0);
        put(*A, i, x, n);
    }
    T.startline[2 * n] = k;
    if (!reusable) {
        replace(R, built);
    }
    return 0;
}

void MA_PrintSparse(const MA_SparseMatrix* A, FILE* out) {
    if (out == nullptr || ma::is_full(*A)) {
        return;
    }
    if (A->value == nullptr || A->col == nullptr || A->startline == nullptr ||
        (A->nlin < 1 && A->ncol < 1 && A->nel < 1) || A->nmax < 1 || A->nlin < 0 || A->nel < 0 ||
        A->nel > A->nmax) {
        std::fprintf(out, "\n MA_PrintSparse:  matrix empty\n");
        return;
    }
    std::fprintf(out, "\n    line (nlin):  %d  column (ncol): %d elements (nel):  %d   nmax: %d \n", A->nlin, A->ncol,
                 A->nel, A->nmax);
    std::fprintf(out, (A->flags & MA_FLAG_DECOMPOSED) != 0 ? " decomposed \n" : " not decomposed\n");
    std::fprintf(out, "                value         col");
    if (A->follower != nullptr) {
        std::fprintf(out, "    follower");
    }
    std::fprintf(out, "  startline\n");
    // startline has nlin + 1 entries, so it can outlast the elements: nlin 3 with nel 2 prints 4
    // rows, the last two with blanks in place of an element.
    const int rows = A->nlin + 1 > A->nel ? A->nlin + 1 : A->nel;
    for (int r = 0; r < rows; ++r) {
        if (r < A->nel) {
            std::fprintf(out, "%8d  %15e  %6d  ", r, A->value[r], A->col[r]);
            if (A->follower != nullptr) {
                std::fprintf(out, "  %8d ", A->follower[r]);
            }
        } else {
            print_blanks(out, kPrintRowBlanks);
            if (A->follower != nullptr) {
                print_blanks(out, kPrintFollowerBlanks);
            }
        }
        if (r <= A->nlin) {
            std::fprintf(out, "  %7d   ", A->startline[r]);
        }
        std::fprintf(out, "\n");
    }
}

}  // extern "C"
