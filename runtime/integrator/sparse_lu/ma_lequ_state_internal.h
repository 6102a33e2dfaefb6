// Pieces of the sparse LU shared between its sources.
#pragma once

#include "ma_lequ_sparse.h"

namespace ma {

// Source element of a fill-in triple (t, u, v <= -2); computed without overflow for any v.
inline int fill_source(int v) { return -(v + 2); }

// Codes and factors that a replay or a solve may use on A: complete, checked, recorded for A's sizes.
inline bool codes_fit(const MA_SparseMatrix& A, const MA_LequSparseState& S) {
    return S.codesValid != 0 && A.nlin == S.codeLines && A.ncol == S.codeColumns && A.nmax >= S.nelDecomposed &&
           A.value != nullptr && (A.flags & MA_FLAG_FULL_DESCRIPTION) == 0;
}

}  // namespace ma
