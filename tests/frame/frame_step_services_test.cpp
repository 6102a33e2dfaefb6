// Step-driver services without a caller in the libraries: the time-event restart decision, the integrator's
// re-initialisation, the linear solver's statistics and the mask test, on a model x' = -x defined here.
#include <math.h>

#include <gtest/gtest.h>

#include "cvode.h"
#include "vek_driver.h"

namespace {

// Calls single services of the step driver directly on a solver instance and checks their results
// and the fields they leave behind. The model's callbacks reach the runtime through the binding at
// the end, and Decay takes an instance as far as its consistent start. A test then integrates if
// it needs to, arranges the instance's fields and calls the service. Callbacks and tests share one
// static switch that makes the residuals fail, so a test that sets it must see it cleared before
// the next instance is built.
bool& ResidualsFail() {
    static bool fail = false;
    return fail;
}

// A failed evaluation returns before it writes xdot, so the derivative keeps its former value.
int32_t Residuals(ModelContext* sd) {
    if (ResidualsFail()) return 1;
    sd->xdot.raw[0] = -sd->x.raw[0];
    return 0;
}

int32_t StartValues(ModelContext* sd) {
    sd->x.raw[0] = 1.0;
    return 0;
}

void Sizes(ModelAllocator, ModelSizes* s) {
    s->states = 1;
    s->homotopyIndex = -1;
}

void Functions(ModelFunctionTable* t) {
    t->residuals = Residuals;
    t->startValues = StartValues;
}

void QuietLogger(void*, int32_t, const char*, const char*, RuntimeRecord*) {}

// Holds an instance after its consistent start but without an integrator, which only Integrate
// creates. Copying is deleted because the destructor frees the instance.
struct Decay {
    Decay() {
        SolverInstanceCreate(&instance, 0, nullptr, QuietLogger);
        SimulationSettings settings{};
        SimulationSettingsDefaults(&settings);
        settings.effJac = 0; // dense linear solver
        SolverInstanceSetSettings(instance, &settings);
        EnterInitialization(instance);
        ConsistentStart(instance);
    }
    ~Decay() {
        // Clears the switch if a case has set it, so the next Decay starts with working residuals.
        ResidualsFail() = false;
        SolverInstanceFree(instance);
    }
    Decay(const Decay&) = delete;
    Decay& operator=(const Decay&) = delete;
    // The target t is an absolute time. A failed ASSERT leaves only this function, not the test
    // that called it.
    void Integrate(double t) {
        ASSERT_EQ(SetupIntegrator(instance), 1);
        ASSERT_EQ(StepTo(instance, 1, t), 1);
    }
    double Y() const { return NV_Ith_S(instance->y, 0); }
    SolverInstance* instance = nullptr;
};

TEST(StepServices, TimeEventNeedsReinitNamesEveryReasonToRestart) {
    // At the step end y = e^-t, the derivatives before and after the event equal, ydot = -y: nothing changed.
    struct Case {
        const char* name;
        void (*arrange)(SolverInstance*);
        int32_t changed;
        bool jumped;
    } cases[] = {
        {"nothing changed", [](SolverInstance*) {}, 0, false},
        {"terminal", [](SolverInstance* s) { s->sd.runtime.terminalFlag = 1; }, 1, false},
        {"states re-initialised", [](SolverInstance* s) { s->sd.runtime.reinitDone = 1; }, 1, false},
        {"derivative jumped at the event", [](SolverInstance* s) { NV_Ith_S(s->xdotAfterEvent, 0) += 1.0; }, 1, true},
        {"step-end derivative differs", [](SolverInstance* s) { NV_Ith_S(s->ydot, 0) *= 2.0; }, 1, true},
        {"step-end evaluation fails", [](SolverInstance*) { ResidualsFail() = true; }, 1, true},
        {"state event pending", [](SolverInstance* s) { s->stateEventPending = 1; }, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decay decay;
        decay.Integrate(0.5);
        SolverInstance* s = decay.instance;
        const double y = decay.Y();
        s->tStepEnd = 0.5;
        // Equal slopes on both sides of the event, and a ydot equal to what the residuals return,
        // form the base case with result 0; an arrange step then disturbs it. With y near 0.607,
        // doubling ydot leaves about -1.213 against an evaluated -0.607.
        NV_Ith_S(s->xdotBeforeEvent, 0) = NV_Ith_S(s->xdotAfterEvent, 0) = -y;
        NV_Ith_S(s->ydot, 0) = -y;
        s->stateJumped[0] = 0;
        c.arrange(s);
        EXPECT_EQ(TimeEventNeedsReinit(s), c.changed);
        EXPECT_EQ(s->stateJumped[0] != 0, c.jumped);
        // This also holds for the case that set the flag to 1, so the call consumes it.
        EXPECT_EQ(s->sd.runtime.reinitDone, 0);
        if (!s->sd.runtime.terminalFlag) {
            EXPECT_EQ(s->t, 0.5);
            if (!ResidualsFail()) {
                EXPECT_DOUBLE_EQ(NV_Ith_S(s->xdotLeft, 0), -y) << "evaluated at the step end";
            }
        }
    }
}

TEST(StepServices, ReinitIntegratorRestartsFromTheCurrentStates) {
    Decay decay;
    decay.Integrate(0.5);
    SolverInstance* s = decay.instance;
    int steps = 0;
    CVodeGetNumSteps(s->cvodeMem, &steps);
    EXPECT_GT(steps, 0);
    // From 2 at t = 0.5 the exact value at 0.8 is 2e^-0.3, about 1.482; carrying on from the old
    // state would give about 0.449.
    NV_Ith_S(s->y, 0) = 2.0;
    EXPECT_EQ(ReinitIntegrator(s), 0);
    CVodeGetNumSteps(s->cvodeMem, &steps);
    EXPECT_EQ(steps, 0);
    ASSERT_EQ(StepTo(s, 1, 0.8), 1);
    EXPECT_NEAR(decay.Y(), 2.0 * exp(-0.3), 1e-4);
}

TEST(StepServices, CollectSolverStatisticsReadsTheIntegratorOnlyOnceItExists) {
    Decay decay;
    SolverStatistics& statistics = decay.instance->statistics;
    // Starting from 7 shows that the call overwrites the counters even while there is no
    // integrator.
    statistics.lastOrder = statistics.decompositions = statistics.eliminations = statistics.codeGenerations = 7;
    CollectSolverStatistics(decay.instance);
    EXPECT_EQ(statistics.lastOrder, 0);
    EXPECT_EQ(statistics.decompositions, 0);
    EXPECT_EQ(statistics.eliminations, 0);
    EXPECT_EQ(statistics.codeGenerations, 0);
    decay.Integrate(0.8);
    CollectSolverStatistics(decay.instance);
    int order = 0;
    CVodeGetLastOrder(decay.instance->cvodeMem, &order);
    EXPECT_EQ(statistics.lastOrder, order);
    EXPECT_GE(statistics.lastOrder, 1);
    EXPECT_GE(statistics.decompositions, 1);
    EXPECT_EQ(statistics.codeGenerations, 0);
}

// Built without Decay, whose constructor would already have run a consistent start, so the failure
// switch has to be cleared by hand.
TEST(StepServices, ConsistentStartAfterTheInitializationSection) {
    SolverInstance* instance = nullptr;
    ASSERT_EQ(SolverInstanceCreate(&instance, 0, nullptr, QuietLogger), 1);
    SimulationSettings settings{};
    SimulationSettingsDefaults(&settings);
    SolverInstanceSetSettings(instance, &settings);
    ASSERT_EQ(EnterInitialization(instance), 1);
    instance->sd.x.raw[0] = 0.25;
    EXPECT_EQ(SolverInstanceConsistentStart(instance), 1);
    EXPECT_EQ(instance->result, 1);
    EXPECT_EQ(instance->sd.xdot.raw[0], -0.25) << "the model evaluated at the start";
    ResidualsFail() = true;
    EXPECT_NE(SolverInstanceConsistentStart(instance), 1);
    ResidualsFail() = false;
    SolverInstanceFree(instance);
}

// Sharing some bits is not enough: 0b1010 has one bit of 0b0110 but lacks the other, which gives
// 0. Asking for no bits gives 1.
TEST(StepServices, MaskContainsEveryBit) {
    struct {
        int32_t mask, bits, result;
    } cases[] = {{0b1010, 0b1000, 1}, {0b1010, 0b1010, 1}, {0b1010, 0b0110, 0}, {0b1010, 0, 1}, {0, 1, 0}, {-1, 0x40000000, 1}};
    for (const auto& c : cases) EXPECT_EQ(MaskContains(c.mask, c.bits), c.result) << c.mask << " " << c.bits;
}

}  // namespace

// Stands outside the unnamed namespace because it needs external linkage for the runtime to find
// it.
extern "C" const ModelBinding vekModelBinding = {
    "{00000000-0000-0000-0000-000000000000}", "StepServicesTestModel", Sizes, Functions, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,
};
