// Sparse matrices of the MA_ family: compressed rows as input, linked lines with marked columns after a
// factorisation, or a dense "full description" matrix. Arrays are malloc-owned so that any owner can free them.
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Flag bits of MA_SparseMatrix::flags; the other bits carry nothing.
enum {
    MA_FLAG_FULL_DESCRIPTION = 1,  // dense: element (i, j) at value[i + j*nlin]
    MA_FLAG_DECOMPOSED = 2,        // holds factors written by code generation or a replay
};

typedef struct MA_SparseMatrix {
    int dim;         // the owner's system size; no MA_ routine reads or writes it
    int nlin;        // lines (rows)
    int ncol;        // columns
    int nel;         // elements in use
    int nmax;        // capacity of value, col and follower
    double* value;   // nmax element values
    int* col;        // nmax 0-based columns; an eliminated element holds ~column
    int* startline;  // nlin + 1 first elements; startline[nlin] counts nel
    int* follower;   // nmax next-element links of the lines (-1 ends a line), or null
    int flags;
} MA_SparseMatrix;

// Column of an element whatever its elimination mark.
static inline int MA_DecodedColumn(int c) { return c >= 0 ? c : ~c; }

double MA_Abs(double x);

void MA_InitSparse(MA_SparseMatrix* A);
void MA_FreeSparse(MA_SparseMatrix* A);
int MA_IsFullSparse(const MA_SparseMatrix* A);
double* MA_FullValues(const MA_SparseMatrix* A);
// 0 done, 1 lines or columns below 1, 2 no memory; A is freed and marked full in every case.
int MA_AllocFull(MA_SparseMatrix* A, int lines, int columns);
// 0 done, 1 bad source, 2 no memory. D keeps its dim; D may be S.
int MA_CopySparse(const MA_SparseMatrix* S, MA_SparseMatrix* D, int extra);
// Transpose of a square compressed-row matrix: 0, 1 (bad or non-square source), 2 (memory).
int MA_TransposeSparse(const MA_SparseMatrix* S, MA_SparseMatrix* D);
// y = A*x over compressed rows: 0, or 1 for a matrix without a valid compressed-row structure.
int MA_MultSparse(const MA_SparseMatrix* A, const double* x, double* y);
double* MA_GetSparseElement(MA_SparseMatrix* A, int line, int column);
// Grows the element capacity: 0 done, 1 an array missing, 2 no memory (sizes unchanged).
int MA_GrowSparse(MA_SparseMatrix* A);
// R = [[x*A, -y*B], [y*B, x*A]]: 0, 1 (A, B not sparse, square and of one size), 2 (memory).
int MA_ComplexFormSparse(MA_SparseMatrix* R, const MA_SparseMatrix* A, const MA_SparseMatrix* B, double x, double y);
void MA_PrintSparse(const MA_SparseMatrix* A, FILE* out);

#ifdef __cplusplus
}
#endif
