// Instance life cycle and state machine of the common runtime, through the FMI functions of the test model.
#include <stdlib.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frame_instance.h"
#include "vek_value_reference.h"

namespace {

// The table test compares these texts with the logged message as a whole, so line breaks count:
// this one ends with a newline, while kSetupAfterInit has one in the middle and none at the end.
constexpr const char* kSetupAfterError =
    "The function fmi2SetupExperiment was called after an error occurred. This is not conform to the fmi2 "
    "specification.\n";
constexpr const char* kSetupAfterInit =
    "The function fmi2SetupExperiment was called after initialization. This is not conform to the fmi2 "
    "specification.\nThe function call is ignored.";
constexpr const char* kEnterWrongTime =
    "The function fmi2EnterInitializationMode is called at the wrong time. This is not conform to the fmi2 "
    "specification.";
constexpr const char* kNoSetup =
    "The function fmi2SetupExperiment was not called before initialization phase. This is not conform to the fmi2 "
    "specification.\nA start time of 0 is used.";
constexpr const char* kExitWrongTime =
    "The function fmi2ExitInitializationMode is called at the wrong time. This is not conform to the fmi2 "
    "specification.";
constexpr const char* kStepAfterError = "fmi2DoStep: An error occurred in a previous call. Unable to proceed.";
constexpr const char* kStepNotAtStart = "fmi2DoStep: First communication time != tStart from fmi2SetExperimentSettings";
constexpr const char* kStepNoInit = "fmi2DoStep: fmi2DoStep is called without initialization sequence before.";
constexpr const char* kCancel = "fmi2CancelStep: The call is only allowed for asynchronuous fmi2DoStep calls.";
constexpr const char* kDoStepStatusNotKept =
    "fmi2GetStatus: The status fmi2DoStepStatus is not kept: fmi2DoStep always completes before it returns.";
constexpr const char* kLastTimeNotKept =
    "fmi2GetRealStatus: The status fmi2LastSuccessfulTime is not kept: fmi2DoStep always completes before it returns.";
constexpr const char* kBooleanStatusNotKept =
    "fmi2GetBooleanStatus: The status fmi2DoStepStatus is not kept: fmi2DoStep always completes before it returns.";
constexpr const char* kDirectional = "fmi2GetDirectionalDerivative: Function is not supported";
constexpr const char* kOutputDerivatives = "fmi2GetRealOutputDerivatives(): : Function is not supported!";
constexpr const char* kResetFailed = "Error in fmi2Reset: The slave could not be reinstantiated";

// Builds an instance in slave state 0 .. 6.
std::unique_ptr<TestInstance> InState(int state) {
    // The instance name selects what the test model does: "validStep:terminate" makes its first
    // step return fmi2Discard, which is the way into state 6, while "plain" lets the step succeed.
    auto instance = std::make_unique<TestInstance>(state == 6 ? "validStep:terminate" : "plain");
    // Each later line starts from ok, so after a null component or a failed call the remaining
    // calls are skipped rather than made on an unusable instance.
    bool ok = instance->component != nullptr;
    // State 5 is entered through a refused set-up, with the stop time of 5 s before the start time
    // of 10 s. The lines below exclude state 5 because their calls would fail after it.
    if (state == 5) ok = ok && instance->Setup(10.0, 5.0) == fmi2Error;
    // The conditions add up, so a higher state passes through the lower ones. State 4, for
    // example, runs Setup, Enter, Exit, Step(0.0) and Terminate; state 6 runs the first three and
    // then the step that is discarded.
    if (state >= 1 && state != 5) ok = ok && instance->Setup() == fmi2OK && instance->Enter() == fmi2OK;
    if (state >= 2 && state != 5) ok = ok && instance->Exit() == fmi2OK;
    if (state == 3 || state == 4) ok = ok && instance->Step(0.0) == fmi2OK;
    if (state == 4) ok = ok && instance->Terminate() == fmi2OK;
    if (state == 6) ok = ok && instance->Step(0.0) == fmi2Discard;
    // A failed expectation does not leave the function, so the caller still gets the instance and
    // its own checks run on an instance in the wrong state; look at this failure first.
    EXPECT_TRUE(ok) << "could not reach state " << state;
    // Drops what the way into the state has logged, so that a test can count the messages of its
    // own call from zero.
    instance->log->Clear();
    return instance;
}

// What can be told of the slave state without other effects: "0", "1-4", "5" or "6".
std::string Probe(TestInstance& instance) {
    fmi2Boolean terminated = fmi2False;
    EXPECT_EQ(TestModel().fmi2GetBooleanStatus(instance.component, fmi2Terminated, &terminated), fmi2OK);
    // Has to be decided before the set-up below: in state 6 a set-up answers fmi2Warning just as
    // in states 1 to 4, so the two could not be told apart by it.
    if (terminated) return "6";
    // In state 0 this is a real set-up with the default times, and in the other states it logs a
    // message. Check or clear the log before probing, and do not expect the missing set-up warning
    // from an instance probed in state 0.
    switch (instance.Setup()) {
    case fmi2OK: return "0";
    case fmi2Error: return "5";
    case fmi2Warning: return "1-4";
    default: return "?";
    }
}

std::string ProbeName(int state) {
    if (state == 0 || state == 5 || state == 6) return std::to_string(state);
    // States 1 to 4 share one name because a set-up answers the same in each of them. A move
    // within this group, such as from 1 to 2 by leaving initialization, is therefore not seen by
    // the table test.
    return "1-4";
}

struct Expectation {
    fmi2Status status;
    const char* message; // the one message of the call, or null for none
    const char* after;   // Probe() afterwards; null: the state is unchanged
};

struct CallCase {
    const char* name;
    std::function<fmi2Status(TestInstance&)> call;
    // Indexed by the state number given to InState. Write out seven entries: a shorter list still
    // compiles, and the missing ones become fmi2OK with no message and an unchanged state.
    std::array<Expectation, 7> byState;
};

const Expectation kOkUnchanged{fmi2OK, nullptr, nullptr};

std::vector<CallCase> CallCases() {
    // The lambdas below capture this by reference and run after the function has returned. That
    // works because it refers to the static library in TestModel(); a local copy would leave them
    // dangling.
    const Fmi2Library& fmi = TestModel();
    const Expectation warnCancel{fmi2Warning, kCancel, nullptr};
    const Expectation warnDerivatives{fmi2Warning, kOutputDerivatives, nullptr};
    // The refused call moves the instance to the error state from everywhere, state 6 included, so
    // fmi2Terminated must read false afterwards or Probe() would still answer "6".
    const Expectation directional{fmi2Error, kDirectional, "5"};
    // Steps never run asynchronously: the status queries answer fmi2Discard and say so.
    const Expectation discard{fmi2Discard, kDoStepStatusNotKept, nullptr};
    const Expectation discardTime{fmi2Discard, kLastTimeNotKept, nullptr};
    const Expectation discardBoolean{fmi2Discard, kBooleanStatusNotKept, nullptr};
    // A reset leads back to state 0 from each of the seven states, also from the error state and
    // after a stop by the model.
    const Expectation reset{fmi2OK, nullptr, "0"};
    // Entering initialization at the wrong time returns an error but leaves the state alone, so an
    // instance in state 3 still probes as "1-4". Leaving initialization at the wrong time, on the
    // next line, does move it to state 5.
    const Expectation enterWrong{fmi2Error, kEnterWrongTime, nullptr};
    const Expectation exitWrong{fmi2Error, kExitWrongTime, "5"};
    // Used for states 0, 1, 4 and 6. States 2 and 3 accept the step, and state 5 answers with
    // kStepAfterError instead. State 3 accepts a step from 0 although one from 0 has already been
    // done, so the start time is checked for the first step and not for this one.
    const Expectation stepNoInit{fmi2Error, kStepNoInit, "5"};
    // State 6 shares this answer with states 1 to 4, which is why Probe() asks for fmi2Terminated
    // first.
    const Expectation setupIgnored{fmi2Warning, kSetupAfterInit, nullptr};
    return {
        {"fmi2SetupExperiment", [](TestInstance& i) { return i.Setup(); },
         {{kOkUnchanged, setupIgnored, setupIgnored, setupIgnored, setupIgnored, {fmi2Error, kSetupAfterError, "5"},
           setupIgnored}}},
        {"fmi2EnterInitializationMode", [](TestInstance& i) { return i.Enter(); },
         {{{fmi2OK, kNoSetup, "1-4"}, enterWrong, enterWrong, enterWrong, enterWrong, enterWrong, enterWrong}}},
        {"fmi2ExitInitializationMode", [](TestInstance& i) { return i.Exit(); },
         {{exitWrong, {fmi2OK, nullptr, "1-4"}, exitWrong, exitWrong, exitWrong, exitWrong, exitWrong}}},
        {"fmi2DoStep", [](TestInstance& i) { return i.Step(0.0); },
         {{stepNoInit, stepNoInit, kOkUnchanged, kOkUnchanged, stepNoInit, {fmi2Error, kStepAfterError, "5"},
           stepNoInit}}},
        {"fmi2Terminate", [](TestInstance& i) { return i.Terminate(); },
         {{kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged}}},
        {"fmi2CancelStep", [&fmi](TestInstance& i) { return fmi.fmi2CancelStep(i.component); },
         {{warnCancel, warnCancel, warnCancel, warnCancel, warnCancel, warnCancel, warnCancel}}},
        {"fmi2GetDirectionalDerivative",
         [&fmi](TestInstance& i) {
             // Null arrays with counts of zero are enough, because the expected answer is the
             // refusal itself and there is nothing to read or write.
             return fmi.fmi2GetDirectionalDerivative(i.component, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         {{directional, directional, directional, directional, directional, directional, directional}}},
        {"fmi2GetRealOutputDerivatives",
         [&fmi](TestInstance& i) { return fmi.fmi2GetRealOutputDerivatives(i.component, nullptr, 0, nullptr, nullptr); },
         {{warnDerivatives, warnDerivatives, warnDerivatives, warnDerivatives, warnDerivatives, warnDerivatives,
           warnDerivatives}}},
        {"fmi2GetStatus",
         [&fmi](TestInstance& i) {
             // Starts with a value that differs from the expected return status, so a write of
             // that status into the output would show in the check below.
             fmi2Status value = fmi2Fatal;
             const fmi2Status status = fmi.fmi2GetStatus(i.component, fmi2DoStepStatus, &value);
             EXPECT_EQ(value, fmi2Fatal); // nothing written
             return status;
         },
         {{discard, discard, discard, discard, discard, discard, discard}}},
        {"fmi2GetRealStatus",
         [&fmi](TestInstance& i) {
             // A marker that a double holds exactly, so the comparison below can be exact and
             // shows whether the output was left untouched.
             fmi2Real value = -7.0;
             const fmi2Status status = fmi.fmi2GetRealStatus(i.component, fmi2LastSuccessfulTime, &value);
             EXPECT_EQ(value, -7.0);
             return status;
         },
         {{discardTime, discardTime, discardTime, discardTime, discardTime, discardTime, discardTime}}},
        {"fmi2GetBooleanStatus(fmi2DoStepStatus)",
         [&fmi](TestInstance& i) {
             fmi2Boolean value = 7;
             return fmi.fmi2GetBooleanStatus(i.component, fmi2DoStepStatus, &value);
         },
         {{discardBoolean, discardBoolean, discardBoolean, discardBoolean, discardBoolean, discardBoolean,
           discardBoolean}}},
        {"fmi2Reset", [&fmi](TestInstance& i) { return fmi.fmi2Reset(i.component); },
         {{reset, reset, reset, reset, reset, reset, reset}}},
        {"fmi2SetDebugLogging",
         [&fmi](TestInstance& i) { return fmi.fmi2SetDebugLogging(i.component, fmi2True, 0, nullptr); },
         {{kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged, kOkUnchanged}}},
    };
}

TEST(FrameLifecycle, EveryCallInEveryStateAnswersAndMovesAsDocumented) {
    // The 13 calls in 7 states make 91 combinations. Each one gets a new instance, because many of
    // the calls move the state and would spoil the next combination.
    for (const CallCase& callCase : CallCases()) {
        for (int state = 0; state <= 6; ++state) {
            SCOPED_TRACE(std::string(callCase.name) + " in state " + std::to_string(state));
            auto instance = InState(state);
            const Expectation& expected = callCase.byState[state];
            EXPECT_EQ(callCase.call(*instance), expected.status);
            if (expected.message) {
                // An assertion rather than an expectation, because the next lines read the first
                // message. If it fails, the test ends here and the remaining combinations are not
                // run.
                ASSERT_EQ(instance->log->messages.size(), 1u);
                EXPECT_EQ(instance->log->messages[0].message, expected.message);
                // A call can succeed and still log: fmi2EnterInitializationMode in state 0 returns
                // fmi2OK while its message about the missing set-up carries fmi2Warning. Otherwise
                // the message has the status that the call returns.
                EXPECT_EQ(instance->log->messages[0].status, expected.status == fmi2OK ? fmi2Warning : expected.status);
            } else {
                // The text after the operator is evaluated when the expectation fails, and then
                // the list has at least one message, so reading the first one is in range.
                EXPECT_TRUE(instance->log->messages.empty()) << instance->log->messages[0].message;
            }
            // Comes after the log checks, since Probe() itself makes a set-up call that logs in
            // most states.
            EXPECT_EQ(Probe(*instance), expected.after ? expected.after : ProbeName(state));
        }
    }
}

TEST(FrameLifecycle, TerminatedStatusTellsWhetherTheModelAskedToStop) {
    for (int state = 0; state <= 6; ++state) {
        auto instance = InState(state);
        // Neither fmi2True nor fmi2False, so the comparison below also shows that the call has
        // written its output.
        fmi2Boolean value = 7;
        EXPECT_EQ(TestModel().fmi2GetBooleanStatus(instance->component, fmi2Terminated, &value), fmi2OK);
        // State 4 is expected to read false: a run ended by the master through fmi2Terminate does
        // not count as terminated here, while a stop asked for by the model does.
        EXPECT_EQ(value, state == 6 ? fmi2True : fmi2False) << "state " << state;
    }
}

TEST(FrameLifecycle, FirstStepMustBeginExactlyAtTheStartTime) {
    TestInstance instance("plain");
    ASSERT_TRUE(instance.Initialize());
    instance.log->Clear();
    // The set-up gave 0 as the start time, and a first step beginning 1e-15 s later is already
    // refused: the two times are compared without a tolerance.
    EXPECT_EQ(instance.Step(1e-15), fmi2Error);
    ASSERT_EQ(instance.log->messages.size(), 1u);
    EXPECT_EQ(instance.log->messages[0].message, kStepNotAtStart);
    EXPECT_EQ(Probe(instance), "5");
}

TEST(FrameLifecycle, WithoutSetupTheFirstStepBeginsAtZero) {
    TestInstance instance("plain");
    // Succeeds despite the missing set-up; the model falls back to a start time of 0 and says so
    // in a warning.
    EXPECT_EQ(instance.Enter(), fmi2OK);
    EXPECT_TRUE(instance.log->Has(kNoSetup));
    EXPECT_EQ(instance.Exit(), fmi2OK);
    // Because the first step has to begin exactly at the start time, its success shows that the
    // fallback really is 0.
    EXPECT_EQ(instance.Step(0.0), fmi2OK);
}

// An undefined stop time is ignored (here 0 s, which would lie before the start) while the tolerance and start
// time apply: the instance starts at 2 s and runs as far as the master steps, past the default stop time of
// 1 s. The model's x' = -x with x = 1 at the start gives x = exp(-(t - 2)).
TEST(FrameLifecycle, SetupWithoutStopTimeIsAccepted) {
    TestInstance instance("plain");
    EXPECT_EQ(TestModel().fmi2SetupExperiment(instance.component, fmi2True, 1e-7, 2.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(instance.Enter(), fmi2OK);
    EXPECT_EQ(instance.Exit(), fmi2OK);
    // The default size of 0.1 s takes the instance to 2.1 s, where the next step of 3 s begins;
    // together they end at 5.1 s, which is 3.1 s after the start.
    EXPECT_EQ(instance.Step(2.0), fmi2OK);
    EXPECT_EQ(instance.Step(2.1, 3.0), fmi2OK);
    const fmi2ValueReference x = vek::EncodeValueReferenceAt(vek::kContinuousOutput, 0);
    fmi2Real value = 0.0;
    EXPECT_EQ(TestModel().fmi2GetReal(instance.component, &x, 1, &value), fmi2OK);
    EXPECT_NEAR(value, std::exp(-3.1), 1e-6); // the state at 5.1 s: no stop time cut the steps short
    // The one message: the tolerance of the set-up applies, and the block tolerance goes below it.
    ASSERT_EQ(instance.log->messages.size(), 1u);
    EXPECT_EQ(instance.log->messages[0].status, fmi2Warning);
    // The set-up passed 1e-7, and the warning names it as the block tolerance before the reduction
    // to a tenth, 1e-8. This shows that the tolerance was taken over although the stop time was
    // left undefined.
    EXPECT_EQ(instance.log->messages[0].message,
              "CVODE Warning: The tolerance for solving implicit blocks (1e-07) must be smaller than absolute and "
              "relative tolerance. It is reduced to 1e-08.");
}

// A step that ends past the stop time ends the run at the stop time: it is not reported as complete, the
// outputs hold the state at the stop time (x = exp(-1)), and the instance counts as terminated. A step that ends
// at the stop time up to rounding is complete.
TEST(FrameLifecycle, AStepPastTheStopTimeEndsTheRunThere) {
    const fmi2ValueReference x = vek::EncodeValueReferenceAt(vek::kContinuousOutput, 0);
    fmi2Real value = 0.0;
    TestInstance rounded("plain");
    ASSERT_EQ(rounded.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
    ASSERT_EQ(rounded.Enter(), fmi2OK);
    ASSERT_EQ(rounded.Exit(), fmi2OK);
    double t = 0.0;
    // Each step starts at the running sum, as a master would do it. The last one ends at
    // 0.9999999999999999 s instead of 1 s and still has to return fmi2OK.
    for (int k = 0; k < 10; ++k, t += 0.1) ASSERT_EQ(rounded.Step(t, 0.1), fmi2OK) << "step " << k;
    EXPECT_NE(t, 1.0); // ten sums of 0.1 miss 1 by rounding

    TestInstance past("plain");
    ASSERT_EQ(past.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
    ASSERT_EQ(past.Enter(), fmi2OK);
    ASSERT_EQ(past.Exit(), fmi2OK);
    // 0.75 and 0.5 are exact in binary, so the end of the next step is exactly 1.25 and can be
    // quoted in the expected message.
    ASSERT_EQ(past.Step(0.0, 0.75), fmi2OK);
    past.log->Clear();
    // The step covers the 0.25 s up to the stop time and leaves out the rest. It therefore answers
    // fmi2Discard, not fmi2Error, and logs a warning.
    EXPECT_EQ(past.Step(0.75, 0.5), fmi2Discard);
    ASSERT_EQ(past.log->messages.size(), 1u);
    EXPECT_EQ(past.log->messages[0].status, fmi2Warning);
    EXPECT_EQ(past.log->messages[0].message,
              "fmi2DoStep: The communication step ends at 1.25 s, after the stop time; the simulation ended at the "
              "stop time (1 s).");
    EXPECT_EQ(TestModel().fmi2GetReal(past.component, &x, 1, &value), fmi2OK);
    // The tolerance separates the two possible ends clearly: x is about 0.368 at 1 s and would be
    // about 0.287 at 1.25 s.
    EXPECT_NEAR(value, std::exp(-1.0), 1e-6);
    // The same state as after a stop asked for by the model, so later steps are refused until a
    // reset.
    EXPECT_EQ(Probe(past), "6");

    // An end a hair past the stop time is told apart from it in the message.
    TestInstance hair("plain");
    ASSERT_EQ(hair.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
    ASSERT_EQ(hair.Enter(), fmi2OK);
    ASSERT_EQ(hair.Exit(), fmi2OK);
    ASSERT_EQ(hair.Step(0.0, 0.75), fmi2OK);
    hair.log->Clear();
    // Ends about 1e-6 s past the stop time, which is too far to count as rounding. With six
    // significant digits both times in the message would read 1, hence the long number in the
    // expected text.
    EXPECT_EQ(hair.Step(0.75, 0.25 + 1e-6), fmi2Discard);
    ASSERT_EQ(hair.log->messages.size(), 1u);
    EXPECT_EQ(hair.log->messages[0].message,
              "fmi2DoStep: The communication step ends at 1.0000009999999999 s, after the stop time; the simulation "
              "ended at the stop time (1 s).");
}

TEST(FrameLifecycle, StopBeforeStartIsReportedWithBothTimes) {
    TestInstance instance("plain");
    // The arguments are start and then stop, so the run would end 5 s before it begins. The
    // message names the stop time first, both with six decimals.
    EXPECT_EQ(instance.Setup(10.0, 5.0), fmi2Error);
    ASSERT_EQ(instance.log->messages.size(), 1u);
    EXPECT_EQ(instance.log->messages[0].message,
              "The defined stop time (5.000000 s) is smaller than start time (10.000000 s)! This is not conform to "
              "the fmi2 specification.");
    EXPECT_EQ(Probe(instance), "5");
}

TEST(FrameLifecycle, ResetAfterAnErrorStartsOverWithoutTheSetupWarning) {
    TestInstance instance("plain");
    ASSERT_TRUE(instance.Initialize());
    // Used to reach the error state: the set-up started the run at 0, so a first step from 0.5 is
    // refused.
    ASSERT_EQ(instance.Step(0.5), fmi2Error);
    EXPECT_EQ(TestModel().fmi2Reset(instance.component), fmi2OK);
    instance.log->Clear();
    EXPECT_EQ(instance.Enter(), fmi2OK); // the component still counts the set-up as done
    // A reset takes the state back to 0 but keeps the record that a set-up was made, so the master
    // is not warned for going straight to initialization.
    EXPECT_FALSE(instance.log->Has(kNoSetup));
    EXPECT_EQ(instance.Exit(), fmi2OK);
    EXPECT_EQ(instance.Step(0.0), fmi2OK); // default start time again
}

TEST(FrameLifecycle, ResetAfterAFailedSetupStillWantsTheSetup) {
    TestInstance instance("plain");
    ASSERT_EQ(instance.Setup(10.0, 5.0), fmi2Error);
    EXPECT_EQ(TestModel().fmi2Reset(instance.component), fmi2OK);
    instance.log->Clear();
    EXPECT_EQ(instance.Enter(), fmi2OK);
    // The counterpart of the test above: a set-up that was refused is not recorded as made, so
    // after the reset the warning appears and the start time of 0 is used.
    EXPECT_TRUE(instance.log->Has(kNoSetup));
}

struct FailingCallCase {
    // Selects the failure, as the test model reads its behavior from the instance name.
    const char* instanceName;
    std::function<fmi2Status(TestInstance&)> call;
    // Null when the case checks the returned status and the state but no particular text.
    const char* message;
};

TEST(FrameLifecycle, FailuresOfTheModelEndInTheErrorStateWithTheirMessage) {
    const FailingCallCase cases[] = {
        // Outputs that fail at the end of the step fail it; the model's own messages are all there is to say.
        {"outputs:failLater", [](TestInstance& i) { return i.Step(0.0); }, nullptr},
        {"freeExternalObjects:fail", [](TestInstance& i) { return i.Terminate(); },
         "fmi2Terminate: Error during termination of the model."},
    };
    for (const FailingCallCase& c : cases) {
        SCOPED_TRACE(c.instanceName);
        TestInstance instance(c.instanceName);
        // Has to succeed for each case: the selected failures are meant to show up later, in the
        // step or in fmi2Terminate, and not during initialization.
        ASSERT_TRUE(instance.Initialize());
        instance.log->Clear();
        EXPECT_EQ(c.call(instance), fmi2Error);
        if (c.message) {
            EXPECT_TRUE(instance.log->Has(c.message));
        }
        // For fmi2Terminate this differs from the table, where a successful call leaves the state
        // as it was; when the model fails during termination, the instance goes to the error
        // state.
        EXPECT_EQ(Probe(instance), "5");
    }
}

TEST(FrameLifecycle, ModelStopMakesTheStepDiscardAndTheNextOneFail) {
    TestInstance instance("validStep:terminate");
    ASSERT_TRUE(instance.Initialize());
    EXPECT_EQ(instance.Step(0.0), fmi2Discard);
    EXPECT_EQ(Probe(instance), "6");
    // Probe() has just logged the warning of an ignored set-up, which would otherwise stay in the
    // log next to the message of the step below.
    instance.log->Clear();
    // The step would continue at the right time, 0.1 s, but it is refused because the run is over.
    // By the table this also moves the instance from state 6 to the error state.
    EXPECT_EQ(instance.Step(0.1), fmi2Error);
    EXPECT_TRUE(instance.log->Has(kStepNoInit));
    // Still accepted after the refused step, so a master can always end with fmi2Terminate after a
    // model stop.
    EXPECT_EQ(instance.Terminate(), fmi2OK);
}

struct RefusedInstantiation {
    const char* guid;
    fmi2Type type;
    // A string rather than a pointer, because two of the texts are put together at run time from
    // the GUID of the model.
    std::string message;
};

TEST(FrameLifecycle, WrongGuidOrTypeYieldsNoInstanceAndOneFatalMessage) {
    const std::string own = kTestModelGuid;
    const RefusedInstantiation cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", fmi2CoSimulation,
         "The given GUID {00000000-0000-0000-0000-000000000000} is not equal to the GUID of the binary (" + own + ")!"},
        {"", fmi2CoSimulation, "The given GUID  is not equal to the GUID of the binary (" + own + ")!"},
        {kTestModelGuid, fmi2ModelExchange,
         "This FMU is a fmi2 for Co-Simulation! fmi2Instantiate was called with a wrong fmi2Type argument."},
    };
    for (const RefusedInstantiation& refused : cases) {
        // A new log for each case, so that the count of one message below is that of a single
        // refusal.
        MessageLog log;
        const fmi2CallbackFunctions callbacks = CountingCallbacks(log);
        // Calls the library directly because TestInstance always asks for fmi2CoSimulation.
        // Logging is switched off in the last argument, and the fatal message is expected all the
        // same.
        EXPECT_EQ(TestModel().fmi2Instantiate("refused", refused.type, refused.guid, kTestResources, &callbacks,
                                              fmi2False, fmi2False),
                  nullptr);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].message, refused.message);
        EXPECT_EQ(log.messages[0].status, fmi2Fatal);
        // The category is "Error" although the status is fmi2Fatal; the two are checked
        // separately.
        EXPECT_EQ(log.messages[0].category, "Error");
        EXPECT_EQ(log.messages[0].instanceName, "refused");
    }
}

// Makes slave construction fail ("early" or "late" in the construction) while it lives.
struct RefusingModel {
    // The last argument of setenv overwrites an existing value. The environment belongs to the
    // whole process, so every instance built or reset while this object lives is affected, not
    // just the one next to it.
    explicit RefusingModel(const char* when = "early") { setenv("FRAME_TEST_MODEL_REFUSE", when, 1); }
    // Removes the variable instead of restoring an earlier value, so of two nested objects the
    // inner one would already end the refusal of the outer one.
    ~RefusingModel() { unsetenv("FRAME_TEST_MODEL_REFUSE"); }
};

// Early or late, a failed construction leaves nothing allocated (the sanitizer build checks for leaks).
TEST(FrameLifecycle, FailedSlaveConstructionYieldsNoInstance) {
    for (const char* when : {"early", "late"}) {
        // Declared before the instance, so the variable is set when the constructor of
        // TestInstance asks the model for a slave.
        RefusingModel refusing(when);
        TestInstance instance("unbuildable");
        // With a null component the destructor of TestInstance skips fmi2FreeInstance, so whatever
        // a late failure had already built must have been released by the model itself.
        EXPECT_EQ(instance.component, nullptr);
        ASSERT_EQ(instance.log->messages.size(), 1u);
        EXPECT_EQ(instance.log->messages[0].message, "The Co-Simulation Slave unbuildable could not be instantiated!");
        EXPECT_EQ(instance.log->messages[0].status, fmi2Fatal);
    }
}

TEST(FrameLifecycle, FailedResetKeepsAUsableInstanceInTheErrorState) {
    TestInstance instance("plain");
    ASSERT_TRUE(instance.Initialize());
    ASSERT_EQ(instance.Step(0.0), fmi2OK);
    instance.log->Clear();
    {
        // The inner block ends the refusal right after this one reset; otherwise the later reset
        // in this test would fail too.
        RefusingModel refusing;
        EXPECT_EQ(TestModel().fmi2Reset(instance.component), fmi2Fatal);
    }
    ASSERT_EQ(instance.log->messages.size(), 1u);
    EXPECT_EQ(instance.log->messages[0].message, kResetFailed);
    EXPECT_EQ(instance.log->messages[0].status, fmi2Fatal);
    instance.log->Clear();
    // The step before the reset ended at 0.1 s, so the time fits and the refusal comes from the
    // error state, as the message confirms.
    EXPECT_EQ(instance.Step(0.1), fmi2Error);
    EXPECT_TRUE(instance.log->Has(kStepAfterError));
    EXPECT_EQ(TestModel().fmi2Reset(instance.component), fmi2OK); // a later reset works
    EXPECT_EQ(Probe(instance), "0");
}

TEST(FrameLifecycle, ConstructionBuildsTheModelContextRecords) {
    // This name makes the model report its context records in an Info message, which is expected
    // by the time initialization has been entered; the test neither leaves initialization nor
    // steps.
    TestInstance instance("startValues:records");
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    // Permutation of pair {1, 2}: position 0 exchanged with the one after 2, position 1 unchanged.
    EXPECT_TRUE(instance.log->Has(
        "Info: arrays=2:1:1 slots=-1 steps=-1 history=655360:20 perm=2,1,0:10000 records=2:6 block=der(x)"));
}

TEST(FrameLifecycle, VersionAndPlatform) {
    // Compares the characters, not the pointers. Both functions take no component, so the test
    // needs no instance.
    EXPECT_STREQ(TestModel().fmi2GetVersion(), "2.0");
    EXPECT_STREQ(TestModel().fmi2GetTypesPlatform(), "default");
}

} // namespace
