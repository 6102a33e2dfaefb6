// Value references of the common runtime: the category x type x slave-state rules with their messages, the
// solver settings of category 10, and the input derivatives with their extrapolation.
#include <math.h>
#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver_instance.h"

namespace {

using namespace driver_model;

// Drives the FMI getters and setters on instances of the driver model and compares status, logged
// text and the slave state left behind. The table test passes each row through InState, Access and
// Probe in that order, with an instance of its own, since a refused access can leave the error
// state for good. The log is emptied between InState and Access so that only the access is judged.
// The other tests keep one instance through a longer run, where the order of the writes, steps and
// mode changes is itself what is tested.
enum class Op { GetReal, GetInteger, GetBoolean, GetString, SetReal, SetInteger, SetBoolean, SetString };

// Builds an instance in slave state 0 .. 6.
std::unique_ptr<DriverInstance> InState(int state) {
    auto model = std::make_unique<DriverInstance>();
    // The terminating action is written first, while the instance is still in state 0; the steps
    // further down then let the model end the simulation itself.
    if (state == 6) model->SetInteger(kVrAction, kActionTerminate);
    if (state == 0) return model;
    model->Setup();
    model->Enter();
    if (state == 1) return model;
    model->Exit();
    if (state == 2) return model;
    if (state == 6) {
        // Steps from 0, 0.125 and 0.25 reach 0.375. Their results are ignored because only the
        // state they lead to is wanted.
        for (int k = 0; k < 3; ++k) model->Step(k * 0.125, 0.125);
        return model;
    }
    // One step after initialization gives state 3, and states 4 and 5 are reached from there.
    model->Step(0.0, 0.125);
    if (state == 4) model->Terminate();
    // This call is made for its refusal, which puts the instance into the error state.
    if (state == 5) model->fmi.fmi2GetDirectionalDerivative(model->component, nullptr, 0, nullptr, 0, nullptr, nullptr);
    return model;
}

// The slave state after an operation, seen through fmi2SetupExperiment's answer: OK in state 0, an error in
// state 5, a warning in every other state.
enum class After { Instantiated, Error, Unchanged };

// The answer cannot tell states 1 to 4 and 6 apart, so Unchanged shows only that the instance is
// neither in state 0 nor in the error state. Probing is itself a call on the instance and
// therefore belongs after the other checks.
After Probe(DriverInstance& model) {
    switch (model.Setup()) {
    case fmi2OK: return After::Instantiated;
    case fmi2Error: return After::Error;
    default: return After::Unchanged;
    }
}

// One row is one access to one reference in one state. Getters ignore value, and what they read is
// not compared: a row judges the status, the message and the state afterwards.
struct AccessCase {
    const char* name;
    Op op;
    int state;
    uint32_t vr;
    double value; // for strings: nonzero writes "changed"
    fmi2Status status;
    const char* message; // the whole logged text, or null when nothing is logged
    // This is the state found afterwards, not whether it changed: a successful access in state 5
    // still expects Error.
    After after;
};

fmi2Status Access(DriverInstance& model, const AccessCase& c) {
    fmi2Component m = model.component;
    Fmi2Library& f = model.fmi;
    double real = 0.0;
    fmi2Integer integer = 0;
    fmi2String text = nullptr;
    // Integer and boolean writes share this conversion, so a 1 in the table serves as the number 1
    // or as true.
    const fmi2Integer intValue = static_cast<fmi2Integer>(c.value);
    const fmi2String textValue = c.value != 0.0 ? "changed" : "start";
    switch (c.op) {
    case Op::GetReal: return f.fmi2GetReal(m, &c.vr, 1, &real);
    case Op::GetInteger: return f.fmi2GetInteger(m, &c.vr, 1, &integer);
    // fmi2Boolean is an int in FMI 2.0, so the integer variable can receive it.
    case Op::GetBoolean: return f.fmi2GetBoolean(m, &c.vr, 1, &integer);
    case Op::GetString: return f.fmi2GetString(m, &c.vr, 1, &text);
    case Op::SetReal: return f.fmi2SetReal(m, &c.vr, 1, &c.value);
    case Op::SetInteger: return f.fmi2SetInteger(m, &c.vr, 1, &intValue);
    case Op::SetBoolean: return f.fmi2SetBoolean(m, &c.vr, 1, &intValue);
    case Op::SetString: return f.fmi2SetString(m, &c.vr, 1, &textValue);
    }
    // Reached only if op is none of the enumerators. No row expects fmi2Fatal, so such a row would
    // fail.
    return fmi2Fatal;
}

constexpr After kUnchanged = After::Unchanged;
constexpr After kError = After::Error;
// Used by rows that start in state 0 and whose access leaves the instance there.
constexpr After kZero = After::Instantiated;

// A reference holds its category in the top four bits and the index in the low ones: Vr(1, 2) is
// 2^28 + 2 = 268435458, the number the message shows. In these rows a refused real, integer or
// boolean access ends in the error state. A refused string reference leaves the state as it was,
// and only the string read made too early, in state 0, leads to the error state. Accepted accesses
// must log nothing.
TEST(FrameValueAccess, CategoryTypeAndStateRules) {
    const AccessCase cases[] = {
        // Reads before initialization mode.
        {"real read in state 0", Op::GetReal, 0, Vr(8, 0), 0, fmi2Error,
         "Error in fmi2GetReal(): Wrong calling sequence. It is not allowed to call fmi2GetReal() before FMU was in "
         "Initialization Mode.", kError},
        {"integer read in state 0", Op::GetInteger, 0, Vr(1, 0), 0, fmi2Error,
         "Error in fmi2GetInteger(): Wrong calling sequence. It is not allowed to call fmi2GetReal() before FMU was "
         "in Initialization Mode.", kError},
        {"boolean read in state 0", Op::GetBoolean, 0, Vr(1, 0), 0, fmi2Error,
         "Error in fmi2GetBoolean(): Wrong calling sequence. It is not allowed to call fmi2GetReal() before FMU was "
         "in Initialization Mode.", kError},
        {"string read in state 0", Op::GetString, 0, Vr(6, 0), 0, fmi2Error,
         "Error in fmi2GetString(): Wrong calling sequence. It is not allowed to call fmi2GetString() before FMU "
         "was in Initialization Mode.", kError},
        // Reads of every category.
        {"state", Op::GetReal, 2, Vr(8, 2), 0, fmi2OK, nullptr, kUnchanged},
        {"derivative", Op::GetReal, 3, Vr(9, 0), 0, fmi2OK, nullptr, kUnchanged},
        {"real read in the error state", Op::GetReal, 5, Vr(4, 1), 0, fmi2OK, nullptr, kError},
        {"real of category 11", Op::GetReal, 2, Vr(11, 0), 0, fmi2Error,
         "Error in fmi2GetReal(): Invalid valueReference! fmi2ValueReference = 2952790016", kError},
        {"real index out of range", Op::GetReal, 2, Vr(0, 6), 0, fmi2Error,
         "Error in fmi2GetReal(): Invalid valueReference! fmi2ValueReference = 6", kError},
        {"integer of category 0", Op::GetInteger, 2, Vr(0, 0), 0, fmi2Error,
         "Error in fmi2GetInteger():Invalid valueReference! fmi2ValueReference = 0", kError},
        {"boolean of category 2", Op::GetBoolean, 2, Vr(2, 0), 0, fmi2Error,
         "Error in fmi2GetInteger():Invalid valueReference! fmi2ValueReference = 536870912", kError},
        {"integer local variable", Op::GetInteger, 4, Vr(11, 1), 0, fmi2OK, nullptr, kUnchanged},
        {"string parameter", Op::GetString, 1, Vr(7, 0), 0, fmi2OK, nullptr, kUnchanged},
        {"string variable", Op::GetString, 2, Vr(11, 0), 0, fmi2OK, nullptr, kUnchanged},
        {"string of category 0", Op::GetString, 2, Vr(0, 0), 0, fmi2Error,
         "Error in getStringValue():Invalid valueReference! fmi2ValueReference = 0", kUnchanged},
        // Writes allowed only before initialization mode.
        {"local real in state 0", Op::SetReal, 0, Vr(0, 0), 2.0, fmi2OK, nullptr, kZero},
        {"local real in state 1", Op::SetReal, 1, Vr(0, 0), 2.0, fmi2Error,
         "Error in fmi2SetReal():It is not allowed to set a continuous local real variable after initialization! "
         "fmi2ValueReference = 0", kError},
        {"discrete real", Op::SetReal, 2, Vr(1, 0), 2.0, fmi2Error,
         "Error in fmi2SetReal():It is not allowed to set a discrete local real variable after initialization! "
         "fmi2ValueReference = 268435456", kError},
        {"continuous output", Op::SetReal, 3, Vr(4, 0), 2.0, fmi2Error,
         "Error in fmi2SetReal():It is not allowed to set an output after initialization! fmi2ValueReference = "
         "1073741824", kError},
        {"discrete real output", Op::SetReal, 6, Vr(5, 1), 2.0, fmi2Error,
         "Error in fmi2SetReal():It is not allowed to set an output after initialization! fmi2ValueReference = "
         "1342177281", kError},
        {"state after initialization", Op::SetReal, 2, Vr(8, 1), 2.0, fmi2Error,
         "Error in fmi2SetReal():It is not allowed to set a continuous state variable after initialization! "
         "fmi2ValueReference = 2147483649", kError},
        {"derivative after initialization", Op::SetReal, 4, Vr(9, 0), 2.0, fmi2Error,
         "Error in fmi2SetReal():It is not allowed to set a derivative after initialization! fmi2ValueReference = "
         "2415919104", kError},
        {"state in state 0", Op::SetReal, 0, Vr(8, 1), 2.0, fmi2OK, nullptr, kZero},
        {"discrete integer", Op::SetInteger, 2, Vr(1, 2), 1, fmi2Error,
         "Error in fmi2SetInteger():It is not allowed to set a discrete local state variable after initialization! "
         "fmi2ValueReference = 268435458", kError},
        {"discrete integer output as boolean", Op::SetBoolean, 3, Vr(5, 0), 1, fmi2Error,
         "Error in fmi2SetInteger():It is not allowed to set a discrete output after initialization! "
         "fmi2ValueReference = 1342177280", kError},
        {"integer local variable", Op::SetInteger, 1, Vr(11, 0), 1, fmi2Error,
         "Error in fmi2SetInteger():It is not allowed to set a discrete local variable after initialization! "
         "fmi2ValueReference = 2952790016", kError},
        {"integer local variable in state 0", Op::SetInteger, 0, Vr(11, 0), 1, fmi2OK, nullptr, kZero},
        // Invalid references.
        {"real of category 11", Op::SetReal, 0, Vr(11, 0), 1.0, fmi2Error,
         "Error in fmi2SetReal():Invalid valueReference! fmi2ValueReference = 2952790016", kError},
        {"real of category 12", Op::SetReal, 3, Vr(12, 0), 1.0, fmi2Error,
         "Error in fmi2SetReal():Invalid valueReference! fmi2ValueReference = 3221225472", kError},
        {"real input out of range", Op::SetReal, 3, Vr(2, 1), 1.0, fmi2Error,
         "Error in fmi2SetReal():Invalid valueReference! fmi2ValueReference = 536870913", kError},
        {"integer of category 8", Op::SetInteger, 0, Vr(8, 0), 1, fmi2Error,
         "Error in fmi2SetInteger():Invalid valueReference! fmi2ValueReference = 2147483648", kError},
        {"setting index 4", Op::SetReal, 0, Vr(10, 4), 1.0, fmi2Error,
         "Error in fmi2SetReal():Invalid valueReference! fmi2ValueReference = 2684354564", kError},
        // Inputs and parameters in any state.
        {"real input in the error state", Op::SetReal, 5, Vr(2, 0), 1.0, fmi2OK, nullptr, kError},
        {"discrete integer input", Op::SetInteger, 3, Vr(3, 0), 4, fmi2OK, nullptr, kUnchanged},
        {"fixed parameter after initialization", Op::SetReal, 3, Vr(6, 1), 0.7, fmi2OK, nullptr, kUnchanged},
        {"tunable parameter", Op::SetBoolean, 4, Vr(7, 0), 1, fmi2OK, nullptr, kUnchanged},
        // Strings.
        {"string parameter", Op::SetString, 3, Vr(7, 0), 1, fmi2OK, nullptr, kUnchanged},
        {"string parameter out of range", Op::SetString, 3, Vr(7, 1), 1, fmi2Error,
         "Error in fmi2SetString():Invalid valueReference! fmi2ValueReference = 1879048193", kUnchanged},
        {"string of category 1", Op::SetString, 0, Vr(1, 0), 1, fmi2Error,
         "Error in fmi2SetString():The FMU does not contain a local string string variable! fmi2ValueReference = "
         "268435456", kZero},
        {"string of category 11", Op::SetString, 2, Vr(11, 0), 1, fmi2Error,
         "Error in fmi2SetString():The FMU does not contain a local string string variable! fmi2ValueReference = "
         "2952790016", kUnchanged},
        {"string input", Op::SetString, 2, Vr(3, 0), 1, fmi2Error,
         "Error in fmi2SetString():The FMU does not contain a string input! fmi2ValueReference = 805306368",
         kUnchanged},
        {"string output", Op::SetString, 3, Vr(4, 0), 1, fmi2Error,
         "Error in fmi2SetString():The FMU does not contain a string a string output! fmi2ValueReference = "
         "1073741824", kUnchanged},
        {"string of category 8", Op::SetString, 3, Vr(8, 0), 1, fmi2Error,
         "Error in fmi2SetString():Invalid valueReference! fmi2ValueReference = 2147483648", kUnchanged},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = InState(c.state);
        // Reaching the state may have logged messages of its own, which would upset the exact
        // counts below.
        model->log->Clear();
        EXPECT_EQ(Access(*model, c), c.status);
        if (c.message) {
            // An ASSERT and not an EXPECT, because the next lines index the first message.
            ASSERT_EQ(model->log->messages.size(), 1u);
            EXPECT_EQ(model->log->messages[0].message, c.message);
            EXPECT_EQ(model->log->messages[0].status, fmi2Error);
            EXPECT_EQ(model->log->messages[0].category, "logStatusError");
        } else {
            EXPECT_EQ(model->log->messages.size(), 0u);
        }
        // Comes after the log checks, so that nothing logged by the probe's own call can be
        // counted.
        EXPECT_EQ(Probe(*model), c.after);
    }
}

TEST(FrameValueAccess, WritesMarkWhatTheyChange) {
    DriverInstance model;
    ASSERT_TRUE(model.Start());
    ASSERT_EQ(model.Step(0.0, 0.125), fmi2OK);
    // Bits 20 to 27 are not part of the reference.
    EXPECT_EQ(model.Real(kVrX0 | 0x0FF00000u), model.Real(kVrX0));
    // An unchanged input leaves the outputs valid; a fixed parameter after initialization is ignored.
    ASSERT_EQ(model.SetReal(kVrInput, 0.0), fmi2OK);
    ASSERT_EQ(model.SetReal(kVrSamplePeriod, 7.0), fmi2OK);
    // The write of 7.0 was answered with OK, yet the old 0.125 is read back.
    EXPECT_EQ(model.Real(kVrSamplePeriod), 0.125);
    // Real returns only the value, so the status of the read is taken from last. OK here also
    // shows that writing the input's present value did not block reads.
    EXPECT_EQ(model.last, fmi2OK);
    // A changed tunable parameter makes reads wait for the next step.
    ASSERT_EQ(model.SetReal(kVrLevel, 0.4), fmi2OK);
    EXPECT_EQ(model.Integer(kVrGear), -12345);
    EXPECT_EQ(model.last, fmi2Error);
    EXPECT_TRUE(model.log->Has("Error in fmi2GetInteger() or fmi2GetBoolean(): Wrong calling sequence. Inputs have "
                               "been changed and fmi2DoStep was not called before getting outputs."));
    // A changed real input does the same to real reads; settings and strings are read all the same.
    DriverInstance other;
    // A second instance is needed because the first already has a changed parameter and a refused
    // read behind it.
    ASSERT_TRUE(other.Start());
    ASSERT_EQ(other.Step(0.0, 0.125), fmi2OK);
    ASSERT_EQ(other.SetReal(kVrInput, 0.9), fmi2OK);
    other.log->Clear();
    // The value is dropped, since only the status of the read matters here.
    other.Real(kVrDtMax);
    EXPECT_EQ(other.last, fmi2OK);
    fmi2String text = nullptr;
    const fmi2ValueReference label = Vr(7, 0);
    EXPECT_EQ(other.fmi.fmi2GetString(other.component, &label, 1, &text), fmi2OK);
    // Covers both reads since the log was cleared, so the single message expected further down can
    // come only from the state read that follows.
    EXPECT_EQ(other.log->messages.size(), 0u);
    other.Real(kVrX0);
    EXPECT_EQ(other.last, fmi2Error);
    ASSERT_EQ(other.log->messages.size(), 1u);
    EXPECT_EQ(other.log->messages[0].message, "Error in fmi2GetReal(): Wrong calling sequence. Inputs have been "
                                              "changed and fmi2DoStep was not called before getting outputs.");
    EXPECT_EQ(Probe(other), After::Error);
}

TEST(FrameValueAccess, ThreeWritesStopAtTheInvalidSecond) {
    DriverInstance model;
    ASSERT_TRUE(model.Start());
    // The single real input has index 0, so Vr(2, 5) is out of range and stands between two valid
    // references.
    const fmi2ValueReference vrs[] = {kVrInput, Vr(2, 5), kVrDiscreteInput};
    const fmi2Real values[] = {1.5, 2.0, 3.0};
    // The call fails as a whole, but the write before the invalid reference is not undone, as the
    // stored 1.5 shows. What became of the third value is not checked.
    EXPECT_EQ(model.fmi.fmi2SetReal(model.component, vrs, 3, values), fmi2Error);
    // The master's input value, seen in an FMU state of the instance (its first element at offset 56).
    const std::vector<uint8_t> bytes = model.State();
    // A changed input makes real reads wait for the next step, so the value is taken from the
    // saved state and not through a getter.
    double stored[2] = {};
    // The copy below would read past the end of a shorter state: the bound is the offset 56 plus
    // one double of 8 bytes.
    ASSERT_GE(bytes.size(), 56u + 8u);
    memcpy(&stored[0], bytes.data() + 56, 8);
    EXPECT_EQ(stored[0], 1.5);
    EXPECT_EQ(Probe(model), After::Error);
}

TEST(FrameValueAccess, SolverSettingsAreCheckedAndTakenOnlyBeforeInitialization) {
    DriverInstance model;
    // Accepted in state 0 and never replaced afterwards: the final reads expect this 0.001 again.
    EXPECT_EQ(model.SetReal(kVrDtMax, 0.001), fmi2OK);
    struct Refused {
        uint32_t vr;
        double value;
    };
    // Zero, a negative number, NaN and infinity are each tried on a different setting, and the
    // message must name that setting's reference in decimal.
    const Refused refusedReals[] = {{kVrDtMin, 0.0}, {kVrDtMax, -1.0}, {kVrAbsTol, NAN}, {kVrRelTol, INFINITY}};
    for (const Refused& r : refusedReals) {
        model.log->Clear();
        EXPECT_EQ(model.SetReal(r.vr, r.value), fmi2Error) << r.vr;
        ASSERT_EQ(model.log->messages.size(), 1u);
        EXPECT_EQ(model.log->messages[0].message, "Error in fmi2SetReal(): The value is not valid for this solver "
                                                  "setting! fmi2ValueReference = " + std::to_string(r.vr));
    }
    EXPECT_EQ(model.SetInteger(kVrMaxOrder, 6), fmi2Error); // BDF (mode 1) has at most order 5
    EXPECT_EQ(model.SetInteger(kVrMaxOrder, 0), fmi2Error);
    // The order of these three writes matters. Order 12 is accepted only once the mode is Adams,
    // and from then on the mode cannot return to BDF, whose limit is 5. Mode and order are thus
    // checked against each other, whichever of them is written.
    EXPECT_EQ(model.SetInteger(kVrMode, 0), fmi2OK);          // Adams
    EXPECT_EQ(model.SetInteger(kVrMaxOrder, 12), fmi2OK);
    EXPECT_EQ(model.SetInteger(kVrMode, 1), fmi2Error);        // order 12 is not a BDF order
    EXPECT_EQ(model.Setup(), fmi2OK);                          // refusals left the state alone
    ASSERT_EQ(model.Enter(), fmi2OK);
    // Settings are still taken in initialization mode: 1e-6 is read back below. After Exit a write
    // is answered with OK but has no effect.
    EXPECT_EQ(model.SetReal(kVrRelTol, 1e-6), fmi2OK);
    ASSERT_EQ(model.Exit(), fmi2OK);
    EXPECT_EQ(model.SetReal(kVrDtMax, 0.5), fmi2OK);          // ignored after initialization
    const struct {
        uint32_t vr;
        double expected;
    } reals[] = {{kVrDtMin, 1e-8}, {kVrDtMax, 0.001}, {kVrAbsTol, 1e-5}, {kVrRelTol, 1e-6}};
    // The test never wrote 1e-8 or 1e-5 itself, so these two show that the refused writes left the
    // former settings in place. The maximum step is 0.001, not the late 0.5.
    for (const auto& r : reals) EXPECT_EQ(model.Real(r.vr), r.expected) << r.vr;
    EXPECT_EQ(model.Integer(kVrMode), 0);
    EXPECT_EQ(model.Integer(kVrMaxOrder), 12);
    EXPECT_EQ(model.Step(0.0, 0.5), fmi2OK); // Adams up to order 12 integrates
    // The state follows cos(t) from the start at 0, which gives about 0.8776 at 0.5.
    EXPECT_NEAR(model.Real(kVrX0), cos(0.5), 1e-4);
}

TEST(FrameValueAccess, InputsAreExtrapolatedFromValueAndDerivatives) {
    DriverInstance model;
    // The run begins at 10 and not at 0, so an extrapolation that used absolute time would show:
    // at 10.5 it would give 1 + 21 + 220.5 = 242.5 instead of 2.5.
    ASSERT_EQ(model.SetupWithTolerance(1e-8, 10.0, 20.0), fmi2OK);
    // Has to be written before initialization ends, because a later write to this fixed parameter
    // is ignored.
    ASSERT_EQ(model.SetReal(kVrSamplePeriod, 100.0), fmi2OK); // no clock hit in this run
    ASSERT_EQ(model.Enter(), fmi2OK);
    ASSERT_EQ(model.Exit(), fmi2OK);
    // Derivatives, the value itself by order 0, and a changed tunable parameter: the event iteration at the
    // communication point sees the new value.
    EXPECT_EQ(model.SetDerivative(kVrInput, 0, 1.0), fmi2OK);
    EXPECT_EQ(model.SetDerivative(kVrInput, 1, 2.0), fmi2OK);
    EXPECT_EQ(model.SetDerivative(kVrInput, 2, 4.0), fmi2OK);
    ASSERT_EQ(model.SetReal(kVrLevel, 0.6), fmi2OK);
    ASSERT_EQ(model.Step(10.0, 0.5), fmi2OK);
    // At the communication point the offset is 0, so the derivatives add nothing and the probe
    // shows the plain value 1.
    EXPECT_EQ(model.Real(kVrInputProbe), 1.0);
    EXPECT_EQ(model.Real(kVrInput), 2.5); // 1 + 2 * 0.5 + 4 * 0.25 / 2 at the end of the step
    // The next step extrapolates around its own communication point.
    ASSERT_EQ(model.SetReal(kVrLevel, 0.5), fmi2OK);
    // No derivative is written for this step, so those set earlier remain in force. The offset
    // starts again from 0 at 10.5, which gives 2.5 once more; measured on from 10.0 it would be 1
    // + 2 + 2 = 5.
    ASSERT_EQ(model.Step(10.5, 0.5), fmi2OK);
    EXPECT_EQ(model.Real(kVrInputProbe), 1.0);
    EXPECT_EQ(model.Real(kVrInput), 2.5);
    // Without derivatives the input is held.
    EXPECT_EQ(model.SetDerivative(kVrInput, 1, 0.0), fmi2OK);
    // Derivatives persist from step to step, so both orders must be set to zero before the input
    // is held at its value.
    EXPECT_EQ(model.SetDerivative(kVrInput, 2, 0.0), fmi2OK);
    ASSERT_EQ(model.Step(11.0, 0.5), fmi2OK);
    EXPECT_EQ(model.Real(kVrInput), 1.0);
}

// The instance is never set up, so all these calls are made in state 0. Vr(4, 3) lies outside the
// input category, yet the reason expected for it is the order 3, which means that the upper limit
// on the order is checked before the reference.
TEST(FrameValueAccess, RefusedInputDerivativesAreWarnings) {
    DriverInstance model;
    const struct {
        uint32_t vr;
        int order;
        const char* reason;
    } cases[] = {
        {kVrDiscreteInput, 1, "ValueReference is not real continuous input.\n"},
        {Vr(2, 3), 1, "ValueReference is unknown.\n"},
        {Vr(4, 3), 3, "Order is greater 2.\n"},
        {kVrInput, -1, "Order is negative.\n"},
    };
    for (const auto& c : cases) {
        model.log->Clear();
        EXPECT_EQ(model.SetDerivative(c.vr, c.order, 1.0), fmi2Warning);
        ASSERT_EQ(model.log->messages.size(), 1u);
        // The reason ends with a line break, so the reference stands on a second line that begins
        // with a space.
        EXPECT_EQ(model.log->messages[0].message, std::string("fmiSetRealInputDerivatives(): ") + c.reason +
                                                      " fmiValueReference = " + std::to_string(c.vr));
        EXPECT_EQ(model.log->messages[0].status, fmi2Warning);
    }
    // The same reference that was refused with order -1 is accepted with 2, the highest order
    // allowed.
    EXPECT_EQ(model.SetDerivative(kVrInput, 2, 1.0), fmi2OK);
    // OK is the answer of state 0 alone, so neither the four warnings nor the accepted derivative
    // moved the instance out of it.
    EXPECT_EQ(model.Setup(), fmi2OK); // no state change
}

} // namespace
