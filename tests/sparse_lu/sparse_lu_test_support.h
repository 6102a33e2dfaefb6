// Owned sparse matrices and states for the tests, dense references through LAPACK, captured trace output.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ma_lequ_sparse.h"

// Fortran calling convention: arguments go by pointer, matrices are column-major, and info comes
// back as zero on success.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);
extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
extern "C" void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
                        const int* ipiv, double* b, const int* ldb, int* info);

namespace sparse_test {

using Row = std::vector<std::pair<int, double>>;  // (column, value), ascending columns

// Ties the arrays of one matrix to a scope. Copying is deleted because two owners would hand the
// same arrays to MA_FreeSparse.
struct Sparse {
    MA_SparseMatrix m{};
    Sparse() { MA_InitSparse(&m); }
    ~Sparse() { MA_FreeSparse(&m); }
    Sparse(const Sparse&) = delete;
    Sparse& operator=(const Sparse&) = delete;
};

// The same ownership for the code arrays of a solver state; tests reach into s directly to read or
// damage them.
struct LuState {
    MA_LequSparseState s{};
    LuState() { MA_LequSparseInit(&s); }
    ~LuState() { MA_LequSparseFree(&s); }
    LuState(const LuState&) = delete;
    LuState& operator=(const LuState&) = delete;
};

// Compressed rows from a list of lines; capacity nmax (at least the element count), exactly nlin + 1 line starts.
inline void fill(MA_SparseMatrix& A, const std::vector<Row>& rows, int ncol, int nmax = 0) {
    int nel = 0;
    for (const Row& r : rows) {
        nel += static_cast<int>(r.size());
    }
    // Releases the arrays of an earlier fill, so a matrix can be refilled. It has to come before
    // the assignments below, which overwrite the pointers.
    MA_FreeSparse(&A);
    A.nlin = static_cast<int>(rows.size());
    A.ncol = ncol;
    A.nel = nel;
    // With nmax left at 0 the capacity equals the element count, so there is no spare room for a
    // fill-in.
    A.nmax = nmax > nel ? nmax : nel;
    // At least one element is requested, because malloc(0) may return null and a matrix of empty
    // lines would then have no arrays.
    A.value = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(A.nmax > 0 ? A.nmax : 1)));
    A.col = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(A.nmax > 0 ? A.nmax : 1)));
    A.startline = static_cast<int*>(std::malloc(sizeof(int) * (rows.size() + 1)));
    int k = 0;
    for (std::size_t l = 0; l < rows.size(); ++l) {
        // An empty line gets the same start as its successor. Lines of 2, 3 and 2 elements give
        // the starts 0, 2, 5, 7.
        A.startline[l] = k;
        for (const auto& [c, v] : rows[l]) {
            A.col[k] = c;
            A.value[k] = v;
            ++k;
        }
    }
    // The closing entry equals nel, so the length of line l is startline[l + 1] - startline[l] for
    // the last line too.
    A.startline[rows.size()] = k;
}

// Column-major dense copy of lines.
inline std::vector<double> dense(const std::vector<Row>& rows, int ncol) {
    const int n = static_cast<int>(rows.size());
    std::vector<double> d(static_cast<std::size_t>(n) * static_cast<std::size_t>(ncol), 0.0);
    for (int l = 0; l < n; ++l) {
        for (const auto& [c, v] : rows[static_cast<std::size_t>(l)]) {
            d[static_cast<std::size_t>(l) + static_cast<std::size_t>(c) * static_cast<std::size_t>(n)] = v;
        }
    }
    return d;
}

inline std::vector<int> ints(const int* p, int count) { return std::vector<int>(p, p + count); }

inline double norm_inf(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) {
        m = std::fmax(m, std::fabs(x));
    }
    return m;
}

// A*x - b for a column-major n x m matrix.
inline std::vector<double> residual(const std::vector<double>& a, int n, int m, const std::vector<double>& x,
                                    const std::vector<double>& b) {
    std::vector<double> r(b);
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < n; ++i) {
            r[static_cast<std::size_t>(i)] -= a[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n] * x[static_cast<std::size_t>(j)];
        }
    }
    // The loops above leave b - A*x; the sign is turned to give A*x - b.
    for (double& v : r) {
        v = -v;
    }
    return r;
}

// Dense solve by LAPACK; info as dgesv gives it.
inline int lapack_solve(std::vector<double> a, int n, std::vector<double>& b) {
    // The matrix is taken by value because dgesv overwrites it with its factors; b is a reference
    // because it receives the solution.
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    const int nrhs = 1;
    int info = 0;
    dgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
    return info;
}

inline std::string capture(const std::function<void(FILE*)>& print) {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    print(f);
    // The buffer pointer and size are final once the stream is closed, so closing precedes the
    // copy; the buffer then belongs to the caller and is freed.
    std::fclose(f);
    std::string s(text, size);
    std::free(text);
    return s;
}

}  // namespace sparse_test
