// Speed of one block solve through the reverse-communication caller, and of the dense factorisations.
#include <math.h>

#include <benchmark/benchmark.h>

#include "block_caller.h"
#include "lapack_reference.h"
#include "vek_dense_lu.h"
#include "vek_least_squares.h"

namespace {

// Solves x*x + y*y = 4 together with e^x + y = 1.
solvers_test::BlockProblem CircleExponential() {
    solvers_test::BlockProblem p;
    p.names = {"x", "y"};
    p.residuals = [](const double* v, double* f) {
        f[0] = v[0] * v[0] + v[1] * v[1] - 4;
        f[1] = exp(v[0]) + v[1] - 1;
        return true;
    };
    // The Jacobian is stored by column: j[0] and j[1] are both residuals' derivatives in x, j[2]
    // and j[3] those in y.
    p.jacobian = [](const double* v, double* j) {
        j[0] = 2 * v[0], j[1] = exp(v[0]), j[2] = 2 * v[1], j[3] = 1;
    };
    return p;
}

void BM_BlockSolveCircleExponential(benchmark::State& state) {
    solvers_test::BlockCaller caller(CircleExponential());
    // Each solve starts from the same guess, where the residuals are 1 and e^-2, about 0.135, so
    // it has real work to do.
    for (auto _ : state) benchmark::DoNotOptimize(caller.Solve({-2, 1}));
}
BENCHMARK(BM_BlockSolveCircleExponential);

void BM_LuWithColumnExchange(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const solvers_test::Matrix a = solvers_test::RandomMatrix(n, n, 1);
    std::vector<int32_t> ipiv(n), jpvt(n);
    for (auto _ : state) {
        // The factorisation works in place, so each iteration needs a new copy; its cost is part
        // of the measured time.
        solvers_test::Matrix f = a;
        int32_t info = 0;
        DGETRF_COLPIV(&n, &n, f.data.data(), &n, ipiv.data(), jpvt.data(), &info);
        benchmark::DoNotOptimize(f.data.data());
    }
}
BENCHMARK(BM_LuWithColumnExchange)->Arg(2)->Arg(10)->Arg(100);

void BM_LeastSquaresFactorAndTwoSolves(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const solvers_test::Matrix a = solvers_test::RankDeficient(n, n, n - 1, 2);
    solvers_test::Matrix f = a;
    LeastSquaresSolver s{};
    s.matrix = f.data.data();
    s.m = s.n = s.rightHandSideLength = n;
    // Init needs the dimensions set above and must run before the work array is allocated, since
    // lwork is read right after it.
    LeastSquaresSolverInit(&s);
    std::vector<double> work(s.lwork), rhs(n);
    std::vector<int32_t> pivots(n);
    s.work = work.data();
    s.columnPivots = pivots.data();
    s.rightHandSide = rhs.data();
    for (auto _ : state) {
        // Both vectors have the same size, so the assignment reuses the buffer and s.matrix stays
        // valid.
        f.data = a.data;
        std::fill(pivots.begin(), pivots.end(), 0);
        LeastSquaresSolverFactor(&s);
        for (int k = 0; k < 2; ++k) {
            // The solution replaces the right-hand side, so it is refilled to give both solves the
            // same input.
            std::fill(rhs.begin(), rhs.end(), 1.0);
            LeastSquaresSolverSolve(&s);
        }
        benchmark::DoNotOptimize(rhs.data());
    }
}
BENCHMARK(BM_LeastSquaresFactorAndTwoSolves)->Arg(2)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
