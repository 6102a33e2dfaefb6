// The integration step: call protocol and messages, stop times, failure handling, corrector, coefficients,
// interpolation.
#include <gtest/gtest.h>

#include <cmath>

#include "cvode_impl.h"
#include "integrator_test_support.h"
#include "sundials_math.h"

using namespace integrator_test;

namespace {

// Runs the BDF integrator on y' = -y with y(0) = 1, whose solution e^-t supplies the reference
// values, and checks return flags, message texts and internal state. Decay bundles a ready problem
// with its message log and output vector for tests that go through CVode. Internals overwrites
// that problem's record with simple hand-picked numbers, so that routines such as cvDoErrorTest
// can be called directly, without a step before them. NewtonFixture adds a scripted linear solver,
// which turns the size of the Newton corrections into a chosen input.
int decay_rhs(double, N_Vector y, N_Vector ydot, void*) {
    N_VScale(-1.0, y, ydot);
    return 0;
}

// mem is built with the address of log, so log has to be declared first: it is then constructed
// before mem and destroyed after it. For the same reason a Decay must stay where it was built. y
// starts at 0, not at the initial value 1, so a 1 found in it was written by the integrator.
struct Decay {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, decay_rhs, nullptr, 0.0, {1.0}, 1e-6, 1e-8, &log);
    Vector y = make_vector({0.0});
    double t = 0.0;
    CVodeMem m() const { return rec(mem); }
};

TEST(IntegrationStep, CallProtocolRejections) {
    struct Case {
        std::function<int(Decay&)> call;
        int flag;
        const char* function;
        // Null means that the text is not compared, as for the step limit, where it contains the
        // time reached.
        const char* message;
    };
    const Case cases[] = {
        {[](Decay& d) { return CVode(d.mem.get(), 1.0, nullptr, &d.t, CV_NORMAL); }, CV_ILL_INPUT, "CVode",
         "yout = NULL illegal."},
        {[](Decay& d) { return CVode(d.mem.get(), 1.0, d.y.get(), nullptr, CV_NORMAL); }, CV_ILL_INPUT, "CVode",
         "tret = NULL illegal."},
        {[](Decay& d) { return CVode(d.mem.get(), 1.0, d.y.get(), &d.t, CV_ONE_STEP_TSTOP); }, CV_ILL_INPUT, "CVode",
         "itask = CV_NORMAL_TSTOP or itask = CV_ONE_STEP_TSTOP but tstop was not set."},
        {[](Decay& d) { return CVode(d.mem.get(), 1.0, d.y.get(), &d.t, CV_NORMAL_TSTOP); }, CV_ILL_INPUT, "CVode",
         "itask = CV_NORMAL_TSTOP or itask = CV_ONE_STEP_TSTOP but tstop was not set."},
        {[](Decay& d) { return CVode(d.mem.get(), 1.0, d.y.get(), &d.t, 5); }, CV_ILL_INPUT, "CVode",
         "Illegal value for itask."},
        // A computed initial step needs room between t0 and tout.
        {[](Decay& d) { return CVode(d.mem.get(), 0.0, d.y.get(), &d.t, CV_NORMAL); }, CV_TOO_CLOSE, "CVode",
         "tout too close to t0 to start integration."},
        {[](Decay& d) { CVodeSetInitStep(d.mem.get(), -0.1); return CVode(d.mem.get(), 1.0, d.y.get(), &d.t, CV_NORMAL); },
         CV_ILL_INPUT, "CVode", "h0 and tout - t0 inconsistent."},
        {[](Decay& d) { CVodeSetStopTime(d.mem.get(), -1.0); return CVode(d.mem.get(), 1.0, d.y.get(), &d.t, CV_ONE_STEP_TSTOP); },
         CV_ILL_INPUT, "CVode", "tstop is behind current t = 0in the direction of integration."},
        {[](Decay& d) { d.m()->lsolve = nullptr; return CVode(d.mem.get(), 1.0, d.y.get(), &d.t, CV_NORMAL); },
         CV_ILL_INPUT, "CVInitialSetup", "The linear solver's solve routine is NULL."},
        {[](Decay& d) { double a = 0.0; CVodeSetTolerances(d.mem.get(), CV_SS, 0.0, &a);
                        // With both tolerances 0 the sum rtol*|y| + atol is 0 for y = 1, and an
                        // error weight is the reciprocal of that sum.
                        return CVode(d.mem.get(), 1.0, d.y.get(), &d.t, CV_NORMAL); },
         CV_ILL_INPUT, "CVInitialSetup", "Initial ewt has component(s) equal to zero (illegal)."},
        {[](Decay& d) { CVodeSetMaxNumSteps(d.mem.get(), 2); return CVode(d.mem.get(), 10.0, d.y.get(), &d.t, CV_NORMAL); },
         CV_TOO_MUCH_WORK, "CVode", nullptr},
    };
    for (const auto& c : cases) {
        // A new problem for each case: the calls change settings of the record, and the checks
        // made on a first call would not run again on a problem already started.
        Decay d;
        EXPECT_EQ(c.call(d), c.flag) << c.function;
        ASSERT_FALSE(d.log.messages.empty());
        EXPECT_EQ(d.log.last().function, c.function);
        if (c.message != nullptr) {
            EXPECT_EQ(d.log.last().text, c.message);
        }
    }
    Memory none;
    // Without a record there is no installed handler to ask for, so the message can only be caught
    // on stderr.
    testing::internal::CaptureStderr();
    double t = 0;
    EXPECT_EQ(CVode(nullptr, 1.0, nullptr, &t, CV_NORMAL), CV_MEM_NULL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cvode_mem = NULL illegal."), std::string::npos);
    // Created but not given a problem through CVodeMalloc. The handler can be installed already at
    // this stage, which is how the refusal below ends up in the log.
    Memory bare(CVodeCreate(CV_BDF, CV_NEWTON, 5));
    MessageLog log;
    CVodeSetErrHandlerFn(bare.get(), MessageLog::handler, &log);
    Vector y = make_vector({0.0});
    EXPECT_EQ(CVode(bare.get(), 1.0, y.get(), &t, CV_NORMAL), CV_NO_MALLOC);
    EXPECT_EQ(log.last().text, "Attempt to call before CVodeMalloc.");
}

TEST(IntegrationStep, TooMuchWorkEndsAtTheLastStep) {
    Decay d;
    CVodeSetMaxNumSteps(d.mem.get(), 3);
    EXPECT_EQ(CVode(d.mem.get(), 100.0, d.y.get(), &d.t, CV_NORMAL), CV_TOO_MUCH_WORK);
    // Running out of steps still hands back a usable point: the time is the internal tn, and the
    // output equals zn[0], the solution at tn, bit for bit because nothing is interpolated.
    EXPECT_EQ(d.t, d.m()->tn);
    EXPECT_EQ(NV_Ith_S(d.y.get(), 0), NV_Ith_S(d.m()->zn[0], 0));
    char expected[128];
    std::snprintf(expected, sizeof expected, "At t = %lg, mxstep steps taken before reaching tout.", d.m()->tn);
    EXPECT_EQ(d.log.last().text, expected);
}

TEST(IntegrationStep, OneStepWithStopTimeLandsExactlyOnTheStopTime) {
    Decay d;
    const double tstop = 0.3;
    CVodeSetStopTime(d.mem.get(), tstop);
    int steps = 0;
    int flag = CV_SUCCESS;
    double previous = 0.0;
    // tout = 10 lies far behind the stop time, so the loop can only end through the stop time or
    // an error. Steps before it return CV_SUCCESS with a strictly growing time below 0.3.
    while (flag == CV_SUCCESS) {
        flag = CVode(d.mem.get(), 10.0, d.y.get(), &d.t, CV_ONE_STEP_TSTOP);
        if (flag == CV_SUCCESS) {
            EXPECT_GT(d.t, previous);
            EXPECT_LT(d.t, tstop);
            previous = d.t;
        }
        // Bounds the loop, so that an integrator which creeps towards the stop time fails the test
        // instead of hanging it.
        ASSERT_LT(++steps, 200);
    }
    EXPECT_EQ(flag, CV_TSTOP_RETURN);
    // Exact equality is intended: the returned time is the stop time itself, while the internal tn
    // may differ from it by roundoff.
    EXPECT_EQ(d.t, tstop);
    EXPECT_NEAR(NV_Ith_S(d.y.get(), 0), std::exp(-tstop), 1e-5);
    // The last step was shortened to end at the stop time up to the factor 1 - 4 uround.
    EXPECT_NEAR(d.m()->tn, tstop, 1e-14);

    // The stop time moved ahead: integration goes on from there; a stop time behind is refused.
    CVodeSetStopTime(d.mem.get(), 0.2);
    EXPECT_EQ(CVode(d.mem.get(), 10.0, d.y.get(), &d.t, CV_ONE_STEP_TSTOP), CV_ILL_INPUT);
    char expected[128];
    // The text is built from the internal tn, about 0.3, and not from the refused stop time 0.2.
    std::snprintf(expected, sizeof expected, "tstop is behind current t = %lgin the direction of integration.", d.m()->tn);
    EXPECT_EQ(d.log.last().text, expected);
}

TEST(IntegrationStep, NormalModeWithStopTimeStopsThere) {
    Decay d;
    CVodeSetStopTime(d.mem.get(), 0.3);
    EXPECT_EQ(CVode(d.mem.get(), 10.0, d.y.get(), &d.t, CV_NORMAL_TSTOP), CV_TSTOP_RETURN);
    EXPECT_EQ(d.t, 0.3);
    EXPECT_NEAR(NV_Ith_S(d.y.get(), 0), std::exp(-0.3), 1e-5);
}

TEST(IntegrationStep, ClearedErrorHandlerFallsBackToTheDefault) {
    Decay d;
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    CVodeSetErrHandlerFn(d.mem.get(), nullptr, nullptr);
    CVodeSetErrFile(d.mem.get(), stream);
    EXPECT_EQ(CVode(d.mem.get(), 1.0, d.y.get(), &d.t, 9), CV_ILL_INPUT);
    // Closing comes before reading because open_memstream guarantees text and size only after a
    // flush or close. The buffer then belongs to the caller, hence the free at the end.
    std::fclose(stream);
    EXPECT_STREQ(text, "\n[CVODE CVode]  ERROR\n  Illegal value for itask.\n\n");
    std::free(text);
}

TEST(IntegrationStep, StepsTooSmallToMoveTimeAreWarnedAboutAtMostMxhnilTimes) {
    for (int mxhnil : {10, 2, -1}) {
        MessageLog log;
        // The start time is 1 and not 0 on purpose: 1 + 1e-30 rounds to 1, whereas 0 + 1e-30 would
        // be a new time and give no warning.
        Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, decay_rhs, nullptr, 1.0, {1.0}, 1e-6, 1e-8, &log);
        CVodeSetInitStep(mem.get(), 1e-30);
        CVodeSetMaxHnilWarns(mem.get(), mxhnil);
        Vector y = make_vector({0.0});
        double t = 0.0;
        ASSERT_EQ(CVode(mem.get(), 2.0, y.get(), &t, CV_NORMAL), CV_SUCCESS);
        int warnings = 0, final_notes = 0;
        for (const auto& msg : log.messages) {
            ASSERT_EQ(msg.code, CV_WARNING);
            if (msg.text.find("are such that t + h = t on the next step. The solver will continue anyway.") !=
                std::string::npos)
                warnings++;
            if (msg.text == "The above warning has been issued mxhnil times and will not be issued again for this problem.")
                final_notes++;
        }
        // A limit of 2 gives two warnings and one closing note. A limit of -1 silences both, which
        // max(mxhnil, 0) = 0 expresses.
        EXPECT_EQ(warnings, std::max(mxhnil, 0)) << mxhnil;
        EXPECT_EQ(final_notes, mxhnil > 0 ? 1 : 0) << mxhnil;
    }
}

TEST(IntegrationStep, NormalModeInterpolatesAtTout) {
    Decay d;
    ASSERT_EQ(CVode(d.mem.get(), 0.05, d.y.get(), &d.t, CV_NORMAL), CV_SUCCESS);
    EXPECT_EQ(d.t, 0.05);
    // The integrator steps to or past tout and then interpolates back, so tn need not equal the
    // returned time.
    EXPECT_GE(d.m()->tn, 0.05);
    EXPECT_NEAR(NV_Ith_S(d.y.get(), 0), std::exp(-0.05), 1e-6);
    // Asking again for a time already passed interpolates without stepping.
    const int nst = d.m()->nst;
    ASSERT_EQ(CVode(d.mem.get(), 0.05, d.y.get(), &d.t, CV_NORMAL), CV_SUCCESS);
    EXPECT_EQ(d.m()->nst, nst);
}

// A record set up by hand for the step internals: one component, BDF, order q, step h.
struct Internals {
    Decay d;
    CVodeMem m;
    // Leaves the record as if a step of order q and size h had just been tried. L must be q + 1,
    // and h must equal hscale, because the history array is scaled by hscale and a new step size
    // is derived from it.
    explicit Internals(int q = 1, double h = 0.1) : m(d.m()) {
        m->q = q;
        m->L = q + 1;
        m->h = m->hscale = h;
        m->hmin = 0.0;
        // With tq[2] = 1 the error estimate dsm = acnrm * tq[2] and the quotient acnrm / tq[2] are
        // the same number, so a test sets dsm simply by setting acnrm.
        m->tq[2] = 1.0;
        m->etamax = 5.0;
        m->ewt = m->ewt;
        // A weight of 1 on a single component makes the weighted root mean square norm equal to
        // the absolute value, so norms can be read off directly.
        N_VConst(1.0, m->ewt);
        // Order 5 needs the six history vectors zn[0] to zn[5]. Zeros also mean that undoing a
        // prediction or rescaling the history changes nothing unless a test fills a vector.
        for (int j = 0; j <= 5; j++) N_VConst(0.0, m->zn[j]);
    }
};

// Calls cvDoErrorTest repeatedly on one record, so nef and h carry over from one failure to the
// next as they do within a real step. Passing tn as the saved time keeps the time unchanged when
// the step is undone.
TEST(IntegrationStep, ErrorTestFailuresShrinkTheStepThenLowerTheOrder) {
    Internals s(1, 0.1);
    int nflag = FIRST_CALL, nef = 0;
    double dsm = 0.0;
    s.m->acnrm = 4.0;  // dsm = 4
    ASSERT_EQ(cvDoErrorTest(s.m, &nflag, s.m->tn, &nef, &dsm), TRY_AGAIN);
    EXPECT_EQ(dsm, 4.0);
    EXPECT_EQ(nflag, PREV_ERR_FAIL);
    // The step factor is 1 / ((6 dsm)^(1/L) + 1e-6). With dsm = 4 and L = 2 this is about 1 /
    // 4.899 = 0.204, so h falls from 0.1 to about 0.0204.
    const double eta1 = 1.0 / (std::pow(24.0, 1.0 / 2.0) + 1e-6);
    EXPECT_DOUBLE_EQ(s.m->h, 0.1 * eta1);
    EXPECT_EQ(s.m->etamax, 1.0);
    // Second failure: eta capped at 0.2.
    const double h1 = s.m->h;
    // The same dsm would again give 0.204, which is just above the cap, so the result has to be
    // exactly 0.2.
    ASSERT_EQ(cvDoErrorTest(s.m, &nflag, s.m->tn, &nef, &dsm), TRY_AGAIN);
    EXPECT_DOUBLE_EQ(s.m->h, h1 * 0.2);
    // A huge error still shrinks by at most a factor 10.
    s.m->acnrm = 1e30;
    const double h2 = s.m->h;
    ASSERT_EQ(cvDoErrorTest(s.m, &nflag, s.m->tn, &nef, &dsm), TRY_AGAIN);
    EXPECT_DOUBLE_EQ(s.m->h, h2 * 0.1);
    EXPECT_EQ(s.m->netf, 3);

    // The fourth failure at order 3 drops to order 2 with eta 0.1.
    Internals o(3, 0.1);
    // Starting the counter at 3 makes the next failure the fourth without three calls before it.
    int nef3 = 3;
    o.m->acnrm = 4.0;
    ASSERT_EQ(cvDoErrorTest(o.m, &nflag, o.m->tn, &nef3, &dsm), TRY_AGAIN);
    EXPECT_EQ(o.m->q, 2);
    EXPECT_EQ(o.m->L, 3);
    // The wait before the next order change is the new L: order 2 gives 3.
    EXPECT_EQ(o.m->qwait, 3);
    EXPECT_DOUBLE_EQ(o.m->h, 0.1 * 0.1);

    // At order 1 the fourth failure restarts the history from a fresh derivative: zn[1] = h f(tn, y).
    Internals r(1, 0.1);
    N_VConst(2.0, r.m->zn[0]);
    int nef4 = 3;
    r.m->acnrm = 4.0;
    ASSERT_EQ(cvDoErrorTest(r.m, &nflag, r.m->tn, &nef4, &dsm), TRY_AGAIN);
    EXPECT_EQ(r.m->qwait, 10);
    EXPECT_DOUBLE_EQ(r.m->h, 0.01);
    // The derivative of y = 2 is -2, and it is scaled with the reduced step 0.01, not with the old
    // 0.1, giving -0.02.
    EXPECT_DOUBLE_EQ(NV_Ith_S(r.m->zn[1], 0), 0.01 * -2.0);
}

TEST(IntegrationStep, ErrorTestGivesUpOnlyBelowTheSmallestStep) {
    // With 12 allowed failures the step is not abandoned while |h| >= 1e-10.
    Internals s(1, 1e-3);
    s.m->maxnef = 12;
    s.m->acnrm = 4.0;
    int nflag = FIRST_CALL, nef = 11;
    double dsm = 0.0;
    // This failure brings nef from 11 to the limit of 12, yet h = 1e-3 is large enough for another
    // try.
    EXPECT_EQ(cvDoErrorTest(s.m, &nflag, s.m->tn, &nef, &dsm), TRY_AGAIN);
    EXPECT_EQ(nef, 12);
    s.m->h = s.m->hscale = 1e-11;
    EXPECT_EQ(cvDoErrorTest(s.m, &nflag, s.m->tn, &nef, &dsm), CV_ERR_FAILURE);
    // With hmin set, reaching it ends the step at once.
    Internals h(1, 0.5);
    h.m->hmin = 0.5;
    h.m->acnrm = 4.0;
    int nef0 = 0;
    // The counter starts at 0 here, so the refusal comes from |h| = hmin alone and not from the
    // number of failures.
    EXPECT_EQ(cvDoErrorTest(h.m, &nflag, h.m->tn, &nef0, &dsm), CV_ERR_FAILURE);
}

TEST(IntegrationStep, ConvergenceFailuresGiveUpOnlyBelowTheSmallestStep) {
    struct Case {
        int nflag;
        int ncf_before;
        double h;
        int expected;
    };
    const Case cases[] = {
        {CONV_FAIL, 0, 0.1, PREDICT_AGAIN},
        {CONV_FAIL, 9, 0.1, PREDICT_AGAIN},  // the 10th failure with a normal step goes on
        {CONV_FAIL, 9, 1e-11, CV_CONV_FAILURE},
        {RHSFUNC_RECVR, 9, 1e-11, CV_REPTD_RHSFUNC_ERR},
        {CV_LSETUP_FAIL, 0, 0.1, CV_LSETUP_FAIL},
        {CV_LSOLVE_FAIL, 0, 0.1, CV_LSOLVE_FAIL},
        {CV_RHSFUNC_FAIL, 0, 0.1, CV_RHSFUNC_FAIL},
    };
    for (const auto& c : cases) {
        Internals s(1, c.h);
        int nflag = c.nflag, ncf = c.ncf_before;
        EXPECT_EQ(cvHandleNFlag(s.m, &nflag, s.m->tn, &ncf), c.expected) << c.nflag << " " << c.h;
        // The total counts every failure, including those that end the step at once.
        EXPECT_EQ(s.m->ncfn, 1);
        if (c.expected == PREDICT_AGAIN) {
            // A retry uses a quarter of the step, 0.1 becoming 0.025, and etamax = 1 keeps the
            // step from growing right after the failure.
            EXPECT_DOUBLE_EQ(s.m->h, 0.25 * c.h);
            EXPECT_EQ(nflag, PREV_CONV_FAIL);
            EXPECT_EQ(s.m->etamax, 1.0);
        }
    }
}

// Linear solver stand-in: b := the next scripted value (the iteration matrix is the identity otherwise).
struct ScriptedSolve {
    // Must not be empty, since size() - 1 is used as an index limit. Calls beyond the end repeat
    // the last value, so {0.6} means 0.6 for every solve.
    std::vector<double> values;
    size_t calls = 0;
    static int solve(CVodeMem cv_mem, N_Vector b, N_Vector, N_Vector, N_Vector) {
        auto* self = static_cast<ScriptedSolve*>(cv_mem->lmem);
        const double v = self->values[std::min(self->calls, self->values.size() - 1)];
        self->calls++;
        N_VConst(v, b);
        return 0;
    }
};

// Replaces the solver data and solve routine of the record. With crate = 1, tq[4] = 1 and unit
// weights, the convergence measure of an iteration equals the absolute value of the scripted
// correction, and a value up to 1 converges.
struct NewtonFixture : Internals {
    ScriptedSolve script;
    void* saved_lmem;
    CVLfreeFn saved_lfree;
    explicit NewtonFixture(std::vector<double> values) : Internals(1, 0.1) {
        script.values = std::move(values);
        saved_lmem = m->lmem;
        saved_lfree = m->lfree;
        m->lmem = &script;
        m->lsolve = ScriptedSolve::solve;
        m->setupNonNull = 1;
        // Marks the Jacobian data as old, so a failed iteration asks for another try with new data
        // (TRY_AGAIN) instead of reporting CONV_FAIL.
        m->jcur = 0;
        m->tq[4] = 1.0;
        m->crate = 1.0;
        m->y = d.y.get();
        // A nonzero derivative keeps the component from counting as quiet; the tests of tiny
        // corrections set it back to 0.
        N_VConst(1.0, m->ftemp);
        N_VConst(0.0, m->acor);
    }
    // The body of the destructor runs before script and the base class are destroyed, so the
    // problem is released with its own solver data and not with a pointer into this object.
    ~NewtonFixture() {
        m->lmem = saved_lmem;
        m->lfree = saved_lfree;
    }
};

TEST(IntegrationStep, NewtonRepeatsANearMissOnceWithHalvedCorrections) {
    NewtonFixture f({0.6});
    f.m->tq[2] = 0.5;  // acnrm/tq[2] = 1.2
    // 0.6 converges at the first iteration, but the quotient 0.6 / 0.5 = 1.2 means the error test
    // would just miss, so one repeat is requested and remembered in dampedRetry.
    EXPECT_EQ(cvNewtonIteration(f.m), TRY_AGAIN);
    EXPECT_EQ(f.m->dampedRetry, 1);
    // The repeated solve halves the correction and is accepted whatever its estimate.
    N_VConst(0.0, f.m->acor);
    // acor is cleared first because corrections are added to it. The scripted 0.6 is then halved
    // to 0.3, and dampedRetry returns to 0 so that a later step can use its own repeat.
    EXPECT_EQ(cvNewtonIteration(f.m), CV_SUCCESS);
    EXPECT_EQ(f.m->dampedRetry, 0);
    EXPECT_EQ(NV_Ith_S(f.m->acor, 0), 0.3);

    NewtonFixture g({0.6});
    g.m->tq[2] = 0.3;  // acnrm/tq[2] = 2: outside the window, accepted for the error test to decide
    EXPECT_EQ(cvNewtonIteration(g.m), CV_SUCCESS);
    EXPECT_EQ(g.m->dampedRetry, 0);
}

TEST(IntegrationStep, NewtonIteratesPastTheLimitWhileCloseToConvergence) {
    struct Case {
        double correction;  // del each iteration; crate stays 1, tq[4] = 1, so dcon = del
        size_t solves;
    };
    // Both stall above 1 with maxcor = 3. The value 1.05 is close enough to earn two more solves,
    // 3 + 2 = 5, while 2.0 stops at the limit of 3.
    const Case cases[] = {{1.05, 5}, {2.0, 3}};
    for (const auto& c : cases) {
        NewtonFixture f({c.correction});
        f.m->maxcor = 3;
        EXPECT_EQ(cvNewtonIteration(f.m), TRY_AGAIN) << c.correction;
        EXPECT_EQ(f.script.calls, c.solves) << c.correction;
    }
    // With current Jacobian data the same stall is a convergence failure.
    NewtonFixture f({2.0});
    f.m->jcur = 1;
    EXPECT_EQ(cvNewtonIteration(f.m), CONV_FAIL);
}

TEST(IntegrationStep, TinyCorrectionsOfQuietComponentsStayZero) {
    NewtonFixture f({1e-17});
    N_VConst(0.0, f.m->ftemp);
    f.m->tq[2] = 1.0;
    // The component is quiet: derivative and history are both 0, so a correction of 1e-17 is taken
    // as solver noise and dropped exactly to 0.
    EXPECT_EQ(cvNewtonIteration(f.m), CV_SUCCESS);
    EXPECT_EQ(NV_Ith_S(f.m->acor, 0), 0.0);
    // A component with history keeps its tiny correction.
    NewtonFixture g({1e-17});
    N_VConst(0.0, g.m->ftemp);
    N_VConst(1.0, g.m->zn[1]);
    // Removes zn[1] from the term rl1 * zn[1] of the Newton residual, so the history vector itself
    // must make the difference.
    g.m->rl1 = 0.0;
    EXPECT_EQ(cvNewtonIteration(g.m), CV_SUCCESS);
    EXPECT_EQ(NV_Ith_S(g.m->acor, 0), 1e-17);
}

TEST(IntegrationStep, BdfCoefficientsOfConstantStepsAndAZeroRatio) {
    Internals s(3, 1.0);
    s.m->tau[1] = s.m->tau[2] = s.m->tau[3] = 1.0;
    // The coefficients for a change of order, tq[1] among them, are computed only when qwait is 1.
    s.m->qwait = 1;
    cvSetCoefficients(s.m);
    // BDF3 in Nordsieck form: l = (1, 11/6, 1, 1/6).
    EXPECT_DOUBLE_EQ(s.m->l[1], 11.0 / 6.0);
    EXPECT_DOUBLE_EQ(s.m->l[2], 1.0);
    EXPECT_DOUBLE_EQ(s.m->l[3], 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(s.m->rl1, 6.0 / 11.0);
    EXPECT_DOUBLE_EQ(s.m->gamma, 6.0 / 11.0);
    // BDF2 error constant 2/9 against zn[3] = h^3 y'''/6: ||zn[3]||/tq[1] = (4/3) ||zn[3]||.
    EXPECT_DOUBLE_EQ(s.m->tq[1], 0.75);

    // Find a previous step for which -l[1] - alpha0 is exactly zero at order 3: l[1] = 1 + h/(h + tau1),
    // alpha0 = -(1 + 1/2 + 1/3).
    const double alpha0 = -1.0 - 1.0 / 2 - 1.0 / 3;
    // In exact arithmetic 1 / (1 + tau1) = 5/6 gives tau1 = 0.2. Rounding may move the exact zero
    // to a neighbouring double, so the search starts one below 0.2 and tries up to 64 values
    // upwards.
    double tau1 = std::nextafter(0.2, 0.0);
    for (int k = 0; k < 64 && -(1.0 + 1.0 / (1.0 + tau1)) - alpha0 != 0.0; k++) tau1 = std::nextafter(tau1, 1.0);
    ASSERT_EQ(-(1.0 + 1.0 / (1.0 + tau1)) - alpha0, 0.0);
    Internals z(3, 1.0);
    z.m->tau[1] = tau1;
    z.m->tau[2] = z.m->tau[3] = 1.0;
    z.m->qwait = 1;
    cvSetCoefficients(z.m);
    // At this ratio the last coefficient of l vanishes too, and dividing one zero by the other
    // would give NaN.
    for (int i = 1; i <= 5; i++) EXPECT_TRUE(std::isfinite(z.m->tq[i])) << i;
    for (int i = 0; i <= 3; i++) EXPECT_TRUE(std::isfinite(z.m->l[i])) << i;
}

TEST(IntegrationStep, InterpolationArguments) {
    Decay d;
    // Before the first step (h = 0, hu = 0) the value at tn is zn[0].
    ASSERT_EQ(CVodeGetDky(d.mem.get(), 0.0, 0, d.y.get()), CV_SUCCESS);
    EXPECT_EQ(NV_Ith_S(d.y.get(), 0), 1.0);

    ASSERT_EQ(CVode(d.mem.get(), 0.5, d.y.get(), &d.t, CV_NORMAL), CV_SUCCESS);
    CVodeMem m = d.m();
    // Derivatives exist only up to the current order q, so q + 1 is the smallest refused k.
    EXPECT_EQ(CVodeGetDky(d.mem.get(), m->tn, m->q + 1, d.y.get()), CV_BAD_K);
    EXPECT_EQ(d.log.last().text, "Illegal value for k.");
    EXPECT_EQ(CVodeGetDky(d.mem.get(), m->tn, 0, nullptr), CV_BAD_DKY);
    EXPECT_EQ(d.log.last().text, "dky = NULL illegal.");
    const double too_late = m->tn + 1.0;
    EXPECT_EQ(CVodeGetDky(d.mem.get(), too_late, 0, d.y.get()), CV_BAD_T);
    char expected[160];
    std::snprintf(expected, sizeof expected, "Illegal value for t.t = %lg is not between tcur - hu = %lg and tcur = %lg.",
                  too_late, m->tn - m->hu, m->tn);
    EXPECT_EQ(d.log.last().text, expected);
    // First derivative of e^-t inside the last step.
    const double t = m->tn - 0.5 * m->hu;
    ASSERT_EQ(CVodeGetDky(d.mem.get(), t, 1, d.y.get()), CV_SUCCESS);
    EXPECT_NEAR(NV_Ith_S(d.y.get(), 0), -std::exp(-t), 1e-4);
}

// Works up to t = 0.01, so the integration can start, and then returns a negative value, which
// means that a smaller step is no remedy.
int failing_rhs(double t, N_Vector y, N_Vector ydot, void*) {
    N_VScale(-1.0, y, ydot);
    return t > 0.01 ? -1 : 0;
}

// A positive value normally asks for a retry with a smaller step, but at the initial point there
// is no step to shorten.
int first_call_failing_rhs(double, N_Vector, N_Vector, void*) { return 1; }

TEST(IntegrationStep, RightHandSideFailures) {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, failing_rhs, nullptr, 0.0, {1.0}, 1e-6, 1e-8, &log);
    Vector y = make_vector({0.0});
    double t = 0.0;
    EXPECT_EQ(CVode(mem.get(), 1.0, y.get(), &t, CV_NORMAL), CV_RHSFUNC_FAIL);
    char expected[128];
    std::snprintf(expected, sizeof expected, "At t = %lg, the right-hand side routine failed in an unrecoverable manner.",
                  rec(mem)->tn);
    EXPECT_EQ(log.last().text, expected);
    // The caller gets back the time the integrator had reached, the same one the message names.
    EXPECT_EQ(t, rec(mem)->tn);

    MessageLog log2;
    Memory first = make_problem(CV_BDF, CV_NEWTON, 5, first_call_failing_rhs, nullptr, 0.0, {1.0}, 1e-6, 1e-8, &log2);
    EXPECT_EQ(CVode(first.get(), 1.0, y.get(), &t, CV_NORMAL), CV_FIRST_RHSFUNC_ERR);
    EXPECT_EQ(log2.last().text, "The right-hand side routine failed at the first call.");
}

}  // namespace
