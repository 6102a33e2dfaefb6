// LU with zero-column exchange, its solves, and the triangular solve that reports inconsistent rows.
#include "vek_dense_lu.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "vek_lapack.h"

namespace {

// Factors dense column-major matrices as LU with row pivoting, exchanging a column only when it
// has nothing left to pivot on, and solves with those factors even when they are singular. The
// factorisations leave L and U in A, the interchanges in ipiv and jpvt, and the first zero pivot
// in info. DGETRS_COLPIV solves square systems and reads that info on entry to choose between the
// plain and the reporting triangular solve. DGETRS_MINNORM handles any shape and returns the
// shortest solution. Interchanges are 1-based and sequential: they are applied in order on the way
// in and in reverse on the way out.
constexpr double kEpsilon = 2.220446049250313e-16;
// Rank threshold handed to dgelsy, so low that only a practically vanishing direction is dropped.
constexpr double kMinNormRcond = 1e-200;
constexpr lapack_int kOne = 1;

// Printed as LAPACK's own error handler prints it, but the process goes on: the routine returns a negative
// info (a positive parameter number for DTRSM_INFO).
void ReportIllegalArgument(const char* routine, int parameter) {
    printf("** On entry to %6s, parameter number %2i had an illegal value\n", routine, parameter);
}

// Column-major element (i, j), 1-based.
inline double& At(double* a, lapack_int lda, lapack_int i, lapack_int j) {
    // The column offset is computed in 64 bits, so large matrices do not overflow lapack_int.
    return a[(i - 1) + static_cast<int64_t>(j - 1) * lda];
}
inline double At(const double* a, lapack_int lda, lapack_int i, lapack_int j) {
    return a[(i - 1) + static_cast<int64_t>(j - 1) * lda];
}

// Looks at the first character only, in either case; a null pointer matches nothing.
bool IsChar(const char* c, char upper) { return c && (*c == upper || *c == upper - 'A' + 'a'); }

// Scales A(j+1:m, j) by 1 / A(j, j); a pivot below the safe minimum divides instead, so that the reciprocal
// cannot overflow.
void ScaleBelowPivot(lapack_int m, double* a, lapack_int lda, lapack_int j) {
    if (j >= m) return;
    const double pivot = At(a, lda, j, j);
    const lapack_int count = m - j;
    if (fabs(pivot) >= dlamch_("S", 1)) {
        const double reciprocal = 1.0 / pivot;
        dscal_(&count, &reciprocal, &At(a, lda, j + 1, j), &kOne);
    } else {
        for (lapack_int i = j + 1; i <= m; ++i) At(a, lda, i, j) /= pivot;
    }
}

void SwapRows(lapack_int n, double* a, lapack_int lda, lapack_int r1, lapack_int r2) {
    // Whole rows are exchanged, including the multipliers already stored to the left, so L stays
    // consistent with ipiv. The stride lda walks along a row.
    if (r1 != r2) dswap_(&n, &At(a, lda, r1, 1), &lda, &At(a, lda, r2, 1), &lda);
}

// The unblocked factorisation on valid, non-empty arguments.
void FactorUnblocked(lapack_int m, lapack_int n, double* a, lapack_int lda, int32_t* ipiv, int32_t* jpvt,
                     int32_t* info) {
    const lapack_int mn = std::min(m, n);
    const double minusOne = -1.0;
    for (lapack_int j = 1; j <= mn; ++j) {
        const lapack_int length = m - j + 1;
        // idamax_ counts from 1 within the subcolumn, hence the shift: at j = 3 a result of 2
        // means row 4.
        lapack_int p = j - 1 + idamax_(&length, &At(a, lda, j, j), &kOne);
        ipiv[j - 1] = p;
        jpvt[j - 1] = j;
        if (At(a, lda, p, j) != 0.0) {
            SwapRows(n, a, lda, j, p);
            ScaleBelowPivot(m, a, lda, j);
        } else {
            bool exchanged = false;
            // Column j is zero from row j down, so the first column to the right with a nonzero
            // entry there takes its place. For rows {0, 3} and {0, 6}, step 1 picks row 2 and
            // column 2 and leaves pivot 6 with multiplier 0.5; step 2 finds nothing and info
            // becomes 2.
            for (lapack_int k = j + 1; k <= n && !exchanged; ++k) {
                p = j - 1 + idamax_(&length, &At(a, lda, j, k), &kOne);
                if (At(a, lda, p, k) == 0.0) continue;
                ipiv[j - 1] = p;
                jpvt[j - 1] = k;
                SwapRows(n, a, lda, j, p);
                // All m rows are exchanged, because the entries above row j are finished parts of
                // U that belong to the column.
                dswap_(&m, &At(a, lda, 1, j), &kOne, &At(a, lda, 1, k), &kOne);
                ScaleBelowPivot(m, a, lda, j);
                exchanged = true;
            }
            // Only the first failure is kept. The multipliers below this pivot are already zero,
            // so the update that follows changes nothing and the loop may go on.
            if (!exchanged && *info == 0) *info = j;
        }
        // At j = mn either no rows remain below or no columns remain to the right, so there is
        // nothing to update.
        if (j < mn) {
            const lapack_int rows = m - j, columns = n - j;
            dger_(&rows, &columns, &minusOne, &At(a, lda, j + 1, j), &kOne, &At(a, lda, j, j + 1), &lda,
                  &At(a, lda, j + 1, j + 1), &lda);
        }
    }
}

bool FactorArgumentsValid(const char* name, const int32_t* m, const int32_t* n, const int32_t* lda, int32_t* info) {
    *info = 0;
    // The numbers are argument positions, returned negated; lda is the fourth. It must be at least
    // 1 even for an empty matrix.
    if (*m < 0)
        *info = -1;
    else if (*n < 0)
        *info = -2;
    else if (*lda < std::max(1, *m))
        *info = -4;
    if (*info == 0) return true;
    ReportIllegalArgument(name, -*info);
    return false;
}

void SwapColumns(lapack_int rows, double* a, lapack_int lda, lapack_int c1, lapack_int c2) {
    constexpr lapack_int kRowBlock = 32;
    // The blocks only divide up the work and do not affect the result; 70 rows go as 1 to 32, 33
    // to 64 and 65 to 70.
    for (lapack_int first = 1; first <= rows; first += kRowBlock) {
        const lapack_int last = std::min(rows, first + kRowBlock - 1);
        for (lapack_int i = first; i <= last; ++i) std::swap(At(a, lda, i, c1), At(a, lda, i, c2));
    }
}

// Back substitution with a non-unit upper triangle; zero pivots zero their component.
void BackSubstituteReporting(lapack_int m, const double* a, lapack_int lda, double* b, int32_t* info) {
    for (lapack_int k = m; k >= 1; --k) {
        // A zero component stays zero whatever its pivot, so a zero pivot with a zero right-hand
        // side is consistent and goes unreported.
        if (b[k - 1] == 0.0) continue;
        const double pivot = At(a, lda, k, k);
        if (pivot != 0.0) {
            b[k - 1] /= pivot;
        } else {
            // A zero pivot leaves the equation 0 = b[k - 1]. Rows run from the bottom up, so info
            // ends at the smallest inconsistent one. It is not reset here, and the caller must
            // have set it.
            if (fabs(b[k - 1]) > VEK_INCONSISTENCY_LIMIT) *info = k;
            b[k - 1] = 0.0;
        }
        const double bk = b[k - 1];
        for (lapack_int i = 1; i < k; ++i) b[i - 1] -= bk * At(a, lda, i, k);
    }
}

// Forward substitution with the transpose of a non-unit upper triangle; zero pivots zero their component.
void ForwardSubstituteTransposedReporting(lapack_int m, double alpha, const double* a, lapack_int lda, double* b,
                                          int32_t* info) {
    // What a zero pivot leaves over is measured against its own right-hand side; for m = 100 the
    // share is about 2.2e-13.
    const double relativeLimit = 10.0 * m * kEpsilon;
    for (lapack_int k = 1; k <= m; ++k) {
        const double scaled = alpha * b[k - 1];
        double f = scaled;
        for (lapack_int i = 1; i < k; ++i) f -= At(a, lda, i, k) * b[i - 1];
        const double pivot = At(a, lda, k, k);
        if (pivot != 0.0) {
            b[k - 1] = f / pivot;
        } else if (fabs(f) > fabs(scaled) * relativeLimit) {
            // Beyond the relative share the remainder is a real mismatch, but it is reported only
            // if it also exceeds the absolute limit. Rows run downwards here, so info ends at the
            // largest such row.
            if (fabs(f) > VEK_INCONSISTENCY_LIMIT) *info = k;
            b[k - 1] = 0.0;
        } else {
            b[k - 1] = f;
        }
    }
}

void Dtrsm(const char* side, const char* uplo, const char* transa, const char* diag, lapack_int m, lapack_int n,
           double alpha, const double* a, lapack_int lda, double* b, lapack_int ldb) {
    // Fortran takes the scalars by address; the four trailing ones are the hidden lengths of the
    // character arguments.
    dtrsm_(side, uplo, transa, diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
}

}  // namespace

extern "C" {

void DGETF2_COLPIV(const int32_t* m, const int32_t* n, double* A, const int32_t* lda, int32_t* ipiv, int32_t* jpvt,
                   int32_t* info) {
    if (!FactorArgumentsValid("DGETF2", m, n, lda, info)) return;
    if (*m == 0 || *n == 0) return;
    FactorUnblocked(*m, *n, A, *lda, ipiv, jpvt, info);
}

void DGETRF_COLPIV(const int32_t* m, const int32_t* n, double* A, const int32_t* lda, int32_t* ipiv, int32_t* jpvt,
                   int32_t* info) {
    if (!FactorArgumentsValid("DGETRF", m, n, lda, info)) return;
    if (*m == 0 || *n == 0) return;
    const lapack_int ispec = 1, unused = -1;
    const lapack_int nb = ilaenv_(&ispec, "DGETRF", " ", m, n, &unused, &unused, 6, 1);
    const lapack_int mn = std::min(*m, *n);
    const lapack_int ld = *lda;
    // A block size that covers the whole matrix brings no gain, so the unblocked code does all the
    // work.
    if (nb <= 1 || nb >= mn) {
        FactorUnblocked(*m, *n, A, ld, ipiv, jpvt, info);
        return;
    }
    const double one = 1.0, minusOne = -1.0;
    for (lapack_int j = 1; j <= mn; j += nb) {
        const lapack_int jb = std::min(mn - j + 1, nb);
        const lapack_int last = j + jb - 1;
        int32_t panelInfo = 0;
        // The panel covers rows j to m but only jb columns, so a zero column is exchanged only
        // within its panel. The pivots come back relative to the panel.
        FactorUnblocked(*m - j + 1, jb, &At(A, ld, j, j), ld, ipiv + j - 1, jpvt + j - 1, &panelInfo);
        // Turns the panel position into a matrix position: with j = 65, a panelInfo of 3 becomes
        // 67, and the loop below likewise turns a pivot 5 into 69.
        if (*info == 0 && panelInfo > 0) *info = panelInfo + j - 1;
        for (lapack_int i = j; i <= last; ++i) {
            ipiv[i - 1] += j - 1;
            jpvt[i - 1] += j - 1;
        }
        if (j > 1) {
            const lapack_int above = j - 1;
            // The panel saw neither the rows above it nor the columns to its left. Its column
            // exchanges are repeated on the former and its row exchanges on the latter; otherwise
            // the stored U and L would no longer match the pivots.
            DLASWP_COLS(&above, A, lda, &j, &last, jpvt);
            dlaswp_(&above, A, lda, &j, &last, ipiv, &kOne);
        }
        if (last < *n) {
            const lapack_int right = *n - last;
            const lapack_int firstRight = last + 1;
            // The order is fixed: interchange the rows, solve for the block row of U, then
            // subtract its product with L from the rest. In a wide matrix this also finishes the
            // columns beyond mn, which DGETRS_MINNORM reads as U12.
            dlaswp_(&right, &At(A, ld, 1, firstRight), lda, &j, &last, ipiv, &kOne);
            Dtrsm("L", "L", "N", "U", jb, right, one, &At(A, ld, j, j), ld, &At(A, ld, j, firstRight), ld);
            if (last < *m) {
                const lapack_int below = *m - last;
                dgemm_("N", "N", &below, &right, &jb, &minusOne, &At(A, ld, firstRight, j), lda,
                       &At(A, ld, j, firstRight), lda, &one, &At(A, ld, firstRight, firstRight), lda, 1, 1);
            }
        }
    }
}

void DGETRS_COLPIV(const char* trans, const int32_t* n, const int32_t* nrhs, const double* A, const int32_t* lda,
                   const int32_t* ipiv, const int32_t* jpvt, double* B, const int32_t* ldb, int32_t* info) {
    // info is input as well as output: it must still hold the factorisation's result, and it has
    // to be read before it is cleared.
    const bool singular = *info != 0;
    *info = 0;
    const bool notTransposed = IsChar(trans, 'N');
    if (!notTransposed && !IsChar(trans, 'T') && !IsChar(trans, 'C'))
        *info = -1;
    else if (*n < 0)
        *info = -2;
    else if (*nrhs < 0)
        *info = -3;
    else if (*lda < std::max(1, *n))
        *info = -5;
    else if (*ldb < std::max(1, *n))
        *info = -8;
    if (*info != 0) {
        ReportIllegalArgument("DGETRS", -*info);
        return;
    }
    if (*n == 0 || *nrhs == 0) return;
    const double one = 1.0;
    const lapack_int backwards = -1;
    if (notTransposed) {
        dlaswp_(nrhs, B, ldb, &kOne, n, ipiv, &kOne);
        Dtrsm("L", "L", "N", "U", *n, *nrhs, one, A, *lda, B, *ldb);
        // For a square matrix info = 0 also means that no columns were exchanged: an exchanged
        // zero column stays zero through the later updates and ends as a zero pivot. So jpvt can
        // be ignored here.
        if (!singular) {
            Dtrsm("L", "U", "N", "N", *n, *nrhs, one, A, *lda, B, *ldb);
            return;
        }
        DTRSM_INFO("L", "U", "N", "N", n, nrhs, &one, A, lda, B, ldb, info);
        // The unknowns are in exchanged column order; undoing the exchanges last to first restores
        // the caller's order.
        dlaswp_(nrhs, B, ldb, &kOne, n, jpvt, &backwards);
        return;
    }
    if (singular) {
        // For the transpose the roles swap: column exchanges act on the right-hand side in forward
        // order before U, and row exchanges are undone at the end after L.
        dlaswp_(nrhs, B, ldb, &kOne, n, jpvt, &kOne);
        DTRSM_INFO("L", "U", "T", "N", n, nrhs, &one, A, lda, B, ldb, info);
    } else {
        Dtrsm("L", "U", "T", "N", *n, *nrhs, one, A, *lda, B, *ldb);
    }
    Dtrsm("L", "L", "T", "U", *n, *nrhs, one, A, *lda, B, *ldb);
    dlaswp_(nrhs, B, ldb, &kOne, n, ipiv, &backwards);
}

void DLASWP_COLS(const int32_t* n, double* A, const int32_t* lda, const int32_t* k1, const int32_t* k2,
                 const int32_t* jpvt) {
    if (*n <= 0) return;
    // Later exchanges act on the result of earlier ones, so they must run in ascending order. jpvt
    // holds positions in the whole matrix, not relative to k1.
    for (lapack_int j = *k1; j <= *k2; ++j)
        if (jpvt[j - 1] != j) SwapColumns(*n, A, *lda, j, jpvt[j - 1]);
}

void DTRSM_INFO(const char* side, const char* uplo, const char* transa, const char* diag, const int32_t* m,
                const int32_t* n, const double* alpha, const double* A, const int32_t* lda, double* B,
                const int32_t* ldb, int32_t* info) {
    const bool left = IsChar(side, 'L');
    const bool upper = IsChar(uplo, 'U');
    const bool nonUnit = IsChar(diag, 'N');
    const bool notTransposed = IsChar(transa, 'N');
    const lapack_int rowsOfA = left ? *m : *n;
    *info = 0;
    // Unlike in the factorisations, an illegal argument gives a positive info here, so it shares
    // its sign with an inconsistent row.
    if (!left && !IsChar(side, 'R'))
        *info = 1;
    else if (!upper && !IsChar(uplo, 'L'))
        *info = 2;
    else if (!notTransposed && !IsChar(transa, 'T') && !IsChar(transa, 'C'))
        *info = 3;
    else if (!nonUnit && !IsChar(diag, 'U'))
        *info = 4;
    else if (*m < 0)
        *info = 5;
    else if (*n < 0)
        *info = 6;
    else if (*lda < std::max(1, rowsOfA))
        *info = 9;
    else if (*ldb < std::max(1, *m))
        *info = 11;
    if (*info != 0) {
        ReportIllegalArgument("DTRSM ", *info);
        return;
    }
    if (*m == 0 || *n == 0) return;
    const lapack_int ld = *ldb;
    if (*alpha == 0.0) {
        for (lapack_int j = 1; j <= *n; ++j)
            for (lapack_int i = 1; i <= *m; ++i) At(B, ld, i, j) = 0.0;
        return;
    }
    // Only a left-hand, upper, non-unit triangle is solved with reporting; any other combination
    // goes to plain dtrsm_ and leaves info at 0.
    if (!(left && upper && nonUnit)) {
        Dtrsm(side, uplo, transa, diag, *m, *n, *alpha, A, *lda, B, ld);
        return;
    }
    for (lapack_int j = 1; j <= *n; ++j) {
        double* column = &At(B, ld, 1, j);
        if (notTransposed) {
            // The back substitution knows no alpha, so the column is scaled first. The transposed
            // solve applies alpha itself, as it needs the scaled value for its limit.
            if (*alpha != 1.0)
                for (lapack_int i = 0; i < *m; ++i) column[i] *= *alpha;
            BackSubstituteReporting(*m, A, *lda, column, info);
        } else {
            ForwardSubstituteTransposedReporting(*m, *alpha, A, *lda, column, info);
        }
    }
}

void DGETRS_MINNORM(const int32_t* m, const int32_t* n, double* A, const int32_t* ipiv, const int32_t* jpvt,
                    double* b, int32_t* info, double* basis, double* basisCopy, double* rhsCopy, double* work,
                    int32_t* workPivots, const double* tol) {
    *info = 0;
    // A is stored with leading dimension m, and b needs room for max(m, n) entries because it
    // takes the solution too.
    if (*m < 0)
        *info = -1;
    else if (*n < 0)
        *info = -2;
    if (*info != 0) {
        ReportIllegalArgument("DGETRS", -*info);
        return;
    }
    if (*m == 0 || *n == 0) return;
    const lapack_int rows = *m, columns = *n, lda = *m;
    const lapack_int mn = std::min(rows, columns);
    // Number of free variables, zero unless there are more variables than equations.
    const lapack_int k = columns - mn;
    // 1. Row interchanges and the unit lower triangle of the first mn columns.
    for (lapack_int i = 1; i <= mn; ++i)
        if (ipiv[i - 1] != i) std::swap(b[i - 1], b[ipiv[i - 1] - 1]);
    for (lapack_int j = 1; j <= mn; ++j) {
        const double bj = b[j - 1];
        if (bj == 0.0) continue;
        // Runs through all rows, not just the first mn, so that surplus equations hold their
        // remainders for the check that follows.
        for (lapack_int i = j + 1; i <= rows; ++i) b[i - 1] -= bj * At(A, lda, i, j);
    }
    // 2. Equations beyond the variables must be satisfied.
    for (lapack_int i = mn + 1; i <= rows; ++i)
        if (fabs(b[i - 1]) > *tol) *info = i;
    // 3. Back substitution with U11.
    bool zeroPivot = false;
    for (lapack_int j = mn; j >= 1; --j) {
        const double pivot = At(A, lda, j, j);
        if (pivot == 0.0) {
            // A zero pivot also rules out the null-space part, which divides by every diagonal
            // entry of U11.
            zeroPivot = true;
            if (fabs(b[j - 1]) > *tol) *info = j;
            b[j - 1] = 0.0;
            continue;
        }
        if (b[j - 1] == 0.0) continue;
        b[j - 1] /= pivot;
        const double bj = b[j - 1];
        for (lapack_int i = 1; i < j; ++i) b[i - 1] -= bj * At(A, lda, i, j);
    }
    // 4. Remove the null-space component: the minimum-norm solution.
    if (k > 0 && !zeroPivot) {
        // Free variables start at zero, which gives one particular solution; the rest of the block
        // shortens it.
        for (lapack_int i = mn + 1; i <= columns; ++i) b[i - 1] = 0.0;
        for (lapack_int c = 1; c <= k; ++c) {
            double* column = &At(basis, columns, 1, c);
            // Each basis vector sets one free variable to 1 and solves U11 * y = -U12(:, c) for
            // the others, so adding it leaves the equations satisfied.
            for (lapack_int i = 1; i <= mn; ++i) column[i - 1] = -At(A, lda, i, mn + c);
            for (lapack_int j = mn; j >= 1; --j) {
                column[j - 1] /= At(A, lda, j, j);
                const double t = column[j - 1];
                for (lapack_int i = 1; i < j; ++i) column[i - 1] -= t * At(A, lda, i, j);
            }
            for (lapack_int i = mn + 1; i <= columns; ++i) column[i - 1] = (i - mn == c) ? 1.0 : 0.0;
        }
        const int64_t basisLength = static_cast<int64_t>(columns) * k;
        // dgelsy_ overwrites both its matrix and its right-hand side, while the untouched basis
        // and b are needed for the subtraction afterwards.
        std::copy(basis, basis + basisLength, basisCopy);
        std::copy(b, b + columns, rhsCopy);
        // Zero entries leave dgelsy_ free to pivot every column; leftovers from an earlier call
        // could pin some in front.
        std::fill(workPivots, workPivots + k, 0);
        // The caller's work must hold this many doubles, for example 137 for k = 3.
        const lapack_int workLength = 35 * k + 32;
        lapack_int rank = 0, leastSquaresInfo = 0;
        dgelsy_(&columns, &k, &kOne, basisCopy, &columns, rhsCopy, &columns, workPivots, &kMinNormRcond, &rank, work,
                &workLength, &leastSquaresInfo);
        for (lapack_int c = 1; c <= k; ++c) {
            // The coefficients are the least-squares fit of the solution by the basis, so
            // subtracting them leaves the shortest solution. For x1 + x2 = 2 the particular
            // solution is (2, 0), the basis vector (-1, 1) and the coefficient -1, which gives (1,
            // 1).
            const double coefficient = rhsCopy[c - 1];
            const double* column = &At(basis, columns, 1, c);
            for (lapack_int i = 1; i <= columns; ++i) b[i - 1] -= coefficient * column[i - 1];
        }
    }
    // 5. Back to the caller's variable order.
    for (lapack_int j = mn; j >= 1; --j)
        if (jpvt[j - 1] != j) std::swap(b[j - 1], b[jpvt[j - 1] - 1]);
}

}  // extern "C"
