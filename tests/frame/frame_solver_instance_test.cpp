// The driver on a solver instance of a small nonlinear model defined here: Jacobians by (grouped) difference
// quotients against its analytic Jacobian, column groups of Jacobian patterns, integrator messages and
// equidistant outputs.
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvode_sparse.h"
#include "vek_driver.h"
#include "vek_integrator_callbacks.h"

namespace {

// Supplies a six-state model to the driver through vekModelBinding and checks the driver against
// values known from the formulas. Tests that integrate follow one order: create the instance, set
// the settings, enter initialization, find the consistent start, set up the integrator, then step.
// The Jacobian test looks into CVODE's memory for the linear solver in use, while the column group
// checks need no instance at all. Log texts and output times come back through callbacks into
// static vectors that outlive a test, so they are emptied before use.
constexpr int kStates = 6;

// f0 = -x0^2 + sin x1 + x5 / 2;  fi = x(i-1) xi - 2 xi + cos x(i+1) (i = 1..4);  f5 = x4^3 - x5.
int32_t Residuals(ModelContext* sd) {
    const double* x = sd->x.raw;
    double* f = sd->xdot.raw;
    f[0] = -x[0] * x[0] + sin(x[1]) + 0.5 * x[5];
    for (int i = 1; i < 5; ++i) f[i] = x[i - 1] * x[i] - 2.0 * x[i] + cos(x[i + 1]);
    f[5] = x[4] * x[4] * x[4] - x[5];
    return 0;
}

// At the point set in Vectors, row 2 for instance holds x2 = 1.3, x1 - 2 = -2.4 and -sin(0.2) in
// columns 1 to 3. Pattern uses this function too, so a wrong zero here would also change the
// column groups.
std::vector<double> Analytic(const double* x) {
    std::vector<double> J(kStates * kStates, 0.0); // row-major
    auto at = [&](int r, int c) -> double& { return J[r * kStates + c]; };
    at(0, 0) = -2.0 * x[0];
    at(0, 1) = cos(x[1]);
    at(0, 5) = 0.5;
    for (int i = 1; i < 5; ++i) {
        at(i, i - 1) = x[i];
        at(i, i) = x[i - 1] - 2.0;
        at(i, i + 1) = -sin(x[i + 1]);
    }
    at(5, 4) = 3.0 * x[4] * x[4];
    at(5, 5) = -1.0;
    return J;
}

void Pattern(ModelContext*, uint8_t* pattern) {
    // At all ones no entry of the model happens to vanish: the diagonal of rows 1 to 4 is 1 - 2 =
    // -1, whereas a state of 2 would make it 0. A missing entry could put two columns with a
    // common row into one group and mix their difference quotients.
    const double x[kStates] = {1, 1, 1, 1, 1, 1};
    const std::vector<double> J = Analytic(x);
    for (int k = 0; k < kStates * kStates; ++k) pattern[k] = J[k] != 0.0 ? 1 : 0;
}

int32_t StartValues(ModelContext* sd) {
    for (int i = 0; i < kStates; ++i) sd->x.raw[i] = 0.1 * (i + 1);
    sd->sampleTimes[0] = {0.0, 0.1}; // a clock that changes nothing
    return 0;
}

void Sizes(ModelAllocator, ModelSizes* s) {
    // Residuals, StartValues and Pattern index their arrays by this number without checking it.
    s->states = kStates;
    s->isv = 1;
    s->partitions = 1;
    s->homotopyIndex = -1;
}

void Functions(ModelFunctionTable* t) {
    t->residuals = Residuals;
    t->startValues = StartValues;
    t->jacobianPattern = Pattern;
}

void QuietLogger(void*, int32_t, const char*, const char*, RuntimeRecord*) {}

// A solver instance of the model with its integrator set up for effJac and one step taken.
struct Integrated {
    // The calls' results go unchecked, since a fatal assertion cannot return from a constructor;
    // the test looks at cvodeMem instead.
    explicit Integrated(int32_t effJac) {
        SolverInstanceCreate(&instance, 0, nullptr, QuietLogger);
        SimulationSettings settings{};
        SimulationSettingsDefaults(&settings);
        settings.effJac = effJac;
        settings.saveMode = VEK_SAVE_MODE_COMMUNICATION_POINT;
        SolverInstanceSetSettings(instance, &settings);
        EnterInitialization(instance);
        ConsistentStart(instance);
        SetupIntegrator(instance);
        // Stops short of the clock's hit at 0.1 and gives CVODE's memory the state of a running
        // integration, which the Jacobian routines are then handed.
        StepTo(instance, 1, 0.05);
    }
    ~Integrated() { SolverInstanceFree(instance); }
    Integrated(const Integrated&) = delete;
    Integrated& operator=(const Integrated&) = delete;
    SolverInstance* instance = nullptr;
};

struct Vectors {
    Vectors() {
        for (N_Vector* v : {&y, &fy, &t1, &t2, &t3}) *v = N_VNew_Serial(kStates);
        // Differs from the states of the run, so the Jacobian has to be taken at the vector passed
        // in.
        const double x[kStates] = {0.7, -0.4, 1.3, 0.2, -0.9, 0.5};
        for (int i = 0; i < kStates; ++i) NV_Ith_S(y, i) = x[i];
    }
    ~Vectors() {
        for (N_Vector v : {y, fy, t1, t2, t3}) N_VDestroy(v);
    }
    N_Vector y, fy, t1, t2, t3;
};

// The tolerance is absolute near zero and relative for large elements: 1e-6 for an element that
// must be 0, 3.4e-6 for -2.4.
void ExpectNearAnalytic(const std::vector<double>& J, const std::vector<double>& analytic) {
    for (int k = 0; k < kStates * kStates; ++k)
        EXPECT_NEAR(J[k], analytic[k], 1e-6 * (1.0 + fabs(analytic[k]))) << "row " << k / kStates << " column "
                                                                         << k % kStates;
}

TEST(FrameJacobian, DifferenceQuotientsAgreeWithTheAnalyticJacobian) {
    // 0 takes dense quotients column by column, 1 dense ones by column groups, 2 the sparse matrix
    // by groups.
    for (int32_t effJac : {0, 1, 2}) {
        SCOPED_TRACE(effJac);
        Integrated run(effJac);
        ASSERT_NE(run.instance->cvodeMem, nullptr);
        Vectors v;
        auto* cv = static_cast<CVodeMem>(run.instance->cvodeMem);
        const double t = cv->tn;
        // The quotients subtract this base value, so fy must belong to the same t and y.
        ASSERT_EQ(RhsFunction(t, v.y, v.fy, run.instance), 0);
        const std::vector<double> yBefore(NV_DATA_S(v.y), NV_DATA_S(v.y) + kStates);
        const std::vector<double> analytic = Analytic(NV_DATA_S(v.y));
        std::vector<double> J(kStates * kStates, 0.0);
        const int32_t evaluations = run.instance->statistics.jacobianEvaluations;
        if (effJac == 2) {
            auto* sparse = static_cast<CVSparseMem>(cv->lmem);
            const int rhsBefore = sparse->nfeS;
            ASSERT_EQ(SparseJacobianGrouped(kStates, t, v.y, v.fy, cv, v.t1, v.t2, v.t3), 0);
            // One evaluation per group instead of one per column. Rows 1 to 4 each have three
            // entries, so three groups is the least, and {0,3}, {1,4}, {2,5} would reach it.
            EXPECT_EQ(sparse->nfeS - rhsBefore, run.instance->columnGroups->groupCount);
            const JacobianColumnGroups& groups = *run.instance->columnGroups;
            // columnRows names the rows of column j and colIndex the places of the same elements
            // in the value array, in matching order. Column 5 has rows 0, 4 and 5, which go to
            // J[5], J[29] and J[35]. Elements outside the pattern keep the 0 that J started with.
            for (int j = 0; j < kStates; ++j)
                for (int k = 0; k < groups.columnRowCount[j]; ++k)
                    J[groups.columnRows[j * kStates + k] * kStates + j] =
                        sparse->A.value[sparse->colIndex[sparse->colStart[j] + k]];
        } else {
            DenseMat dense = DenseAllocMat(kStates, kStates);
            DenseZero(dense);
            auto* denseMem = static_cast<CVDenseMem>(cv->lmem);
            const int rhsBefore = denseMem->nfeD;
            const int r = effJac == 0 ? DenseJacobianDQ(kStates, dense, t, v.y, v.fy, cv, v.t1, v.t2, v.t3)
                                      : DenseJacobianGrouped(kStates, dense, t, v.y, v.fy, cv, v.t1, v.t2, v.t3);
            ASSERT_EQ(r, 0);
            EXPECT_EQ(denseMem->nfeD - rhsBefore, effJac == 0 ? kStates : run.instance->columnGroups->groupCount);
            for (int i = 0; i < kStates; ++i)
                for (int j = 0; j < kStates; ++j) J[i * kStates + j] = DENSE_ELEM(dense, i, j);
            DenseFreeMat(dense);
        }
        ExpectNearAnalytic(J, analytic);
        EXPECT_EQ(run.instance->statistics.jacobianEvaluations, evaluations + 1);
        EXPECT_EQ(std::vector<double>(NV_DATA_S(v.y), NV_DATA_S(v.y) + kStates), yBefore); // y as on entry
        EXPECT_STREQ(run.instance->sd.runtime.phaseLabel, "residuals");
        // The integrator with this Jacobian follows the model, and its linear solver's counts are collected.
        EXPECT_EQ(StepTo(run.instance, 1, 0.5), 1);
        CollectSolverStatistics(run.instance);
        const SolverStatistics& statistics = run.instance->statistics;
        EXPECT_GE(statistics.decompositions + statistics.codeGenerations, 1);
        // Generated code is counted for the sparse solver alone, so this also shows that effJac
        // selected the intended solver.
        EXPECT_EQ(statistics.codeGenerations > 0, effJac == 2);
        EXPECT_GE(statistics.eliminations, 1);
    }
}

// Column groups of a pattern: every column in one group, no two columns of a group with a common row, and the
// pattern laid into the sparse matrix with a diagonal element in every row.
void ExpectValidGroups(const std::vector<uint8_t>& pattern, int n, int expectedGroups = -1) {
    CVSparseMem sparse = nullptr;
    ASSERT_EQ(CVSparseMemCreate(&sparse, n), 0);
    JacobianColumnGroups groups{};
    int32_t count = -1;
    ASSERT_EQ(BuildColumnGroups(sparse, &groups, pattern.data(), n, &count), 0);
    EXPECT_EQ(count, groups.groupCount);
    if (expectedGroups >= 0) {
        EXPECT_EQ(groups.groupCount, expectedGroups);
    }
    std::vector<int> seen(n, 0);
    for (int g = 0; g < groups.groupCount; ++g) {
        for (int a = 0; a < groups.groupSizes[g]; ++a) {
            // Each group owns n slots in groupColumns, so group g begins at g * n however few
            // columns it has.
            const int ca = groups.groupColumns[g * n + a];
            ++seen[ca];
            EXPECT_EQ(groups.columnGroup[ca], g);
            for (int b = a + 1; b < groups.groupSizes[g]; ++b) {
                const int cb = groups.groupColumns[g * n + b];
                for (int r = 0; r < n; ++r)
                    EXPECT_FALSE(pattern[r * n + ca] && pattern[r * n + cb]) << "columns " << ca << ", " << cb;
            }
        }
    }
    for (int j = 0; j < n; ++j) EXPECT_EQ(seen[j], 1) << j;
    const MA_SparseMatrix& A = sparse->A;
    int structural = 0;
    for (uint8_t p : pattern) structural += p != 0;
    // A zero diagonal element gets a stored place of its own: the empty 5 by 5 pattern ends with 0
    // + 5 elements, the full one with 25 + 0.
    int diagonalsAdded = 0;
    for (int i = 0; i < n; ++i) diagonalsAdded += pattern[i * n + i] == 0;
    EXPECT_EQ(A.nel, structural + diagonalsAdded);
    EXPECT_EQ(sparse->nAddedDiag, diagonalsAdded);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(A.col[sparse->diagPos[i]], i);
        for (int e = A.startline[i]; e + 1 < A.startline[i + 1]; ++e) {
            EXPECT_LT(A.col[e], A.col[e + 1]);
        }
    }
    JacobianColumnGroupsFree(&groups);
    CVSparseMemFree(&sparse);
}

TEST(FrameJacobian, ColumnGroupsColourThePattern) {
    const int n = 5;
    std::vector<uint8_t> diagonal(n * n, 0), full(n * n, 1), empty(n * n, 0);
    for (int i = 0; i < n; ++i) diagonal[i * n + i] = 1;
    // Columns of a diagonal or empty pattern share no row and fit into one group; in a full one
    // each pair collides, so n groups are needed.
    ExpectValidGroups(diagonal, n, 1);
    ExpectValidGroups(full, n, n);
    ExpectValidGroups(empty, n, 1);
    ExpectValidGroups({1}, 1, 1);
    uint32_t seed = 12345;
    for (int trial = 0; trial < 30; ++trial) {
        // Sizes run from 2 to 12 and then start over.
        const int size = 2 + trial % 11;
        std::vector<uint8_t> pattern(size * size);
        for (uint8_t& p : pattern) {
            seed = seed * 1664525u + 1013904223u;
            // Takes the top byte, as the low bits of such a generator repeat quickly; 60 of 256
            // values set an element, about 23 percent.
            p = (seed >> 24) < 60 ? 1 : 0;
        }
        SCOPED_TRACE(trial);
        ExpectValidGroups(pattern, size);
    }
}

} // namespace

// Defined outside the anonymous namespace, which would give it internal linkage and hide it from
// the driver. The initializers go by position, so Sizes and Functions must keep their places.
extern "C" const ModelBinding vekModelBinding = {
    "{00000000-0000-0000-0000-000000000000}", "JacobianTestModel", Sizes, Functions, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {

std::vector<std::string>& Logged() {
    static std::vector<std::string> texts;
    return texts;
}

void KeepingLogger(void*, int32_t type, const char* label, const char* text, RuntimeRecord*) {
    // A null label or text becomes an empty string, because building a std::string from a null
    // pointer is undefined.
    Logged().push_back(std::to_string(type) + " " + (label ? label : "") + ": " + (text ? text : ""));
}

TEST(FrameSolverInstance, IntegratorMessagesAreBoundedAndErrorsFlushedAtOnce) {
    SolverInstance* instance = nullptr;
    ASSERT_EQ(SolverInstanceCreate(&instance, 0, nullptr, KeepingLogger), 1);
    Logged().clear();
    std::string longText(50000, 'm');
    ErrorHandlerFunction(CV_WARNING, "CVODE", "CVode", longText.data(), instance);
    EXPECT_TRUE(Logged().empty()); // a warning waits in the ring
    const RuntimeRecord& runtime = instance->sd.runtime;
    ASSERT_EQ(runtime.messageCount, 1);
    const std::string stored = runtime.messages[runtime.newestMessage].text;
    EXPECT_EQ(stored.rfind("   Module: CVODE\n   Function: CVode\n   mmm", 0), 0u);
    EXPECT_LT(stored.size(), longText.size());
    // This code is negative, CVODE's sign for failures, while CV_WARNING is positive.
    ErrorHandlerFunction(CV_TOO_MUCH_WORK, "CVODE", "CVode", longText.data(), instance);
    ASSERT_EQ(Logged().size(), 1u); // the error flushes the ring as one summary
    EXPECT_EQ(Logged()[0].rfind("4 Error: Error: The solution failed!", 0), 0u);
    EXPECT_EQ(runtime.messageCount, 0);
    SolverInstanceFree(instance);
}

} // namespace

namespace {

std::vector<double>& OutputTimes() {
    static std::vector<double> times;
    return times;
}

void RecordOutputTime(SolverInstance* instance) { OutputTimes().push_back(instance->t); }

TEST(FrameSolverInstance, EquidistantOutputsFallOnTheProtocolGrid) {
    SolverInstance* instance = nullptr;
    ASSERT_EQ(SolverInstanceCreate(&instance, 0, nullptr, QuietLogger), 1);
    SimulationSettings settings{};
    SimulationSettingsDefaults(&settings);
    settings.saveMode = 1; // outputs on the grid of dtProtMin, interpolated
    settings.dtMin = 0.01;
    settings.dtProtMin = 0.1;
    // Does not divide the grid spacing of 0.1, so steps pass over grid points and outputs there
    // have to be interpolated.
    settings.dtMax = 0.037;
    SolverInstanceSetSettings(instance, &settings);
    SolverInstanceSetHooks(instance, nullptr, RecordOutputTime, nullptr);
    OutputTimes().clear();
    ASSERT_EQ(EnterInitialization(instance), 1);
    ASSERT_EQ(ConsistentStart(instance), 1);
    ASSERT_EQ(SetupIntegrator(instance), 1);
    ASSERT_EQ(StepTo(instance, 1, 0.55), 1);
    // The consistent start, then every grid point up to the end of the step: k * 10 ticks of dtMin.
    ASSERT_EQ(OutputTimes().size(), 6u);
    // Compares exactly: the time for k = 3 must be 30 * 0.01 from whole ticks, as a running sum of
    // 0.1 may round differently.
    for (int k = 0; k <= 5; ++k) EXPECT_EQ(OutputTimes()[k], static_cast<double>(10 * k) * 0.01) << k;
    SolverInstanceFree(instance);
}

} // namespace

namespace {

// The states of a run to 1.0 with the given event handling mode, and the sample events counted.
std::vector<double> RunTo1(int32_t eventHandlingMode, int32_t* sampleEvents) {
    SolverInstance* instance = nullptr;
    SolverInstanceCreate(&instance, 0, nullptr, QuietLogger);
    SimulationSettings settings{};
    SimulationSettingsDefaults(&settings);
    settings.saveMode = VEK_SAVE_MODE_COMMUNICATION_POINT;
    settings.EventHandlingMode = eventHandlingMode;
    settings.relTol = settings.absTol = 1e-8;
    SolverInstanceSetSettings(instance, &settings);
    EnterInitialization(instance);
    ConsistentStart(instance);
    SetupIntegrator(instance);
    int32_t result = 1;
    // Calls at 0.25, 0.5, 0.75 and 1.0; a result other than 1 ends the loop, so the last result is
    // the one kept.
    for (int k = 1; k <= 4 && result == 1; ++k) result = StepTo(instance, 1, 0.25 * k);
    std::vector<double> states(instance->sd.x.raw, instance->sd.x.raw + kStates);
    // Behind the six states follow the time reached at index 6 and the last StepTo result at index
    // 7.
    states.push_back(instance->t);
    states.push_back(result);
    *sampleEvents = instance->statistics.sampleEvents;
    SolverInstanceFree(instance);
    return states;
}

TEST(FrameSolverInstance, TimeEventsPassedWithinAStepAreHandledByInterpolation) {
    int32_t stoppingEvents = 0, interpolatedEvents = 0;
    const std::vector<double> stopping = RunTo1(0, &stoppingEvents);
    const std::vector<double> interpolated = RunTo1(1, &interpolatedEvents);
    ASSERT_EQ(interpolated.size(), stopping.size());
    EXPECT_EQ(interpolated[kStates], 1.0);         // at the end of the last step
    EXPECT_EQ(interpolated[kStates + 1], 0.0);     // which is the stop time
    for (int i = 0; i < kStates; ++i) EXPECT_NEAR(interpolated[i], stopping[i], 1e-5) << i;
    // The hit at the start, those at 0.1 .. 0.9 within the steps and the one with the stop at 1.0, in both modes.
    EXPECT_EQ(stoppingEvents, 11);
    EXPECT_EQ(interpolatedEvents, stoppingEvents);
}

} // namespace
