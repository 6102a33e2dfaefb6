// Every call that answers fmi2Error, fmi2Discard or fmi2Fatal says through the logger which call failed and
// why (by the call's name, or by the documented text that only this call gives); a failed
// fmi2ExitInitializationMode leaves the instance in its error state.
#include <climits>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fmi2_integer_enums.h"
#include "common_instance.h"
#include "pellidar_variables.h"

namespace common_states {
namespace {

using Call = std::function<fmi2Status(Instance&)>;

// One row of the table. The test makes a new instance of the model, runs prepare, clears the log,
// runs call and then compares the status, the message and, where asked, the state the instance is
// left in.
struct FailingCall {
    const char* name;
    // A function rather than a model, so the model is asked for only when its row runs.
    const Model& (*model)();
    Call prepare; // brings the instance to where the call fails (fmi2OK expected)
    Call call;
    // Compared exactly: a row expecting fmi2Discard fails on fmi2Error, and the other way round.
    fmi2Status expected;
    const char* said; // in a message of the call: its name, or the documented text that names its failure
    // When true, a further set-up must be refused because of the earlier error. When false,
    // nothing is checked about the instance afterwards.
    bool errorStateAfter;
};

// The prepare step for calls that must already fail on an instance that was only instantiated.
fmi2Status Nothing(Instance&) { return fmi2OK; }

// Sets up with neither a tolerance nor a stop time, so the zeros beside the two fmi2False flags
// carry no meaning. The start time is captured by value because the returned call runs long after
// this function has ended.
Call SetUpAt(double start) {
    return [start](Instance& s) { return s.fmi.fmi2SetupExperiment(s.component, fmi2False, 0.0, start, fmi2False, 0.0); };
}

// Stops just before Exit, so a start time such as 1e30 has to pass both set-up and entering; a
// refusal there is returned and fails the row in its prepare step, not in the call under test.
Call SetUpAndEnterAt(double start) {
    return [start](Instance& s) {
        const fmi2Status set = SetUpAt(start)(s);
        return set == fmi2OK ? s.fmi.fmi2EnterInitializationMode(s.component) : set;
    };
}

// A status query with a kind that a C master may pass though the enum has no such value.
template <typename Query, typename Value>
Call KindQuery(fmi2Status (*asC)(Query, fmi2Component, int, Value*), Query Fmi2Library::*query, int kind) {
    // The kind travels as a plain int through asC, while the member pointer picks the function
    // from the library of the instance being tested. The value is a valid target, so the kind is
    // what the call has to object to: 4, for instance, is one past the last fmi2StatusKind,
    // fmi2Terminated (3).
    return [asC, query, kind](Instance& s) {
        Value value{};
        return asC(s.fmi.*query, s.component, kind, &value);
    };
}

fmi2Status Exit(Instance& s) { return s.fmi.fmi2ExitInitializationMode(s.component); }

// Set up from 0 without a stop time, then initialized; a failing set-up is handed back before
// initialization is tried.
fmi2Status Initialized(Instance& s) {
    const fmi2Status set = SetUpAt(0.0)(s);
    return set == fmi2OK ? s.Initialize() : set;
}

// The fields follow the order of FailingCall. In the rows with a missing argument the other
// pointers are mostly valid and the count is 1, so that the call really needs what is missing.
const FailingCall kCalls[] = {
    {"Calvorin started at 1e30", Calvorin, SetUpAndEnterAt(1e30), Exit, fmi2Error, "fmi2ExitInitializationMode", true},
    {"Calvorin started at -5.56e78", Calvorin, SetUpAndEnterAt(-5.56e78), Exit, fmi2Error, "fmi2ExitInitializationMode",
     true},
    {"Calvorin started at 1e300", Calvorin, SetUpAndEnterAt(1e300), Exit, fmi2Error, "Error during initialization of FMU.",
     true},
    {"Pellidar started at 1e30", Pellidar, SetUpAndEnterAt(1e30), Exit, fmi2Error, "fmi2ExitInitializationMode", true},
    {"exit before enter", Pellidar, Nothing, Exit, fmi2Error, "fmi2ExitInitializationMode", true},
    {"stop time before start time", Pellidar, Nothing,
     [](Instance& s) { return s.fmi.fmi2SetupExperiment(s.component, fmi2False, 0.0, 2.0, fmi2True, 1.0); }, fmi2Error,
     "The defined stop time (1.000000 s) is smaller than start time (2.000000 s)!", true},
    {"tolerance not a number", Pellidar, Nothing,
     [](Instance& s) { return s.fmi.fmi2SetupExperiment(s.component, fmi2True, 0.0 / 0.0, 0.0, fmi2False, 0.0); },
     fmi2Error, "fmi2SetupExperiment", false},
    {"step before initialization", Pellidar, Nothing, [](Instance& s) { return s.Step(0.0, 0.1); }, fmi2Error,
     "fmi2DoStep", true},
    {"step past the stop time", Pellidar,
     [](Instance& s) {
         // The stop time is 0.05, so the step from 0.0 over 0.1 would end at 0.1, beyond it. That
         // is expected as fmi2Discard, not as an error.
         const fmi2Status set = s.fmi.fmi2SetupExperiment(s.component, fmi2False, 0.0, 0.0, fmi2True, 0.05);
         return set == fmi2OK ? s.Initialize() : set;
     },
     [](Instance& s) { return s.Step(0.0, 0.1); }, fmi2Discard, "fmi2DoStep", false},
    {"state pointer missing", Pellidar, Initialized,
     [](Instance& s) { return s.fmi.fmi2GetFMUstate(s.component, nullptr); }, fmi2Error, "fmi2GetFMUstate", false},
    {"state size without a state", Pellidar, Initialized,
     [](Instance& s) {
         size_t size = 0;
         return s.fmi.fmi2SerializedFMUstateSize(s.component, nullptr, &size);
     },
     fmi2Error, "fmi2SerializedFMUstateSize", false},
    {"serialising into fewer bytes than the state has", Pellidar, Initialized,
     [](Instance& s) {
         fmi2FMUstate state = nullptr;
         // fmi2Fatal differs from the row's expected fmi2Error, so failing to get a state cannot
         // pass for the refusal being tested.
         if (s.fmi.fmi2GetFMUstate(s.component, &state) != fmi2OK) return fmi2Fatal;
         size_t size = 0;
         s.fmi.fmi2SerializedFMUstateSize(s.component, state, &size);
         // One byte short is the smallest shortfall, and the call is told the buffer's true
         // length.
         std::vector<fmi2Byte> bytes(size - 1);
         // The status is kept so that the state can be freed before the result is returned.
         const fmi2Status status = s.fmi.fmi2SerializeFMUstate(s.component, state, bytes.data(), bytes.size());
         s.fmi.fmi2FreeFMUstate(s.component, &state);
         return status;
     },
     fmi2Error, "fmi2SerializeFMUstate", false},
    {"deserialising without a target", Pellidar, Nothing,
     [](Instance& s) {
         const fmi2Byte byte = 0;
         return s.fmi.fmi2DeSerializeFMUstate(s.component, &byte, 1, nullptr);
     },
     fmi2Error, "fmi2DeSerializeFMUstate", false},
    {"empty state", Pellidar, Initialized, [](Instance& s) { return s.fmi.fmi2SetFMUstate(s.component, nullptr); },
     fmi2Error, "fmi2SetFMUstate", false},
    {"reals without values", Pellidar, Initialized,
     [](Instance& s) {
         const fmi2ValueReference vr = Ref(vek::kState, pellidar::kOil);
         return s.fmi.fmi2GetReal(s.component, &vr, 1, nullptr);
     },
     fmi2Error, "fmi2GetReal", false},
    {"integers without references", Pellidar, Initialized,
     [](Instance& s) {
         // The reverse of the row before: the value is there and the references are missing.
         const fmi2Integer value = 0;
         return s.fmi.fmi2SetInteger(s.component, nullptr, 1, &value);
     },
     fmi2Error, "fmi2SetInteger", false},
    {"input derivatives without orders", Pellidar, Initialized,
     [](Instance& s) {
         const fmi2ValueReference vr = Ref(vek::kContinuousInput, pellidar::kQfOil);
         const fmi2Real value = 0.0;
         return s.fmi.fmi2SetRealInputDerivatives(s.component, &vr, 1, nullptr, &value);
     },
     fmi2Error, "fmi2SetRealInputDerivatives", false},
    {"boolean status without a target", Pellidar, Initialized,
     [](Instance& s) { return s.fmi.fmi2GetBooleanStatus(s.component, fmi2Terminated, nullptr); }, fmi2Error,
     "fmi2GetBooleanStatus", false},
    {"status", Pellidar, Initialized,
     [](Instance& s) {
         fmi2Status status = fmi2OK;
         return s.fmi.fmi2GetStatus(s.component, fmi2DoStepStatus, &status);
     },
     fmi2Discard, "fmi2GetStatus", false},
    {"real status", Pellidar, Initialized,
     [](Instance& s) {
         fmi2Real value = 0.0;
         return s.fmi.fmi2GetRealStatus(s.component, fmi2LastSuccessfulTime, &value);
     },
     fmi2Discard, "fmi2GetRealStatus", false},
    {"integer status", Pellidar, Initialized,
     [](Instance& s) {
         // A kind the enum does have, but one that belongs to fmi2GetStatus.
         fmi2Integer value = 0;
         return s.fmi.fmi2GetIntegerStatus(s.component, fmi2DoStepStatus, &value);
     },
     fmi2Discard, "fmi2GetIntegerStatus", false},
    {"string status", Pellidar, Initialized,
     [](Instance& s) {
         fmi2String value = nullptr;
         return s.fmi.fmi2GetStringStatus(s.component, fmi2PendingStatus, &value);
     },
     fmi2Discard, "fmi2GetStringStatus", false},
    {"boolean status of another kind", Pellidar, Initialized,
     [](Instance& s) {
         // With a target given, the unsuited kind leads to fmi2Discard; the missing target above
         // leads to fmi2Error.
         fmi2Boolean value = fmi2False;
         return s.fmi.fmi2GetBooleanStatus(s.component, fmi2DoStepStatus, &value);
     },
     fmi2Discard, "fmi2GetBooleanStatus", false},
    {"status of kind 4", Pellidar, Initialized, KindQuery(getStatusOfKind, &Fmi2Library::fmi2GetStatus, 4), fmi2Discard,
     "fmi2GetStatus", false},
    {"real status of kind -1", Calvorin, Initialized, KindQuery(getRealStatusOfKind, &Fmi2Library::fmi2GetRealStatus, -1),
     fmi2Discard, "fmi2GetRealStatus", false},
    {"integer status of kind 100", Pellidar, Nothing,
     KindQuery(getIntegerStatusOfKind, &Fmi2Library::fmi2GetIntegerStatus, 100), fmi2Discard, "fmi2GetIntegerStatus",
     false},
    {"string status of the lowest int kind", Pellidar, Initialized,
     KindQuery(getStringStatusOfKind, &Fmi2Library::fmi2GetStringStatus, INT_MIN), fmi2Discard, "fmi2GetStringStatus",
     false},
    {"boolean status of kind 4", Pellidar, Initialized,
     KindQuery(getBooleanStatusOfKind, &Fmi2Library::fmi2GetBooleanStatus, 4), fmi2Discard, "fmi2GetBooleanStatus", false},
    {"boolean status of kind -1", Calvorin, Initialized,
     KindQuery(getBooleanStatusOfKind, &Fmi2Library::fmi2GetBooleanStatus, -1), fmi2Discard, "fmi2GetBooleanStatus",
     false},
    {"directional derivative", Pellidar, Initialized,
     [](Instance& s) { return s.fmi.fmi2GetDirectionalDerivative(s.component, nullptr, 0, nullptr, 0, nullptr, nullptr); },
     fmi2Error, "fmi2GetDirectionalDerivative", true},
};

// Each row gets its own instance, so an error state left by one cannot reach the next.
TEST(CommonStates, EveryFailingCallSaysWhichCallFailedAndWhy) {
    for (const FailingCall& c : kCalls) {
        SCOPED_TRACE(c.name);
        Instance s(c.model());
        // A failed prepare step ends the whole test, while the EXPECT checks below let the
        // remaining rows run.
        ASSERT_EQ(c.prepare(s), fmi2OK) << s.log->Text();
        // Drops what prepare logged, so only a message from the call itself can satisfy the check.
        s.log->Clear();
        EXPECT_EQ(c.call(s), c.expected);
        EXPECT_TRUE(s.Reported(c.said)) << s.log->Text();
        if (c.errorStateAfter) {
            // Cleared again so that the text looked for below comes from the second call.
            s.log->Clear();
            // The status alone would not prove the error state, since an instance that is already
            // initialized may not be set up again either; the message tells the two apart.
            EXPECT_EQ(SetUpAt(0.0)(s), fmi2Error);
            EXPECT_TRUE(s.log->Has("called after an error occurred")) << s.log->Text();
        }
    }
}

// An FMU type outside fmi2Type, as a C master may pass it, is refused like fmi2ModelExchange.
TEST(CommonStates, InstantiationWithAnUnknownTypeIsRefused) {
    // fmi2Type ends at fmi2CoSimulation (1), so 2 is the first value past it; the others lie below
    // the range and far above it.
    for (const Model* model : {&Calvorin(), &Pellidar()})
        for (int type : {2, -1, 100, INT_MAX}) {
            SCOPED_TRACE(std::string(model->name) + " type " + std::to_string(type));
            // A new log for each type, so a message from an earlier refusal cannot count for this
            // one.
            MessageLog log;
            const fmi2CallbackFunctions callbacks = CountingCallbacks(log);
            // Name, GUID and resources are the model's own, leaving the type as the wrong
            // argument. The last fmi2False turns logging off, yet the refusal must still reach the
            // logger.
            EXPECT_EQ(instantiateWithType(LibraryOf(*model).fmi2Instantiate, model->name, type, model->guid,
                                          model->resources.c_str(), &callbacks, fmi2False, fmi2False),
                      nullptr);
            EXPECT_TRUE(log.Has("was called with a wrong fmi2Type argument")) << log.Text();
        }
}

} // namespace
} // namespace common_states
