// Sparse LU by code generation: one factorisation with pivot search records every arithmetic step as integer
// triples (decomposition, solution and kernel codes); later factorisations of the same pattern replay them.
#pragma once

#include <stdio.h>

#include "ma_sparse_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

// Results of MA_LequSparseCodegen.
enum {
    MA_CODEGEN_FULL_RANK = 0,
    MA_CODEGEN_SINGULAR = 1,
    MA_CODEGEN_BAD_SIZE = 2,  // also a matrix that is not a valid compressed-row pattern
    MA_CODEGEN_NO_MEMORY = 3,
    MA_CODEGEN_BAD_TOLERANCES = 4,
    MA_CODEGEN_NOT_SPARSE = 5,
};

// Results of MA_LequSparseDecomp.
enum {
    MA_DECOMP_DONE = 0,
    MA_DECOMP_SMALL_PIVOT = 1,
    MA_DECOMP_BAD_SIZE = 2,  // also: no complete codes for a matrix of these sizes
    MA_DECOMP_NOT_SPARSE = 3,
};

// Results of MA_LequSparseSolve.
enum {
    MA_SOLVE_DONE = 0,
    MA_SOLVE_INCONSISTENT = 1,
    MA_SOLVE_NOT_DECOMPOSED = 2,  // no complete codes or factors for this matrix: nothing written
};

// Text of one line or column for the singularity report.
typedef const char* (*MA_NameFunction)(int index);

typedef struct MA_LequSparseState {
    int decLength;       // integers in decCode, a multiple of 3
    int solLength;       // integers in solCode
    int forwardLength;   // solLength when the forward substitution ended
    int decCapacity;
    int solCapacity;
    int kerLength;
    int kerCapacity;
    int nelDecomposed;   // elements with fill-ins, restored into the matrix by the replay
    int rank;            // pivot steps completed
    int* decCode;
    int* solCode;
    int* isort;          // codeLines entries: pivot line of each step, then the other lines
    int* jsort;          // codeColumns entries: pivot column of each step, then the other columns
    int* zeroPositions;  // min(codeLines, codeColumns) - rank lines whose b must vanish; null at full rank
    int* kerCode;
    int criticalLine;    // where the latest generation met a line without pivot candidate, else -1
    int criticalColumn;
    double piv_abs_tol;
    double piv_rel_tol;
    double gener_piv_scope;
    double decomp_piv_scope;
    int SparseDebug;     // trace level 0 .. 5
    MA_NameFunction variableName;
    MA_NameFunction equationName;
    int statNonzerosBefore;
    int statNonzerosAfter;
    int statDecCodeLength;
    int statSolCodeLength;
    // Sizes the codes were recorded for, and whether they are complete with every index in range
    // (set by a successful generation or by MA_LequSparseCheckCodes; a restored state must be checked).
    int codeLines;
    int codeColumns;
    int codesValid;
} MA_LequSparseState;

void MA_LequSparseInit(MA_LequSparseState* S);
void MA_LequSparseFree(MA_LequSparseState* S);
int MA_LequSparseCodegen(MA_SparseMatrix* A, MA_LequSparseState* S, FILE* out);
int MA_LequSparseDecomp(MA_SparseMatrix* A, MA_LequSparseState* S);
int MA_LequSparseSolve(const MA_SparseMatrix* A, const MA_LequSparseState* S, double* b, double* x);
// 0 done, 1 no kernel (K emptied), 2 not sparse, 3 not decomposed, 4 and 5 K could not be allocated.
int MA_LequSparseKernel(const MA_SparseMatrix* A, const MA_LequSparseState* S, MA_SparseMatrix* K, FILE* out);
// Checks lengths, permutations and every code index against the recorded sizes; 0 and codesValid = 1 when
// all are in range, else 1 and codesValid = 0.
int MA_LequSparseCheckCodes(MA_LequSparseState* S);

int MA_LequSparseMessage(int code, const char** text);
void MA_LequSparsePrintStatistics(const MA_LequSparseState* S, FILE* out);
// Options of one solver state, by key; 1 for an unknown key, a missing value or a missing state.
int MA_LequSparseSetOption(MA_LequSparseState* S, const char* key, const int* intValue, const double* doubleValue);
int MA_LequSparsePrintOptions(const MA_LequSparseState* S, FILE* out);
void MA_LequSparseSetVariableNames(MA_LequSparseState* S, MA_NameFunction names);
void MA_LequSparseSetEquationNames(MA_LequSparseState* S, MA_NameFunction names);
int MA_LequSparseGetNel(const MA_LequSparseState* S);

// Append one triple, growing the code when full: 0, or 1 when the growth failed (code unchanged).
int MA_LequSparseAppendDecomp(MA_LequSparseState* S, int t, int u, int v);
int MA_LequSparseAppendSolution(MA_LequSparseState* S, int t, int u, int v);
int MA_LequSparseAppendKernel(MA_LequSparseState* S, int e, int k, int p);

#ifdef __cplusplus
}
#endif
