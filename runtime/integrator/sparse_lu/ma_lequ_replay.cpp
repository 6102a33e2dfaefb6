// Replay of the recorded decomposition on new values, and the solution code for one right-hand side.
// Both are straight passes over the triples: the codes were range-checked once when they were made or restored,
// and the matrix is checked against the sizes they were recorded for.
#include <cmath>

#include "ma_lequ_sparse.h"
#include "ma_lequ_state_internal.h"
#include "ma_sparse_internal.h"

namespace {

// b[t] = a[u]*b[t] (v < 0) or b[t] = b[t] - a[v]*b[u], for the triples in [from, to).
void run_solution(const double* a, const int* code, int from, int to, double* b) {
    for (int i = from; i < to; i += 3) {
        const int t = code[i], u = code[i + 1], v = code[i + 2];
        if (v < 0) {
            b[t] = a[u] * b[t];
        } else {
            b[t] = b[t] - a[v] * b[u];
        }
    }
}

}  // namespace

extern "C" {

int MA_LequSparseDecomp(MA_SparseMatrix* A, MA_LequSparseState* S) {
    if (ma::is_full(*A)) {
        std::printf("System matrix used as a full description  \n");
        return MA_DECOMP_NOT_SPARSE;
    }
    A->flags |= MA_FLAG_DECOMPOSED;
    if (A->nlin < 1 || A->ncol < 1 || A->nel < 1 || !ma::codes_fit(*A, *S)) {
        A->flags &= ~MA_FLAG_DECOMPOSED;
        return MA_DECOMP_BAD_SIZE;
    }
    A->nel = S->nelDecomposed;
    double* a = A->value;
    const int* code = S->decCode;
    const double scope = S->decomp_piv_scope;
    for (int i = 0; i < S->decLength; i += 3) {
        const int t = code[i], u = code[i + 1], v = code[i + 2];
        if (v == -1) {
            if (u >= 0) {
                a[t] = a[u] * a[t];
            } else if (std::fabs(a[t]) >= scope) {
                a[t] = 1.0 / a[t];
            } else {
                // Small or not a number: the factors are partly overwritten and must not be solved with.
                A->flags &= ~MA_FLAG_DECOMPOSED;
                return MA_DECOMP_SMALL_PIVOT;
            }
        } else if (v >= 0) {
            a[t] = a[t] - a[v] * a[u];
        } else {
            a[t] = -(a[ma::fill_source(v)] * a[u]);
        }
    }
    return MA_DECOMP_DONE;
}

int MA_LequSparseSolve(const MA_SparseMatrix* A, const MA_LequSparseState* S, double* b, double* x) {
    if ((A->flags & MA_FLAG_DECOMPOSED) == 0 || !ma::codes_fit(*A, *S) || A->nel != S->nelDecomposed) {
        return MA_SOLVE_NOT_DECOMPOSED;
    }
    const int n = A->nlin < A->ncol ? A->nlin : A->ncol;
    int result = MA_SOLVE_DONE;
    if (S->rank == n) {
        run_solution(A->value, S->solCode, 0, S->solLength, b);
    } else {
        run_solution(A->value, S->solCode, 0, S->forwardLength, b);
        for (int i = 0; i < n - S->rank; ++i) {
            if (!(std::fabs(b[S->zeroPositions[i]]) <= S->piv_abs_tol)) {
                result = MA_SOLVE_INCONSISTENT;
            }
        }
        run_solution(A->value, S->solCode, S->forwardLength, S->solLength, b);
    }
    for (int j = 0; j < A->ncol; ++j) {
        x[j] = 0.0;
    }
    for (int i = 0; i < S->rank; ++i) {
        x[S->jsort[i]] = b[S->isort[i]];
    }
    return result;
}

}  // extern "C"
