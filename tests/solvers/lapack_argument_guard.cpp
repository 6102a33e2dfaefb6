// LAPACK's argument checker ends the process: the runtime must never reach it. This test binary replaces it
// with a counter, proves that the replacement is what LAPACK calls, and runs every routine on the edge sizes.
// The runtime's own checks print LAPACK's text and return instead.
#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "lapack_reference.h"
#include "vek_block_solver.h"
#include "vek_dense_lu.h"
#include "vek_least_squares.h"

namespace {
// Shared between the replacement checker and the tests: the checker adds one per call, the fixture
// sets it back.
int gArgumentErrors = 0;
}

// It returns where LAPACK's own ends the process, so the calling routine gets back to its caller
// and the test can read the count.
extern "C" void xerbla_(const char*, const lapack_int*, size_t) { ++gArgumentErrors; }

namespace solvers_test {
namespace {

class LapackArguments : public ::testing::Test {
protected:
    // Without the reset, the error that the first test provokes on purpose would count in the
    // tests that expect zero.
    void SetUp() override { gArgumentErrors = 0; }
};

TEST_F(LapackArguments, TheCounterReplacesLapacksChecker) {
    // A negative m is dgetrf_'s first illegal argument, so it calls the checker once and returns
    // before it touches a or ipiv.
    const lapack_int m = -1, n = 1, lda = 1;
    lapack_int ipiv = 0, info = 0;
    double a = 0;
    dgetrf_(&m, &n, &a, &lda, &ipiv, &info);
    // The zero counts expected in the other tests mean something only because this one shows that
    // errors do arrive here.
    EXPECT_EQ(gArgumentErrors, 1);
}

TEST_F(LapackArguments, EdgeSizesNeverReachLapacksChecker) {
    // Empty in both directions, without lines, without columns, a single element, wide, tall and
    // square.
    const int32_t sizes[][2] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {1, 3}, {3, 1}, {2, 2}};
    for (const auto& size : sizes) {
        // LAPACK demands a leading dimension of at least 1 even for a matrix without lines: for
        // {0, 3}, lda and mn are both 1. The pivot arrays thus have at least one element too.
        const int32_t m = size[0], n = size[1], lda = std::max(1, m), mn = std::max(1, std::min(m, n));
        Matrix a = RandomMatrix(m, n, 3);
        std::vector<int32_t> ipiv(mn), jpvt(mn);
        int32_t info = 0;
        DGETF2_COLPIV(&m, &n, a.data.data(), &lda, ipiv.data(), jpvt.data(), &info);
        // The same seed gives the second routine the same matrix, whatever the first one left in
        // a.
        a = RandomMatrix(m, n, 3);
        DGETRF_COLPIV(&m, &n, a.data.data(), &lda, ipiv.data(), jpvt.data(), &info);
        // Minimum norm on the factors.
        const int32_t k = std::max(n - m, 0);
        // k is the number of variables beyond the equations. For {1, 3} it is 2, so the basis has
        // 6 entries, work 102 and pivots 2; for k = 0 one entry and 32 reals of work remain.
        std::vector<double> b(std::max({m, n, 1}), 1.0), basis(std::max(1, n * k)), basisCopy(basis.size()),
            rhsCopy(std::max(n, 1)), work(35 * k + 32);
        std::vector<int32_t> pivots(std::max(k, 1));
        const double tol = 1e-13;
        // info still holds what DGETRF_COLPIV reported and goes in as it stands.
        DGETRS_MINNORM(&m, &n, a.data.data(), ipiv.data(), jpvt.data(), b.data(), &info, basis.data(),
                       basisCopy.data(), rhsCopy.data(), work.data(), pivots.data(), &tol);
        // Square solves, regular and singular, and the triangular solve.
        if (m == n) {
            const int32_t nrhs = 1, ldb = std::max(1, n);
            for (int32_t singular : {0, 1}) {
                // solveInfo is an input here: 0 stands for a regular factorisation, a positive
                // value for a singular one. The call may change it, so it is set again before the
                // transposed solve.
                int32_t solveInfo = singular;
                DGETRS_COLPIV("N", &n, &nrhs, a.data.data(), &lda, ipiv.data(), jpvt.data(), b.data(), &ldb,
                              &solveInfo);
                solveInfo = singular;
                DGETRS_COLPIV("T", &n, &nrhs, a.data.data(), &lda, ipiv.data(), jpvt.data(), b.data(), &ldb,
                              &solveInfo);
            }
            const double one = 1.0;
            // With side R the order of the triangle is the number of columns of b, here 1, so lda
            // is large enough for every n.
            DTRSM_INFO("R", "L", "N", "U", &n, &nrhs, &one, a.data.data(), &lda, b.data(), &ldb, &info);
        }
        // Least squares: initialise, factor, solve.
        Matrix ls = RandomMatrix(m, n, 4);
        LeastSquaresSolver s{};
        s.matrix = ls.data.data();
        s.m = m;
        s.n = n;
        s.rightHandSideLength = std::max(m, n);
        // Init derives lwork from the sizes, so they are set before it and the workspace is
        // allocated after it.
        LeastSquaresSolverInit(&s);
        std::vector<double> lwork(s.lwork), rhs(std::max({m, n, 1}), 1.0);
        std::vector<int32_t> columns(std::max(n, 1), 0);
        s.work = lwork.data();
        s.columnPivots = columns.data();
        s.rightHandSide = rhs.data();
        LeastSquaresSolverFactor(&s);
        LeastSquaresSolverSolve(&s);
    }
    // One check is enough for all sizes, since the counter is not reset within the loop.
    EXPECT_EQ(gArgumentErrors, 0);
}

TEST_F(LapackArguments, BlockSolverSolvesOnEdgeSizesWithoutReachingTheChecker) {
    for (int32_t n : {0, 1, 2}) {
        for (int32_t solver : {0, 1}) {
            const int32_t info[VEK_BLOCK_INFO_WORDS] = {n, n, 0, 0, 0, 0, -1, 0};
            BlockRecord block{};
            RuntimeRecord* runtime = new RuntimeRecord{};
            RuntimeRecordInit(runtime, nullptr);
            ASSERT_EQ(InitBlockRecords(&block, 1, info, nullptr, nullptr, nullptr), 0);
            SetBlockOptions(1, &block, 1e-10, solver, 0);
            // Setting the state by hand starts the block at the Newton step. Nothing here fills
            // the Jacobian after the records are initialised.
            block.state = VEK_BLOCK_NEWTON_STEP;
            block.proceed = 1;
            block.lambda = 1;
            for (int32_t i = 0; i < n; ++i) {
                block.residual[i] = 1.0;
                block.x[i] = 0.5;
            }
            SolveBlockStep(&block, runtime); // zero Jacobian: singular in every way
            // The second call continues from the state the first one left, and is made only if
            // that is the trial state.
            if (block.state == VEK_BLOCK_TRIAL) SolveBlockStep(&block, runtime);
            FreeBlockRecords(&block, 1);
            delete runtime;
        }
    }
    EXPECT_EQ(gArgumentErrors, 0);
}

// One call with a single illegal argument, and the info and text it must give. The std::function
// lets routines with different argument lists share one table.
struct IllegalCall {
    const char* label;
    std::function<int32_t()> call; // returns info
    int32_t info;
    const char* text;
};

TEST_F(LapackArguments, OwnChecksPrintLapacksTextAndReturn) {
    static double a[4] = {1, 0, 0, 1}, b[2] = {1, 1};
    static int32_t ipiv[2], jpvt[2];
    const int32_t minusOne = -1, two = 2, one = 1;
    const double alpha = 1.0;
    // The numbers follow LAPACK's argument lists, not those of the routines called: ldb is the
    // ninth argument of DGETRS_COLPIV, after the extra jpvt, but is reported as 8 as in dgetrs.
    // The two DTRSM_INFO rows expect a positive info, the others a negative one.
    const IllegalCall calls[] = {
        {"getf2 m", [&] { int32_t i; DGETF2_COLPIV(&minusOne, &two, a, &two, ipiv, jpvt, &i); return i; }, -1,
         "** On entry to DGETF2, parameter number  1 had an illegal value\n"},
        {"getrf lda", [&] { int32_t i; DGETRF_COLPIV(&two, &two, a, &one, ipiv, jpvt, &i); return i; }, -4,
         "** On entry to DGETRF, parameter number  4 had an illegal value\n"},
        {"getrs trans", [&] { int32_t i = 0; DGETRS_COLPIV("X", &two, &one, a, &two, ipiv, jpvt, b, &two, &i); return i; },
         -1, "** On entry to DGETRS, parameter number  1 had an illegal value\n"},
        {"getrs ldb", [&] { int32_t i = 0; DGETRS_COLPIV("N", &two, &one, a, &two, ipiv, jpvt, b, &one, &i); return i; },
         -8, "** On entry to DGETRS, parameter number  8 had an illegal value\n"},
        {"minnorm n", [&] {
             int32_t i;
             const double tol = 0;
             // The workspace pointers are null, so the check of n has to come before any use of
             // them.
             DGETRS_MINNORM(&one, &minusOne, a, ipiv, jpvt, b, &i, nullptr, nullptr, nullptr, nullptr, nullptr, &tol);
             return i;
         }, -2, "** On entry to DGETRS, parameter number  2 had an illegal value\n"},
        {"trsm side", [&] { int32_t i; DTRSM_INFO("X", "U", "N", "N", &two, &one, &alpha, a, &two, b, &two, &i); return i; },
         1, "** On entry to DTRSM , parameter number  1 had an illegal value\n"},
        {"trsm ldb", [&] { int32_t i; DTRSM_INFO("L", "U", "N", "N", &two, &one, &alpha, a, &two, b, &one, &i); return i; },
         11, "** On entry to DTRSM , parameter number 11 had an illegal value\n"},
    };
    for (const IllegalCall& c : calls) {
        // Text still in the buffer from before would otherwise end up in the capture.
        fflush(stdout);
        ::testing::internal::CaptureStdout();
        const int32_t info = c.call();
        fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text) << c.label;
        EXPECT_EQ(info, c.info) << c.label;
    }
    // The routines' own checks print by themselves and do not go through xerbla_.
    EXPECT_EQ(gArgumentErrors, 0);
}

}  // namespace
}  // namespace solvers_test
