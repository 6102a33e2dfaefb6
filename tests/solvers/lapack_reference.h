// LAPACK routines the tests compare against, and small matrix helpers.
#ifndef TESTS_SOLVERS_LAPACK_REFERENCE_H
#define TESTS_SOLVERS_LAPACK_REFERENCE_H

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "vek_lapack.h"

extern "C" {
void dgetf2_(const lapack_int* m, const lapack_int* n, double* a, const lapack_int* lda, lapack_int* ipiv,
             lapack_int* info);
void dgetrf_(const lapack_int* m, const lapack_int* n, double* a, const lapack_int* lda, lapack_int* ipiv,
             lapack_int* info);
}

namespace solvers_test {

// Fortran takes its arguments by address, so the number of right-hand sides has to be an object.
constexpr lapack_int kOneColumn = 1;

// Column-major matrix with a leading dimension.
struct Matrix {
    // ld is declared before data because the constructor sizes data with it. It is at least 1, and
    // data is never empty: Matrix(0, 3) has ld 1 and three elements. A leading dimension below m
    // is taken as given.
    int32_t rows = 0, columns = 0, ld = 1;
    std::vector<double> data;
    Matrix(int32_t m, int32_t n, int32_t leading = 0)
        : rows(m), columns(n), ld(leading > 0 ? leading : (m > 0 ? m : 1)),
          data(static_cast<size_t>(ld) * (n > 0 ? n : 1), 0.0) {}
    // With ld = 4, element (1, 2) is at 1 + 2 * 4 = 9. The casts come before the product so that
    // it cannot overflow int32_t; the indices are not checked.
    double& operator()(int32_t i, int32_t j) { return data[static_cast<size_t>(i) + static_cast<size_t>(j) * ld]; }
    double operator()(int32_t i, int32_t j) const { return data[static_cast<size_t>(i) + static_cast<size_t>(j) * ld]; }
};

// The same arguments give the same matrix. The padding below line m is filled too, so another
// leading dimension changes the elements that a seed gives.
inline Matrix RandomMatrix(int32_t m, int32_t n, uint64_t seed, int32_t leading = 0) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Matrix a(m, n, leading);
    for (double& value : a.data) value = uniform(engine);
    return a;
}

inline std::vector<double> RandomVector(size_t n, uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& value : v) value = uniform(engine);
    return v;
}

// m x n matrix of rank r: the product of random m x r and r x n factors.
inline Matrix RankDeficient(int32_t m, int32_t n, int32_t r, uint64_t seed) {
    // The second seed differs so that the factors are not made of the same numbers. r must not
    // exceed m or n if it is to be the rank of the product.
    const Matrix left = RandomMatrix(m, r, seed), right = RandomMatrix(r, n, seed + 1);
    Matrix a(m, n);
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < m; ++i) {
            double sum = 0;
            for (int32_t k = 0; k < r; ++k) sum += left(i, k) * right(k, j);
            a(i, j) = sum;
        }
    return a;
}

}  // namespace solvers_test

#endif
