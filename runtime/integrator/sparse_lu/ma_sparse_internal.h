// Helpers shared by the sparse matrix and sparse LU sources: checked malloc-family allocation, structure checks,
// trace output to an optional stream.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "ma_sparse_matrix.h"

namespace ma {

// count elements of T from the C heap (freed with std::free by any owner), or null when the count is negative,
// overflows or the heap refuses; zero-initialised when asked.
template <class T>
T* heap_array(long long count, bool zeroed = false) {
    if (count < 0 || static_cast<unsigned long long>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        return nullptr;
    }
    const std::size_t n = count == 0 ? 1 : static_cast<std::size_t>(count);
    return static_cast<T*>(zeroed ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T)));
}

// Resizes p to count elements; false (p untouched) when that fails.
template <class T>
bool heap_resize(T*& p, long long count) {
    if (count < 0 || static_cast<unsigned long long>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        return false;
    }
    const std::size_t n = count == 0 ? 1 : static_cast<std::size_t>(count);
    void* q = std::realloc(p, n * sizeof(T));
    if (q == nullptr) {
        return false;
    }
    p = static_cast<T*>(q);
    return true;
}

template <class T>
void heap_free(T*& p) {
    std::free(p);
    p = nullptr;
}

inline bool is_full(const MA_SparseMatrix& A) { return (A.flags & MA_FLAG_FULL_DESCRIPTION) != 0; }

// A sparse matrix in compressed rows: sizes positive, arrays present, every line a run inside 0 .. nel-1 that
// starts where the previous one ended, columns in range (strictly ascending within a line when asked).
bool compressed_rows_valid(const MA_SparseMatrix& A, bool ascending);

// printf to a trace stream that may be absent.
[[gnu::format(printf, 2, 3)]] inline void say(FILE* out, const char* format, ...) {
    if (out == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}

}  // namespace ma
