// A small dense linear solver: equilibration, complete pivoting with a quick column scan, and the
// minimum-norm solution of the equilibrated system when the matrix has lost rank.
#pragma once

#include <cstdint>

// Solves A x = b in place. A: n + 1 rows of lda >= 2n doubles, the matrix in rows 0 .. n - 1, columns
// 0 .. n - 1; the rest is work space. rankAndPivots: 2n integers; on return element n - 1 is the rank
// (0 after a failure, when b is all NaN). b: the right-hand side, replaced by the solution.
void luFactorize(std::int64_t n, double* A, std::int64_t lda, std::int64_t* rankAndPivots, double* b);
