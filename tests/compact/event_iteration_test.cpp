// Event location, the event iteration and its failures, and the input-derivative estimator, through the
// FMI functions of a probe library whose ramp crosses its threshold inside a step.
#include <cmath>
#include <limits>

#include "compact_fixture.h"
#include "event_probe/library_dimensions.h"

using namespace event_probe;

namespace {

class EventIteration : public CompactInstanceTest {
protected:
    EventIteration() : CompactInstanceTest(EVENT_PROBE_LIBRARY, kEventProbeGuid) {}

    // Both lines of a failed step: the specific text first, then the generic "event failure".
    void expectFailureLines(const std::string& specific) {
        const int first = loggedAt("[fmi2DoStep]: " + specific);
        int second = -1;
        for (size_t i = 0; i < loggedLines().size() && second < 0; ++i)
            if (loggedLines()[i].text.find("]: Simulation terminated at t=") != std::string::npos &&
                loggedLines()[i].text.ends_with(": event failure\n"))
                second = static_cast<int>(i);
        EXPECT_GE(first, 0) << allLogged();
        EXPECT_GT(second, first) << allLogged();
    }
};

}  // namespace

TEST_F(EventIteration, TheCrossingIsLocatedInsideTheStep) {
    fmi2Component c = initialized();
    EXPECT_EQ(integer(c, kRelationState), 0);
    EXPECT_EQ(run(c, 0.0, 0.2, 2), fmi2OK);
    EXPECT_EQ(real(c, kRelation), 0.0);
    EXPECT_EQ(run(c, 0.4, 0.2, 3), fmi2OK) << allLogged();
    // Slope 1 up to the threshold 0.5 at t = 0.5, slope 2 after it.
    EXPECT_NEAR(real(c, kRamp), 0.5 + 2 * (1.0 - 0.5), 1e-9);
    EXPECT_EQ(real(c, kRelation), 1.0);
    EXPECT_EQ(real(c, kEvents), 1.0);
    EXPECT_EQ(integer(c, kRelationState), 1);
    EXPECT_EQ(integer(c, kPreviousState), 1);
    EXPECT_EQ(integer(c, kRelationIndex), positions::Index(kRelation));
}

TEST_F(EventIteration, FailuresOfTheIterationAreLoggedBeforeTheEventFailure) {
    struct Case {
        double fault;
        const char* specific;
    };
    const Case cases[] = {
        {kRestless, "maximum number of event iterations reached (100) at t=0.500000"},
        {kDerivativeNaN, "index-1 and derivative evaluation failure on event at t=0.500000"},
        {kVariableNaN, "undefined value encountered during execution of RunEvents at t=0.500000"},
        {kStoreFailure, "Simulation terminated at t=5.0000000"},
    };
    for (const Case& k : cases) {
        loggedLines().clear();
        fmi2Component c = initialized();
        ASSERT_EQ(setReal(c, kFault, k.fault), fmi2OK);
        EXPECT_EQ(run(c, 0.0, 0.2, 5), fmi2Error);
        expectFailureLines(k.specific);
        EXPECT_NE(loggedAt("[fmi2DoStep]: Simulation terminated at t=5.0000000"), -1);  // the located time
        if (k.fault == kRestless) {
            EXPECT_EQ(real(c, kPasses), 101.0);  // 100 evaluations, 101 passes
        }
        if (k.fault == kStoreFailure) {
            EXPECT_NE(allLogged().find("probe identifier 2 must be integer valued\n"), std::string::npos);
            EXPECT_NE(allLogged().find("event failure\n"), std::string::npos);
        }
        release(c);
    }
}

TEST_F(EventIteration, BadRelationsAndUndefinedValuesFailTheEventAtTheStepStart) {
    fmi2Component c = initialized();
    ASSERT_EQ(setInteger(c, kRelationIndex, 0), fmi2OK);
    ASSERT_EQ(setInteger(c, kSignMode, 0), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2Error);
    expectFailureLines("internal error: bad event at t=0.000000");
    EXPECT_NE(loggedAt("[fmi2DoStep]: Simulation terminated at t=0.0000000000000000e+00: event failure\n"), -1);

    // A relation index beyond the vector is refused the same way, never read.
    loggedLines().clear();
    fmi2Component d = initialized("other");
    ASSERT_EQ(setInteger(d, kRelationIndex, 1 << 30), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(d, 0.0, 0.1, fmi2True), fmi2Error);
    expectFailureLines("internal error: bad event at t=0.000000");

    // An undefined input alone moves no relation: no event iteration, and the step goes on with it.
    loggedLines().clear();
    fmi2Component e = initialized("third");
    ASSERT_EQ(setReal(e, kSampled, std::numeric_limits<double>::quiet_NaN()), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(e, 0.0, 0.1, fmi2True), fmi2OK) << allLogged();

    // Moved across the threshold between steps, the event iteration at the step start meets it.
    ASSERT_EQ(setReal(e, kRamp, 1.0), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(e, 0.1, 0.1, fmi2True), fmi2Error);
    expectFailureLines("undefined value encountered on entry into RunEvents at t=0.100000");
}

TEST_F(EventIteration, AFailingInitialEventLogsItsTextBeforeErrorRunningEvents) {
    fmi2Component c = instantiate();
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(setReal(c, kFault, kStoreFailure), fmi2OK);
    EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2Error);
    const int specific = loggedAt("[fmi2ExitInitializationMode]: Simulation terminated at t=0.0000000000000000e+00: "
                                  "probe identifier 2 must be integer valued\n");
    const int generic = loggedAt("[fmi2ExitInitializationMode]: Simulation terminated at t=0.0000000000000000e+00: "
                                 "error running events\n");
    EXPECT_GE(specific, 0) << allLogged();
    EXPECT_GT(generic, specific) << allLogged();
}

TEST_F(EventIteration, EstimatesAreSlopesOverTheLastCommunicationPoints) {
    fmi2Component c = initialized();
    const double h = 0.1;
    for (int k = 0; k < 6; ++k) {
        const double t = k * h;
        ASSERT_EQ(setReal(c, kSampled, t * t), fmi2OK);
        ASSERT_EQ(fmi.fmi2DoStep(c, t, h, fmi2True), fmi2OK) << allLogged();
        // The second-order backward difference is exact for a parabola once three points are known.
        if (k >= 2) {
            EXPECT_NEAR(real(c, kEstimate), 2 * t, 1e-9) << t;
        } else if (k == 1) {
            EXPECT_NEAR(real(c, kEstimate), t, 1e-9);  // first-order against the initial sample
        }
    }
    // History: newest sample at the last communication point, the one before it behind.
    EXPECT_NEAR(real(c, kHistory), 0.5, 1e-12);
    EXPECT_NEAR(real(c, kOlderSample), 0.4, 1e-12);
}
