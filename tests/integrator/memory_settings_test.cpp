// Creation, allocation, re-initialisation, release, settings and statistics of the integrator record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cvode_impl.h"
#include "integrator_test_support.h"

using namespace integrator_test;

namespace {

// Record with history allocated, for tests that need no linear solver: functional iteration makes
// make_problem skip CVDense. The record keeps a pointer to log as handler data, so an Allocated
// must stay where it was built. make_problem installs the handler after CVodeMalloc, so log starts
// with the first message of the test itself.
struct Allocated {
    MessageLog log;
    Memory mem;
    explicit Allocated(int lmm = CV_BDF, int maxord = 5, int n = 3) {
        mem = make_problem(lmm, CV_FUNCTIONAL, maxord, zero_rhs, nullptr, 0.0, std::vector<double>(n, 1.0), 1e-4,
                           1e-6, &log);
    }
};

// Creation fails before there is a record that could carry a handler or an error file, so the
// message can only be observed by capturing standard error.
TEST(IntegratorMemory, CreateRejectsIllegalArgumentsOnStandardError) {
    struct Case {
        int lmm, iter, maxord;
        const char* message;
    };
    const char* const maxord_message =
        "Illegal value for maxord. The legal values are 1 to 12 for CV_ADAMS and 1 to 5 for CV_BDF.";
    const Case cases[] = {
        {3, CV_NEWTON, 5, "Illegal value for lmm. The legal values are CV_ADAMS and CV_BDF."},
        {CV_BDF, 0, 5, "Illegal value for iter. The legal values are CV_FUNCTIONAL and CV_NEWTON."},
        // The maximum order sizes the history array: 12 for Adams, 5 for BDF.
        {CV_BDF, CV_NEWTON, 6, maxord_message},
        {CV_ADAMS, CV_FUNCTIONAL, 13, maxord_message},
        {CV_BDF, CV_NEWTON, 0, maxord_message},
        {CV_ADAMS, CV_NEWTON, -1, maxord_message},
    };
    // Reading the captured text also ends the capture, so each case starts its own. The comparison
    // covers the whole text, including blank lines and indentation, and a null result means there
    // is nothing to free.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        void* mem = CVodeCreate(c.lmm, c.iter, c.maxord);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(mem, nullptr);
        EXPECT_EQ(err, std::string("\n[CVODE ERROR]  CVodeCreate\n  ") + c.message + "\n\n");
    }
    // The limits themselves must pass: 12 for Adams, 5 for BDF, and 1 as the smallest order.
    // Together with the rejected 13, 6 and 0 this pins both ends of the range.
    for (auto [lmm, maxord] : {std::pair{CV_ADAMS, 12}, std::pair{CV_BDF, 5}, std::pair{CV_BDF, 1}}) {
        Memory mem(CVodeCreate(lmm, CV_NEWTON, maxord));
        EXPECT_NE(mem, nullptr);
    }
}

TEST(IntegratorMemory, CreationSetsDefaultsAndClearsEverythingElse) {
    Memory mem(CVodeCreate(CV_BDF, CV_NEWTON, 5));
    CVodeMem m = rec(mem);
    // This is the double precision machine epsilon, 2^-52, compared exactly because the value is
    // representable.
    EXPECT_EQ(m->uround, 2.220446049250313e-16);
    EXPECT_EQ(m->nlscoef, 0.1);
    EXPECT_EQ(m->rootEpsilon, 1e-11);
    EXPECT_EQ(m->qmax, 5);
    EXPECT_EQ(m->qmax_alloc, 5);
    EXPECT_EQ(m->mxstep, 500);
    EXPECT_EQ(m->mxhnil, 10);
    EXPECT_EQ(m->maxcor, 3);
    EXPECT_EQ(m->maxnef, 7);
    EXPECT_EQ(m->maxncf, 10);
    EXPECT_EQ(m->irfnd, 1);
    EXPECT_EQ(m->errfp, stderr);
    // Until a handler is installed, the handler data is the record itself.
    EXPECT_EQ(m->eh_data, m);
    // Fields without a documented start value are zero, not garbage.
    EXPECT_EQ(m->lmem, nullptr);
    EXPECT_EQ(m->cv_lser_write, nullptr);
    EXPECT_EQ(m->cv_user_ser_size, nullptr);
    EXPECT_EQ(m->h, 0.0);
    EXPECT_EQ(m->nrtfn, 0);
    EXPECT_EQ(m->zn[0], nullptr);
    // Before CVodeMalloc the workspace is only the fixed share, 89 reals and 40 integers. The
    // later tests add their vectors and root arrays to these two numbers.
    int lrw = 0, liw = 0;
    CVodeGetWorkSpace(mem.get(), &lrw, &liw);
    EXPECT_EQ(lrw, 89);
    EXPECT_EQ(liw, 40);
}

TEST(IntegratorMemory, MallocAllocatesTheHistoryAndAccountsWorkspace) {
    Allocated a(CV_BDF, 5, 3);
    CVodeMem m = rec(a.mem);
    // Order 5 needs zn[0] to zn[5], six vectors, and the next entry must still be null. Ten
    // vectors are accounted in all, so four more belong to the record besides the history. With n
    // = 3 that gives 89 + 30 = 119 reals, and at one integer per vector 40 + 10 = 50 integers.
    for (int j = 0; j <= 5; j++) EXPECT_NE(m->zn[j], nullptr) << j;
    EXPECT_EQ(m->zn[6], nullptr);
    int lrw = 0, liw = 0;
    CVodeGetWorkSpace(a.mem.get(), &lrw, &liw);
    EXPECT_EQ(lrw, 89 + 10 * 3);
    EXPECT_EQ(liw, 40 + 10 * 1);

    // The history was allocated for order 5, so 6 is refused while a lower order is accepted. The
    // refused call must come with its message, and the accepted one changes qmax.
    EXPECT_EQ(CVodeSetMaxOrd(a.mem.get(), 6), CV_ILL_INPUT);
    EXPECT_EQ(a.log.last().text, "Illegal attempt to increase maximum method order.");
    EXPECT_EQ(CVodeSetMaxOrd(a.mem.get(), 3), CV_SUCCESS);
    EXPECT_EQ(m->qmax, 3);

    // A vector tolerance adds one vector, root functions 3 reals and 1 integer each.
    Vector atol = make_vector({1e-6, 1e-6, 1e-6});
    // Here n is 3 and there are two root functions, so the totals become 119 + 3 + 6 = 128 reals
    // and 50 + 1 + 2 = 53 integers. The callback can be a stub because no step is taken.
    ASSERT_EQ(CVodeSetTolerances(a.mem.get(), CV_SV, 1e-4, atol.get()), CV_SUCCESS);
    CVodeRootInit(a.mem.get(), 2, [](double, N_Vector, double*, void*, int) { return 0; }, nullptr);
    CVodeGetWorkSpace(a.mem.get(), &lrw, &liw);
    EXPECT_EQ(lrw, 89 + 10 * 3 + 3 + 6);
    EXPECT_EQ(liw, 40 + 10 + 1 + 2);
}

using Setter = std::function<int(void*)>;

// One illegal call and the report expected from it. The function member is the name the handler
// must receive, which for the step limit cases is the second setter called, since the first one
// succeeds.
struct RejectionCase {
    const char* function;
    Setter call;
    int code;
    const char* message;
};

// The records here use Adams because the stability limit detection case is illegal only with that
// method; AcceptedSettings makes the same call on a BDF record and it succeeds. The negative
// vector is captured by reference and has to outlive the loop over the cases.
TEST(IntegratorMemory, SettersRejectIllegalValuesWithTheirMessages) {
    Vector negative = make_vector({1.0, -1.0, 1.0});
    const RejectionCase cases[] = {
        {"CVodeSetIterType", [](void* m) { return CVodeSetIterType(m, 3); }, CV_ILL_INPUT,
         "Illegal value for iter. The legal values are CV_FUNCTIONAL and CV_NEWTON."},
        {"CVodeSetMaxOrd", [](void* m) { return CVodeSetMaxOrd(m, 0); }, CV_ILL_INPUT, "maxord <= 0 illegal."},
        {"CVodeSetMaxNumSteps", [](void* m) { return CVodeSetMaxNumSteps(m, -1); }, CV_ILL_INPUT,
         "mxsteps < 0 illegal."},
        {"CVodeSetStabLimDet", [](void* m) { return CVodeSetStabLimDet(m, 1); },
         CV_ILL_INPUT, "Attempt to use stability limit detection with the CV_ADAMS method illegal."},
        {"CVodeSetMinStep", [](void* m) { return CVodeSetMinStep(m, -1.0); }, CV_ILL_INPUT, "hmin < 0 illegal."},
        {"CVodeSetMaxStep", [](void* m) { return CVodeSetMaxStep(m, -1.0); }, CV_ILL_INPUT, "hmax < 0 illegal."},
        {"CVodeSetMinStep", [](void* m) { CVodeSetMaxStep(m, 0.1); return CVodeSetMinStep(m, 0.5); }, CV_ILL_INPUT,
         "Inconsistent step size limits: hmin > hmax."},
        {"CVodeSetMaxStep", [](void* m) { CVodeSetMinStep(m, 0.5); return CVodeSetMaxStep(m, 0.1); }, CV_ILL_INPUT,
         "Inconsistent step size limits: hmin > hmax."},
        {"CVodeSetTolerances", [](void* m) { double a = 1e-6; return CVodeSetTolerances(m, CV_WF, 1e-4, &a); },
         CV_ILL_INPUT, "Illegal value for itol. The legal values are CV_SS, CV_SV, and CV_WF."},
        {"CVodeSetTolerances", [](void* m) { return CVodeSetTolerances(m, CV_SS, 1e-4, nullptr); }, CV_ILL_INPUT,
         "abstol = NULL illegal."},
        {"CVodeSetTolerances", [](void* m) { double a = 1e-6; return CVodeSetTolerances(m, CV_SS, -1e-4, &a); },
         CV_ILL_INPUT, "reltol < 0 illegal."},
        {"CVodeSetTolerances", [&](void* m) { return CVodeSetTolerances(m, CV_SV, 1e-4, negative.get()); },
         CV_ILL_INPUT, "abstol has negative component(s) (illegal)."},
    };
    for (const auto& c : cases) {
        // A fresh record per case keeps a limit set by one lambda from disturbing the next. The
        // case that sets hmax to 0.1 and then tries hmin = 0.5 would otherwise leave its maximum
        // behind for the reverse case.
        Allocated a(CV_ADAMS, 12);
        EXPECT_EQ(c.call(a.mem.get()), c.code) << c.message;
        // This must be an ASSERT: last() calls back() on the vector, which is undefined when no
        // message has arrived.
        ASSERT_FALSE(a.log.messages.empty()) << c.message;
        EXPECT_EQ(a.log.last().text, c.message);
        EXPECT_EQ(a.log.last().function, c.function);
        EXPECT_EQ(a.log.last().module, "CVODE");
        EXPECT_EQ(a.log.last().code, c.code);
    }
}

TEST(IntegratorMemory, AcceptedSettings) {
    Allocated a;
    CVodeMem m = rec(a.mem);
    // Zero is not an error here but a request for the default, so mxstep reads 500 again and not
    // 0.
    EXPECT_EQ(CVodeSetMaxNumSteps(a.mem.get(), 0), CV_SUCCESS);
    EXPECT_EQ(m->mxstep, 500);
    // The maximum step is stored as its inverse, so 0 stands for no upper limit and gives an
    // inverse of 0. The limit 0.25 becomes 4.0, exact in binary, which allows an equality check.
    EXPECT_EQ(CVodeSetMaxStep(a.mem.get(), 0.0), CV_SUCCESS);
    EXPECT_EQ(m->hmax_inv, 0.0);
    EXPECT_EQ(CVodeSetMaxStep(a.mem.get(), 0.25), CV_SUCCESS);
    EXPECT_EQ(m->hmax_inv, 4.0);
    EXPECT_EQ(CVodeSetMinStep(a.mem.get(), 0.0), CV_SUCCESS);
    // A negative warning count is legal and stored unchanged, unlike the negative step count that
    // CVodeSetMaxNumSteps refuses.
    EXPECT_EQ(CVodeSetMaxHnilWarns(a.mem.get(), -1), CV_SUCCESS);
    EXPECT_EQ(m->mxhnil, -1);
    EXPECT_EQ(CVodeSetMaxErrTestFails(a.mem.get(), 12), CV_SUCCESS);
    EXPECT_EQ(m->maxnef, 12);
    // Setting a stop time also raises tstopset, so a stop time of any value can be told from none.
    EXPECT_EQ(CVodeSetStopTime(a.mem.get(), 3.5), CV_SUCCESS);
    EXPECT_EQ(m->tstop, 3.5);
    EXPECT_EQ(m->tstopset, 1);
    EXPECT_EQ(CVodeSetStabLimDet(a.mem.get(), 1), CV_SUCCESS);
    EXPECT_TRUE(a.log.messages.empty());
}

TEST(IntegratorMemory, NullMemoryIsReportedOnStandardError) {
    // The calls cover a setter, two getters and the re-initialisation. CVodeReInit also receives a
    // null y0 and null tolerance, yet CV_MEM_NULL must come back, so the record is checked before
    // the other arguments.
    const std::function<int()> calls[] = {
        [] { return CVodeSetMaxStep(nullptr, 1.0); },
        [] { int n; return CVodeGetNumSteps(nullptr, &n); },
        [] { return CVodeReInit(nullptr, zero_rhs, 0.0, nullptr, CV_SS, 0.0, nullptr); },
        [] { int c[1]; return CVodeGetRootCounters(nullptr, c); },
    };
    for (const auto& call : calls) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(call(), CV_MEM_NULL);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cvode_mem = NULL illegal."), std::string::npos);
    }
    testing::internal::CaptureStderr();
    CVodeSetMaxNumSteps(nullptr, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n[CVODE ERROR]  CVodeSetMaxNumSteps\n  cvode_mem = NULL illegal.\n\n");
}

TEST(IntegratorMemory, DefaultHandlerWritesToTheErrorFile) {
    Memory mem(CVodeCreate(CV_BDF, CV_NEWTON, 5));
    char* text = nullptr;
    size_t size = 0;
    // open_memstream makes text and size valid only after a flush or close, so the stream is
    // closed before the comparison. The buffer then belongs to the test, which frees it.
    FILE* stream = open_memstream(&text, &size);
    CVodeSetErrFile(mem.get(), stream);
    CVodeSetMaxNumSteps(mem.get(), -4);
    std::fclose(stream);
    // With a record present the default handler puts the function name inside the brackets, unlike
    // the form used when the record is null or could not be created.
    EXPECT_STREQ(text, "\n[CVODE CVodeSetMaxNumSteps]  ERROR\n  mxsteps < 0 illegal.\n\n");
    std::free(text);
}

TEST(IntegratorMemory, MallocChecksInOrder) {
    Memory mem(CVodeCreate(CV_BDF, CV_NEWTON, 5));
    MessageLog log;
    CVodeSetErrHandlerFn(mem.get(), MessageLog::handler, &log);
    Vector y = make_vector({1.0});
    Vector negative = make_vector({-1.0});
    double atol = 1e-6, bad_atol = -1.0;
    struct Case {
        std::function<int()> call;
        const char* message;
    };
    // Each call carries several faults, and the message shows which check comes first. The first
    // case has a null y0, itol 7, a negative reltol and a null abstol, and only y0 is reported.
    // Repairing one argument after another gives the order y0, itol, f, null abstol, reltol, sign
    // of abstol. The final case shows that none of the refused calls left the record marked as
    // allocated.
    const Case cases[] = {
        {[&] { return CVodeMalloc(mem.get(), zero_rhs, 0.0, nullptr, 7, -1.0, nullptr); }, "y0 = NULL illegal."},
        {[&] { return CVodeMalloc(mem.get(), nullptr, 0.0, y.get(), 7, -1.0, nullptr); },
         "Illegal value for itol. The legal values are CV_SS, CV_SV, and CV_WF."},
        {[&] { return CVodeMalloc(mem.get(), nullptr, 0.0, y.get(), CV_SS, -1.0, nullptr); }, "f = NULL illegal."},
        {[&] { return CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), CV_SS, -1.0, nullptr); },
         "abstol = NULL illegal."},
        {[&] { return CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), CV_SS, -1.0, &atol); }, "reltol < 0 illegal."},
        {[&] { return CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), CV_SS, 1e-4, &bad_atol); },
         "abstol has negative component(s) (illegal)."},
        {[&] { return CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), CV_SV, 1e-4, negative.get()); },
         "abstol has negative component(s) (illegal)."},
        {[&] { return CVodeReInit(mem.get(), zero_rhs, 0.0, y.get(), CV_SS, 1e-4, &atol); },
         "Attempt to call before CVodeMalloc."},
    };
    for (const auto& c : cases) {
        const int flag = c.call();
        // The argument checks return CV_ILL_INPUT, while the re-initialisation before allocation
        // is expected to give CV_NO_MALLOC. The message then tells the cases apart.
        EXPECT_TRUE(flag == CV_ILL_INPUT || flag == CV_NO_MALLOC) << c.message;
        EXPECT_EQ(log.last().text, c.message);
    }
    // A user weight function needs neither absolute tolerance nor a non-negative relative one.
    EXPECT_EQ(CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), CV_WF, -1.0, nullptr), CV_SUCCESS);
    // A second allocation replaces the first without leaking (checked by the sanitizer build).
    EXPECT_EQ(CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), CV_SV, 1e-4, y.get()), CV_SUCCESS);
    EXPECT_EQ(CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), CV_SS, 1e-4, &atol), CV_SUCCESS);
    // Three successful allocations in a row must not add up. Ten vectors of length 1 give 99 reals
    // and 50 integers, and the tolerance vector of the CV_SV allocation is no longer counted.
    int lrw = 0, liw = 0;
    CVodeGetWorkSpace(mem.get(), &lrw, &liw);
    EXPECT_EQ(lrw, 89 + 10);
    EXPECT_EQ(liw, 40 + 10);
}

// Scales the whole vector, so the same function serves the problems with one and with two
// components.
int decay_rhs(double, N_Vector y, N_Vector ydot, void*) {
    N_VScale(-1.0, y, ydot);
    return 0;
}

TEST(IntegratorMemory, ErrorTestFailuresAreReportedSinceTheLastCallAndSurviveReInit) {
    MessageLog log;
    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, decay_rhs, nullptr, 0.0, {1.0}, 1e-6, 1e-8, &log);
    CVodeMem m = rec(mem);
    Vector y = make_vector({0.0});
    double t = 0.0;
    ASSERT_EQ(CVode(mem.get(), 1.0, y.get(), &t, CV_NORMAL), CV_SUCCESS);
    // Planting the value makes the result independent of how many steps really failed.
    // CVodeGetIntegratorStats reads it without clearing it, as the later read of 4 shows.
    m->netf = 4;  // as left by failed steps
    int nst, nfe, nsetups, netf, qlast, qcur, read;
    double hin, hlast, hcur, tcur;
    CVodeGetIntegratorStats(mem.get(), &nst, &nfe, &nsetups, &netf, &qlast, &qcur, &hin, &hlast, &hcur, &tcur);
    EXPECT_EQ(netf, 4);
    EXPECT_GT(nst, 0);
    // In CV_NORMAL mode the integrator may step past the output time and interpolate back, so the
    // current time is compared with tn and not with 1.0.
    EXPECT_EQ(tcur, m->tn);

    double atol = 1e-8;
    ASSERT_EQ(CVodeReInit(mem.get(), decay_rhs, 1.0, y.get(), CV_SS, 1e-6, &atol), CV_SUCCESS);
    // The error test failures are missing from this list because they survive the
    // re-initialisation.
    for (int counter : {m->nst, m->nfe, m->ncfn, m->nni, m->nsetups}) EXPECT_EQ(counter, 0);
    EXPECT_EQ(m->tn, 1.0);
    // The restart goes back to order 1, whatever order the first run had reached.
    EXPECT_EQ(m->q, 1);
    EXPECT_EQ(m->etamax, 5.0);
    EXPECT_NE(m->lmem, nullptr);  // the linear solver stays attached
    // The read itself resets the counter: the first call returns the 4 from before CVodeReInit,
    // the second returns 0.
    CVodeGetNumErrTestFails(mem.get(), &read);
    EXPECT_EQ(read, 4);
    CVodeGetNumErrTestFails(mem.get(), &read);
    EXPECT_EQ(read, 0);
}

TEST(IntegratorMemory, ReturnFlagNames) {
    const std::pair<int, const char*> names[] = {
        {0, "CV_SUCCESS"},           {1, "CV_TSTOP_RETURN"},       {2, "CV_ROOT_RETURN"},
        {-1, "CV_TOO_MUCH_WORK"},    {-2, "CV_TOO_MUCH_ACC"},      {-3, "CV_ERR_FAILURE"},
        {-4, "CV_CONV_FAILURE"},     {-5, "CV_LINIT_FAIL"},        {-6, "CV_LSETUP_FAIL"},
        {-7, "CV_LSOLVE_FAIL"},      {-8, "CV_RHSFUNC_FAIL"},      {-9, "CV_FIRST_RHSFUNC_ERR"},
        {-10, "CV_REPTD_RHSFUNC_ERR"}, {-11, "CV_UNREC_RHSFUNC_ERR"}, {-12, "CV_RTFUNC_FAIL"},
        {-20, "CV_MEM_FAIL"},        {-21, "CV_MEM_NULL"},         {-22, "CV_ILL_INPUT"},
        {-23, "CV_NO_MALLOC"},       {-24, "CV_BAD_K"},            {-25, "CV_BAD_T"},
        {-26, "CV_BAD_DKY"},         {-27, "CV_TOO_CLOSE"},        {3, "NONE"},
        {99, "NONE"},                {-13, "NONE"},                {-28, "NONE"},
    };
    // Each name comes back as a heap string that the caller has to free. The values 3, -13 and -28
    // sit directly beside the ranges in use, so they catch a lookup that runs one entry too far.
    for (const auto& [flag, name] : names) {
        char* text = CVodeGetReturnFlagName(flag);
        EXPECT_STREQ(text, name) << flag;
        std::free(text);
    }
}

TEST(IntegratorMemory, FreeReleasesEverythingAndClearsThePointer) {
    // Both forms of nothing must be accepted: a pointer to a null record and a null pointer.
    void* nothing = nullptr;
    CVodeFree(&nothing);
    CVodeFree(nullptr);

    // A linear solver attached to a record that iterates functionally is released too (sanitizer build).
    Memory mem = make_problem(CV_ADAMS, CV_FUNCTIONAL, 12, decay_rhs, nullptr, 0.0, {1.0, 2.0}, 1e-6, 1e-8, nullptr);
    ASSERT_EQ(CVDense(mem.get(), 2), CVDENSE_SUCCESS);
    ASSERT_EQ(CVDense(mem.get(), 2), CVDENSE_SUCCESS);  // re-attaching frees the first module
    // The sign array lives on the stack of the test, so freeing the record must leave it alone. No
    // step is taken, so its contents do not matter.
    int signs[1];
    CVodeRootInit(mem.get(), 1, [](double, N_Vector, double*, void*, int) { return 0; }, nullptr);
    CVodeSetRootSigns(mem.get(), signs);
    // Ownership is given up first, or the smart pointer would free the record a second time.
    // MemoryDeleter works on its own copy of the pointer, so only a direct call can show that the
    // caller's pointer is cleared.
    void* raw = mem.release();
    CVodeFree(&raw);
    EXPECT_EQ(raw, nullptr);
}

}  // namespace
