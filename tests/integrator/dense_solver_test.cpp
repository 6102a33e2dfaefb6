// Dense linear solver module: Jacobian reuse, factorisation, solve scaling, difference quotients, its
// serialised block and its attachment to the integrator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cvode_impl.h"
#include "integrator_test_support.h"

using namespace integrator_test;

namespace {

// f = A y with A = [[-2, 1, 0], [1, -3, 1], [0, 2, -4]].
const double kA[3][3] = {{-2, 1, 0}, {1, -3, 1}, {0, 2, -4}};

// Reads and writes three elements whatever the length of the vectors, so only problems of size 3
// may be integrated with it. The shorter problems built in the tests below serve calls that do not
// integrate.
int linear_rhs(double, N_Vector y, N_Vector ydot, void*) {
    for (int i = 0; i < 3; i++) {
        double s = 0.0;
        for (int j = 0; j < 3; j++) s += kA[i][j] * NV_Ith_S(y, j);
        NV_Ith_S(ydot, i) = s;
    }
    return 0;
}

// Jacobian callback that counts its calls. The static function finds its object through the user
// data pointer, so the object must outlive the solver's use of it.
struct CountingJac {
    int calls = 0;
    int result = 0;
    static int jac(int n, DenseMat J, double, N_Vector, N_Vector, void* data, N_Vector, N_Vector, N_Vector) {
        auto* self = static_cast<CountingJac*>(data);
        self->calls++;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) DENSE_ELEM(J, i, j) = kA[i][j];
        // The matrix is filled even when a failure is reported. Zero means success, a positive
        // value a failure that can be retried and a negative one a failure that ends the
        // integration.
        return self->result;
    }
};

// A size 3 problem with the dense module attached, made ready for calling its set-up and solve
// directly, without CVode. The order of the members matters: mem is built with the address of log
// and is destroyed before it, and m is taken from mem. The solver also keeps the address of jac,
// so an Attached must stay where it was built.
struct Attached {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, linear_rhs, nullptr, 0.0, {1.0, 2.0, 3.0}, 1e-6, 1e-8, &log);
    CountingJac jac;
    Vector y = make_vector({1.0, 2.0, 3.0});
    Vector fy = make_vector({0, 0, 0});
    Vector t1 = make_vector({0, 0, 0}), t2 = make_vector({0, 0, 0}), t3 = make_vector({0, 0, 0});
    CVodeMem m = rec(mem);
    Attached() {
        CVDenseSetJacFn(mem.get(), CountingJac::jac, &jac);
        CVDenseInit(m);
        // Equal values give a gamma ratio of 1, so a test sees a change of gamma only if it makes
        // one itself.
        m->gamma = m->gammap = 0.1;
        N_VConst(1.0, m->ewt);
    }
    CVDenseMem dense() const { return static_cast<CVDenseMem>(m->lmem); }
    // Runs the set-up with the fixture's own vectors. On return jcur tells whether the Jacobian
    // was evaluated in this call (1) or taken from the saved copy (0).
    int setup(int convfail, int* jcur) {
        return CVDenseSetup(m, convfail, y.get(), fy.get(), jcur, t1.get(), t2.get(), t3.get());
    }
};

// Each case primes a fresh fixture with one set-up, overwrites the state that the reuse decision
// looks at, and runs a second set-up whose evaluations are counted.
TEST(DenseSolver, JacobianIsReusedByTheDocumentedRules) {
    struct Case {
        const char* name;
        // nst is the current step number and nstlj the step of the last Jacobian evaluation; their
        // difference is the age of the saved Jacobian.
        int nst;
        int nstlj;
        int convfail;
        double gamma, gammap;
        bool evaluates;
    };
    // After a failure blamed on a stale Jacobian, the size of |gamma / gammap - 1| decides. A
    // large change, 0.25, can explain the failure by itself, so the Jacobian is kept; with a small
    // one, 0.1, the Jacobian is the suspect and is evaluated again. The age limit is strict: 55 -
    // 5 = 50 still reuses, 56 - 5 = 51 does not.
    const Case cases[] = {
        {"first set-up", 0, 0, CV_NO_FAILURES, 0.1, 0.1, true},
        {"same step, no failure", 5, 5, CV_NO_FAILURES, 0.1, 0.1, false},
        {"stale Jacobian, gamma moved 25%", 5, 5, CV_FAIL_BAD_J, 0.125, 0.1, false},
        {"stale Jacobian, gamma moved 10%", 5, 5, CV_FAIL_BAD_J, 0.11, 0.1, true},
        {"stale Jacobian, no previous gamma", 5, 5, CV_FAIL_BAD_J, 0.1, 0.0, true},
        // A damaged memory: reusing the old Jacobian would let the Newton retry repeat for ever.
        {"stale Jacobian, gamma not a number", 5, 5, CV_FAIL_BAD_J, std::nan(""), std::nan(""), true},
        {"other convergence failure", 5, 5, CV_FAIL_OTHER, 0.1, 0.1, true},
        {"50 steps since evaluation", 55, 5, CV_NO_FAILURES, 0.1, 0.1, false},
        {"51 steps since evaluation", 56, 5, CV_NO_FAILURES, 0.1, 0.1, true},
    };
    for (const auto& c : cases) {
        Attached a;
        int jcur = -1;
        a.m->nst = 0;
        ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);  // leaves a saved Jacobian
        // This has to follow the priming call, which records its own step number in nstlj.
        a.dense()->nstlj = c.nstlj;
        a.m->nst = c.nst;
        a.m->gamma = c.gamma;
        a.m->gammap = c.gammap;
        // Taken after the priming call, so that its evaluation is not counted.
        const int calls = a.jac.calls;
        EXPECT_EQ(a.setup(c.convfail, &jcur), 0) << c.name;
        EXPECT_EQ(a.jac.calls - calls, c.evaluates ? 1 : 0) << c.name;
        EXPECT_EQ(jcur, c.evaluates ? 1 : 0) << c.name;
        if (c.evaluates) {
            EXPECT_EQ(a.dense()->nstlj, c.nst) << c.name;
        }
    }
}

TEST(DenseSolver, SetupFactorsIMinusGammaJAndSolveAppliesIt) {
    Attached a;
    int jcur = 0;
    ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);
    int ndecomp = 0, nje = 0;
    CVDenseGetNumDecomp(a.mem.get(), &ndecomp);
    CVDenseGetNumJacEvals(a.mem.get(), &nje);
    EXPECT_EQ(ndecomp, 1);
    EXPECT_EQ(nje, 1);
    // x = (I - 0.1 A)^-1 b, checked by the residual with the original matrix.
    Vector b = make_vector({1.0, -1.0, 0.5});
    a.m->gamrat = 1.0;
    // The solution replaces the right-hand side in b, which is why the residual below needs its
    // own copy of the numbers.
    EXPECT_EQ(CVDenseSolve(a.m, b.get(), nullptr, nullptr, nullptr), 0);
    const double rhs[3] = {1.0, -1.0, 0.5};
    for (int i = 0; i < 3; i++) {
        double r = -rhs[i];
        // Adds row i of I - 0.1 A times x; row 0, for example, is (1.2, -0.1, 0).
        for (int j = 0; j < 3; j++) r += ((i == j ? 1.0 : 0.0) - 0.1 * kA[i][j]) * NV_Ith_S(b.get(), j);
        EXPECT_NEAR(r, 0.0, 1e-15);
    }
    int nelim = 0;
    CVDenseGetNumElim(a.mem.get(), &nelim);
    EXPECT_EQ(nelim, 1);

    // With BDF and gamma moved since the set-up, the solution is scaled by 2/(1 + gamrat).
    Vector b1 = make_vector({1.0, -1.0, 0.5}), b2 = make_vector({1.0, -1.0, 0.5});
    a.m->gamrat = 1.0;
    CVDenseSolve(a.m, b1.get(), nullptr, nullptr, nullptr);
    // The factor is 2 / (1 + 1.5) = 0.8, while a ratio of 1 gives 2 / 2 = 1 and leaves b1 as
    // solved.
    a.m->gamrat = 1.5;
    CVDenseSolve(a.m, b2.get(), nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(NV_Ith_S(b2.get(), i), 0.8 * NV_Ith_S(b1.get(), i));
    // Adams leaves it unscaled.
    a.m->lmm = CV_ADAMS;
    // gamrat is still 1.5 here, so equality with b1 shows that the method and not the ratio turned
    // the scaling off.
    Vector b3 = make_vector({1.0, -1.0, 0.5});
    CVDenseSolve(a.m, b3.get(), nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(NV_Ith_S(b3.get(), i), NV_Ith_S(b1.get(), i));
}

TEST(DenseSolver, SingularMatrixAndJacobianFailures) {
    Attached a;
    CVDenseSetJacFn(a.mem.get(), [](int, DenseMat J, double, N_Vector, N_Vector, void*, N_Vector, N_Vector, N_Vector) {
        // The diagonal element becomes 1 - 0.1 * 10 = 0. The rest of the row is not written, so
        // the zero row also depends on the matrix being cleared before the callback runs.
        DENSE_ELEM(J, 1, 1) = 10.0;  // I - 0.1 J has a zero row 1
        return 0;
    }, nullptr);
    int jcur = 0;
    EXPECT_EQ(a.setup(CV_NO_FAILURES, &jcur), 1);
    int flag = 0, ndecomp = 0;
    CVDenseGetLastFlag(a.mem.get(), &flag);
    CVDenseGetNumDecomp(a.mem.get(), &ndecomp);
    // The factorisation reports the column of the zero pivot counted from one, so index 1 gives 2.
    // The failed attempt still counts as a decomposition.
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(ndecomp, 1);

    Attached r;
    r.jac.result = 1;
    // A failure that can be retried is passed on as a positive value without a message, since the
    // integrator may still recover from it.
    EXPECT_EQ(r.setup(CV_NO_FAILURES, &jcur), 1);
    CVDenseGetLastFlag(r.mem.get(), &flag);
    EXPECT_EQ(flag, CVDENSE_JACFUNC_RECVR);
    EXPECT_TRUE(r.log.messages.empty());

    Attached u;
    u.jac.result = -1;
    // A negative result cannot be retried, so it is passed on as -1 and reported through the error
    // handler.
    EXPECT_EQ(u.setup(CV_NO_FAILURES, &jcur), -1);
    CVDenseGetLastFlag(u.mem.get(), &flag);
    EXPECT_EQ(flag, CVDENSE_JACFUNC_UNRECVR);
    EXPECT_EQ(u.log.last().text, "The Jacobian routine failed in an unrecoverable manner.");
    EXPECT_EQ(u.log.last().module, "CVDENSE");
    EXPECT_EQ(u.log.last().function, "CVDenseSetup");
}

TEST(DenseSolver, DifferenceQuotientsReproduceALinearJacobian) {
    Attached a;
    CVDenseSetJacFn(a.mem.get(), nullptr, nullptr);  // back to the module's own difference quotients
    // The step size enters the smallest increment of the difference quotients, and no step has
    // been taken that would have set it.
    a.m->h = 0.01;
    // The quotients subtract fy from the disturbed right-hand side, so fy must hold f(y) before
    // the set-up.
    linear_rhs(0.0, a.y.get(), a.fy.get(), nullptr);
    double* tmp2_data = N_VGetArrayPointer(a.t2.get());
    int jcur = 0;
    ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);
    EXPECT_EQ(N_VGetArrayPointer(a.t2.get()), tmp2_data);  // the work vector has its data back
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(DENSE_ELEM(a.dense()->savedJ, i, j), kA[i][j], 1e-6) << i << j;
    int nfeD = 0;
    CVDenseGetNumRhsEvals(a.mem.get(), &nfeD);
    // One right-hand side evaluation for each of the three columns; f(y) itself was supplied by
    // the caller.
    EXPECT_EQ(nfeD, 3);
    // y is restored exactly.
    EXPECT_EQ(NV_Ith_S(a.y.get(), 0), 1.0);
    EXPECT_EQ(NV_Ith_S(a.y.get(), 2), 3.0);
}

TEST(DenseSolver, SerializedBlockRoundTripsBitForBit) {
    Attached a;
    int jcur = 0;
    ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);
    CVDenseMem d = a.dense();
    // Values that the set-up would not produce, so that a counter lost or swapped in the block
    // shows up after reading.
    d->nElim = 17;
    d->nfeD = 4;
    // For n = 3 this is 144 + 12 + 40 = 196.
    ASSERT_EQ(CVDenseSerializedSize(d), 196);  // 16 n^2 + 4 n + 40 for n = 3
    EXPECT_EQ(a.m->cv_lser_size, CVDenseSerializedSize);
    std::vector<unsigned char> buffer(196);
    unsigned char* cursor = buffer.data();
    CVDenseSerialize(d, &cursor);
    EXPECT_EQ(cursor, buffer.data() + 196);
    int n_stored = 0;
    std::memcpy(&n_stored, buffer.data(), 4);
    EXPECT_EQ(n_stored, 3);

    Attached b;
    unsigned char* read = buffer.data();
    // The check takes the cursor by value and returns the size of the block, or -1 when even one
    // byte is missing. Reading takes the cursor by address and moves it past the block.
    EXPECT_EQ(CVDenseCheckSerialized(b.dense(), read, read + 196), 196);
    EXPECT_EQ(CVDenseCheckSerialized(b.dense(), read, read + 195), -1);
    EXPECT_EQ(CVDenseDeserialize(b.dense(), &read, read + 196), 0);
    EXPECT_EQ(read, buffer.data() + 196);
    CVDenseMem e = b.dense();
    // The columns lie one after another in a single allocation, so all nine elements can be
    // compared from the start of column 0.
    EXPECT_EQ(std::memcmp(e->M->data[0], d->M->data[0], 9 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(e->savedJ->data[0], d->savedJ->data[0], 9 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(e->pivots, d->pivots, 3 * sizeof(int)), 0);
    EXPECT_EQ(e->nstlj, d->nstlj);
    EXPECT_EQ(e->nje, d->nje);
    EXPECT_EQ(e->nfeD, 4);
    EXPECT_EQ(e->nDecomp, d->nDecomp);
    EXPECT_EQ(e->nElim, 17);

    // A block of another size is refused and nothing is read.
    MessageLog log;
    Memory other = make_problem(CV_BDF, CV_NEWTON, 5, linear_rhs, nullptr, 0.0, {1.0, 2.0}, 1e-6, 1e-8, &log);
    unsigned char* wrong = buffer.data();
    EXPECT_EQ(CVDenseDeserialize(rec(other)->lmem, &wrong, buffer.data() + buffer.size()), -1);
    EXPECT_EQ(wrong, buffer.data());
    // A damaged size of the second matrix is found before the first one is overwritten.
    std::vector<unsigned char> damaged = buffer;
    const int bad_rows = 4;
    // The offset is 12 bytes of header, 72 bytes for the nine elements of the first matrix and 12
    // for the three pivots: 96, where the row count of the second matrix is stored.
    std::memcpy(damaged.data() + 12 + 8 * 9 + 4 * 3, &bad_rows, 4);
    Attached c;
    int jc = 0;
    c.setup(CV_NO_FAILURES, &jc);
    const double before = c.dense()->M->data[0][0];
    unsigned char* at = damaged.data();
    EXPECT_EQ(CVDenseDeserialize(c.dense(), &at, damaged.data() + damaged.size()), -1);
    EXPECT_EQ(at, damaged.data());
    EXPECT_EQ(c.dense()->M->data[0][0], before);
    // So is a pivot that is no row of the matrix (it would swap outside the right-hand side).
    damaged = buffer;
    // Pivots are row indices from 0 to 2, so 3 is the first value out of range. It goes into the
    // second pivot, at byte 12 + 72 + 4 = 88.
    const int bad_pivot = 3;
    std::memcpy(damaged.data() + 12 + 8 * 9 + 4, &bad_pivot, 4);
    at = damaged.data();
    EXPECT_EQ(CVDenseDeserialize(c.dense(), &at, damaged.data() + damaged.size()), -1);
    EXPECT_EQ(c.dense()->M->data[0][0], before);
}

TEST(DenseSolver, GettersAndFlagNames) {
    // Without a record there is no user handler to call, so the message goes to stderr and has to
    // be captured there.
    testing::internal::CaptureStderr();
    int v = 0;
    EXPECT_EQ(CVDenseGetNumJacEvals(nullptr, &v), CVDENSE_MEM_NULL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Integrator memory is NULL."), std::string::npos);

    MessageLog log;
    // With functional iteration no linear solver is attached, so the record is valid but its
    // solver memory is null.
    Memory bare = make_problem(CV_BDF, CV_FUNCTIONAL, 5, linear_rhs, nullptr, 0.0, {1.0}, 1e-6, 1e-8, &log);
    // The wrappers give calls with different parameters one signature, so a single loop can check
    // the same refusal for all of them.
    const std::function<int(void*)> getters[] = {
        [](void* m) { int x; return CVDenseGetNumJacEvals(m, &x); },
        [](void* m) { int x; return CVDenseGetNumRhsEvals(m, &x); },
        [](void* m) { int x; return CVDenseGetLastFlag(m, &x); },
        [](void* m) { int x; return CVDenseGetNumDecomp(m, &x); },
        [](void* m) { int x; return CVDenseGetNumElim(m, &x); },
        [](void* m) { int x, y; return CVDenseGetWorkSpace(m, &x, &y); },
        [](void* m) { return CVDenseSetJacFn(m, nullptr, nullptr); },
    };
    for (const auto& getter : getters) {
        EXPECT_EQ(getter(bare.get()), CVDENSE_LMEM_NULL);
        EXPECT_EQ(log.last().text, "CVDENSE memory is NULL.");
        EXPECT_EQ(log.last().module, "CVDENSE");
    }
    Attached a;
    int lrw = 0, liw = 0;
    EXPECT_EQ(CVDenseGetWorkSpace(a.mem.get(), &lrw, &liw), 0);
    // Two 3 by 3 matrices, the factored one and the saved Jacobian, take 18 reals; the pivots take
    // 3 integers.
    EXPECT_EQ(lrw, 18);
    EXPECT_EQ(liw, 3);

    const std::pair<int, const char*> names[] = {
        {0, "CVDENSE_SUCCESS"},     {-1, "CVDENSE_MEM_NULL"},        {-2, "CVDENSE_LMEM_NULL"},
        {-3, "CVDENSE_ILL_INPUT"},  {-4, "CVDENSE_MEM_FAIL"},        {-5, "CVDENSE_JACFUNC_UNRECVR"},
        {-6, "CVDENSE_JACFUNC_RECVR"}, {-7, "NONE"},                 {1, "NONE"},
    };
    for (const auto& [flag, name] : names) {
        // The name comes back in allocated memory that the caller has to free, also for the
        // unknown codes that give NONE.
        char* text = CVDenseGetReturnFlagName(flag);
        EXPECT_STREQ(text, name);
        std::free(text);
    }
}

TEST(DenseSolver, FailedAttachmentLeavesTheRecordAsItWas) {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, linear_rhs, nullptr, 0.0, {1.0, 2.0, 3.0}, 1e-6, 1e-8, &log);
    CVodeMem m = rec(mem);
    void* attached = m->lmem;
    ASSERT_NE(attached, nullptr);
    // Size 0 cannot be allocated: the module already attached keeps its slots and memory.
    EXPECT_EQ(CVDense(mem.get(), 0), CVDENSE_MEM_FAIL);
    EXPECT_EQ(log.last().text, "A memory request failed.");
    // The same address shows that the old module was neither freed nor replaced; the integration
    // below shows that it still works.
    EXPECT_EQ(m->lmem, attached);
    EXPECT_EQ(m->lsolve, CVDenseSolve);
    Vector y = make_vector({0, 0, 0});
    double t = 0.0;
    EXPECT_EQ(CVode(mem.get(), 1.0, y.get(), &t, CV_NORMAL), CV_SUCCESS);

    // On a record without a solver nothing is installed.
    Memory fresh = make_problem(CV_BDF, CV_FUNCTIONAL, 5, linear_rhs, nullptr, 0.0, {1.0}, 1e-6, 1e-8, &log);
    EXPECT_EQ(CVDense(fresh.get(), 0), CVDENSE_MEM_FAIL);
    EXPECT_EQ(rec(fresh)->lsolve, nullptr);
    EXPECT_EQ(rec(fresh)->lfree, nullptr);

    // Before allocation there is no work vector to solve with.
    Memory unallocated(CVodeCreate(CV_BDF, CV_NEWTON, 5));
    // This record does not come from make_problem, so the log has to be connected by hand before
    // the failing call.
    CVodeSetErrHandlerFn(unallocated.get(), MessageLog::handler, &log);
    EXPECT_EQ(CVDense(unallocated.get(), 2), CVDENSE_ILL_INPUT);
    EXPECT_EQ(log.last().text, "A required vector operation is not implemented.");
}

TEST(DenseSolver, IntegratesALinearSystemAgainstItsExactSolution) {
    // y' = A y: compare with exp(A) e0.
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, linear_rhs, nullptr, 0.0, {1.0, 0.0, 0.0}, 1e-9, 1e-12, &log);
    Vector y = make_vector({0, 0, 0});
    double t = 0.0;
    ASSERT_EQ(CVode(mem.get(), 1.0, y.get(), &t, CV_NORMAL), CV_SUCCESS);
    // Reference: Taylor series of exp(A) e0 to 40 terms (converges fast for ||A|| ~ 6).
    double term[3] = {1.0, 0.0, 0.0}, sum[3] = {1.0, 0.0, 0.0};
    // Each term is A times the previous one divided by k; the first is A e0 = (-2, 1, 0). With a
    // norm of about 6 the last is near 6^40 / 40!, about 1e-17, below the roundoff of the sum.
    for (int k = 1; k <= 40; k++) {
        double next[3];
        for (int i = 0; i < 3; i++) {
            next[i] = 0.0;
            for (int j = 0; j < 3; j++) next[i] += kA[i][j] * term[j];
            next[i] /= k;
        }
        // A separate loop, because the product above needs the whole previous term until all three
        // rows are done.
        for (int i = 0; i < 3; i++) {
            term[i] = next[i];
            sum[i] += next[i];
        }
    }
    for (int i = 0; i < 3; i++) EXPECT_NEAR(NV_Ith_S(y.get(), i), sum[i], 1e-7) << i;
    int nje = 0, nst = 0;
    CVDenseGetNumJacEvals(mem.get(), &nje);
    CVodeGetNumSteps(mem.get(), &nst);
    EXPECT_GE(nje, 1);
    // Fewer evaluations than steps shows that the saved Jacobian is also reused during a real
    // integration.
    EXPECT_LT(nje, nst);
}

}  // namespace
