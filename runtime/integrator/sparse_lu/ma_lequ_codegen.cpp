// Code generation: LU factorisation with pivot search (sparsity-weighted, threshold on magnitude) that records
// each arithmetic step as a triple of the decomposition, solution or kernel code.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <vector>

#include "ma_lequ_sparse.h"
#include "ma_lequ_state_internal.h"
#include "ma_sparse_internal.h"

namespace {

// Factors a sparse matrix in place and writes down each arithmetic step as three integers, so the
// same elimination can be repeated without a new pivot search. Every pivot step rates the
// remaining lines, moves the cheapest pivot to the front of the orders isort and jsort, scales its
// line and subtracts it from the later ones, adding elements where needed. Lines are linked lists
// through A.follower while this runs. Backward substitution and kernel code are recorded
// afterwards, once the rank and the final column order are known. Results and codes live in S;
// Generation holds the scratch data of one call.
constexpr double kNoCandidateCost = 1e20;
constexpr long long kCodeIntsPerElement = 6;    // initial decomposition and solution capacity
constexpr long long kKernelIntsPerElement = 3;  // initial kernel capacity
constexpr int kTraceOff = 0;
constexpr int kTraceAll = 5;

// Scratch data for one generation. Arrays given per line are indexed by line number, not by
// position; isort maps a position to its line. An element is active while its entry in A.col is
// nonnegative; a finished one holds ~column, for instance -4 for column 3, so its column can still
// be recovered.
struct Generation {
    MA_SparseMatrix& A;
    MA_LequSparseState& S;
    FILE* out;
    int n;                       // pivot steps possible: min(nlin, ncol)
    std::vector<int> colCount;   // active elements per column
    // Holds an index into A.col and A.value, not a column number.
    std::vector<int> candidate;  // pivot candidate per line, -1 none
    std::vector<int> cost;       // cost of that candidate per line
    std::vector<char> empty;     // lines without any element in the input pattern
    // Set by any line that lacks a candidate in any step, even if other lines still supply pivots.
    bool singular = false;
};

// Levels are compared for equality, not as a threshold, so callers that should also print at the
// highest level list kTraceAll themselves.
bool traced(const Generation& g, std::initializer_list<int> levels) {
    for (int level : levels) {
        if (g.S.SparseDebug == level) {
            return true;
        }
    }
    return false;
}

// First element of a line. Empty lines are known from the input: their startline entries stop meaning anything
// once fill-ins renumber the heads of their neighbours.
int head(const Generation& g, int line) { return g.empty[static_cast<std::size_t>(line)] != 0 ? -1 : g.A.startline[line]; }

int next(const Generation& g, int e) { return g.A.follower[e]; }

const char* name_or_blank(const char* name) { return name != nullptr ? name : ""; }

void dump_work(const Generation& g) {
    const MA_LequSparseState& S = g.S;
    for (int k = 0; k < g.A.nlin; ++k) {
        ma::say(g.out, "%6d  ip %6d \n", k, S.isort[k]);
    }
    for (int k = 0; k < g.A.ncol; ++k) {
        // The table is printed by column, but cost and candidate exist per line, so columns beyond
        // the last line get 0 and -1 in their place.
        const bool line = k < g.A.nlin;
        ma::say(g.out, "%6d  jp %6d   is %6d   jz %6d     ik %6d \n", k, S.jsort[k],
                g.colCount[static_cast<std::size_t>(k)], line ? g.cost[static_cast<std::size_t>(k)] : 0,
                line ? g.candidate[static_cast<std::size_t>(k)] : -1);
    }
}

void dump(const Generation& g, const char* heading) {
    if (g.S.SparseDebug != kTraceAll) {
        return;
    }
    ma::say(g.out, "%s", heading);
    MA_PrintSparse(&g.A, g.out);
    dump_work(g);
}

// Notes a line without pivot candidate and clears its candidate, so pivot_position passes over it.
// This does not end the generation; later reports overwrite criticalLine and criticalColumn.
void report_singular(Generation& g, int s, int pos, int line, bool structural) {
    MA_LequSparseState& S = g.S;
    g.singular = true;
    g.candidate[static_cast<std::size_t>(line)] = -1;
    g.cost[static_cast<std::size_t>(line)] = 0;
    S.criticalLine = line;
    // There may be more lines than columns, so a position past the last column has no partner in
    // jsort.
    S.criticalColumn = pos < g.A.ncol ? S.jsort[pos] : -1;
    if (traced(g, {1, kTraceAll})) {
        ma::say(g.out, structural ? "structural singular in decomposition step %d  \n"
                                  : "numerical singular in decomposition step %d  \n",
                s);
        ma::say(g.out, "in line:  %6d  no pivot candidate \n", line);
        ma::say(g.out, "already decomposed:  \n");
        for (int i = 0; i < s; ++i) {
            ma::say(g.out, "line:  %6d  column:  %6d\n", S.isort[i], S.jsort[i]);
        }
    }
    if (S.variableName != nullptr && S.equationName != nullptr && S.criticalColumn >= 0) {
        ma::say(g.out, structural ? "structural singular at variable: %s,  equation: %s"
                                  : "numerical singular at variable: %s,  equation: %s",
                name_or_blank(S.variableName(S.criticalColumn)), name_or_blank(S.equationName(line)));
    }
}

// Costs are computed in 64 bits, because the product of two counts can exceed int; larger values
// saturate instead of wrapping to a negative, seemingly cheap cost.
int clamped_cost(long long cost) { return cost > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(cost); }

// Pivot candidate of the line at position pos: the cheapest eligible element by fill-in estimate, with the
// magnitude ratio as a small weight. A line whose largest magnitude does not exceed piv_abs_tol, or that has no
// eligible element at all, is numerically singular.
void find_candidate(Generation& g, int s, int pos) {
    const MA_SparseMatrix& A = g.A;
    const MA_LequSparseState& S = g.S;
    const int line = S.isort[pos];
    if (head(g, line) < 0) {
        report_singular(g, s, pos, line, true);
        return;
    }
    long long k = 0;
    double amax = 0.0;
    int only = -1;
    // First pass: counts the active elements, finds the largest magnitude, and remembers the last
    // active element, which is the only one when k ends up as 1.
    for (int e = head(g, line); e >= 0; e = next(g, e)) {
        if (A.col[e] >= 0) {
            ++k;
            only = e;
            const double v = std::fabs(A.value[e]);
            if (v > amax) {
                amax = v;
            }
        }
    }
    // Written as a negated comparison so that a NaN tolerance also counts as failure. A line whose
    // elements are all finished arrives here with amax 0.
    if (!(amax > S.piv_abs_tol)) {
        report_singular(g, s, pos, line, false);
        return;
    }
    const auto countOf = [&](int e) { return static_cast<long long>(g.colCount[static_cast<std::size_t>(A.col[e])]); };
    // The general cost formula gives (count + 1) * 1 - 1 = count for a single element, so this
    // shortcut stays comparable with the other lines.
    if (k == 1) {
        g.candidate[static_cast<std::size_t>(line)] = only;
        g.cost[static_cast<std::size_t>(line)] = clamped_cost(countOf(only));
        return;
    }
    // Largest allowed ratio between the line's maximum and a pivot: a scope of 0.1 gives 10, so an
    // element may be down to a tenth of the maximum.
    const double maxRatio = 1.0 / S.gener_piv_scope;
    double best = kNoCandidateCost;
    int chosen = -1;
    long long chosenCount = 0;
    for (int e = head(g, line); e >= 0; e = next(g, e)) {
        if (A.col[e] < 0) {
            continue;
        }
        const double v = std::fabs(A.value[e]);
        if (!(v > S.piv_abs_tol)) {
            continue;
        }
        const double h = amax / v;
        if (!(h <= maxRatio)) {
            continue;
        }
        const long long cc = countOf(e);
        // With k = 3 active elements in the line, a column count of 2 costs (2 + 1) * 3 - 1 = 8
        // and a count of 1 costs 5, so the sparser column is preferred. The term h * piv_rel_tol
        // grows as the element gets smaller, which favours larger elements when the counts are
        // equal.
        const double weighted = h * S.piv_rel_tol + static_cast<double>((cc + 1) * k - 1);
        // k is the same on both sides, so a tie goes to the element whose column has fewer active
        // elements.
        if (weighted < best || (weighted == best && chosen >= 0 && cc + k < chosenCount + k)) {
            best = weighted;
            chosen = e;
            chosenCount = cc;
        }
    }
    if (chosen < 0) {
        report_singular(g, s, pos, line, false);
        return;
    }
    g.candidate[static_cast<std::size_t>(line)] = chosen;
    // The magnitude term is left out here, so lines are compared with each other by their fill-in
    // estimate alone.
    g.cost[static_cast<std::size_t>(line)] = clamped_cost((chosenCount + 1) * k - 1);
}

// Position of the cheapest line with a candidate, the first among equals; -1 when none has one.
int pivot_position(const Generation& g, int s) {
    int best = -1;
    for (int pos = s; pos < g.A.nlin; ++pos) {
        const auto line = static_cast<std::size_t>(g.S.isort[pos]);
        if (g.candidate[line] >= 0 && (best < 0 || g.cost[line] < g.cost[static_cast<std::size_t>(g.S.isort[best])])) {
            best = pos;
        }
    }
    return best;
}

// Swaps the pivot line and column into position s. Entries before s stay untouched, so isort[i]
// and jsort[i] remain the line and column of pivot i. With isort (0, 1, 2), s = 0 and pos = 2 the
// order becomes (2, 1, 0).
void move_to_front(Generation& g, int s, int pos, int column) {
    int* isort = g.S.isort;
    int* jsort = g.S.jsort;
    const int line = isort[pos];
    isort[pos] = isort[s];
    isort[s] = line;
    if (jsort[s] == column) {
        return;
    }
    for (int j = s + 1; j < g.A.ncol; ++j) {
        if (jsort[j] == column) {
            jsort[j] = jsort[s];
            jsort[s] = column;
            return;
        }
    }
}

// Pivot reciprocal and pivot line scaled by it.
int scale_pivot_line(Generation& g, int line, int p) {
    MA_SparseMatrix& A = g.A;
    MA_LequSparseState& S = g.S;
    if (std::fabs(A.value[p]) < S.piv_abs_tol) {
        A.value[p] = std::copysign(S.piv_abs_tol, A.value[p]);
    }
    // The reciprocal replaces the pivot in the matrix, so later uses of this element multiply
    // instead of dividing.
    const double r = 1.0 / A.value[p];
    A.value[p] = r;
    // The triple (p, -1, -1) stands for the reciprocal and (e, p, -1) below for scaling an element
    // by it. The reciprocal has to be recorded first, as the scaling steps depend on it.
    if (MA_LequSparseAppendDecomp(&S, p, -1, -1) != 0) {
        return MA_CODEGEN_NO_MEMORY;
    }
    for (int e = head(g, line); e >= 0; e = next(g, e)) {
        if (A.col[e] >= 0 && e != p) {
            A.value[e] = r * A.value[e];
            if (MA_LequSparseAppendDecomp(&S, e, p, -1) != 0) {
                return MA_CODEGEN_NO_MEMORY;
            }
        }
    }
    // Recorded before eliminate_below adds its entries, so the right-hand side of this line is
    // scaled before other lines use it.
    return MA_LequSparseAppendSolution(&S, line, p, -1) != 0 ? MA_CODEGEN_NO_MEMORY : 0;
}

// New fill-in element of column D holding -(a[C]*a[m]); the caller links it. -1 when the matrix cannot grow.
int new_fill_in(Generation& g, int C, int m, int D) {
    MA_SparseMatrix& A = g.A;
    // Growing may move the arrays, which is why the elements are always reached through A and by
    // index.
    if (A.nel >= A.nmax && MA_GrowSparse(&A) != 0) {
        return -1;
    }
    const int e = A.nel;
    A.nel += 1;
    // Keeps the end entry of startline equal to the element count, although a new element may
    // belong to any line.
    A.startline[A.nlin] = A.nel;
    A.col[e] = D;
    A.value[e] = -(A.value[C] * A.value[m]);
    g.colCount[static_cast<std::size_t>(D)] += 1;
    // -C - 2 marks a fill-in, whose value is set rather than updated: C = 0 becomes -2 and C = 3
    // becomes -5. The result is at most -2 and so never collides with the -1 of a scaling step.
    return MA_LequSparseAppendDecomp(&g.S, e, m, -C - 2) != 0 ? -1 : e;
}

// Subtracts a[m] times the scaled pivot line l from line q (both in ascending column order), creating fill-ins.
int merge_pivot_line(Generation& g, int l, int p, int q, int m) {
    // Walks both lines in step, with u as the cursor in q and w as its predecessor, needed for
    // linking. If the pivot line has columns 1, 2, 5 with pivot 1 and q has 1 and 5, column 2 is
    // linked in between and column 5 is updated in place.
    MA_SparseMatrix& A = g.A;
    const bool trace = g.S.SparseDebug == kTraceAll;
    int u = head(g, q);
    int w = -1;
    for (int C = head(g, l); C >= 0; C = next(g, C)) {
        // Finished elements and the pivot itself take no part; the element of q in the pivot
        // column stays as the multiplier a[m].
        if (A.col[C] < 0 || C == p) {
            continue;
        }
        const int D = A.col[C];
        // Finished elements of q are still in the list, so their decoded columns must be compared
        // to keep the line sorted.
        while (u >= 0 && MA_DecodedColumn(A.col[u]) < D) {
            w = u;
            u = next(g, u);
        }
        if (u >= 0 && MA_DecodedColumn(A.col[u]) == D) {
            A.value[u] = A.value[u] - A.value[C] * A.value[m];
            if (MA_LequSparseAppendDecomp(&g.S, u, m, C) != 0) {
                return MA_CODEGEN_NO_MEMORY;
            }
            if (trace) {
                ma::say(g.out, " el. in piv and nonpiv line, col. %d \n", D);
            }
            // The cursor can stay on the matched element, since the next pivot column is larger
            // and the loop above moves past it.
            continue;
        }
        const int e = new_fill_in(g, C, m, D);
        if (e < 0) {
            return MA_CODEGEN_NO_MEMORY;
        }
        if (u < 0) {  // after the last element; the cursor moves onto it
            if (w >= 0) {
                A.follower[w] = e;
            } else {
                A.startline[q] = e;
            }
            A.follower[e] = -1;
            u = e;
            if (trace) {
                ma::say(g.out, " new fill in after last element, col. %d \n", D);
            }
            continue;
        }
        A.follower[e] = u;
        if (w < 0) {
            // The new element becomes the head of q, so a line's elements no longer need to lie
            // between two neighbouring startline entries.
            A.startline[q] = e;
            if (trace) {
                ma::say(g.out, " new fill in before first element \n");
            }
        } else {
            A.follower[w] = e;
            if (trace) {
                ma::say(g.out, " new fill after element col %d \n", MA_DecodedColumn(A.col[w]));
            }
        }
        // The fill-in is now the predecessor of u, so a further one before u is linked behind it
        // and the order holds.
        w = e;
    }
    return 0;
}

// Eliminates pivot column c from the lines after position s.
int eliminate_below(Generation& g, int s, int l, int p, int c) {
    MA_SparseMatrix& A = g.A;
    const bool trace = g.S.SparseDebug == kTraceAll;
    for (int pos = s + 1; pos < A.nlin; ++pos) {
        const int q = g.S.isort[pos];
        if (trace) {
            ma::say(g.out, "\n actual nonpivot line %d \n", q);
        }
        int m = head(g, q);
        // Compares the raw entry, so only an active element can match.
        while (m >= 0 && A.col[m] != c) {
            m = next(g, m);
        }
        if (m < 0) {
            continue;
        }
        // Takes the element out of later pivot searches while its value stays as the multiplier.
        // The count of column c is not reduced, because no active element refers to that column
        // after this step.
        A.col[m] = ~c;
        if (MA_LequSparseAppendSolution(&g.S, q, l, m) != 0) {
            return MA_CODEGEN_NO_MEMORY;
        }
        if (trace) {
            ma::say(g.out, "line %d has a nonzero in the pivot column\n", q);
        }
        const int result = merge_pivot_line(g, l, p, q, m);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Marks the rest of the pivot line as finished and lowers the column counts used for later costs.
// It must run after eliminate_below, because merge_pivot_line skips elements that are already
// marked.
void retire_pivot_line(Generation& g, int l) {
    MA_SparseMatrix& A = g.A;
    for (int e = head(g, l); e >= 0; e = next(g, e)) {
        if (A.col[e] >= 0) {
            g.colCount[static_cast<std::size_t>(A.col[e])] -= 1;
            A.col[e] = ~A.col[e];
        }
    }
}

int pivot_step(Generation& g, int s, bool& done) {
    MA_SparseMatrix& A = g.A;
    MA_LequSparseState& S = g.S;
    // Exactly s pivots are complete here, so the rank is right if the search below finds no
    // further one.
    S.rank = s;
    if (traced(g, {3, 4, kTraceAll})) {
        ma::say(g.out, "\n\n\n pivot step, niz = %d  \n\n", g.n - s);
    }
    // All remaining lines are rated afresh, since the previous step changed values, added elements
    // and altered column counts.
    for (int pos = s; pos < A.nlin; ++pos) {
        find_candidate(g, s, pos);
    }
    dump(g, "after finding pivot candidates \n");
    const int pos = pivot_position(g, s);
    if (pos < 0) {
        if (S.SparseDebug == kTraceAll) {
            ma::say(g.out, "after  %d successfull decomposition steps", s);
            ma::say(g.out, " no further pivot element found \n");
        }
        done = true;
        return 0;
    }
    const int l = S.isort[pos];
    const int p = g.candidate[static_cast<std::size_t>(l)];
    const int c = A.col[p];
    if (traced(g, {4, kTraceAll})) {
        ma::say(g.out, "pivot is: %e in line %d, column %d ", A.value[p], l, c);
        ma::say(g.out, "list number %d \n  first el. in pivot line is %d\n", p, head(g, l));
    }
    // The orders must be updated before the elimination, which treats the lines after position s
    // as the ones still open.
    move_to_front(g, s, pos, c);
    int result = scale_pivot_line(g, l, p);
    if (result != 0) {
        return result;
    }
    dump(g, "after modifikation pivot line  \n");
    result = eliminate_below(g, s, l, p, c);
    if (result != 0) {
        return result;
    }
    retire_pivot_line(g, l);
    dump(g, "after modifikation non pivot lines  \n");
    return 0;
}

int record_zero_positions(Generation& g) {
    MA_LequSparseState& S = g.S;
    if (S.rank >= g.n) {
        return 0;
    }
    // Holds one entry for each pivot step that could not be made: with n = 3 and rank 2 it is the
    // single line isort[2].
    S.zeroPositions = ma::heap_array<int>(g.n - S.rank);
    if (S.zeroPositions == nullptr) {
        return MA_CODEGEN_NO_MEMORY;
    }
    if (S.SparseDebug == kTraceAll) {
        ma::say(g.out, "after decomposition the following positions ");
        ma::say(g.out, "of the solution vector have to be zero  \n");
    }
    for (int i = S.rank; i < g.n; ++i) {
        S.zeroPositions[i - S.rank] = S.isort[i];
        if (S.SparseDebug == kTraceAll) {
            ma::say(g.out, "n = %6d  ", S.isort[i]);
        }
    }
    if (S.SparseDebug == kTraceAll) {
        ma::say(g.out, " \n");
    }
    return 0;
}

// Position of every column in jsort.
std::vector<int> column_positions(const Generation& g) {
    std::vector<int> position(static_cast<std::size_t>(g.A.ncol));
    for (int j = 0; j < g.A.ncol; ++j) {
        position[static_cast<std::size_t>(g.S.jsort[j])] = j;
    }
    return position;
}

// Backward substitution: each element of a line whose column is pivoted at a later position. Columns that
// never became pivot columns belong to the free variables, which are 0: they contribute nothing (the right-hand
// side of a line without pivot is no value of a variable).
int record_backward(Generation& g, const std::vector<int>& position) {
    const MA_SparseMatrix& A = g.A;
    MA_LequSparseState& S = g.S;
    // Runs from the last positions to the first, so each line uses only unknowns that are already
    // final. The last line is left out because no pivot position follows it.
    for (int d = A.nlin - 2; d >= 0; --d) {
        const int t = S.isort[d];
        for (int e = head(g, t); e >= 0; e = next(g, e)) {
            const int i = position[static_cast<std::size_t>(MA_DecodedColumn(A.col[e]))];
            // Elements at earlier positions are multipliers already used in the forward part. The
            // unknown of pivot column i is held in the slot of its pivot line, hence isort[i] and
            // not the column number.
            if (i > d && i < S.rank && MA_LequSparseAppendSolution(&S, t, S.isort[i], e) != 0) {
                return MA_CODEGEN_NO_MEMORY;
            }
        }
    }
    return 0;
}

// Kernel code: each element whose column is not a pivot column, by kernel column and line position.
int record_kernel(Generation& g, const std::vector<int>& position) {
    MA_SparseMatrix& A = g.A;
    MA_LequSparseState& S = g.S;
    if (S.rank >= A.ncol) {
        return 0;
    }
    if (S.SparseDebug > kTraceOff) {
        ma::say(g.out, "\n stepping through matrix for filling ker code\n");
        MA_PrintSparse(&A, g.out);
    }
    for (int i = 0; i < A.nlin; ++i) {
        const int t = S.isort[i];
        for (int e = head(g, t); e >= 0; e = next(g, e)) {
            const int c = MA_DecodedColumn(A.col[e]);
            const int j = position[static_cast<std::size_t>(c)];
            if (j < S.rank) {
                continue;
            }
            // Kernel columns are numbered from 0: with rank 2 and four columns, positions 2 and 3
            // become 0 and 1. The last number is the line's position i, not the line number t.
            if (MA_LequSparseAppendKernel(&S, e, j - S.rank, i) != 0) {
                return MA_CODEGEN_NO_MEMORY;
            }
            if (S.SparseDebug > kTraceOff) {
                ma::say(g.out, " lin %d  col %d a %e ", t, c, A.value[e]);
                ma::say(g.out, "   --->> to add: pos %d  colN %d linN %d  \n", e, j - S.rank, t);
            }
        }
    }
    return 0;
}

void print_code(FILE* out, const int* code, int length) {
    // Stops before an incomplete triple at the end.
    for (int i = 0; i + 2 < length; i += 3) {
        ma::say(out, " %8d %8d %8d \n", code[i], code[i + 1], code[i + 2]);
    }
}

void print_order(FILE* out, const int* order, int length) {
    for (int i = 0; order != nullptr && i < length; ++i) {
        ma::say(out, "  %8d ", order[i]);
    }
}

void trace_end(const Generation& g) {
    if (!traced(g, {2, kTraceAll})) {
        return;
    }
    const MA_LequSparseState& S = g.S;
    ma::say(g.out, "matrix at the end of decomposition \n");
    MA_PrintSparse(&g.A, g.out);
    // This also runs after a failed generation, when the orders may not have been allocated.
    if (S.isort != nullptr && S.jsort != nullptr) {
        dump_work(g);
    }
    ma::say(g.out, "decomposition code \n");
    print_code(g.out, S.decCode, S.decLength);
    ma::say(g.out, "solution code \n");
    print_code(g.out, S.solCode, S.solLength);
    ma::say(g.out, "vector for back permutation of solution: isort \n");
    print_order(g.out, S.isort, g.A.nlin);
    ma::say(g.out, "\n vector for back permutation of solution: jsort \n");
    print_order(g.out, S.jsort, g.A.ncol);
    ma::say(g.out, "\n end of lequsparse_codegen \n\n");
}

// Fresh codes and orders in S, sized for A.
int prepare_state(Generation& g) {
    MA_SparseMatrix& A = g.A;
    MA_LequSparseState& S = g.S;
    // Codes from an earlier generation are released first, since the pointers are about to be
    // overwritten.
    MA_LequSparseFree(&S);
    // Capacities are multiples of 3 to hold whole triples: 10 elements give 60 integers, or 20
    // triples. The limit of 2147483646 is the largest multiple of 3 that fits in a 32-bit int.
    S.decCapacity = S.solCapacity = static_cast<int>(
        std::min<long long>(kCodeIntsPerElement * A.nel, std::numeric_limits<int>::max() / 3 * 3));
    S.kerCapacity = static_cast<int>(
        std::min<long long>(kKernelIntsPerElement * A.nel, std::numeric_limits<int>::max() / 3 * 3));
    S.decCode = ma::heap_array<int>(S.decCapacity);
    S.solCode = ma::heap_array<int>(S.solCapacity);
    S.kerCode = ma::heap_array<int>(S.kerCapacity);
    S.isort = ma::heap_array<int>(A.nlin);
    S.jsort = ma::heap_array<int>(A.ncol);
    S.kerLength = 0;
    S.criticalLine = S.criticalColumn = -1;
    S.statNonzerosBefore = A.nel;
    S.codeLines = A.nlin;
    S.codeColumns = A.ncol;
    if (S.decCode == nullptr || S.solCode == nullptr || S.kerCode == nullptr || S.isort == nullptr ||
        S.jsort == nullptr) {
        return MA_CODEGEN_NO_MEMORY;
    }
    for (int l = 0; l < A.nlin; ++l) {
        S.isort[l] = l;
        const int begin = A.startline[l], end = A.startline[l + 1];
        g.empty[static_cast<std::size_t>(l)] = begin == end ? 1 : 0;
        for (int e = begin; e < end; ++e) {
            // Links the elements of each line in storage order and ends it with -1. From here on
            // the lists define the lines, since fill-ins are stored after all input elements.
            A.follower[e] = e + 1 < end ? e + 1 : -1;
            g.colCount[static_cast<std::size_t>(A.col[e])] += 1;
        }
    }
    for (int j = 0; j < A.ncol; ++j) {
        S.jsort[j] = j;
    }
    return 0;
}

int run(Generation& g) {
    MA_SparseMatrix& A = g.A;
    MA_LequSparseState& S = g.S;
    if (S.SparseDebug == kTraceAll) {
        ma::say(g.out, "\n start lequsparse_codegen");
        MA_PrintSparse(&A, g.out);
    }
    int result = prepare_state(g);
    if (result != 0) {
        return result;
    }
    dump(g, "\n before first step \n");
    bool done = false;
    for (int s = 0; s < g.n && !done; ++s) {
        result = pivot_step(g, s, done);
        if (result != 0) {
            return result;
        }
        if (!done) {
            S.rank = s + 1;
        }
    }
    // Splits the solution code: triples before this length are the forward part, those appended
    // later the backward substitution.
    S.forwardLength = S.solLength;
    if (S.SparseDebug == kTraceAll) {
        dump(g, "before start backward decomposition  \n");
        ma::say(g.out, "n %d \n", g.n);
    }
    // Computed only now, because move_to_front reorders jsort during the pivot steps.
    const std::vector<int> position = column_positions(g);
    result = record_zero_positions(g);
    if (result == 0) {
        result = record_backward(g, position);
    }
    if (result != 0) {
        return result;
    }
    S.nelDecomposed = A.nel;
    S.statNonzerosAfter = A.nel;
    S.statDecCodeLength = S.decLength;
    S.statSolCodeLength = S.solLength;
    result = record_kernel(g, position);
    if (result != 0) {
        return result;
    }
    // Depends on the flag, not on the rank: a matrix with more lines than columns can reach g.n
    // pivots and still have an empty line that set it.
    return g.singular ? MA_CODEGEN_SINGULAR : MA_CODEGEN_FULL_RANK;
}

// Ends a generation that produced no usable codes: the matrix holds no factors.
int refuse(MA_SparseMatrix* A, MA_LequSparseState* S, int result) {
    A->flags &= ~MA_FLAG_DECOMPOSED;
    S->codesValid = 0;
    return result;
}

}  // namespace

extern "C" int MA_LequSparseCodegen(MA_SparseMatrix* A, MA_LequSparseState* S, FILE* out) {
    if (A == nullptr || S == nullptr) {
        return MA_CODEGEN_BAD_SIZE;
    }
    // Cleared before any check, so no early return leaves older codes marked as valid.
    S->codesValid = 0;
    if (ma::is_full(*A)) {
        ma::say(out, "System matrix used as a full description  \n");
        return MA_CODEGEN_NOT_SPARSE;
    }
    A->flags |= MA_FLAG_DECOMPOSED;
    if (A->nlin < 1 || A->ncol < 1) {
        return refuse(A, S, MA_CODEGEN_BAD_SIZE);
    }
    if (A->nel < 1) {
        return refuse(A, S, MA_CODEGEN_SINGULAR);
    }
    // Columns out of range, unsorted or repeated within a line would corrupt the elimination.
    if (!ma::compressed_rows_valid(*A, true)) {
        return refuse(A, S, MA_CODEGEN_BAD_SIZE);
    }
    ma::heap_free(A->follower);
    // Sized by nmax rather than nel, so fill-ins have a link slot until the matrix itself has to
    // grow.
    A->follower = ma::heap_array<int>(A->nmax);
    if (A->follower == nullptr) {
        return refuse(A, S, MA_CODEGEN_NO_MEMORY);
    }
    std::fill(A->follower, A->follower + A->nmax, -1);  // traced before the lines are linked
    int result = MA_CODEGEN_NO_MEMORY;
    // The vectors in Generation and column_positions can throw; the exception is turned into a
    // result code here so that it does not leave a function with C linkage.
    try {
        Generation g{*A,
                     *S,
                     out,
                     A->nlin < A->ncol ? A->nlin : A->ncol,
                     std::vector<int>(static_cast<std::size_t>(A->ncol), 0),
                     std::vector<int>(static_cast<std::size_t>(A->nlin), -1),
                     std::vector<int>(static_cast<std::size_t>(A->nlin), 0),
                     std::vector<char>(static_cast<std::size_t>(A->nlin), 0)};
        result = run(g);
        trace_end(g);
    } catch (const std::bad_alloc&) {
        result = MA_CODEGEN_NO_MEMORY;
    }
    ma::heap_free(A->follower);
    // A singular matrix still counts as usable, with codes that cover the pivots found; any other
    // result discards the factors.
    if (result != MA_CODEGEN_FULL_RANK && result != MA_CODEGEN_SINGULAR) {
        return refuse(A, S, result);
    }
    // Complete codes are in range by construction; the check keeps that promise explicit for the replay.
    return MA_LequSparseCheckCodes(S) == 0 ? result : refuse(A, S, MA_CODEGEN_NO_MEMORY);
}
