// Accuracy and behaviour on problems with known solutions or known invariants.
#include <gtest/gtest.h>

#include <cmath>

#include "integrator_problems.h"

using namespace integrator_test;

namespace {

struct RunStats {
    double max_error = 0.0;
    int steps = 0;
    int flag = 0;
};

// Integrates y' = -y from y(0) = 1 to t = 5 in normal mode at ten output points.
RunStats run_decay(int lmm, int iter, double rtol) {
    MessageLog log;
    Memory mem = make_problem(lmm, iter, lmm == CV_BDF ? 5 : 12, decay_rhs, nullptr, 0.0, {1.0}, rtol, rtol * 1e-3, &log);
    Vector y = make_vector({0.0});
    RunStats stats;
    double t = 0.0;
    for (int k = 1; k <= 10; k++) {
        stats.flag = CVode(mem.get(), 0.5 * k, y.get(), &t, CV_NORMAL);
        if (stats.flag != CV_SUCCESS) return stats;
        stats.max_error = std::max(stats.max_error, std::fabs(NV_Ith_S(y.get(), 0) - std::exp(-t)));
    }
    CVodeGetNumSteps(mem.get(), &stats.steps);
    return stats;
}

TEST(ClassicProblems, ExponentialDecayErrorShrinksWithTheTolerance) {
    for (int lmm : {CV_BDF, CV_ADAMS}) {
        double previous = 1.0;
        for (double rtol : {1e-3, 1e-5, 1e-7, 1e-9}) {
            const RunStats s = run_decay(lmm, lmm == CV_BDF ? CV_NEWTON : CV_FUNCTIONAL, rtol);
            ASSERT_EQ(s.flag, CV_SUCCESS);
            // The global error of a contractive problem is at most the sum of the local errors, each held
            // below the weighted tolerance (|y| <= 1 here).
            EXPECT_LE(s.max_error, s.steps * (rtol + rtol * 1e-3)) << "lmm " << lmm << " rtol " << rtol;
            EXPECT_LT(s.max_error, previous) << "lmm " << lmm << " rtol " << rtol;
            previous = s.max_error;
        }
    }
}

TEST(ClassicProblems, StiffLinearNeedsFewBdfStepsAndManyFunctionalOnes) {
    const double tend = 10.0;
    int steps[2] = {0, 0};
    const int methods[2][2] = {{CV_BDF, CV_NEWTON}, {CV_ADAMS, CV_FUNCTIONAL}};
    for (int k = 0; k < 2; k++) {
        Memory mem = make_problem(methods[k][0], methods[k][1], methods[k][0] == CV_BDF ? 5 : 12, stiff_rhs, nullptr,
                                  0.0, {1.0, 2.0}, 1e-6, 1e-10, nullptr);
        CVodeSetMaxNumSteps(mem.get(), 100000);
        Vector y = make_vector({0.0, 0.0});
        double t = 0.0;
        ASSERT_EQ(CVode(mem.get(), tend, y.get(), &t, CV_NORMAL), CV_SUCCESS);
        EXPECT_NEAR(NV_Ith_S(y.get(), 0), std::exp(-tend), 1e-6);
        EXPECT_NEAR(NV_Ith_S(y.get(), 1), std::exp(-tend) + std::exp(-1000.0 * tend), 1e-6);
        CVodeGetNumSteps(mem.get(), &steps[k]);
    }
    // Functional iteration converges only while h*1000/l[1] < 1, so it needs thousands of steps on [0, 10];
    // the implicit BDF with Newton follows the slow mode with steps of order 0.1 and more.
    EXPECT_LT(steps[0], 600);
    EXPECT_GT(steps[1], 3000);
}

TEST(ClassicProblems, RobertsonKineticsToLateTimesConservesMass) {
    Memory mem(CVodeCreate(CV_BDF, CV_NEWTON, 5));
    Vector y0 = make_vector({1.0, 0.0, 0.0});
    Vector atol = make_vector({1e-8, 1e-14, 1e-6});
    ASSERT_EQ(CVodeMalloc(mem.get(), robertson_rhs, 0.0, y0.get(), CV_SV, 1e-4, atol.get()), CV_SUCCESS);
    ASSERT_EQ(CVDense(mem.get(), 3), CVDENSE_SUCCESS);
    CVodeSetMaxNumSteps(mem.get(), 5000);
    Vector y = make_vector({0, 0, 0});
    double t = 0.0;

    // Reference at t = 40 (Hairer & Wanner): y1 = 0.7158271, y2 = 9.185535e-6, y3 = 0.2841637.
    ASSERT_EQ(CVode(mem.get(), 40.0, y.get(), &t, CV_NORMAL), CV_SUCCESS);
    EXPECT_NEAR(NV_Ith_S(y.get(), 0), 0.7158271, 1e-3 * 0.7158271);
    EXPECT_NEAR(NV_Ith_S(y.get(), 1), 9.185535e-6, 1e-2 * 9.185535e-6);
    EXPECT_NEAR(NV_Ith_S(y.get(), 2), 0.2841637, 1e-3);

    for (double tout = 400.0; tout <= 4.0e11; tout *= 10.0) {
        ASSERT_EQ(CVode(mem.get(), std::min(tout, 1e11), y.get(), &t, CV_NORMAL), CV_SUCCESS) << tout;
        // The right-hand sides sum to zero, and the linear multistep method and Newton with an exact-sum
        // Jacobian keep that invariant up to roundoff.
        const double mass = NV_Ith_S(y.get(), 0) + NV_Ith_S(y.get(), 1) + NV_Ith_S(y.get(), 2);
        EXPECT_NEAR(mass, 1.0, 1e-9) << "t = " << t;
        if (tout >= 1e11) break;
    }
    EXPECT_EQ(t, 1e11);
    // At the end nearly everything has become the third species.
    EXPECT_NEAR(NV_Ith_S(y.get(), 2), 1.0, 1e-5);
    EXPECT_LT(std::fabs(NV_Ith_S(y.get(), 0)), 1e-5);
    int nst = 0, nje = 0;
    CVodeGetNumSteps(mem.get(), &nst);
    CVDenseGetNumJacEvals(mem.get(), &nje);
    EXPECT_LT(nst, 2000);
    EXPECT_LT(nje, nst);
}

// Times at which y1 crosses zero, from y(0) = (2, 0) up to tend.
std::vector<double> van_der_pol_zero_crossings(double mu, double tend, double rtol, int* steps, int lmm = CV_BDF) {
    Memory mem = make_problem(lmm, CV_NEWTON, lmm == CV_BDF ? 5 : 12, van_der_pol_rhs, &mu, 0.0, {2.0, 0.0}, rtol, rtol * 1e-2, nullptr);
    int presign[1] = {0};
    CVodeRootInit(mem.get(), 1, first_component, nullptr);
    CVodeSetRootSigns(mem.get(), presign);
    CVodeSetMaxNumSteps(mem.get(), 20000);
    CVodeSetStopTime(mem.get(), tend);
    Vector y = make_vector({0, 0});
    std::vector<double> crossings;
    double t = 0.0;
    for (;;) {
        const int flag = CVode(mem.get(), tend, y.get(), &t, CV_NORMAL_TSTOP);
        if (flag == CV_ROOT_RETURN) {
            crossings.push_back(t);
            continue;
        }
        // In normal mode tout (here equal to the stop time) is reached first.
        EXPECT_EQ(flag, CV_SUCCESS);
        EXPECT_EQ(t, tend);
        break;
    }
    CVodeGetNumSteps(mem.get(), steps);
    return crossings;
}

TEST(ClassicProblems, VanDerPolMildHasItsKnownPeriod) {
    for (int lmm : {CV_BDF, CV_ADAMS}) {
        int steps = 0;
        const std::vector<double> crossings = van_der_pol_zero_crossings(1.0, 20.0, 1e-8, &steps, lmm);
        ASSERT_GE(crossings.size(), 4u);
        // Limit-cycle period of mu = 1: T = 6.6632868593 (two zero crossings per period).
        EXPECT_NEAR(crossings[3] - crossings[1], 6.6632868593, 1e-4) << lmm;
    }
}

TEST(ClassicProblems, VanDerPolVeryStiffFollowsTheRelaxationOscillation) {
    int steps = 0;
    const double mu = 1000.0;
    const std::vector<double> crossings = van_der_pol_zero_crossings(mu, 3000.0, 1e-6, &steps);
    ASSERT_GE(crossings.size(), 2u);
    // Slow drift from y1 = 2 to the fold at y1 = 1 takes mu*(3/2 - ln 2) = 806.85 plus a jump of order
    // mu^(-1/3); a full period is (3 - 2 ln 2) mu + 7.01 mu^(-1/3) = 1614.4, two zero crossings apart.
    EXPECT_NEAR(crossings[0], 807.2, 2.0);
    EXPECT_NEAR(crossings[1] - crossings[0], 1614.4 / 2.0, 2.0);
    EXPECT_LT(steps, 5000);
}

TEST(ClassicProblems, BouncingBallImpactsAreLocatedAndRestarted) {
    const double h0 = 10.0, restitution = 0.8, tend = 8.0;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, ball_rhs, nullptr, 0.0, {h0, 0.0}, 1e-8, 1e-10, nullptr);
    int presign[1] = {0};
    CVodeRootInit(mem.get(), 1, first_component, nullptr);
    CVodeSetRootSigns(mem.get(), presign);
    Vector y = make_vector({0, 0});
    std::vector<double> impacts;
    double t = 0.0;
    while (t < tend) {
        CVodeSetStopTime(mem.get(), tend);
        const int flag = CVode(mem.get(), tend, y.get(), &t, CV_ONE_STEP_TSTOP);
        ASSERT_GE(flag, 0);
        if (flag == CV_TSTOP_RETURN) break;
        if (flag != CV_ROOT_RETURN) continue;
        const double v = NV_Ith_S(y.get(), 1);
        // Restarting from height 0 reports one more touch at the restart itself (pre-sign 0); only a falling
        // ball bounces.
        if (v >= 0.0) continue;
        impacts.push_back(t);
        Vector restart = make_vector({0.0, -restitution * v});
        double atol = 1e-10;
        ASSERT_EQ(CVodeReInit(mem.get(), ball_rhs, t, restart.get(), CV_SS, 1e-8, &atol), CV_SUCCESS);
    }
    // Free fall: first impact at sqrt(2 h0/g) with speed v1 = g t1; each flight lasts 2 e^k v1 / g.
    const double t1 = std::sqrt(2.0 * h0 / kGravity);
    double expected = t1, speed = kGravity * t1;
    ASSERT_GE(impacts.size(), 4u);
    for (size_t k = 0; k < impacts.size(); k++) {
        EXPECT_NEAR(impacts[k], expected, 1e-6) << "impact " << k;
        speed *= restitution;
        expected += 2.0 * speed / kGravity;
    }
}

}  // namespace
