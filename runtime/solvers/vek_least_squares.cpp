// DGELSY's complete orthogonal factorisation in three parts.
#include "vek_least_squares.h"

#include <stdlib.h>

#include <algorithm>
#include <initializer_list>

#include "vek_lapack.h"

namespace {

// This is 2^-52, so a leading triangle is accepted up to an estimated condition of about 4.5e15.
constexpr double kRcond = 2.220446049250313e-16;
// Fortran takes scalars by address, so these constants need to be objects that can be pointed to.
constexpr lapack_int kOne = 1;
constexpr lapack_int kNone = 0;
constexpr lapack_int kLargestSingularValue = 1;
constexpr lapack_int kSmallestSingularValue = 2;

// LAPACK rejects a leading dimension below 1 even for an empty matrix.
lapack_int LeadingDimension(lapack_int rows) { return std::max<lapack_int>(1, rows); }

// Multiplies the rows x columns matrix by cto / cfrom without overflow.
void Rescale(const char* type, double cfrom, double cto, lapack_int rows, lapack_int columns, double* a,
             lapack_int lda) {
    lapack_int info = 0;
    dlascl_(type, &kNone, &kNone, &cfrom, &cto, &rows, &columns, a, &lda, &info, 1);
}

// Extends the rank while the estimated condition of the leading triangle stays below 1 / rcond.
void DecideRank(LeastSquaresSolver& s, lapack_int lda) {
    const double* r = s.matrix;
    s.conditionMin[0] = 1.0;
    s.conditionMax[0] = 1.0;
    // Column pivoting has put the column of largest norm first, so a zero here means that the
    // whole matrix is zero. For a 1 x 1 triangle the largest and smallest singular values are both
    // |r11|, which starts the two estimates.
    double smax = std::abs(r[0]);
    double smin = smax;
    if (smax == 0.0) {
        s.rank = 0;
        return;
    }
    s.rank = 1;
    while (s.rank < s.mn) {
        const lapack_int i = s.rank; // 0-based column of the candidate
        const double* column = r + static_cast<int64_t>(i) * lda;
        const double gamma = column[i];
        double sminpr = 0.0, smaxpr = 0.0, s1 = 0.0, c1 = 0.0, s2 = 0.0, c2 = 0.0;
        dlaic1_(&kSmallestSingularValue, &s.rank, s.conditionMin, &smin, column, &gamma, &sminpr, &s1, &c1);
        dlaic1_(&kLargestSingularValue, &s.rank, s.conditionMax, &smax, column, &gamma, &smaxpr, &s2, &c2);
        // Written as a negated <= so that a NaN estimate also stops the loop. With smaxpr = 1 and
        // sminpr = 1e-17 the test is 2.2e-16 <= 1e-17, which fails, and the candidate column is
        // left out of the rank.
        if (!(smaxpr * s.rcond <= sminpr)) break;
        // dlaic1_ returns the new approximate singular vector as (s * old vector, c). Both vectors
        // must follow an accepted column, or the next estimate would start from the wrong
        // triangle.
        for (lapack_int j = 0; j < s.rank; ++j) {
            s.conditionMin[j] = s1 * s.conditionMin[j];
            s.conditionMax[j] = s2 * s.conditionMax[j];
        }
        s.conditionMin[s.rank] = c1;
        s.conditionMax[s.rank] = c2;
        smin = sminpr;
        smax = smaxpr;
        ++s.rank;
    }
}

void* Allocate(BlockAllocator allocate, int64_t count, size_t size) {
    if (count <= 0) return nullptr;
    return allocate ? allocate(static_cast<size_t>(count), size) : calloc(static_cast<size_t>(count), size);
}

}  // namespace

extern "C" {

// Reads m and n only, so it can run before work and columnPivots exist.
void LeastSquaresSolverInit(LeastSquaresSolver* solver) {
    LeastSquaresSolver& s = *solver;
    s.rcond = kRcond;
    s.smlnum = dlamch_("S", 1) / dlamch_("P", 1);
    s.bignum = 1.0 / s.smlnum;
    s.mn = std::min(s.m, s.n);
    const lapack_int ispec = 1, unused = -1;
    lapack_int nb = 1;
    for (const char* name : {"DGEQRF", "DGERQF", "DORMQR", "DORMRQ"})
        nb = std::max(nb, ilaenv_(&ispec, name, " ", &s.m, &s.n, &unused, &unused, 6, 1));
    // Holds the mn scalars of the QR step plus the (n + 1) * nb + 2n that dgeqp3_ wants for
    // blocked work. For m = n = 3 and nb = 32 this is 3 + 128 + 6 = 137.
    s.lwork = s.mn + (s.n + 1) * nb + 2 * s.n;
    s.rank = 0;
    s.scaling = 0;
    s.anrm = 0.0;
}

// Columns are pivoted, the rank is decided on the triangle, and a rank-deficient trapezoid is then
// reduced to a triangle. columnPivots holds the permutation afterwards, so it must be zeroed again
// before another factorisation.
void LeastSquaresSolverFactor(LeastSquaresSolver* solver) {
    LeastSquaresSolver& s = *solver;
    s.mn = std::min(s.m, s.n);
    s.rank = 0;
    s.scaling = 0;
    s.anrm = 0.0;
    if (s.mn <= 0) return;
    const lapack_int lda = LeadingDimension(s.m);
    s.anrm = dlange_("M", &s.m, &s.n, s.matrix, &lda, s.work, 1);
    if (s.anrm > 0.0 && s.anrm < s.smlnum) {
        Rescale("G", s.anrm, s.smlnum, s.m, s.n, s.matrix, lda);
        s.scaling = 1;
    } else if (s.anrm > s.bignum) {
        Rescale("G", s.anrm, s.bignum, s.m, s.n, s.matrix, lda);
        s.scaling = 2;
    } else if (s.anrm == 0.0) {
        return;
    }
    lapack_int info = 0;
    const lapack_int afterTau = s.lwork - s.mn;
    dgeqp3_(&s.m, &s.n, s.matrix, &lda, s.columnPivots, s.work, s.work + s.mn, &afterTau, &info);
    // These vectors live only until DecideRank returns. The second factorisation then puts its
    // scalars at work + mn, over conditionMin, while those of the QR step at the start of work
    // stay intact for the solve.
    s.conditionMin = s.work + s.mn;
    s.conditionMax = s.work + 2 * s.mn;
    DecideRank(s, lda);
    if (s.rank > 0 && s.rank < s.n) {
        const lapack_int afterTaus = s.lwork - 2 * s.mn;
        dtzrzf_(&s.rank, &s.n, s.matrix, &lda, s.work + s.mn, s.work + 2 * s.mn, &afterTaus, &info);
    }
}

// Needs a preceding LeastSquaresSolverFactor, and work must be left alone in between because it
// carries the Householder scalars. The matrix is only read, so calls can be repeated with new
// right-hand sides.
void LeastSquaresSolverSolve(LeastSquaresSolver* solver) {
    LeastSquaresSolver& s = *solver;
    double* b = s.rightHandSide;
    if (s.rank <= 0) {
        std::fill(b, b + std::max(s.m, s.n), 0.0);
        return;
    }
    const lapack_int lda = LeadingDimension(s.m);
    const lapack_int ldb = LeadingDimension(s.rightHandSideLength);
    double* scratch = s.work + 2 * s.mn; // past the Householder scalars of both factorisations
    const lapack_int scratchLength = s.lwork - 2 * s.mn;
    const double bnrm = dlange_("M", &s.m, &kOne, b, &ldb, scratch, 1);
    int32_t rhsScaling = 0;
    if (bnrm > 0.0 && bnrm < s.smlnum) {
        Rescale("G", bnrm, s.smlnum, s.m, 1, b, ldb);
        rhsScaling = 1;
    } else if (bnrm > s.bignum) {
        Rescale("G", bnrm, s.bignum, s.m, 1, b, ldb);
        rhsScaling = 2;
    }
    lapack_int info = 0;
    dormqr_("L", "T", &s.m, &kOne, &s.mn, s.matrix, &lda, s.work, b, &ldb, scratch, &scratchLength, &info, 1, 1);
    const double one = 1.0;
    dtrsm_("L", "U", "N", "N", &s.rank, &kOne, &one, s.matrix, &lda, b, &ldb, 1, 1, 1, 1);
    // Zeroing the undetermined components before the orthogonal transformation gives the solution
    // of minimum norm; it also clears residual entries left there by the transformed right-hand
    // side.
    std::fill(b + s.rank, b + s.n, 0.0);
    if (s.rank < s.n) {
        const lapack_int trailing = s.n - s.rank;
        dormrz_("L", "T", &s.n, &kOne, &s.rank, &trailing, s.matrix, &lda, s.work + s.mn, b, &ldb, scratch,
                &scratchLength, &info, 1, 1);
    }
    // Entry i belongs to original column columnPivots[i]. With pivots {3, 1, 2}, b[0] goes to
    // position 2, b[1] to 0 and b[2] to 1; the scratch copy keeps unread entries from being
    // overwritten.
    for (int32_t i = 0; i < s.n; ++i) scratch[s.columnPivots[i] - 1] = b[i];
    dcopy_(&s.n, scratch, &kOne, b, &kOne);
    // The factors stay scaled: only the solution is brought back to the caller's units.
    if (s.scaling == 1)
        Rescale("G", s.anrm, s.smlnum, s.n, 1, b, ldb);
    else if (s.scaling == 2)
        Rescale("G", s.anrm, s.bignum, s.n, 1, b, ldb);
    // Runs opposite to the matrix correction above: the solution grows in proportion to the
    // right-hand side but in inverse proportion to the matrix.
    if (rhsScaling == 1)
        Rescale("G", s.smlnum, bnrm, s.n, 1, b, ldb);
    else if (rhsScaling == 2)
        Rescale("G", s.bignum, bnrm, s.n, 1, b, ldb);
}

int32_t LeastSquaresSolverAlloc(MinNormWorkspace* workspace, int32_t v, int32_t k, int32_t basisLength,
                                int32_t workLength, BlockAllocator allocate) {
    if (!workspace) return 0;
    MinNormWorkspace& w = *workspace;
    w.basis = static_cast<double*>(Allocate(allocate, basisLength, sizeof(double)));
    w.basisCopy = static_cast<double*>(Allocate(allocate, basisLength, sizeof(double)));
    w.rhsCopy = static_cast<double*>(Allocate(allocate, v, sizeof(double)));
    w.work = static_cast<double*>(Allocate(allocate, workLength, sizeof(double)));
    w.pivots = static_cast<int32_t*>(Allocate(allocate, k, sizeof(int32_t)));
    // A null pointer counts as a failure only where a positive length was requested.
    const bool complete = (basisLength <= 0 || (w.basis && w.basisCopy)) && (v <= 0 || w.rhsCopy) &&
                          (workLength <= 0 || w.work) && (k <= 0 || w.pivots);
    return complete ? 0 : -1;
}

// Clearing the record makes a second call harmless, and free accepts the null pointers of empty or
// failed arrays.
void MinNormWorkspaceFree(MinNormWorkspace* workspace) {
    if (!workspace) return;
    free(workspace->basis);
    free(workspace->basisCopy);
    free(workspace->rhsCopy);
    free(workspace->work);
    free(workspace->pivots);
    *workspace = MinNormWorkspace{};
}

}  // extern "C"
