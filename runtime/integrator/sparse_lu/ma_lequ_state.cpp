// Life cycle of the sparse LU state, the three code appenders and the check that makes a code safe to replay.
#include <vector>

#include "ma_lequ_sparse.h"
#include "ma_lequ_state_internal.h"
#include "ma_sparse_internal.h"

namespace {

// Sets up and releases the solver state, appends triples to its three codes, and checks a finished
// set of codes before replay. A state has to be initialised first, because the appenders rely on
// its lengths, capacities and pointers being consistent. The replay loops index arrays straight
// from the triples without range tests, so the check here mirrors their branches: a new form of
// triple must be added in both places.
constexpr double kDefaultPivAbsTol = 1e-15;
constexpr double kDefaultPivRelTol = 1e-10;
constexpr double kDefaultGenerPivScope = 0.1;
constexpr double kDefaultDecompPivScope = 1e-4;
// Growth is counted in integers, not triples. A first block of 1000 holds 333 triples; at length
// 999 only one slot is left, so the next append grows it to 2000.
constexpr int kDecGrowth = 1000;
constexpr int kSolGrowth = 300;
constexpr int kKerGrowth = 300;

// Shared by the three appenders. Length and capacity change only after the resize has succeeded,
// so a failed call leaves the code usable as it was.
int append(int*& code, int& length, int& capacity, int growth, int a, int b, int c) {
    if (length < 0 || capacity < length) {
        return 1;
    }
    if (capacity - length < 3) {
        // Computed in long long so that a capacity near the int limit is refused instead of
        // overflowing.
        const long long grown = static_cast<long long>(capacity) + growth;
        if (grown > std::numeric_limits<int>::max() || grown - length < 3 || !ma::heap_resize(code, grown)) {
            return 1;
        }
        capacity = static_cast<int>(grown);
    }
    code[length] = a;
    code[length + 1] = b;
    code[length + 2] = c;
    length += 3;
    return 0;
}

// 0 .. n-1 each exactly once.
bool is_permutation(const int* p, int n) {
    if (p == nullptr) {
        return false;
    }
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        // The range test must precede the lookup in seen. Since n entries in range without a
        // repeat cover every value, no second pass is needed: {0, 2, 2} fails at its third entry.
        if (p[i] < 0 || p[i] >= n || seen[static_cast<std::size_t>(p[i])] != 0) {
            return false;
        }
        seen[static_cast<std::size_t>(p[i])] = 1;
    }
    return true;
}

bool code_shape_valid(const int* code, int length, int capacity) {
    // The multiple of 3 matters because the replay loops read code[i + 1] and code[i + 2] without
    // a further test. An empty code may have a null array.
    return length >= 0 && length % 3 == 0 && length <= capacity && (length == 0 || code != nullptr);
}

bool in_range(int i, int n) { return i >= 0 && i < n; }

bool decomposition_code_valid(const MA_LequSparseState& S) {
    const int nel = S.nelDecomposed;
    for (int i = 0; i < S.decLength; i += 3) {
        const int t = S.decCode[i], u = S.decCode[i + 1], v = S.decCode[i + 2];
        bool ok = in_range(t, nel);
        // With v == -1, a negative u means "invert the pivot" and is no index, so only u >= 0 is
        // checked. A v below -1 encodes the source element of a fill-in and is decoded before its
        // check.
        if (v == -1) {
            ok = ok && (u < 0 || in_range(u, nel));
        } else {
            ok = ok && in_range(u, nel) && in_range(v >= 0 ? v : ma::fill_source(v), nel);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool solution_code_valid(const MA_LequSparseState& S) {
    for (int i = 0; i < S.solLength; i += 3) {
        const int t = S.solCode[i], u = S.solCode[i + 1], v = S.solCode[i + 2];
        // The meaning of u depends on v: an element when v is negative, otherwise a line of the
        // right-hand side.
        const bool ok = in_range(t, S.codeLines) &&
                        (v < 0 ? in_range(u, S.nelDecomposed) : in_range(u, S.codeLines) && in_range(v, S.nelDecomposed));
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool kernel_code_valid(const MA_LequSparseState& S) {
    for (int i = 0; i < S.kerLength; i += 3) {
        // The middle entry selects a kernel column, so its bound is columns minus rank: 5 columns
        // with rank 3 allow 0 and 1. At full column rank any kernel triple is rejected.
        if (!in_range(S.kerCode[i], S.nelDecomposed) || !in_range(S.kerCode[i + 1], S.codeColumns - S.rank) ||
            !in_range(S.kerCode[i + 2], S.codeLines)) {
            return false;
        }
    }
    return true;
}

bool codes_valid(const MA_LequSparseState& S) {
    const int lines = S.codeLines, columns = S.codeColumns;
    // Sizes are checked first because the permutation tests allocate and loop by them, and later
    // ranges depend on them.
    if (lines < 1 || columns < 1 || S.nelDecomposed < 1) {
        return false;
    }
    const int n = lines < columns ? lines : columns;
    if (S.rank < 0 || S.rank > n || !code_shape_valid(S.decCode, S.decLength, S.decCapacity) ||
        !code_shape_valid(S.solCode, S.solLength, S.solCapacity) ||
        !code_shape_valid(S.kerCode, S.kerLength, S.kerCapacity) || S.forwardLength < 0 ||
        S.forwardLength % 3 != 0 || S.forwardLength > S.solLength || !is_permutation(S.isort, lines) ||
        !is_permutation(S.jsort, columns)) {
        return false;
    }
    // The solver reads zeroPositions only below full rank. For 4 lines, 3 columns and rank 2, n is
    // 3 and one entry is checked.
    if (S.rank < n) {
        if (S.zeroPositions == nullptr) {
            return false;
        }
        for (int i = 0; i < n - S.rank; ++i) {
            if (!in_range(S.zeroPositions[i], lines)) {
                return false;
            }
        }
    }
    return decomposition_code_valid(S) && solution_code_valid(S) && kernel_code_valid(S);
}

}  // namespace

extern "C" {

// Overwrites the pointers without releasing them, so a state that already owns arrays must go
// through MA_LequSparseFree first.
void MA_LequSparseInit(MA_LequSparseState* S) {
    *S = MA_LequSparseState{};
    S->piv_abs_tol = kDefaultPivAbsTol;
    S->piv_rel_tol = kDefaultPivRelTol;
    S->gener_piv_scope = kDefaultGenerPivScope;
    S->decomp_piv_scope = kDefaultDecompPivScope;
    S->criticalLine = -1;
    S->criticalColumn = -1;
}

// Tolerances, trace level and name functions survive, so the state can record new codes with the
// same options.
void MA_LequSparseFree(MA_LequSparseState* S) {
    S->decLength = S->solLength = S->forwardLength = S->rank = 0;
    // Capacities go with the arrays, so that a later append allocates instead of writing through null.
    S->decCapacity = S->solCapacity = S->kerLength = S->kerCapacity = 0;
    ma::heap_free(S->decCode);
    ma::heap_free(S->solCode);
    ma::heap_free(S->kerCode);
    ma::heap_free(S->isort);
    ma::heap_free(S->jsort);
    ma::heap_free(S->zeroPositions);
    S->codesValid = 0;
}

int MA_LequSparseAppendDecomp(MA_LequSparseState* S, int t, int u, int v) {
    return append(S->decCode, S->decLength, S->decCapacity, kDecGrowth, t, u, v);
}

int MA_LequSparseAppendSolution(MA_LequSparseState* S, int t, int u, int v) {
    return append(S->solCode, S->solLength, S->solCapacity, kSolGrowth, t, u, v);
}

int MA_LequSparseAppendKernel(MA_LequSparseState* S, int e, int k, int p) {
    return append(S->kerCode, S->kerLength, S->kerCapacity, kKerGrowth, e, k, p);
}

int MA_LequSparseCheckCodes(MA_LequSparseState* S) {
    S->codesValid = codes_valid(*S) ? 1 : 0;
    return S->codesValid != 0 ? 0 : 1;
}

int MA_LequSparseGetNel(const MA_LequSparseState* S) { return S->nelDecomposed; }

void MA_LequSparseSetVariableNames(MA_LequSparseState* S, MA_NameFunction names) { S->variableName = names; }

void MA_LequSparseSetEquationNames(MA_LequSparseState* S, MA_NameFunction names) { S->equationName = names; }

}  // extern "C"
