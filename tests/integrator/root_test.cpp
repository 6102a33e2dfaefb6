// Root location over one step: strategies and their switch, pre-signs, crossing counters and hysteresis,
// each on zero functions with closed-form crossings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cvode_impl.h"
#include "integrator_test_support.h"

using namespace integrator_test;

namespace {

// Zero functions of time alone, with a record of every call.
struct RootProblem {
    // Entry i belongs to gout[i], glo[i], ghi[i] and the pre-sign i of the record.
    std::vector<std::function<double(double)>> g;
    // Times of the evaluations in call order; the save and restore calls are not recorded here.
    std::vector<double> trials;
    int saves = 0;
    int restores = 0;
    // Counted from 1, because the trial is appended before the comparison. The default -1 cannot
    // equal a size, so nothing fails unless a test asks for it.
    int fail_at_trial = -1;
    // The mode selects the job: 1 saves and 2 restores the state of the model, both only counted
    // here, and anything else evaluates the functions. A failing evaluation still fills gout
    // before it returns -1.
    static int callback(double t, N_Vector, double* gout, void* data, int mode) {
        auto* self = static_cast<RootProblem*>(data);
        if (mode == 1) {
            self->saves++;
            return 0;
        }
        if (mode == 2) {
            self->restores++;
            return 0;
        }
        self->trials.push_back(t);
        for (size_t i = 0; i < self->g.size(); i++) gout[i] = self->g[i](t);
        return static_cast<int>(self->trials.size()) == self->fail_at_trial ? -1 : 0;
    }
};

// A record whose last step spans [0, 1], with the bracket [tlo, thi] = [0, 1] and the given pre-signs.
struct Search {
    Memory mem;
    CVodeMem m;
    RootProblem problem;
    std::vector<int> presigns;
    Vector y = make_vector({0.0});
    // Sets the fields that a real step would have left, so cvRootfind can run without CVode. The
    // record keeps pointers to problem, presigns and y, so a Search must stay where it was built.
    Search(std::vector<std::function<double(double)>> g, std::vector<int> signs) : presigns(std::move(signs)) {
        mem = make_problem(CV_BDF, CV_NEWTON, 5, zero_rhs, nullptr, 0.0, {0.0}, 1e-6, 1e-8, nullptr);
        m = rec(mem);
        problem.g = std::move(g);
        const int n = static_cast<int>(problem.g.size());
        CVodeRootInit(mem.get(), n, RootProblem::callback, &problem);
        CVodeSetRootSigns(mem.get(), presigns.data());
        m->tn = 1.0;
        m->h = m->hu = 1.0;
        m->q = 1;
        m->y = y.get();
        m->tlo = 0.0;
        m->thi = 1.0;
        // Width at which the search may stop; the tests measure the distance of trout from the
        // exact root against it.
        m->ttol = 1e-12;
        // The end values are computed directly and not through the callback, so trials is still
        // empty when run() starts and its first entry is the first interior point.
        for (int i = 0; i < n; i++) {
            m->glo[i] = problem.g[i](0.0);
            m->ghi[i] = problem.g[i](1.0);
        }
    }
    // Gives 1 for a root, 0 for none, or CV_RTFUNC_FAIL when an evaluation fails.
    int run() { return cvRootfind(m); }
    int crossings(int i) const { return m->rootCrossings[i]; }
};

TEST(RootFinding, CrossingTestRules) {
    struct Case {
        double presign, startsign, gleft, gright;
        int crossed;
    };
    // Ends of opposite sign cross, as in the first two rows. With a zero on the left the pre-sign
    // decides: from +1 to a right value of -1 is a crossing, from -1 to -1 is not. If the pre-sign
    // is 0 as well, the start sign decides, and there -1 with a right value of -1 counts while +1
    // does not. A zero on the right gives no crossing in either row that has one.
    const Case cases[] = {
        {0, 0, -1, 1, 1},  {0, 0, 1, -1, 1},  {1, 1, 1, 2, 0},   {-1, -1, -2, -1, 0},
        {1, 0, 0, -1, 1},  {-1, 0, 0, -1, 0}, {0, -1, 0, -1, 1}, {0, 1, 0, -1, 0},
        {-1, 0, 0, 1, 1},  {1, 1, 0, 1, 0},   {0, 0, 0, 1, 0},   {1, -1, 0, 0, 0},
        {0, 0, 1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cvRootCrossed(c.presign, c.startsign, c.gleft, c.gright), c.crossed)
            << c.presign << " " << c.startsign << " " << c.gleft << " " << c.gright;
}

TEST(RootFinding, LinearFunctionIsApproachedFromTheRightOfItsExactMiddle) {
    Search s({[](double t) { return 2.0 * t - 1.0; }}, {-1});
    ASSERT_EQ(s.run(), 1);
    // The first trial point is the secant estimate, exactly the middle, where g is 0.
    ASSERT_FALSE(s.problem.trials.empty());
    // With end values -1 and 1 the secant point is 1 - 1 * 1 / (1 + 1) = 0.5, free of rounding, so
    // equality can be asked for.
    EXPECT_EQ(s.problem.trials[0], 0.5);
    // The search reports the right end of its final bracket, where the sign has already changed.
    // The exact zero at 0.5 therefore serves as a left end and trout lies strictly beyond it.
    EXPECT_GT(s.m->trout, 0.5);
    EXPECT_LE(s.m->trout - 0.5, s.m->ttol);
    EXPECT_EQ(s.m->iroots[0], 1);
    EXPECT_EQ(s.crossings(0), 1);
    // One save before the first trial and one per move of the right end; one restore at the end.
    int right_moves = 0;
    // The comparison is strict because the exact zero of the first trial moves the left end, which
    // needs no save.
    for (double t : s.problem.trials) right_moves += (2.0 * t - 1.0 > 0.0);
    EXPECT_EQ(s.problem.saves, 1 + right_moves);
    EXPECT_EQ(s.problem.restores, 1);
}

TEST(RootFinding, SearchRestartsOnAFunctionThatTurnsOutToCrossEarlier) {
    // g0 crosses at 0.55 and looks earliest by its end values; g1 crosses at 0.3 but looks late.
    auto g1 = [](double t) { return t < 0.3 ? (t - 0.3) / 3.0 : (t - 0.3) / 70.0; };
    // The end values of g0 are -0.55 and 0.45, a ratio of 0.45. Those of g1 are -0.1 and 0.01, a
    // ratio of about 0.09, so g0 is followed first. At its secant point 0.55 g1 is already
    // positive, which reveals the earlier crossing at 0.3.
    Search s({[](double t) { return t - 0.55; }, g1}, {-1, -1});
    ASSERT_EQ(s.run(), 1);
    // The first trial is the secant point of g0, the function with the larger |ghi/(ghi - glo)|.
    ASSERT_FALSE(s.problem.trials.empty());
    EXPECT_EQ(s.problem.trials[0], 1.0 - 1.0 * 0.45 / (0.45 - (-0.55)));
    EXPECT_NEAR(s.m->trout, 0.3, 2 * s.m->ttol);
    EXPECT_GE(s.m->trout, 0.3);
    // At 0.3 g0 is still -0.25, so following it at first must leave neither a flag nor a count.
    EXPECT_EQ(s.m->iroots[0], 0);
    EXPECT_EQ(s.m->iroots[1], 1);
    EXPECT_EQ(s.crossings(0), 0);
    EXPECT_EQ(s.crossings(1), 1);
}

TEST(RootFinding, FunctionsCrossingTogetherAreAllFlaggedAndCounted) {
    // The pre-signs match the left values -0.4 and 1.2. Both functions have the ratio 0.6 and so
    // the same secant point 0.4, although they cross in opposite directions and at different
    // scales.
    Search s({[](double t) { return t - 0.4; }, [](double t) { return 3.0 * (0.4 - t); }}, {-1, 1});
    ASSERT_EQ(s.run(), 1);
    EXPECT_NEAR(s.m->trout, 0.4, 2 * s.m->ttol);
    EXPECT_EQ(s.m->iroots[0], 1);
    EXPECT_EQ(s.m->iroots[1], 1);
    EXPECT_EQ(s.crossings(0), 1);
    EXPECT_EQ(s.crossings(1), 1);
}

TEST(RootFinding, PreSignDecidesAboutAZeroLeftValue) {
    // g is exactly 0 at tlo and negative afterwards.
    struct Case {
        int presign;
        int found;
    };
    // With pre-sign +1 the function passes from positive through zero to negative, which is a
    // crossing. With -1 it only touched zero and went back. A pre-sign of 0 counts as a crossing
    // here.
    const Case cases[] = {{1, 1}, {-1, 0}, {0, 1}};
    for (const auto& c : cases) {
        Search s({[](double t) { return -t; }}, {c.presign});
        EXPECT_EQ(s.run(), c.found) << c.presign;
        EXPECT_EQ(s.m->iroots[0], c.found) << c.presign;
        EXPECT_EQ(s.crossings(0), c.found) << c.presign;
        if (c.found) {
            // The root lies at the left end 0 itself, so the bracket has to shrink down to it.
            EXPECT_LE(s.m->trout, s.m->ttol);
        } else {
            EXPECT_EQ(s.m->trout, 1.0);
            // Without a candidate the end values alone settle the matter, and the right end is
            // returned without one evaluation.
            EXPECT_TRUE(s.problem.trials.empty());
        }
    }
}

TEST(RootFinding, ZeroAtTheRightEndIsNoCrossing) {
    // The zero is left to the next step, where it becomes the left value. There the pre-sign -1
    // and a positive right value make it a crossing, as in the rule table.
    Search s({[](double t) { return t - 1.0; }}, {-1});
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.m->iroots[0], 0);
    EXPECT_EQ(s.m->trout, 1.0);
}

TEST(RootFinding, EmptyBracketFlagsWithoutCounting) {
    Search s({[](double t) { return t - 0.5; }, [](double) { return 1.0; }}, {-1, 1});
    // A bracket of no width leaves nothing to search. The opposite end values of the first
    // function still flag it, but without saves, restores or a change of the counter; the constant
    // second function stays unflagged.
    s.m->tlo = s.m->thi = 1.0;
    s.m->glo[0] = -1.0;
    s.m->ghi[0] = 2.0;
    ASSERT_EQ(s.run(), 1);
    EXPECT_EQ(s.m->trout, 1.0);
    EXPECT_EQ(s.m->iroots[0], 1);
    EXPECT_EQ(s.m->iroots[1], 0);
    EXPECT_EQ(s.crossings(0), 0);
    EXPECT_EQ(s.problem.saves + s.problem.restores, 0);
}

TEST(RootFinding, SlowFunctionSwitchesToWeightedBisectionAndConverges) {
    // Very flat on the left of its root: the interpolating steps stall and the weighted bisection takes over.
    const double r = 0.3;
    // The end values are about -0.00002 and 0.965, so the first secant point lies only about
    // 0.00002 from the left end. Such steps hardly shorten the bracket.
    auto g = [r](double t) { return t < r ? -std::pow(r - t, 9.0) : std::pow(t - r, 0.1); };
    Search s({g}, {-1});
    ASSERT_EQ(s.run(), 1);
    EXPECT_GE(s.m->trout, r);
    EXPECT_LE(s.m->trout - r, 2 * s.m->ttol);
    // The replay judges trials from index 12 on, so a shorter search would leave it nothing to
    // check.
    ASSERT_GT(s.problem.trials.size(), 12u);
    EXPECT_LT(s.problem.trials.size(), 200u);
    // Replay the bracket: a trial with g > 0 moves the right end, else the left end. Late trials are weighted
    // bisections: at the fraction w/(w + 1) of the bracket with w a power of two, w doubling or halving when
    // the same end moves twice.
    double lo = 0.0, hi = 1.0;
    bool uneven = false;
    for (size_t k = 0; k < s.problem.trials.size(); k++) {
        const double t = s.problem.trials[k];
        EXPECT_GT(t, lo);
        EXPECT_LT(t, hi);
        const double f = (t - lo) / (hi - lo);
        // Below a width of 1e-9 the rounding of t would spoil the fraction: near 0.3 doubles are
        // about 5.6e-17 apart, which in a bracket of 1e-12 is already an error of some 5e-5, far
        // above the tolerance of 1e-6.
        if (k >= 12 && hi - lo > 1e-9) {
            bool weighted = false;
            for (int e = -30; e <= 30 && !weighted; e++) {
                // The weight 1 gives the middle, 2 gives the fraction 2/3 and 0.5 gives 1/3.
                const double w = std::ldexp(1.0, e);
                weighted = std::fabs(f - w / (w + 1.0)) < 1e-6;
            }
            EXPECT_TRUE(weighted) << "trial " << k << " at fraction " << f;
            uneven = uneven || std::fabs(f - 0.5) > 1e-6;
        }
        (g(t) > 0.0 ? hi : lo) = t;
    }
    // Plain bisection would pass the fraction check with w = 1 throughout, so at least one uneven
    // split is demanded.
    EXPECT_TRUE(uneven);
}

TEST(RootFinding, ExactZeroRuledOutByTheSignsEndsTheSearchWithoutARoot) {
    // Pre-sign +1 rules out the exact zero at the secant point 0.5; no candidate is left to search.
    Search s({[](double t) { return 2.0 * t - 1.0; }}, {1});
    // The linear test uses this same function with pre-sign -1 and finds a root, so the pre-sign
    // alone makes the difference. The state saved before the first trial is still restored once.
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.m->iroots[0], 0);
    EXPECT_EQ(s.m->trout, 1.0);
    EXPECT_EQ(s.crossings(0), 0);
    EXPECT_EQ(s.problem.restores, 1);
}

TEST(RootFinding, FailingTrialEvaluationEndsTheSearch) {
    for (int failing : {1, 2, 3}) {
        Search s({[](double t) { return 2.0 * t - 1.2; }}, {-1});
        s.problem.fail_at_trial = failing;
        EXPECT_EQ(s.run(), CV_RTFUNC_FAIL) << failing;
        // The count equals the failing trial, so no evaluation follows the failure. The restore
        // still happens, and no crossing is counted.
        EXPECT_EQ(static_cast<int>(s.problem.trials.size()), failing);
        EXPECT_EQ(s.problem.restores, 1);
        EXPECT_EQ(s.crossings(0), 0);
    }
}

// From a start value of 0 this gives y = t, so zero functions of y have crossings known in time.
int ramp_rhs(double, N_Vector, N_Vector ydot, void*) {
    N_VConst(1.0, ydot);
    return 0;
}

int cos_rhs(double t, N_Vector, N_Vector ydot, void*) {
    N_VConst(std::cos(t), ydot);
    return 0;
}

// With data, the int is the number of evaluations allowed before failure: 0 fails the first, 1 the
// second. The mode test stands before the decrement so that save and restore calls do not use up
// the budget.
int sine_minus_half(double, N_Vector y, double* gout, void* data, int mode) {
    if (mode == 0) gout[0] = NV_Ith_S(y, 0) - 0.5;
    auto* fail_after = static_cast<int*>(data);
    return (fail_after != nullptr && mode == 0 && --(*fail_after) < 0) ? -1 : 0;
}

TEST(RootFinding, CrossingsOfASineAreFoundAndCounted) {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, cos_rhs, nullptr, 0.0, {0.0}, 1e-10, 1e-12, &log);
    int presign[1] = {0};
    ASSERT_EQ(CVodeRootInit(mem.get(), 1, sine_minus_half, nullptr), CV_SUCCESS);
    CVodeSetRootSigns(mem.get(), presign);
    CVodeSetMaxNumSteps(mem.get(), 5000);
    Vector y = make_vector({0.0});
    std::vector<double> roots;
    double t = 0.0;
    int flag;
    // The call is repeated with the same output time after each root and carries on from there,
    // until 10.0 itself is reached.
    while ((flag = CVode(mem.get(), 10.0, y.get(), &t, CV_NORMAL)) == CV_ROOT_RETURN) {
        roots.push_back(t);
        EXPECT_NEAR(NV_Ith_S(y.get(), 0), 0.5, 1e-7);
    }
    EXPECT_EQ(flag, CV_SUCCESS);
    EXPECT_EQ(presign[0], -1);  // written by the start-time check
    const double pi = std::acos(-1.0);
    // The times are about 0.52, 2.62, 6.81 and 8.90; the next crossing, near 13.1, lies past the
    // output time. The counter reaches 4 because rising and falling crossings both count.
    const double expected[] = {pi / 6, 5 * pi / 6, 13 * pi / 6, 17 * pi / 6};
    ASSERT_EQ(roots.size(), 4u);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(roots[k], expected[k], 1e-7);
    int counters[1] = {0};
    EXPECT_EQ(CVodeGetRootCounters(mem.get(), counters), CV_SUCCESS);
    EXPECT_EQ(counters[0], 4);
    int nge = 0;
    CVodeGetNumGEvals(mem.get(), &nge);
    EXPECT_GT(nge, 4);
}

TEST(RootFinding, FailingZeroFunctionEndsTheCallWithItsMessage) {
    struct Case {
        int evaluations_before_failure;
        const char* function;
    };
    // The first evaluation is the start-time check; the second the right end of the first search.
    const Case cases[] = {{0, "CVRcheck1"}, {1, "CVRcheck3"}, {2, "CVRcheck3"}};
    for (const auto& c : cases) {
        MessageLog log;
        Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, ramp_rhs, nullptr, 0.0, {0.0}, 1e-8, 1e-10, &log);
        int presign[1] = {0};
        // The callback counts this copy down, so each case needs its own.
        int budget = c.evaluations_before_failure;
        CVodeRootInit(mem.get(), 1, sine_minus_half, &budget);
        CVodeSetRootSigns(mem.get(), presign);
        Vector y = make_vector({0.0});
        double t = 0.0;
        int flag = CV_SUCCESS;
        // Single steps are taken until a negative flag appears; the cap of 100 ends the loop if
        // the failure does not come.
        for (int k = 0; k < 100 && flag >= 0; k++) flag = CVode(mem.get(), 1.0, y.get(), &t, CV_ONE_STEP);
        EXPECT_EQ(flag, CV_RTFUNC_FAIL);
        EXPECT_EQ(log.last().function, c.function);
        EXPECT_NE(log.last().text.find("the rootfinding routine failed in an unrecoverable manner."), std::string::npos);
    }
}

int start_signs(double, N_Vector y, double* gout, void*, int mode) {
    if (mode == 0) {
        gout[0] = NV_Ith_S(y, 0);
        gout[1] = NV_Ith_S(y, 0) - 3.0;
        gout[2] = NV_Ith_S(y, 0) + 5.0;
    }
    return 0;
}

TEST(RootFinding, StartTimeCheckRecordsThePreSignsAndAcceptsAnExactZero) {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, ramp_rhs, nullptr, 0.0, {0.0}, 1e-8, 1e-10, &log);
    // The value 7 is no sign, so a pre-sign of 0 afterwards proves that the check wrote it. With y
    // = 0 the functions are 0, -3 and 5, giving 0, -1 and 1.
    int presign[3] = {7, 7, 7};
    CVodeRootInit(mem.get(), 3, start_signs, nullptr);
    CVodeSetRootSigns(mem.get(), presign);
    Vector y = make_vector({0.0});
    double t = 0.0;
    EXPECT_GE(CVode(mem.get(), 1.0, y.get(), &t, CV_ONE_STEP), 0);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(presign[0], 0);
    EXPECT_EQ(presign[1], -1);
    EXPECT_EQ(presign[2], 1);
}

TEST(RootFinding, RootInitAndSettings) {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, ramp_rhs, nullptr, 0.0, {0.0}, 1e-8, 1e-10, &log);
    CVodeMem m = rec(mem);
    ASSERT_EQ(CVodeRootInit(mem.get(), 2, start_signs, nullptr), CV_SUCCESS);
    EXPECT_EQ(m->numRootCandidates, -1);
    // A planted count shows whether a second CVodeRootInit with the same number of functions keeps
    // the contents as well as the address.
    m->rootCrossings[1] = 5;
    int* arrays = m->rootCrossings;
    // Same count, another callback: arrays and contents stay.
    ASSERT_EQ(CVodeRootInit(mem.get(), 2, sine_minus_half, nullptr), CV_SUCCESS);
    EXPECT_EQ(m->rootCrossings, arrays);
    EXPECT_EQ(m->rootCrossings[1], 5);
    EXPECT_EQ(m->gfun, sine_minus_half);

    const double values[2] = {-0.25, 0.75};
    CVodeSetRootValues(mem.get(), values);
    EXPECT_EQ(m->glo[0], -0.25);
    EXPECT_EQ(m->glo[1], 0.75);
    int counters[2] = {0, 0};
    CVodeGetRootCounters(mem.get(), counters);
    EXPECT_EQ(counters[1], 5);
    // A negative epsilon is accepted and its magnitude stored.
    CVodeSetRootEpsilon(mem.get(), -1e-9);
    EXPECT_EQ(m->rootEpsilon, 1e-9);
    CVodeSetRootHysteresis(mem.get(), 1);
    EXPECT_EQ(m->rootHysteresis, 1);
    EXPECT_EQ(CVodeGetNumRootLocations(), 0);

    // A missing callback is refused and leaves no function without its arrays.
    EXPECT_EQ(CVodeRootInit(mem.get(), 2, nullptr, nullptr), CV_ILL_INPUT);
    EXPECT_EQ(log.last().text, "g = NULL illegal.");
    EXPECT_EQ(log.last().function, "CVodeRootInit");
    EXPECT_EQ(m->nrtfn, 0);
    EXPECT_EQ(CVodeRootInit(mem.get(), 3, nullptr, nullptr), CV_ILL_INPUT);
    EXPECT_EQ(m->nrtfn, 0);
    EXPECT_EQ(m->glo, nullptr);
    // Such a record still steps, without roots.
    Vector y = make_vector({0.0});
    double t = 0.0;
    EXPECT_EQ(CVode(mem.get(), 1.0, y.get(), &t, CV_NORMAL), CV_SUCCESS);

    // Allocating for three functions first gives the negative count something to release. It is
    // treated as zero, and the workspace falls back to 99 reals and 50 integers. The dense solver
    // attached by make_problem does not appear in these totals.
    ASSERT_EQ(CVodeRootInit(mem.get(), 3, start_signs, nullptr), CV_SUCCESS);
    ASSERT_EQ(CVodeRootInit(mem.get(), -2, start_signs, nullptr), CV_SUCCESS);
    EXPECT_EQ(m->nrtfn, 0);
    EXPECT_EQ(m->gfun, nullptr);
    int lrw = 0, liw = 0;
    CVodeGetWorkSpace(mem.get(), &lrw, &liw);
    EXPECT_EQ(lrw, 89 + 10);
    EXPECT_EQ(liw, 40 + 10);
}

}  // namespace
