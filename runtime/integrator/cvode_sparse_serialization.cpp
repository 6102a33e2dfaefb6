// Serialised block of the sparse linear solver module.
//
// Layout (int32 and IEEE doubles, little-endian, no padding, no header), n the system size:
//   n | matrix A | matrix saved | LU state S | x[n] | b[n] | colIndex[n*n] | colStart[n+1] |
//   diagPos[n] addedDiag[n] (only when n > 0) | nAddedDiag nDecomp nElim nCodeGen nje nfeS nstlj
// matrix:
//   dim nlin ncol nel nmax flags | value[nel] | col[nel] | startline[nlin+1] |
//   follower count (nel, or 0 without follower links) | follower[count]
// LU state:
//   decLength solLength forwardLength kerLength nelDecomposed rank criticalLine criticalColumn SparseDebug
//   statNonzerosBefore statNonzerosAfter statDecCodeLength statSolCodeLength codeLines codeColumns codesValid |
//   piv_abs_tol piv_rel_tol gener_piv_scope decomp_piv_scope |
//   isort count + entries | jsort count + entries | zeroPositions count + entries |
//   decCode[decLength] | solCode[solLength] | kerCode[kerLength]
// Elements from nel up to the capacity are not stored: no routine reads them before writing them. Capacities are
// not stored either; the matrices keep their room for n*n elements, and restored codes get exactly their length.
//
// A stored block is checked in full before anything changes: sizes against this memory's n and capacity, every
// element index against the capacity, and restored codes with the LU's own code check. The name functions of
// the LU state are the receiving memory's own.
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "cvode_sparse.h"
#include "sundials_serialization.h"

namespace {

// Writes the block, or only counts its bytes.
struct Sink {
    unsigned char* at;  // null: count only
    long long bytes = 0;

    void integer(int v) {
        if (at != nullptr) cvWriteInt(&at, v);
        bytes += 4;
    }
    void real(double v) {
        if (at != nullptr) cvWriteDouble(&at, v);
        bytes += 8;
    }
    void integers(const int* a, long long count) {
        for (long long k = 0; k < count; k++) integer(a[k]);
    }
    void reals(const double* a, long long count) {
        for (long long k = 0; k < count; k++) real(a[k]);
    }
    // Count, then the entries; an absent array has count 0.
    void counted(const int* a, int count) {
        const int stored = a != nullptr ? count : 0;
        integer(stored);
        integers(a, stored);
    }
};

void emit_matrix(Sink& out, const MA_SparseMatrix& M) {
    for (int v : {M.dim, M.nlin, M.ncol, M.nel, M.nmax, M.flags}) out.integer(v);
    out.reals(M.value, M.nel);
    out.integers(M.col, M.nel);
    out.integers(M.startline, M.nlin + 1LL);
    out.counted(M.follower, M.nel);
}

// The state's scalars in their stored order, for writing and reading alike.
#define LU_STATE_INTS(S)                                                                                        \
    {&(S).decLength, &(S).solLength, &(S).forwardLength, &(S).kerLength, &(S).nelDecomposed, &(S).rank,         \
     &(S).criticalLine, &(S).criticalColumn, &(S).SparseDebug, &(S).statNonzerosBefore, &(S).statNonzerosAfter, \
     &(S).statDecCodeLength, &(S).statSolCodeLength, &(S).codeLines, &(S).codeColumns, &(S).codesValid}
#define LU_STATE_DOUBLES(S) {&(S).piv_abs_tol, &(S).piv_rel_tol, &(S).gener_piv_scope, &(S).decomp_piv_scope}

int zero_count(const MA_LequSparseState& S) {
    const int n = S.codeLines < S.codeColumns ? S.codeLines : S.codeColumns;
    return n - S.rank;
}

void emit_state(Sink& out, MA_LequSparseState& S) {
    for (int* v : LU_STATE_INTS(S)) out.integer(*v);
    for (double* v : LU_STATE_DOUBLES(S)) out.real(*v);
    out.counted(S.isort, S.codeLines);
    out.counted(S.jsort, S.codeColumns);
    out.counted(S.zeroPositions, zero_count(S));
    out.integers(S.decCode, S.decLength);
    out.integers(S.solCode, S.solLength);
    out.integers(S.kerCode, S.kerLength);
}

void emit(Sink& out, CVSparseMem mem) {
    const int n = mem->n;
    out.integer(n);
    emit_matrix(out, mem->A);
    emit_matrix(out, mem->saved);
    emit_state(out, mem->S);
    out.reals(mem->x, n);
    out.reals(mem->b, n);
    out.integers(mem->colIndex, static_cast<long long>(n) * n);
    out.integers(mem->colStart, n + 1LL);
    if (n > 0) {
        out.integers(mem->diagPos, n);
        out.integers(mem->addedDiag, n);
    }
    for (int v : {mem->nAddedDiag, mem->nDecomp, mem->nElim, mem->nCodeGen, mem->nje, mem->nfeS, mem->nstlj})
        out.integer(v);
}

// ---- reading ----

// Where a stored matrix lies in the buffer, after its checks.
struct MatrixView {
    int head[6] = {};  // dim nlin ncol nel nmax flags
    const unsigned char* value = nullptr;
    const unsigned char* col = nullptr;
    const unsigned char* startline = nullptr;
    const unsigned char* follower = nullptr;
    int followers = 0;
};

// True when every one of count ints at p lies in [lo, hi].
bool ints_in(const unsigned char* p, long long count, int lo, int hi) {
    for (long long k = 0; p != nullptr && k < count; k++) {
        const int v = CVBlockProbe::intAt(p, k);
        if (v < lo || v > hi) return false;
    }
    return true;
}

// A matrix of at most n lines and columns whose elements fit the capacity; columns (marked or not) in range.
void probe_matrix(CVBlockProbe& probe, int n, int capacity, MatrixView& v) {
    v.head[0] = probe.readInt();
    const int nlin = v.head[1] = probe.readIntIn(0, n);
    const int columns = v.head[2] = probe.readIntIn(0, n);
    const int nel = v.head[3] = probe.readIntIn(0, capacity);
    const int nmax = v.head[4] = probe.readIntIn(nel, capacity);
    // Only the decomposed mark: a full description would be read as a dense matrix.
    const int flags = v.head[5] = probe.readIntIn(0, MA_FLAG_DECOMPOSED);
    if ((flags & MA_FLAG_FULL_DESCRIPTION) != 0) probe.ok = false;
    if (!probe.ok) return;
    v.value = probe.take(nel, 8);
    v.col = probe.take(nel, 4);
    v.startline = probe.take(nlin + 1LL, 4);
    v.followers = probe.readIntIn(0, nel);
    if (v.followers != 0 && v.followers != nel) probe.ok = false;
    v.follower = probe.take(v.followers, 4);
    for (int k = 0; probe.ok && v.col != nullptr && k < nel; k++) {
        const int c = MA_DecodedColumn(CVBlockProbe::intAt(v.col, k));
        if (c < 0 || c >= columns) probe.ok = false;
    }
    if (!ints_in(v.startline, nlin + 1LL, -1, nmax) || !ints_in(v.follower, v.followers, -1, nel - 1)) probe.ok = false;
}

void read_ints(const unsigned char* p, int* a, long long count) {
    for (long long k = 0; k < count; k++) a[k] = CVBlockProbe::intAt(p, k);
}

// A new array with the count ints at p (at least one slot), or null when memory is short.
int* copy_ints(const unsigned char* p, long long count) {
    auto* a = static_cast<int*>(std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(int)));
    if (a != nullptr) read_ints(p, a, count);
    return a;
}

// The follower links of a stored matrix in an array of the matrix's capacity: true, with *links null when it has
// none; false when memory is short.
bool copy_followers(const MatrixView& v, int** links) {
    *links = nullptr;
    if (v.followers == 0) return true;
    *links = static_cast<int*>(std::malloc(static_cast<size_t>(v.head[4]) * sizeof(int)));
    if (*links != nullptr) read_ints(v.follower, *links, v.followers);
    return *links != nullptr;
}

// Stored matrix into M, which keeps its arrays (room for the capacity) and takes the links.
void commit_matrix(const MatrixView& v, MA_SparseMatrix& M, int* links) {
    std::free(M.follower);
    M.follower = links;
    int* fields[] = {&M.dim, &M.nlin, &M.ncol, &M.nel, &M.nmax, &M.flags};
    for (int k = 0; k < 6; k++) *fields[k] = v.head[k];
    for (int k = 0; k < M.nel; k++) M.value[k] = CVBlockProbe::doubleAt(v.value, k);
    read_ints(v.col, M.col, M.nel);
    read_ints(v.startline, M.startline, M.nlin + 1LL);
}

// The stored LU state, staged with arrays of its own; its codes pass the LU's check when they claim to be valid.
bool stage_state(CVBlockProbe& probe, int n, int capacity, MA_LequSparseState& S) {
    for (int* v : LU_STATE_INTS(S)) *v = probe.readInt();
    for (double* v : LU_STATE_DOUBLES(S)) {
        const unsigned char* p = probe.take(1, 8);
        if (p != nullptr) *v = CVBlockProbe::doubleAt(p, 0);
    }
    const bool shape = S.decLength >= 0 && S.decLength % 3 == 0 && S.solLength >= 0 && S.solLength % 3 == 0 &&
                       S.kerLength >= 0 && S.kerLength % 3 == 0 && S.forwardLength >= 0 &&
                       S.forwardLength <= S.solLength && S.codeLines >= 0 && S.codeLines <= n &&
                       S.codeColumns >= 0 && S.codeColumns <= n && S.rank >= 0 &&
                       S.rank <= (S.codeLines < S.codeColumns ? S.codeLines : S.codeColumns) &&
                       S.nelDecomposed >= 0 && S.nelDecomposed <= capacity && S.SparseDebug >= 0 &&
                       S.SparseDebug <= 5;
    if (!probe.ok || !shape) return false;
    struct Part {
        int** array;
        int count;  // expected count when present; -1: a code of its length
    } parts[] = {{&S.isort, S.codeLines}, {&S.jsort, S.codeColumns}, {&S.zeroPositions, zero_count(S)},
                 {&S.decCode, -1},        {&S.solCode, -1},         {&S.kerCode, -1}};
    const int lengths[] = {S.decLength, S.solLength, S.kerLength};
    for (int k = 0; k < 6; k++) {
        int count = parts[k].count >= 0 ? probe.readInt() : lengths[k - 3];
        if (parts[k].count >= 0 && count != 0 && count != parts[k].count) probe.ok = false;
        const unsigned char* p = probe.take(count, 4);
        if (p == nullptr) return false;
        if (count > 0 || parts[k].count < 0) {
            *parts[k].array = copy_ints(p, count);
            if (*parts[k].array == nullptr) return false;
        }
    }
    S.decCapacity = S.decLength;
    S.solCapacity = S.solLength;
    S.kerCapacity = S.kerLength;
    return S.codesValid == 0 || MA_LequSparseCheckCodes(&S) == 0;
}

// The whole stored block checked against this memory, the LU state staged; -1 (nothing staged) when it misfits.
struct Staged {
    MatrixView A, saved;
    MA_LequSparseState S{};
    const unsigned char* work = nullptr;  // x, b, colIndex, colStart, diagPos, addedDiag, counters
    int bytes = -1;
};

bool probe_block(CVSparseMem mem, const unsigned char* at, const unsigned char* end, Staged& st) {
    const int n = mem->n;
    const long long full = static_cast<long long>(n) * n;
    const int capacity = static_cast<int>(full);
    CVBlockProbe probe{at, end};
    probe.readIntIn(n, n);
    probe_matrix(probe, n, capacity, st.A);
    probe_matrix(probe, n, capacity, st.saved);
    if (!probe.ok || !stage_state(probe, n, capacity, st.S) || !probe.ok) return false;
    st.work = probe.take(2LL * n, 8);
    const unsigned char* colIndex = probe.take(full, 4);
    const unsigned char* colStart = probe.take(n + 1LL, 4);
    const unsigned char* diag = n > 0 ? probe.take(2LL * n, 4) : nullptr;
    const unsigned char* counters = probe.take(7, 4);
    if (!probe.ok) return false;
    // Element indices are used to address A's values: each must lie within the capacity.
    bool fits = ints_in(colIndex, full, 0, capacity - 1) && ints_in(colStart, n + 1LL, 0, capacity) &&
                CVBlockProbe::intAt(colStart, 0) == 0 && ints_in(diag, n, 0, capacity - 1) &&
                ints_in(diag + 4LL * n, n, -1, capacity - 1) && ints_in(counters, 1, 0, n);
    for (int c = 0; fits && c < n; c++) fits = CVBlockProbe::intAt(colStart, c) <= CVBlockProbe::intAt(colStart, c + 1);
    const int nAdded = CVBlockProbe::intAt(counters, 0);
    for (int k = 0; fits && k < nAdded; k++) fits = CVBlockProbe::intAt(diag + 4LL * n, k) >= 0;
    st.bytes = fits ? probe.walked(at) : -1;
    return fits;
}

void commit_block(CVSparseMem mem, Staged& st) {
    const int n = mem->n;
    const long long full = static_cast<long long>(n) * n;
    // The name functions are this memory's; everything else is the stored state.
    st.S.variableName = mem->S.variableName;
    st.S.equationName = mem->S.equationName;
    std::swap(mem->S, st.S);
    const unsigned char* at = st.work;
    for (double* a : {mem->x, mem->b}) {
        for (int k = 0; k < n; k++) a[k] = CVBlockProbe::doubleAt(at, k);
        at += 8LL * n;
    }
    read_ints(at, mem->colIndex, full);
    at += 4 * full;
    read_ints(at, mem->colStart, n + 1LL);
    at += 4 * (n + 1LL);
    if (n > 0) {
        read_ints(at, mem->diagPos, n);
        read_ints(at + 4LL * n, mem->addedDiag, n);
        at += 8LL * n;
    }
    int* counters[] = {&mem->nAddedDiag, &mem->nDecomp, &mem->nElim, &mem->nCodeGen, &mem->nje, &mem->nfeS, &mem->nstlj};
    for (int k = 0; k < 7; k++) *counters[k] = CVBlockProbe::intAt(at, k);
}

int read_block(CVSparseMem mem, unsigned char** cursor, const unsigned char* end) {
    Staged st;
    int* links[2] = {nullptr, nullptr};
    // Everything that needs memory is taken before anything changes.
    const bool fits = probe_block(mem, *cursor, end, st) && copy_followers(st.A, &links[0]) &&
                      copy_followers(st.saved, &links[1]);
    if (fits) {
        commit_matrix(st.A, mem->A, links[0]);
        commit_matrix(st.saved, mem->saved, links[1]);
        commit_block(mem, st);
        *cursor += st.bytes;
    } else {
        std::free(links[0]);
        std::free(links[1]);
    }
    MA_LequSparseFree(&st.S);  // the misfit's staged codes, or the memory's previous ones
    return fits ? 0 : -1;
}

}  // namespace

extern "C" {

int CVSparseSerializeMem(int mode, void* sparse_mem, unsigned char** cursor, const unsigned char* end) {
    auto* mem = static_cast<CVSparseMem>(sparse_mem);
    if (mode == 1) return read_block(mem, cursor, end);
    Sink out{mode == 0 ? *cursor : nullptr};
    emit(out, mem);
    if (mode == 2) return out.bytes > INT_MAX ? INT_MAX : static_cast<int>(out.bytes);
    *cursor = out.at;
    return 0;
}

int CVSparseSerialize(void* sparse_mem, unsigned char** cursor) {
    return CVSparseSerializeMem(0, sparse_mem, cursor, nullptr);
}
int CVSparseDeserialize(void* sparse_mem, unsigned char** cursor, const unsigned char* end) {
    return CVSparseSerializeMem(1, sparse_mem, cursor, end);
}
int CVSparseSerializedSize(void* sparse_mem) { return CVSparseSerializeMem(2, sparse_mem, nullptr, nullptr); }

int CVSparseCheckSerialized(void* sparse_mem, const unsigned char* at, const unsigned char* end) {
    Staged st;
    probe_block(static_cast<CVSparseMem>(sparse_mem), at, end, st);
    MA_LequSparseFree(&st.S);
    return st.bytes;
}

}  // extern "C"
