// Basis of the kernel of a decomposed, rank-deficient matrix from the kernel code and the backward part of the
// solution code.
#include <new>
#include <vector>

#include "ma_lequ_sparse.h"
#include "ma_lequ_state_internal.h"
#include "ma_sparse_internal.h"

namespace {

// Builds a full matrix K whose columns span the kernel of A, one column for each column of A left
// without a pivot. The kernel triples first copy elements of the decomposed A into K as right-hand
// sides. The backward triples of the solution code then solve each of them in the work vector w,
// and the negated result goes back into K in variable order. A must still hold the factors that
// belong to S, since both codes address its values by element index; A and S are only read.
constexpr int kKernelTraceLevel = 3;  // levels above it trace every step
constexpr int kNoKernelCode = 1;
constexpr int kNotSparse = 2;
constexpr int kNotDecomposed = 3;
constexpr int kAllocRefused = 4;
constexpr int kNoMemory = 5;

// Backward substitution on one kernel column w, indexed by pivot position; lines are translated to their
// positions through the inverse of isort. Positions beyond w (lines that can never be pivot lines) are skipped.
void back_substitute(const MA_SparseMatrix& A, const MA_LequSparseState& S, const std::vector<int>& linePos,
                     std::vector<double>& w) {
    const double* a = A.value;
    const int size = static_cast<int>(w.size());
    const bool trace = S.SparseDebug > kKernelTraceLevel;
    for (int i = S.forwardLength; i < S.solLength; i += 3) {
        const int t = S.solCode[i], u = S.solCode[i + 1], v = S.solCode[i + 2];
        const int pt = linePos[static_cast<std::size_t>(t)];
        if (pt >= size) {
            continue;
        }
        double& wt = w[static_cast<std::size_t>(pt)];
        // A negative v marks a scaling triple, in which u is an element index and not a line.
        // Otherwise u is a line, which needs translating, and v is the element.
        if (v < 0) {
            wt = a[u] * wt;
            if (trace) {
                std::printf(" ++++   u[%d] = u[%d] * a[%d]\n", pt, pt, u);
                std::printf(" u = %e  a=%e \n", wt, a[u]);
            }
            continue;
        }
        const int pu = linePos[static_cast<std::size_t>(u)];
        if (pu >= size) {
            continue;
        }
        // The triples must run in recorded order, because w[pu] has to be final here. With w[pt] =
        // 5, a[v] = 2 and w[pu] = 1.5 the result is 2.
        wt = wt - a[v] * w[static_cast<std::size_t>(pu)];
        if (trace) {
            std::printf("    u[%d] = u[%d]  - u[%d] * a[%d]\n", pt, pt, pu, v);
            std::printf(" u = %e  ul+1=%e  a=%e \n", wt, w[static_cast<std::size_t>(pu)], a[v]);
        }
    }
}

}  // namespace

extern "C" int MA_LequSparseKernel(const MA_SparseMatrix* A, const MA_LequSparseState* S, MA_SparseMatrix* K,
                                   FILE* out) {
    if (S->SparseDebug != 0) {
        ma::say(out, "LequSparseKernel \n");
    }
    if (ma::is_full(*A)) {
        ma::say(out, "MA_LequSparseKernel: System matrix is not a sparse one  \n");
        return kNotSparse;
    }
    if ((A->flags & MA_FLAG_DECOMPOSED) == 0 || !ma::codes_fit(*A, *S) || A->nel != S->nelDecomposed) {
        ma::say(out, "MA_LequSparseKernel: System matrix is not decomposed  \n");
        return kNotDecomposed;
    }
    const int ncol = A->ncol;
    const int rank = S->rank;
    // Counts columns without a pivot, so a matrix of full line rank can still have a kernel: 2
    // lines, 4 columns and rank 2 give d = 2.
    const int d = ncol - rank;
    if (S->SparseDebug == 2 || S->SparseDebug == 5) {
        ma::say(out, "Dimension of the kernel space:  %d \n", d);
    }
    if (d == 0) {
        MA_FreeSparse(K);
        return kNoKernelCode;
    }
    const int alloc = MA_AllocFull(K, ncol, d);
    if (alloc != 0) {
        return alloc == 1 ? kAllocRefused : kNoMemory;
    }
    // The vectors may throw; the handler turns that into a result code and releases K, so no
    // half-filled kernel is returned.
    try {
        std::vector<double> w(static_cast<std::size_t>(ncol));
        std::vector<int> linePos(static_cast<std::size_t>(A->nlin));
        for (int i = 0; i < A->nlin; ++i) {
            // Inverts isort: {2, 0, 1} gives linePos[2] = 0, linePos[0] = 1 and linePos[1] = 2.
            linePos[static_cast<std::size_t>(S->isort[i])] = i;
        }
        double* kv = K->value;
        const auto at = [&](int line, int column) -> double& {
            return kv[static_cast<std::size_t>(line) + static_cast<std::size_t>(column) * static_cast<std::size_t>(ncol)];
        };
        for (int i = 0; i < S->kerLength; i += 3) {
            const int e = S->kerCode[i], k = S->kerCode[i + 1], p = S->kerCode[i + 2];
            if (S->SparseDebug > kKernelTraceLevel) {
                std::printf(" pos %d colN %d linN %d \n", e, k, p);
            }
            if (p < ncol) {  // line positions at or past ncol lie outside K and would be overwritten anyway
                at(p, k) = A->value[e];
            }
        }
        for (int k = 0; k < d; ++k) {
            if (S->SparseDebug > kKernelTraceLevel) {
                ma::say(out, "u[%d] \n", k);
            }
            for (int j = 0; j < ncol; ++j) {
                // Free positions start at zero, so they add nothing to the substitution. Column k
                // of K is copied out here before the scatter below overwrites it.
                w[static_cast<std::size_t>(j)] = j < rank ? at(j, k) : 0.0;
            }
            back_substitute(*A, *S, linePos, w);
            for (int j = 0; j < ncol; ++j) {
                // The sign flips because the pivot unknowns must cancel the free column. With ncol
                // = 3, rank = 2 and k = 0, a solved (4, -2, 0) becomes (-4, 2, 1).
                w[static_cast<std::size_t>(j)] = j < rank ? -w[static_cast<std::size_t>(j)] : (j == rank + k ? 1.0 : 0.0);
            }
            for (int j = 0; j < ncol; ++j) {  // pivot positions to variables
                at(S->jsort[j], k) = w[static_cast<std::size_t>(j)];
            }
        }
    } catch (const std::bad_alloc&) {
        MA_FreeSparse(K);
        return kNoMemory;
    }
    return 0;
}
