// Reading and writing Strevon's variables by value reference, with the traces and refusals.
#include <cmath>
#include <functional>
#include <limits>

#include "strevon_fixture.h"

using namespace strevon;

// Drives one Strevon instance at a time through the FMI 2 C interface and checks how values set by
// reference come back, what is traced and what is refused. An instance goes through instantiate,
// fmi2SetupExperiment and entering and leaving initialisation mode; initialized() supplies one
// past that point where a test has no interest in the way there. Log lines pile up in
// loggedLines(), so tests clear it just before the calls they judge. Setters store values, and the
// model is evaluated again when a getter next needs results, so a bad input shows up at the read
// and not at the write.
TEST_F(StrevonTest, TracesOfSettersAndGetters) {
    fmi2Component c = initialized();
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    // Drops what set-up and switching on debug logging wrote; the exact line count below would
    // fail otherwise.
    loggedLines().clear();
    const auto vr = valueReferences(kInputSpeed, kExternalTorque);
    // Both numbers are exact in binary, so the traced text is short and has no rounding tail.
    const double values[] = {2.5, -0.125};
    ASSERT_EQ(fmi.fmi2SetReal(c, vr.data(), 2, values), fmi2OK);
    double read[2];
    ASSERT_EQ(fmi.fmi2GetReal(c, vr.data(), 2, read), fmi2OK);
    // The setter traces a count line and then one line per value, the getter just the values: 1 +
    // 2 + 2 = 5 lines. They follow the order of the vr array (9 before 8), not the numeric order
    // of the references.
    const char* expected[] = {"fmi2SetReal: nvr = 2", "fmi2SetReal: #r9# = 2.5", "fmi2SetReal: #r8# = -0.125",
                              "fmi2GetReal: #r9# = 2.5", "fmi2GetReal: #r8# = -0.125"};
    // Must be an ASSERT: the loop indexes loggedLines() up to the expected count and would run
    // past the end of a shorter log.
    ASSERT_EQ(loggedLines().size(), std::size(expected)) << allLogged();
    for (size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(loggedLines()[k].text, expected[k]);
        EXPECT_EQ(loggedLines()[k].category, "log");
    }
    const fmi2ValueReference none[] = {valueReference(kTime)};  // Strevon has no Integers or Booleans: any is refused
    const int flags[] = {1};
    loggedLines().clear();
    // The call is traced before its references are checked, so the nvr line appears although the
    // call returns fmi2Error.
    EXPECT_EQ(fmi.fmi2SetInteger(c, none, 1, flags), fmi2Error);
    EXPECT_EQ(fmi.fmi2SetBoolean(c, none, 1, flags), fmi2Error);
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2SetInteger: nvr = 1"));
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2SetBoolean: nvr = 1"));
    loggedLines().clear();
    const fmi2ValueReference name = valueReference(kRecordingFileName);
    const fmi2String text = "DISABLED";
    fmi2String delivered;
    ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &text), fmi2OK);
    ASSERT_EQ(fmi.fmi2GetString(c, &name, 1, &delivered), fmi2OK);
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2SetString: nvr = 1"));
    // String traces carry the prefix s in place of r and put the text in single quotes.
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2SetString: #s30# = 'DISABLED'"));
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2GetString: #s30# = 'DISABLED'"));
}

TEST_F(StrevonTest, RefusedValueReferencesAndNullArrays) {
    // The order matters: a legal reference, then 30, which belongs to the String, then another
    // legal one. The call must stop at the middle entry, which the stored values further down rely
    // on.
    const fmi2ValueReference overRange[] = {valueReference(kSpeed), valueReference(kRecordingFileName),
                                            valueReference(kTwist)};  // a String's is no Real's
    const fmi2ValueReference anyReference[] = {valueReference(kTime)};
    const fmi2ValueReference realReference[] = {valueReference(kAuxiliaryReal)};
    // The largest unsigned 32-bit value, 4294967295. It would show up as -1 in the message if the
    // reference were handled as a signed number.
    const fmi2ValueReference hugeReference[] = {std::numeric_limits<fmi2ValueReference>::max()};
    double reals[3] = {};
    // Serves the Integer and the Boolean calls alike, since fmi2Integer and fmi2Boolean are both
    // int in FMI 2.
    int ints[1] = {};
    fmi2String strings[1] = {"x"};
    // The lambdas capture the arrays above by reference, so those arrays have to stay in scope
    // until the loop has run.
    const struct {
        std::function<fmi2Status(fmi2Component)> call;
        const char* text;
    } cases[] = {
        {[&](fmi2Component c) { return fmi.fmi2GetReal(c, overRange, 3, reals); },
         "[fmi2GetReal]: Illegal value reference 30."},
        {[&](fmi2Component c) { return fmi.fmi2SetReal(c, overRange, 3, reals); },
         "[fmi2SetReal]: Illegal value reference 30."},
        {[&](fmi2Component c) { return fmi.fmi2GetReal(c, hugeReference, 1, reals); },
         "[fmi2GetReal]: Illegal value reference 4294967295."},
        {[&](fmi2Component c) { return fmi.fmi2GetInteger(c, anyReference, 1, ints); },
         "[fmi2GetInteger]: Illegal value reference 0."},
        {[&](fmi2Component c) { return fmi.fmi2SetInteger(c, anyReference, 1, ints); },
         "[fmi2SetInteger]: Illegal value reference 0."},
        {[&](fmi2Component c) { return fmi.fmi2GetBoolean(c, anyReference, 1, ints); },
         "[fmi2GetBoolean]: Illegal value reference 0."},
        {[&](fmi2Component c) { return fmi.fmi2SetBoolean(c, anyReference, 1, ints); },
         "[fmi2SetBoolean]: Illegal value reference 0."},
        {[&](fmi2Component c) { return fmi.fmi2GetString(c, realReference, 1, strings); },
         "[fmi2GetString]: Illegal value reference 29."},
        {[&](fmi2Component c) { return fmi.fmi2SetString(c, realReference, 1, strings); },
         "[fmi2SetString]: Illegal value reference 29."},
        {[&](fmi2Component c) { return fmi.fmi2GetReal(c, nullptr, 1, reals); },
         "[fmi2GetReal]: Invalid argument vr[] = NULL."},
        {[&](fmi2Component c) { return fmi.fmi2SetReal(c, anyReference, 1, nullptr); },
         "[fmi2SetReal]: Invalid argument value[] = NULL."},
        {[&](fmi2Component c) { return fmi.fmi2GetInteger(c, nullptr, 2, ints); },
         "[fmi2GetInteger]: Invalid argument vr[] = NULL."},
        {[&](fmi2Component c) { return fmi.fmi2SetString(c, anyReference, 1, nullptr); },
         "[fmi2SetString]: Invalid argument value[] = NULL."},
        {[&](fmi2Component c) {
             const fmi2ValueReference name = valueReference(kRecordingFileName);
             // Here the array is valid and its element is null. The message names value[i]
             // literally, without the index.
             const fmi2String none = nullptr;
             return fmi.fmi2SetString(c, &name, 1, &none);
         },
         "[fmi2SetString]: Invalid argument value[i] = NULL."},
    };
    for (const auto& k : cases) {
        // A fresh instance per row keeps the error state left by one refusal from influencing the
        // next.
        fmi2Component c = initialized();
        loggedLines().clear();
        EXPECT_EQ(k.call(c), fmi2Error) << k.text;
        EXPECT_TRUE(logged("error", fmi2Error, k.text)) << allLogged();
        EXPECT_FALSE(terminated(c)) << "a refusal leaves the instance in its error state";
    }
    // The value references before a refused one are handled.
    fmi2Component c = initialized();
    // 7.0 reaches kSpeed, 8.0 meets the refused reference 30 and ends the call, so 9.0 is not
    // stored and kTwist still reads 0.0. A refused call is therefore not rolled back.
    const double stored[] = {7.0, 8.0, 9.0};
    EXPECT_EQ(fmi.fmi2SetReal(c, overRange, 3, stored), fmi2Error);
    EXPECT_EQ(real(c, kSpeed), 7.0);
    EXPECT_EQ(real(c, kTwist), 0.0);
    // With nvr 0 null arrays are fine.
    EXPECT_EQ(fmi.fmi2GetReal(c, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(fmi.fmi2SetReal(c, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(fmi.fmi2GetInteger(c, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(fmi.fmi2GetBoolean(c, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(fmi.fmi2SetBoolean(c, nullptr, 0, nullptr), fmi2OK);
}

TEST_F(StrevonTest, ParametersAreFixedOnceInitialisationEnds) {
    fmi2Component c = instantiate();
    // Writes the parameter in each phase in turn: freely before and during initialisation,
    // afterwards only with the value it already holds.
    ASSERT_EQ(setReal(c, kDamping, 900.0), fmi2OK);  // before initialisation
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    // Replaces the 900 set earlier, so 1000 is the value held when initialisation ends and the one
    // the next write is compared with.
    ASSERT_EQ(setReal(c, kDamping, 1000.0), fmi2OK);  // during initialisation
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    EXPECT_EQ(setReal(c, kDamping, 1000.0), fmi2OK) << "an unchanged value is accepted";
    loggedLines().clear();
    // 5e3 differs from the held 1e4, so the write is refused, and the read below shows that the
    // old value survived.
    EXPECT_EQ(setReal(c, kStiffness, 5e3), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2SetReal: attempt to change fixed parameter after initialization."));
    EXPECT_EQ(real(c, kStiffness), 1e4);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK) << "the instance is still running";
    EXPECT_EQ(setReal(c, kFirstDerivative, 42.0), fmi2OK) << "a state derivative is a plain store";
}

// After initialisation a fixed parameter takes its own value again and no other, deciding as doubles compare:
// -0 equals +0, a denormal is not zero, a NaN equals nothing. (A damping that is not finite fails the
// initialisation, so the held values are numbers.)
TEST_F(StrevonTest, AFixedParameterAfterInitialisationTakesOnlyAnEqualValue) {
    // The smallest positive double. A comparison with a tolerance, or one that flushes denormals
    // to zero, would wrongly accept it against a held 0.0.
    constexpr double kDenormal = 4.9406564584124654e-324;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The signed-zero rows rule out a bitwise comparison, which would tell 0.0 from -0.0; the
    // denormal rows rule out an approximate one.
    const struct {
        double held, set;
        fmi2Status status;
    } cases[] = {
        {0.0, -0.0, fmi2OK},
        {-0.0, 0.0, fmi2OK},
        {0.0, kDenormal, fmi2Error},
        {kDenormal, kDenormal, fmi2OK},
        {kDenormal, -kDenormal, fmi2Error},
        {1e3, kNaN, fmi2Error},
        {1e3, std::numeric_limits<double>::infinity(), fmi2Error},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.held << " set to " << row.set);
        fmi2Component c = instantiate();
        // The held value has to go in before initialisation ends, because the rule under test then
        // blocks any different value. That is also why each row needs its own instance.
        ASSERT_EQ(setReal(c, kDamping, row.held), fmi2OK);
        ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        loggedLines().clear();
        EXPECT_EQ(setReal(c, kDamping, row.set), row.status);
        // An accepted write leaves no line in the log, a refused one exactly one.
        EXPECT_EQ(loggedLines().size(), row.status == fmi2OK ? 0u : 1u) << allLogged();
    }
}

TEST_F(StrevonTest, ReevaluationRefreshesEverythingButTheEstimate) {
    fmi2Component c = initialized();
    ASSERT_EQ(setReal(c, kAuxiliaryReal, 0.5), fmi2OK);
    EXPECT_EQ(real(c, kAuxiliaryReal), 0.5);
    // Read before the input changes, to be compared exactly once the getters have evaluated the
    // model again.
    const double estimate = real(c, kRelativeAcceleration);
    ASSERT_EQ(setReal(c, kInputSpeed, 3.0), fmi2OK);
    // w_rel = 3 - 1, der(w) = (0 * c + 2 * d + tau) / J, torque = -(0 * c + 2 * d).
    EXPECT_EQ(real(c, kRelativeSpeed), 2.0);
    // With twist 0, relative speed 2, damping 1e3 and inertia 0.01 this is 1998.3977 / 0.01, about
    // 199839.77. The comparison is exact, so regrouping the terms in the model could break it by a
    // rounding error.
    EXPECT_EQ(real(c, kAcceleration), (2.0 * 1e3 + -1.6023255864700545) / 0.01);
    EXPECT_EQ(real(c, kShaftTorque), -2000.0);
    EXPECT_EQ(real(c, kRelativeAcceleration), estimate);
}

TEST_F(StrevonTest, ReevaluationFailureIsDiscardedAndRetried) {
    fmi2Component c = initialized("shaft", 0.0);
    // The setter takes the NaN without complaint; it does harm only when the model is next
    // evaluated.
    ASSERT_EQ(setReal(c, kExternalTorque, std::nan("")), fmi2OK);
    // Reading kSpeed fails although the NaN went into the torque, because the getter evaluates the
    // model before it delivers a value. The call returns fmi2Discard while the log line carries
    // fmi2Error.
    EXPECT_EQ(readStatus(c, kSpeed), fmi2Discard);
    EXPECT_TRUE(logged("error", fmi2Error,
                       "[fmi2GetReal]: Error at t=0.0000000000000000e+00: index-1 and derivative evaluation failure\n"))
        << allLogged();
    EXPECT_FALSE(terminated(c));
    ASSERT_EQ(setReal(c, kExternalTorque, 0.0), fmi2OK);
    EXPECT_EQ(real(c, kAcceleration), 0.0) << "the next getter evaluates again";
}

TEST_F(StrevonTest, StringStorageIsReusedWhileTheTextFits) {
    fmi2Component c = instantiate();
    const fmi2ValueReference name = valueReference(kRecordingFileName);
    // The lengths are 23, 9 and 32 characters: the second text fits the storage of the first, the
    // third does not.
    fmi2String first = "recording-long-name.bin", shorter = "short.bin", longer = "a-much-longer-recording-name.bin";
    fmi2String delivered, again;
    ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &first), fmi2OK);
    ASSERT_EQ(fmi.fmi2GetString(c, &name, 1, &delivered), fmi2OK);
    EXPECT_STREQ(delivered, first);
    ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &shorter), fmi2OK);
    ASSERT_EQ(fmi.fmi2GetString(c, &name, 1, &again), fmi2OK);
    // Compares addresses, not text: the shorter name was written into the same storage, so the
    // pointer delivered earlier now shows the new text too.
    EXPECT_EQ(again, delivered);
    EXPECT_STREQ(again, shorter);
    ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &longer), fmi2OK);
    // Only the text is checked from here on. Growing may move the storage, so a pointer obtained
    // before a longer set must not be used afterwards.
    ASSERT_EQ(fmi.fmi2GetString(c, &name, 1, &again), fmi2OK);
    EXPECT_STREQ(again, longer);

    // Makes the very next allocation fail. The following name has 56 characters against the 32
    // stored, so the setter has to allocate.
    ledger().failAt = ledger().allocations + 1;
    fmi2String longest = "an-even-longer-recording-name-that-needs-new-storage.bin";
    EXPECT_EQ(fmi.fmi2SetString(c, &name, 1, &longest), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2SetString: Out of memory."));
    ASSERT_EQ(fmi.fmi2GetString(c, &name, 1, &again), fmi2OK);
    // The failed set does not keep the previous name: the getter falls back to the start value,
    // not to the 32-character text.
    EXPECT_STREQ(again, "DISABLED") << "the storage is gone: the declared start value";
}

TEST_F(StrevonTest, UnsupportedDerivativeCalls) {
    fmi2Component c = initialized();
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    loggedLines().clear();
    const auto references = valueReferences(kShaftTorque, kSpeed);
    const fmi2ValueReference* vr = references.data();
    const int order[] = {1, 1};
    // Non-zero on purpose, so that the zeros found after the call prove that it wrote them.
    double values[] = {5.0, 6.0};
    EXPECT_EQ(fmi.fmi2GetRealOutputDerivatives(c, vr, 2, order, values), fmi2Warning);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2GetRealOutputDerivatives: nvr= 2"));
    EXPECT_TRUE(logged("warning", fmi2Warning,
                       "fmi2GetRealOutputDerivatives: ignoring function call. This model cannot compute derivatives of "
                       "outputs: MaxOutputDerivativeOrder=\"0\""));
    EXPECT_EQ(fmi.fmi2SetRealInputDerivatives(c, vr, 2, order, values), fmi2Warning);
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2SetRealInputDerivatives: nvr= 2"));
    EXPECT_TRUE(logged("warning", fmi2Warning,
                       "fmi2SetRealInputDerivatives: ignoring function call. This model cannot interpolate inputs: "
                       "canInterpolateInputs = \"fmi2False\""));
    // Unlike the two calls above, which are ignored with a warning, this one is an error. Since it
    // is refused, one array can stand for both seed and result.
    EXPECT_EQ(fmi.fmi2GetDirectionalDerivative(c, vr, 1, vr, 1, values, values), fmi2Error);
}

TEST_F(StrevonTest, AnimationFramesFollowTheLifeCycle) {
    auto length = videoLength();
    auto data = videoData();
    // Both functions are looked up at run time, so the test stops here if either is null and does
    // not call through it.
    ASSERT_TRUE(length && data);
    fmi2Component c = instantiate();
    // Starts at -1 so that the 0 expected below must have been written by the call, even though it
    // returns only a warning.
    int n = -1;
    // Sixteen entries leave room for both lengths reported below, 5 and 10.
    double frame[16];
    EXPECT_EQ(length(c, &n), fmi2Warning);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(data(c, frame), fmi2Error);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    // Entering initialisation mode is enough to make a frame available; before it the length is 0
    // and fetching data is an error.
    EXPECT_EQ(length(c, &n), fmi2OK);
    EXPECT_EQ(n, 5);
    ASSERT_EQ(data(c, frame), fmi2OK);
    EXPECT_EQ(frame[0], 9.0);
    EXPECT_EQ(frame[1], 3.0);
    EXPECT_EQ(frame[2], 0.01);
    EXPECT_EQ(data(c, frame), fmi2Error) << "a frame is handed out once";
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    // The step makes data available again after the first frame was taken. The first entry then
    // equals the time reached, 0.0 + 0.01.
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK);
    EXPECT_EQ(length(c, &n), fmi2OK);
    EXPECT_EQ(n, 10);
    ASSERT_EQ(data(c, frame), fmi2OK);
    EXPECT_EQ(frame[0], 0.01);
}
