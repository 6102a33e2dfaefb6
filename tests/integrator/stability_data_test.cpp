// Stability-limit detection keeps its data but never lowers the order (the detection test itself is not part
// of this integrator): results equal those without it, and the data rows move down by one per BDF step of
// order 3 or more.
#include <math.h>

#include <array>

#include <gtest/gtest.h>

#include "integrator_test_support.h"

namespace {

using namespace integrator_test;

// y' = -50 (y - cos t): stiff enough for the higher BDF orders.
int Relaxation(double t, N_Vector y, N_Vector ydot, void*) {
    NV_Ith_S(ydot, 0) = -50.0 * (NV_Ith_S(y, 0) - cos(t));
    return 0;
}

TEST(StabilityData, DetectionOnChangesNothingAndCountsNoReductions) {
    std::array<double, 2> finals{};
    for (int on = 0; on < 2; ++on) {
        Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, Relaxation, nullptr, 0.0, {0.0}, 1e-8, 1e-10, nullptr);
        ASSERT_EQ(CVodeSetStabLimDet(mem.get(), on), CV_SUCCESS);
        Vector y = make_vector({0.0});
        double t = 0.0;
        ASSERT_GE(CVode(mem.get(), 2.0, y.get(), &t, CV_NORMAL), 0);
        finals[on] = NV_Ith_S(y.get(), 0);
        int reductions = -1;
        CVodeGetNumStabLimOrderReds(mem.get(), &reductions);
        EXPECT_EQ(reductions, 0);
    }
    EXPECT_EQ(finals[0], finals[1]);
}

TEST(StabilityData, RowsMoveDownAfterEveryStepOfOrderThreeOrMore) {
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, Relaxation, nullptr, 0.0, {0.0}, 1e-8, 1e-10, nullptr);
    ASSERT_EQ(CVodeSetStabLimDet(mem.get(), 1), CV_SUCCESS);
    CVodeMem m = rec(mem);
    Vector y = make_vector({0.0});
    double t = 0.0;
    int highOrderSteps = 0;
    for (int step = 0; step < 400 && t < 2.0; ++step) {
        double before[6][4];
        std::copy(&m->ssdat[0][0], &m->ssdat[0][0] + 24, &before[0][0]);
        ASSERT_GE(CVode(mem.get(), 2.0, y.get(), &t, CV_ONE_STEP), 0);
        if (m->qu >= 3) {
            ++highOrderSteps;
            for (int row = 2; row <= 5; ++row)
                for (int k = 1; k <= 3; ++k) EXPECT_EQ(m->ssdat[row][k], before[row - 1][k]) << row << " " << k;
            for (int k = 1; k <= 3; ++k) EXPECT_GT(m->ssdat[1][k], 0.0);
        }
        if (m->qprime < m->qu) {
            EXPECT_EQ(m->nscon, 0);
        }
        for (int row = 0; row < 4; ++row) EXPECT_EQ(m->ssdat[row][0], 0.0) << "the serialised column stays 0";
    }
    EXPECT_GT(highOrderSteps, 0);
}

}  // namespace
