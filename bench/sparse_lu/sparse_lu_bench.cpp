// One factorisation and solve of a Jacobian-like iteration matrix I - gamma*J: replay of the recorded codes,
// a fresh code generation, and LAPACK's dense LU (dgetrf + dgetrs), on banded and block patterns of the sizes the
// models have (tens of states) and larger.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ma_lequ_sparse.h"

// Fortran routines take every argument by address, scalars included, and expect matrices by
// column, which is why Problem also keeps a dense column-major copy.
extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
extern "C" void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
                        const int* ipiv, double* b, const int* ldb, int* info);

namespace {

// The values travel as integer benchmark arguments and are cast back; they also enter the random
// seed.
enum Pattern { kBanded = 0, kBlocks = 1 };
constexpr int kHalfBand = 2;      // pentadiagonal
// Also sets the diagonal's size: 1 + 4*5 = 21, give or take 1, against at most four neighbours of
// magnitude up to 1 in a banded line.
constexpr int kBlockSize = 5;     // dense blocks, like the states of one mechanical component
// Expected number of entries outside the diagonal block, roughly: each position there is filled
// with probability 2/n, so n = 1000 gives 995 * 0.002 = 1.99 and n = 20 gives 15 * 0.1 = 1.5.
constexpr double kCouplingsPerLine = 2.0;

struct Problem {
    int n = 0;
    // startline has n + 1 offsets: line i occupies startline[i] up to, but not including,
    // startline[i + 1] in col and value.
    std::vector<int> startline, col;
    std::vector<double> value;
    std::vector<double> dense;  // column-major
    std::vector<double> b;
};

Problem make_problem(int n, Pattern pattern) {
    // The seed depends only on size and pattern (n = 20 gives 40 or 41), so the three benchmarks
    // work on the same matrix and right-hand side.
    std::mt19937 rng(static_cast<unsigned>(n * 2 + pattern));
    std::uniform_real_distribution<double> v(-1.0, 1.0), unit(0.0, 1.0);
    Problem p;
    p.n = n;
    p.dense.assign(static_cast<std::size_t>(n) * n, 0.0);
    p.startline.push_back(0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // A random number is drawn only for positions outside the diagonal block, because ||
            // stops early; reordering the test would change every later value.
            const bool on = pattern == kBanded ? std::abs(i - j) <= kHalfBand
                                               : i / kBlockSize == j / kBlockSize || unit(rng) < kCouplingsPerLine / n;
            if (!on) {
                continue;
            }
            // I - gamma*J with a dominant diagonal, so that replays keep their pivots.
            const double a = i == j ? 1.0 + 4.0 * kBlockSize + v(rng) : v(rng);
            p.col.push_back(j);
            p.value.push_back(a);
            p.dense[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n] = a;
        }
        // Closes line i with the running entry count. A banded matrix starts 0, 3, 7, 12, as its
        // first lines hold 3, 4 and 5 entries.
        p.startline.push_back(static_cast<int>(p.col.size()));
        p.b.push_back(v(rng));
    }
    return p;
}

// Ties the library's init and free calls to scope, so the early returns after SkipWithError
// release the memory too.
struct Solver {
    MA_SparseMatrix A{};
    MA_LequSparseState S{};
    Solver() {
        MA_InitSparse(&A);
        MA_LequSparseInit(&S);
    }
    ~Solver() {
        MA_FreeSparse(&A);
        MA_LequSparseFree(&S);
    }
};

// Puts the compressed-row pattern and values back into A (capacity for the fill-ins kept).
void load(MA_SparseMatrix& A, const Problem& p) {
    const int nel = static_cast<int>(p.col.size());
    // Only the first call allocates. The capacity comes from that problem, so a Solver must not be
    // loaded with a larger one later.
    if (A.value == nullptr) {
        // Four times the original entries leaves space for fill-ins: banded n = 20 has 94 entries
        // and gets room for 376.
        A.nmax = 4 * nel;
        A.value = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(A.nmax)));
        A.col = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(A.nmax)));
        A.startline = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(A.nmax)));
    }
    A.nlin = A.ncol = p.n;
    // The entry count goes back to the original along with the pattern, so fill-ins of an earlier
    // factorisation are dropped.
    A.nel = nel;
    std::memcpy(A.value, p.value.data(), sizeof(double) * p.value.size());
    std::memcpy(A.col, p.col.data(), sizeof(int) * p.col.size());
    std::memcpy(A.startline, p.startline.data(), sizeof(int) * p.startline.size());
}

// Call after a successful code generation, which supplies these figures. The recorded codes are
// counted in groups of three.
void report(benchmark::State& state, const Solver& s) {
    state.counters["nnz"] = static_cast<double>(s.S.statNonzerosBefore);
    state.counters["nnz_lu"] = static_cast<double>(s.S.nelDecomposed);
    state.counters["dec_triples"] = static_cast<double>(s.S.decLength / 3);
}

void BM_Replay(benchmark::State& state) {
    const Problem p = make_problem(static_cast<int>(state.range(0)), static_cast<Pattern>(state.range(1)));
    Solver s;
    load(s.A, p);
    // Runs once, outside the timed loop: the replays below reuse the codes it records in S.
    if (MA_LequSparseCodegen(&s.A, &s.S, nullptr) != MA_CODEGEN_FULL_RANK) {
        state.SkipWithError("code generation failed");
        return;
    }
    std::vector<double> b(p.b), x(static_cast<std::size_t>(p.n));
    for (auto _ : state) {
        // Only the original values are restored; pattern and entry count stay as code generation
        // left them, which is what the recorded codes refer to.
        std::memcpy(s.A.value, p.value.data(), sizeof(double) * p.value.size());
        if (MA_LequSparseDecomp(&s.A, &s.S) != MA_DECOMP_DONE) {
            state.SkipWithError("replay met a small pivot");
            return;
        }
        b = p.b;
        MA_LequSparseSolve(&s.A, &s.S, b.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
    report(state, s);
}

void BM_Codegen(benchmark::State& state) {
    const Problem p = make_problem(static_cast<int>(state.range(0)), static_cast<Pattern>(state.range(1)));
    Solver s;
    std::vector<double> b(p.b), x(static_cast<std::size_t>(p.n));
    for (auto _ : state) {
        // The reload is inside the timed loop, so the result includes copying three arrays, and in
        // the first iteration the allocation.
        load(s.A, p);
        if (MA_LequSparseCodegen(&s.A, &s.S, nullptr) != MA_CODEGEN_FULL_RANK) {
            state.SkipWithError("code generation failed");
            return;
        }
        b = p.b;
        MA_LequSparseSolve(&s.A, &s.S, b.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
    report(state, s);
}

void BM_LapackDense(benchmark::State& state) {
    const Problem p = make_problem(static_cast<int>(state.range(0)), static_cast<Pattern>(state.range(1)));
    const int n = p.n, nrhs = 1;
    std::vector<double> a(p.dense), b(p.b);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    for (auto _ : state) {
        // dgetrf overwrites the matrix with its factors and dgetrs overwrites b with the solution,
        // so both are restored each time. At n = 1000 that is 8 MB of timed copying.
        a = p.dense;
        b = p.b;
        int info = 0;
        dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
        dgetrs_("N", &n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
        benchmark::DoNotOptimize(b.data());
    }
}

// The argument order must match the benchmarks, which read n from range(0) and the pattern from
// range(1).
void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "blocks"});
    for (int pattern : {kBanded, kBlocks}) {
        for (int n : {20, 50, 200, 1000}) {
            b->Args({n, pattern});
        }
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Replay)->Apply(sizes);
BENCHMARK(BM_Codegen)->Apply(sizes);
BENCHMARK(BM_LapackDense)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
