// Dense matrices and LU with partial pivoting.
#include "dense_matrix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

extern "C" {

// Stores matrices by column, factors them in place into L and U with row swaps, and solves linear
// systems from the result. The den routines work on a bare array of column pointers; the Dense
// functions hand them the sizes and pointer kept in a DenseMat. A solve has a fixed order: fill
// the matrix, factor it, which overwrites it and fills the pivot array, then pass both with a
// right-hand side that is replaced by the solution. The solve step needs a complete factorisation,
// so it may only follow a factor result of 0.
double** denalloc(int m, int n) {
    if (m <= 0 || n <= 0) return nullptr;
    auto** a = static_cast<double**>(std::malloc(static_cast<size_t>(n) * sizeof(double*)));
    if (a == nullptr) return nullptr;
    // Zeroed, so that a matrix written out before its first use holds defined values.
    a[0] = static_cast<double*>(std::calloc(static_cast<size_t>(m) * static_cast<size_t>(n), sizeof(double)));
    if (a[0] == nullptr) {
        std::free(a);
        return nullptr;
    }
    for (int j = 1; j < n; j++) a[j] = a[0] + static_cast<size_t>(j) * static_cast<size_t>(m);
    return a;
}

// Needs m >= n, since every column has to own a diagonal element. L's multipliers end up below the
// diagonal and U on and above it. For rows (1, 2) and (4, 2), p[0] = 1 brings (4, 2) to the top,
// the multiplier is 0.25 and the last element becomes 2 - 2 * 0.25 = 1.5.
int denGETRF(double** a, int m, int n, int* p) {
    for (int k = 0; k < n; k++) {
        double* col_k = a[k];
        int l = k;
        for (int i = k + 1; i < m; i++) {
            if (std::fabs(col_k[i]) > std::fabs(col_k[l])) l = i;
        }
        p[k] = l;
        // The column is reported counting from 1, so that 0 stays free to mean success; the matrix
        // is left partly factored.
        if (col_k[l] == 0.0) return k + 1;
        if (l != k) {
            // Whole rows are swapped, with the multipliers of earlier columns, so denGETRS can
            // apply all swaps to b before it substitutes.
            for (int j = 0; j < n; j++) std::swap(a[j][l], a[j][k]);
        }
        const double mult = 1.0 / col_k[k];
        for (int i = k + 1; i < m; i++) col_k[i] *= mult;
        for (int j = k + 1; j < n; j++) {
            double* col_j = a[j];
            const double a_kj = col_j[k];
            if (a_kj != 0.0) {
                for (int i = k + 1; i < m; i++) col_j[i] -= a_kj * col_k[i];
            }
        }
    }
    return 0;
}

void denGETRS(double** a, int n, int* p, double* b) {
    for (int k = 0; k < n; k++) {
        const int pk = p[k];
        if (pk != k) std::swap(b[k], b[pk]);
    }
    // L has an implied diagonal of ones, whose places hold U's diagonal, so the forward pass does
    // not divide.
    for (int k = 0; k < n - 1; k++) {
        const double* col_k = a[k];
        const double bk = b[k];
        for (int i = k + 1; i < n; i++) b[i] -= col_k[i] * bk;
    }
    for (int k = n - 1; k > 0; k--) {
        const double* col_k = a[k];
        b[k] /= col_k[k];
        const double bk = b[k];
        for (int i = 0; i < k; i++) b[i] -= col_k[i] * bk;
    }
    b[0] /= a[0][0];
}

void denzero(double** a, int m, int n) {
    for (int j = 0; j < n; j++)
        for (int i = 0; i < m; i++) a[j][i] = 0.0;
}

void dencopy(double** a, double** b, int m, int n) {
    for (int j = 0; j < n; j++)
        for (int i = 0; i < m; i++) b[j][i] = a[j][i];
}

void denscale(double c, double** a, int m, int n) {
    for (int j = 0; j < n; j++)
        for (int i = 0; i < m; i++) a[j][i] *= c;
}

void denaddI(double** a, int n) {
    for (int i = 0; i < n; i++) a[i][i] += 1.0;
}

void denfree(double** a) {
    if (a == nullptr) return;
    // The columns share the block that starts at a[0], so one call releases them; it must come
    // before the pointer array itself goes.
    std::free(a[0]);
    a[0] = nullptr;
    std::free(a);
}

void denprint(double** a, int m, int n) {
    std::printf("\n");
    for (int i = 0; i < m; i++) {
        for (int j = 0; j < n; j++) std::printf("%12g  ", a[j][i]);
        std::printf("\n");
    }
    std::printf("\n");
}

DenseMat DenseAllocMat(int M, int N) {
    if (M <= 0 || N <= 0) return nullptr;
    auto* A = static_cast<DenseMat>(std::malloc(sizeof(_DenseMat)));
    if (A == nullptr) return nullptr;
    A->data = denalloc(M, N);
    if (A->data == nullptr) {
        std::free(A);
        return nullptr;
    }
    A->M = M;
    A->N = N;
    return A;
}

int* DenseAllocPiv(int N) {
    if (N <= 0) return nullptr;
    return static_cast<int*>(std::calloc(static_cast<size_t>(N), sizeof(int)));
}

int DenseGETRF(DenseMat A, int* p) { return denGETRF(A->data, A->M, A->N, p); }
void DenseGETRS(DenseMat A, int* p, double* b) { denGETRS(A->data, A->N, p, b); }
void DenseZero(DenseMat A) { denzero(A->data, A->M, A->N); }
void DenseCopy(DenseMat A, DenseMat B) { dencopy(A->data, B->data, A->M, A->N); }
void DenseScale(double c, DenseMat A) { denscale(c, A->data, A->M, A->N); }
void DenseAddI(DenseMat A) { denaddI(A->data, A->N); }

void DenseFreeMat(DenseMat A) {
    if (A == nullptr) return;
    denfree(A->data);
    std::free(A);
}

void DenseFreePiv(int* p) { std::free(p); }
void DensePrint(DenseMat A) { denprint(A->data, A->M, A->N); }

}  // extern "C"
