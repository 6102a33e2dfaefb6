// Creation, life cycle, status queries and their logged texts.
#include <cmath>
#include <cstring>
#include <functional>

#include "fmi2_integer_enums.h"
#include "strevon_fixture.h"

using namespace strevon;

// Drives instances through the FMI 2.0 C functions in `fmi` and checks the returned status, the
// values read back and the exact text and category of what reaches the logger. Instances come from
// the fixture's instantiate() or initialized(), or straight from fmi2Instantiate where creation
// must fail. The tests share the log behind loggedLines() and the allocation ledger, so a check
// that counts lines or expects silence depends on what was logged since the last clear. Tables of
// calls hold lambdas that run only in the loop below them, in table order, and some rows rely on
// the state left by the row before.
TEST_F(StrevonTest, ModelDescriptionCarriesABracedGuid) {
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38. This asserts, because front() and
    // back() on an empty string would be undefined.
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), '{');
    EXPECT_EQ(guid.back(), '}');
}

// These are the declared start values, not an evaluated solution of the model: the derivative of
// the input angle is 0.0 here beside an input speed of 1.0.
TEST_F(StrevonTest, StartValuesRightAfterInstantiation) {
    fmi2Component c = instantiate();
    ASSERT_NE(c, nullptr);
    const struct {
        RealReference vr;
        // Compared bit for bit, without a tolerance, so the last digits count: the two
        // accelerations end in 545 and 548 and are not each other's exact negative.
        double value;
    } expected[] = {{kTime, 0.0}, {kSpeed, 1.0}, {kInputAngle, 0.0}, {kTwist, 0.0},
                    {kAcceleration, -160.23255864700545}, {kRelativeSpeed, 0.0},
                    {kRelativeAcceleration, 160.23255864700548}, {kShaftTorque, -0.0},
                    {kExternalTorque, -1.6023255864700545}, {kInputSpeed, 1.0}, {kInertia, 0.01},
                    {kStiffness, 1e4}, {kDamping, 1e3}, {derivativeOf(kSpeed), 0.0},
                    {derivativeOf(kInputAngle), 0.0}, {derivativeOf(kTwist), 0.0},
                    {kHistoryTime1, 0.0}, {kHistoryValue1, 0.0}, {kHistoryTime2, 0.0}, {kHistoryValue2, 0.0},
                    {kAuxiliaryReal, 0.025}};
    for (const auto& e : expected) {
        const double value = real(c, e.vr);
        EXPECT_EQ(value, e.value) << "value reference " << e.vr;
        // -0.0 == 0.0 holds in C++, so EXPECT_EQ alone would accept a shaft torque of +0.0 where
        // -0.0 is declared.
        EXPECT_EQ(std::signbit(value), std::signbit(e.value)) << "value reference " << e.vr;
    }
    EXPECT_FALSE(terminated(c));
    // A marker text: if the call answered fmi2OK without writing the pointer, the comparison below
    // would still see it and fail.
    fmi2String name = "not read";
    const fmi2ValueReference stringVr = valueReference(kRecordingFileName);
    EXPECT_EQ(fmi.fmi2GetString(c, &stringVr, 1, &name), fmi2OK);
    EXPECT_STREQ(name, "DISABLED") << "no name set: the declared start value";
}

// Each row spoils one argument of an otherwise valid call. All must yield a null instance; they
// differ in what can be said about it, since without callbacks or without a logger there is
// nowhere to report to.
TEST_F(StrevonTest, InstantiationRefusals) {
    // Shows that the GUID comparison is case-sensitive. The case needs at least one lower-case
    // letter in the GUID; with none, the copy would equal the original and the instantiation would
    // not be refused.
    const std::string upperGuid = [&] {
        std::string g = guid;
        // The cast to unsigned char is required: std::toupper is undefined for negative values
        // other than EOF, which a plain char may hold.
        for (char& ch : g) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return g;
    }();
    // The master's GUID is its text: each '#' comes doubled, as FMI 2.0 messages escape it.
    const std::string hashedGuidRefused = "[CoSimulation]: Inconsistent GUID {guid##1}. Expected " + guid + ".";
    // Copies, so that clearing one pointer in each leaves the shared kTestCallbacks intact for the
    // other rows.
    fmi2CallbackFunctions noLogger = kTestCallbacks, noAllocate = kTestCallbacks, noFree = kTestCallbacks;
    noLogger.logger = nullptr;
    noAllocate.allocateMemory = nullptr;
    noFree.freeMemory = nullptr;
    const struct {
        const char* name;
        int type;  // as a C master passes it: any int
        const char* guid;
        const fmi2CallbackFunctions* callbacks;
        // The upper-case GUID row is null as well although it does log; its text is built from
        // both GUIDs in the loop.
        const char* expected;  // null: nothing logged
    } cases[] = {
        {"shaft", fmi2CoSimulation, guid.c_str(), nullptr, nullptr},
        {"shaft", fmi2CoSimulation, guid.c_str(), &noLogger, nullptr},
        {"shaft", fmi2CoSimulation, guid.c_str(), &noAllocate, "[CoSimulation]: Callback function is not found."},
        {"shaft", fmi2ModelExchange, guid.c_str(), &noFree, "[ModelExchange]: Callback function is not found."},
        {nullptr, fmi2CoSimulation, guid.c_str(), &kTestCallbacks, "[CoSimulation]: Instance name is not found."},
        {"", fmi2CoSimulation, guid.c_str(), &kTestCallbacks, "[CoSimulation]: Instance name is not found."},
        {"shaft", fmi2CoSimulation, nullptr, &kTestCallbacks, "[CoSimulation]: Invalid argument fmuGUID = NULL."},
        {"shaft", fmi2CoSimulation, upperGuid.c_str(), &kTestCallbacks, nullptr},
        {"shaft", fmi2CoSimulation, "{guid#1}", &kTestCallbacks, hashedGuidRefused.c_str()},
        // Any type but ModelExchange is CoSimulation.
        {"shaft", 2, guid.c_str(), &noAllocate, "[CoSimulation]: Callback function is not found."},
        {"", -1, guid.c_str(), &kTestCallbacks, "[CoSimulation]: Instance name is not found."},
        {"shaft", 100, nullptr, &kTestCallbacks, "[CoSimulation]: Invalid argument fmuGUID = NULL."},
    };
    for (const auto& k : cases) {
        loggedLines().clear();
        // The type goes through a helper as an int because C++ does not convert an int such as 2
        // or -1 to an enum parameter implicitly.
        EXPECT_EQ(instantiateWithType(fmi.fmi2Instantiate, k.name, k.type, k.guid, nullptr, k.callbacks, fmi2False,
                                      fmi2True),
                  nullptr);
        if (k.expected) {
            // Asserts rather than expects, since front() on an empty log would be undefined.
            ASSERT_EQ(loggedLines().size(), 1u) << k.expected;
            EXPECT_EQ(loggedLines().front().text, k.expected);
            EXPECT_EQ(loggedLines().front().category, "error");
            EXPECT_EQ(loggedLines().front().status, fmi2Error);
        } else if (k.guid == upperGuid.c_str()) {
            // The row is recognised by the address of its text, not by its content; this works
            // because upperGuid is const and its buffer stays put.
            EXPECT_TRUE(logged("error", fmi2Error,
                               "[CoSimulation]: Inconsistent GUID " + upperGuid + ". Expected " + guid + "."))
                << allLogged();
        } else {
            EXPECT_TRUE(loggedLines().empty()) << allLogged();
        }
    }
}

// Lets the first, second and each later allocation fail in turn, so every partly built instance is
// torn down once. With failAt = 3, for example, the two blocks already obtained must be returned.
TEST_F(StrevonTest, EveryFailedAllocationGivesBackWhatWasTaken) {
    for (fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
        // A new allocation in the instantiation needs a higher count here, or failures of the last
        // blocks go untested. Too high a count shows at once, as no allocation fails and an
        // instance comes back.
        const int blocks = type == fmi2CoSimulation ? 4 : 5;  // record, name, reals, [model-exchange values], string
        for (int failAt = 1; failAt <= blocks; ++failAt) {
            // The fresh ledger must come before failAt is set; assigned afterwards it would
            // overwrite failAt.
            ledger() = AllocationLedger{};
            ledger().failAt = failAt;
            loggedLines().clear();
            // Logging is off in this call, yet the error must still reach the logger.
            fmi2Component c = fmi.fmi2Instantiate("shaft", type, guid.c_str(), nullptr, &kTestCallbacks, fmi2False,
                                                  fmi2False);
            EXPECT_EQ(c, nullptr) << "allocation " << failAt;
            EXPECT_TRUE(logged("error", fmi2Error,
                               std::string("[") + (type == fmi2CoSimulation ? "CoSimulation" : "ModelExchange") +
                                   "]: Cannot allocate memory."))
                << allLogged();
            EXPECT_TRUE(ledger().outstanding.empty()) << "allocation " << failAt;
        }
    }
}

// The rows form one life cycle and their order matters. The row that switches logging off comes
// last: it still logs its own name, while calls after it are silent.
TEST_F(StrevonTest, LifeCycleCallsLogTheirNamesWhileLoggingIsOn) {
    fmi2Component c = instantiate("shaft", fmi2True);
    EXPECT_TRUE(logged("log", fmi2OK, "[CoSimulation]: GUID = " + guid));
    const struct {
        const char* text;
        std::function<fmi2Status()> call;
        fmi2Status result;
    } calls[] = {
        {"fmi2EnterInitializationMode", [&] { return fmi.fmi2EnterInitializationMode(c); }, fmi2OK},
        {"fmi2DoStep: currentCommunicationPoint = 0, communicationStepSize = 0.01, newStep = fmi2True",
         [&] { return fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True); }, fmi2OK},
        {"fmi2DoStep: currentCommunicationPoint = 0.01, communicationStepSize = 0.01, newStep = fmi2False",
         [&] { return fmi.fmi2DoStep(c, 0.01, 0.01, fmi2False); }, fmi2OK},
        {"fmi2Terminate", [&] { return fmi.fmi2Terminate(c); }, fmi2OK},
        {"fmi2Reset", [&] { return fmi.fmi2Reset(c); }, fmi2OK},
        {"fmi2SetDebugLogging: loggingOn = 0", [&] { return fmi.fmi2SetDebugLogging(c, fmi2False, 0, nullptr); },
         fmi2OK},
    };
    // Stands outside the table because its own log text is not checked; it has to run before the
    // first row enters initialization mode.
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    for (const auto& k : calls) {
        loggedLines().clear();
        EXPECT_EQ(k.call(), k.result) << k.text;
        EXPECT_TRUE(logged("log", fmi2OK, k.text)) << allLogged();
    }
    loggedLines().clear();
    EXPECT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    EXPECT_TRUE(loggedLines().empty()) << "logging is off now";
    // loggingOn is fmi2False in the next call, but naming one category switches logging on all the
    // same. The call itself logs nothing; the effect first shows in fmi2CancelStep, which then
    // logs both its name and its error.
    const fmi2String categories[] = {"logAll"};
    EXPECT_EQ(fmi.fmi2SetDebugLogging(c, fmi2False, 1, categories), fmi2OK);
    EXPECT_TRUE(loggedLines().empty());
    EXPECT_EQ(fmi.fmi2CancelStep(c), fmi2Error);
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2CancelStep")) << "a category switches logging on";
    EXPECT_TRUE(logged("error", fmi2Error,
                       "fmi2CancelStep: Can be called when fmi2DoStep returned fmi2Pending. This is not the case."));
    loggedLines().clear();
    // The test frees c by hand just below, so c must no longer stand among the fixture's
    // instances.
    instances.clear();
    fmi.fmi2FreeInstance(c);
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2FreeInstance"));
}

TEST_F(StrevonTest, NullInstanceIsRefusedQuietly) {
    double d = 0;
    int i = 0;
    fmi2Status s;
    fmi2String str;
    const fmi2ValueReference vr = valueReference(kSpeed);
    const std::function<fmi2Status()> calls[] = {
        [&] { return fmi.fmi2SetupExperiment(nullptr, fmi2False, 0, 0, fmi2False, 0); },
        [&] { return fmi.fmi2EnterInitializationMode(nullptr); },
        [&] { return fmi.fmi2ExitInitializationMode(nullptr); },
        [&] { return fmi.fmi2Terminate(nullptr); },
        [&] { return fmi.fmi2Reset(nullptr); },
        [&] { return fmi.fmi2CancelStep(nullptr); },
        [&] { return fmi.fmi2SetDebugLogging(nullptr, fmi2True, 0, nullptr); },
        [&] { return fmi.fmi2DoStep(nullptr, 0, 0.01, fmi2True); },
        [&] { return fmi.fmi2GetReal(nullptr, &vr, 1, &d); },
        [&] { return fmi.fmi2SetReal(nullptr, &vr, 1, &d); },
        [&] { return fmi.fmi2GetInteger(nullptr, &vr, 1, &i); },
        [&] { return fmi.fmi2SetInteger(nullptr, &vr, 1, &i); },
        [&] { return fmi.fmi2GetBoolean(nullptr, &vr, 1, &i); },
        [&] { return fmi.fmi2SetBoolean(nullptr, &vr, 1, &i); },
        [&] { return fmi.fmi2GetString(nullptr, &vr, 1, &str); },
        [&] { return fmi.fmi2SetString(nullptr, &vr, 1, &str); },
        [&] { return fmi.fmi2GetStatus(nullptr, fmi2DoStepStatus, &s); },
        [&] { return fmi.fmi2GetRealOutputDerivatives(nullptr, &vr, 1, &i, &d); },
        [&] { return fmi.fmi2SetRealInputDerivatives(nullptr, &vr, 1, &i, &d); },
        [&] { return fmi.fmi2GetFMUstate(nullptr, nullptr); },
    };
    // These calls answer fmi2Error for a null instance, fmi2GetStatus among them, whereas the four
    // typed status queries below answer fmi2Discard.
    for (const auto& call : calls) EXPECT_EQ(call(), fmi2Error);
    EXPECT_EQ(fmi.fmi2GetRealStatus(nullptr, fmi2LastSuccessfulTime, &d), fmi2Discard);
    EXPECT_EQ(fmi.fmi2GetBooleanStatus(nullptr, fmi2Terminated, &i), fmi2Discard);
    EXPECT_EQ(fmi.fmi2GetStringStatus(nullptr, fmi2PendingStatus, &str), fmi2Discard);
    EXPECT_EQ(fmi.fmi2GetIntegerStatus(nullptr, fmi2DoStepStatus, &i), fmi2Discard);
    fmi.fmi2FreeInstance(nullptr);
    // Covers all the calls above, including fmi2FreeInstance, which must accept null without
    // effect.
    EXPECT_TRUE(loggedLines().empty());
    EXPECT_STREQ(fmi.fmi2GetVersion(), "2.0");
    EXPECT_STREQ(fmi.fmi2GetTypesPlatform(), "default");
}

TEST_F(StrevonTest, StatusQueriesAnswerOnlyWhatTheyCan) {
    fmi2Component c = initialized();
    fmi2Status status;
    double time = -1;
    fmi2String text;
    int flag;
    EXPECT_EQ(fmi.fmi2GetStatus(c, fmi2DoStepStatus, &status), fmi2Discard);
    EXPECT_EQ(fmi.fmi2GetStringStatus(c, fmi2PendingStatus, &text), fmi2Discard);
    // Only the reasons arrive while logging is off. With logging on, the same two queries give two
    // lines each, a "log" trace before the error, as the table below expects.
    ASSERT_EQ(loggedLines().size(), 2u) << "a discarded query says why, also while logging is off";
    EXPECT_EQ(loggedLines().front().category, "error");
    EXPECT_EQ(loggedLines().back().category, "error");
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    loggedLines().clear();

    const struct {
        std::function<fmi2Status()> call;
        fmi2Status result;
        // Lines in the order they are logged. A kind the function knows gives a "log" trace, then
        // an "error" if it cannot be answered now; a kind it does not serve gives a single
        // "discard" line naming the kind's number.
        std::vector<std::pair<std::string, std::string>> lines;  // category, text
    } queries[] = {
        {[&] { return fmi.fmi2GetStatus(c, fmi2DoStepStatus, &status); }, fmi2Discard,
         {{"log", "[fmi2GetStatus]: fmi2StatusKind = fmi2DoStepStatus"},
          {"error", "[fmi2GetStatus]: Can be called with fmi2DoStepStatus when fmi2DoStep returned fmi2Pending. This "
                    "is not the case."}}},
        {[&] { return fmi.fmi2GetStatus(c, fmi2PendingStatus, &status); }, fmi2Discard, 
         {{"discard", "[fmi2GetStatus]: No status of kind 1 is available from this model."}}},
        {[&] { return fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time); }, fmi2Discard,
         {{"log", "[fmi2GetRealStatus]: fmi2StatusKind = fmi2LastSuccessfulTime"},
          {"error", "[fmi2GetRealStatus]: Can be called with fmi2LastSuccessfulTime when fmi2DoStep returned "
                    "fmi2Discard. This is not the case."}}},
        {[&] { return fmi.fmi2GetRealStatus(c, fmi2DoStepStatus, &time); }, fmi2Discard, 
         {{"discard", "[fmi2GetRealStatus]: No status of kind 0 is available from this model."}}},
        {[&] { return fmi.fmi2GetIntegerStatus(c, fmi2DoStepStatus, &flag); }, fmi2Discard, 
         {{"discard", "[fmi2GetIntegerStatus]: No status of kind 0 is available from this model."}}},
        {[&] { return fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &flag); }, fmi2OK,
         {{"log", "[fmi2GetBooleanStatus]: fmi2StatusKind = fmi2Terminated"}}},
        {[&] { return fmi.fmi2GetBooleanStatus(c, fmi2DoStepStatus, &flag); }, fmi2Discard, 
         {{"discard", "[fmi2GetBooleanStatus]: No status of kind 0 is available from this model."}}},
        {[&] { return fmi.fmi2GetStringStatus(c, fmi2PendingStatus, &text); }, fmi2Discard,
         {{"log", "[fmi2GetStringStatus]: fmi2StatusKind = fmi2PendingStatus"},
          {"error", "[fmi2GetStringStatus]: Can be called with fmi2PendingStatus when fmi2DoStep returned "
                    "fmi2Pending. This is not the case."}}},
    };
    for (const auto& q : queries) {
        loggedLines().clear();
        EXPECT_EQ(q.call(), q.result);
        // Asserts so that the indexing below stays within both lists.
        ASSERT_EQ(loggedLines().size(), q.lines.size()) << allLogged();
        for (size_t k = 0; k < q.lines.size(); ++k) {
            EXPECT_EQ(loggedLines()[k].category, q.lines[k].first);
            EXPECT_EQ(loggedLines()[k].text, q.lines[k].second);
        }
    }
    // Only the fmi2Terminated query answers fmi2OK and so has to fill flag; the discarded Boolean
    // query after it must not turn it true.
    EXPECT_EQ(flag, fmi2False);
}

TEST_F(StrevonTest, StepsMayEndExactlyAtTheStopTimeButNotBeyond) {
    fmi2Component c = instantiate();
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 0.02), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK);
    // 0.01 + 0.01 is exactly the double 0.02, so this step ends on the stop time itself and is
    // accepted. The next would end at 0.03 and is refused.
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.01, 0.01, fmi2True), fmi2OK);
    const double reached = real(c, kTime);
    loggedLines().clear();
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.02, 0.01, fmi2True), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2DoStep: The step from t=0.02 to t=0.03 ends after the stop time 0.02."))
        << allLogged();
    EXPECT_FALSE(terminated(c)) << "the instance is in its error state, not terminated";
    // The refused step must not have moved the time.
    EXPECT_EQ(real(c, kTime), reached);
}

// Unlike a step past the stop time, a negative step terminates the instance. 0.25 has an exact
// binary form, so the printed time and the equality check need no tolerance.
TEST_F(StrevonTest, NegativeStepIsBackwardIntegration) {
    fmi2Component c = initialized();
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.25, fmi2True), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.25, -0.1, fmi2True), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error,
                       "[fmi2DoStep]: Simulation terminated at t=2.5000000000000000e-01: backward integration is not "
                       "supported\n"))
        << allLogged();
    EXPECT_TRUE(terminated(c));
    double lastTime = -1;
    // The same query is discarded while no step has failed; after this termination it answers with
    // the time reached before the refused step.
    EXPECT_EQ(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &lastTime), fmi2OK);
    EXPECT_EQ(lastTime, 0.25);
}

TEST_F(StrevonTest, FailedInitialisationTerminatesWithTheModelsText) {
    fmi2Component c = instantiate();
    // The start time of 0.5 shows in the error text, and it lets the history check below tell a
    // primed history time (0.5) from an untouched one (0.0).
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.5, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    // Setting the inertia to zero is accepted as such. The failure surfaces at the next read,
    // which evaluates the model, hence the fmi2GetReal prefix in the message.
    ASSERT_EQ(setReal(c, kInertia, 0.0), fmi2OK);  // parameters are free during initialisation
    EXPECT_EQ(readStatus(c, kSpeed), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error,
                       "[fmi2GetReal]: Error at t=5.0000000000000000e-01: index-1 and derivative evaluation failure\n"))
        << allLogged();
    EXPECT_TRUE(terminated(c));
    for (RealReference history : {kHistoryTime1, kHistoryValue1, kHistoryTime2, kHistoryValue2})
        EXPECT_EQ(real(c, history), 0.0) << "history not primed";
}

TEST_F(StrevonTest, ResetRestoresTheStartValues) {
    fmi2Component c = initialized();
    ASSERT_EQ(setReal(c, kInputSpeed, 3.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2OK);
    ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
    EXPECT_FALSE(terminated(c));
    EXPECT_EQ(real(c, kInputSpeed), 1.0);
    EXPECT_EQ(real(c, kSpeed), 1.0);
    // The declared start value is -0.0, which only the sign bit tells apart from 0.0.
    EXPECT_TRUE(std::signbit(real(c, kShaftTorque)));
}

// Steps are taken without entering initialization mode and again after fmi2Terminate. Both advance
// the time, and the later step does not clear the terminated status.
TEST_F(StrevonTest, NoCallIsRefusedForTheStateItComesIn) {
    fmi2Component c = instantiate();
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK) << "before initialisation";
    EXPECT_EQ(real(c, kTime), 0.01);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.01, 0.01, fmi2True), fmi2OK) << "after termination";
    EXPECT_EQ(real(c, kTime), 0.02);
    EXPECT_TRUE(terminated(c));
    EXPECT_TRUE(loggedLines().empty()) << allLogged();
}
