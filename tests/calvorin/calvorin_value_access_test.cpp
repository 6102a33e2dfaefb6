// The value accessors of Calvorin (the common runtime's) through FMI calls: sequences of sets and gets with valid,
// invalid, repeated and conflicting references, each call against the status, the logger's messages and the
// values worked out by hand, and the calls after them showing whether the instance went to its error state.
#include <string.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_instance.h"

namespace calvorin_test {
namespace {

using vek::SolverInteger;
using vek::SolverReal;

constexpr fmi2ValueReference kMethod = vek::EncodeValueReference(vek::kSolverSetting, SolverInteger::kMethod);
constexpr fmi2ValueReference kOrder = vek::EncodeValueReference(vek::kSolverSetting, SolverInteger::kMaximumOrder);
constexpr fmi2ValueReference kRelTol = vek::EncodeValueReference(vek::kSolverSetting, SolverReal::kRelativeTolerance);
constexpr fmi2ValueReference kMaxStep = vek::EncodeValueReference(vek::kSolverSetting, SolverReal::kMaximumStep);
constexpr fmi2ValueReference kSpeedIn = RealInput(calvorin::kWInSD);
constexpr fmi2ValueReference kGear = IntInput(calvorin::kNGear);
constexpr fmi2ValueReference kTorqueOut = Ref(vek::kContinuousOutput, calvorin::kTauOutToFW);
constexpr fmi2ValueReference kFileName = Parameter(calvorin::param::fileName1);
// An output's category with an index past every vector.
constexpr fmi2ValueReference kNowhere = 0x400FFFFF;

// The solver's methods and their order limits.
constexpr int kBdf = 1, kAdams = 2, kBdfOrders = 5, kAdamsOrders = 12;
// The clutch mode of a free clutch, as the model starts with no pressure on it.
constexpr int kClutchFree = 2;

// A maximum step (positive, finite: a valid one) whose high word, on a little-endian machine, is the speed
// input's reference and whose low word is 0: written as a Real over a reference array, it names that input next.
constexpr double kStepNamingTheSpeedInput = std::bit_cast<double>(std::uint64_t{kSpeedIn} << 32);

constexpr double kDenormal = 4.9406564584124654e-324;
constexpr double kStepSize = 0.01;

enum class Op {
    SetReal, GetReal, SetInteger, GetInteger, SetBoolean, GetBoolean, SetString, GetString, Setup, Enter, Exit, Step
};

// One call: a set passes the values (none: a null pointer), a get that answers fmi2OK must give them (Reals bit
// for bit). The logger must receive exactly `messages` unless `anyMessages`. A get with `valuesOverRefs` is
// given one array as its references and its values, as a master may: each value written may change references
// not yet read.
struct Call {
    Op op;
    std::vector<fmi2ValueReference> refs = {};
    std::vector<double> reals = {};
    std::vector<int> integers = {};
    std::vector<std::string> strings = {};
    fmi2Status status = fmi2OK;
    std::vector<std::string> messages = {};
    bool anyMessages = false;
    bool valuesOverRefs = false;
};

struct Case {
    const char* name;
    std::vector<Call> calls;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Error(const char* function, const char* reason, fmi2ValueReference vr) {
    return std::string("Error in ") + function + "():" + reason + " fmi2ValueReference = " + std::to_string(vr);
}
std::string InvalidReal(fmi2ValueReference vr) { return Error("fmi2GetReal", " Invalid valueReference!", vr); }
std::string Invalid(const char* function, fmi2ValueReference vr) {
    return Error(function, "Invalid valueReference!", vr);
}
std::string NotValid(const char* function, fmi2ValueReference vr) {
    return Error(function, " The value is not valid for this solver setting!", vr);
}
const std::string kStale = "Error in fmi2GetReal(): Wrong calling sequence. Inputs have been changed and fmi2DoStep "
                           "was not called before getting outputs.";
const std::string kStepAfterError = "fmi2DoStep: An error occurred in a previous call. Unable to proceed.";

// The calls that bring a new instance to initialization mode and on to stepping.
const Call kSetup{Op::Setup}, kEnter{Op::Enter}, kExit{Op::Exit}, kStep{Op::Step};
// The calls after an error state: each refused.
const Call kSetupRefused{.op = Op::Setup, .status = fmi2Error, .anyMessages = true};
const Call kStepRefused{.op = Op::Step, .status = fmi2Error, .messages = {kStepAfterError}};

const Case kCases[] = {
    {"SettingsCheckedInOrderThenAnInvalidReferenceEndsInTheErrorState",
     {{.op = Op::SetInteger, .refs = {kMethod}, .integers = {kAdams}},
      {.op = Op::SetInteger, .refs = {kOrder}, .integers = {kBdfOrders}},
      // Adams takes order 12, then 5, BDF then takes order 5: every setting valid when its turn comes.
      {.op = Op::SetInteger,
       .refs = {kOrder, kOrder, kMethod, kNowhere},
       .integers = {kAdamsOrders, kBdfOrders, kBdf, 0},
       .status = fmi2Error,
       .messages = {Invalid("fmi2SetInteger", kNowhere)}},
      kSetupRefused}},
    {"SettingsTakenUpToTheFirstThatIsNotValidAndTheInstanceGoesOn",
     {{.op = Op::SetInteger,
       .refs = {kMethod, kOrder, kMethod},
       .integers = {kAdams, kAdamsOrders, kBdf},
       .status = fmi2Error,
       .messages = {NotValid("fmi2SetInteger", kMethod)}},
      kSetup,
      kEnter,
      {.op = Op::GetInteger, .refs = {kMethod, kOrder}, .integers = {kAdams, kAdamsOrders}}}},
    {"AnOrderBeyondTheMethodIsRefusedAndTheInstanceGoesOn",
     {{.op = Op::SetInteger, .refs = {kOrder}, .integers = {kAdamsOrders}, .status = fmi2Error,
       .messages = {NotValid("fmi2SetInteger", kOrder)}},
      kSetup,
      kEnter,
      {.op = Op::GetBoolean, .refs = {kMethod, kOrder, kOrder}, .integers = {kBdf, kBdfOrders, kBdfOrders}}}},
    {"RealSettingRepeatedThenRefused",
     {{.op = Op::SetReal, .refs = {kRelTol, kRelTol}, .reals = {2e-5, 2e-5}},
      {.op = Op::SetReal, .refs = {kRelTol, kRelTol}, .reals = {2e-5, -1.0}, .status = fmi2Error,
       .messages = {NotValid("fmi2SetReal", kRelTol)}},
      kSetup,
      kEnter,
      {.op = Op::GetReal, .refs = {kRelTol}, .reals = {2e-5}}}},
    // The input before the refused setting is taken, as in a call that checks the references one by one.
    {"InputBeforeARefusedSettingIsTakenAndTheInstanceGoesOn",
     {{.op = Op::SetReal, .refs = {kSpeedIn, kRelTol}, .reals = {2.5, -1.0}, .status = fmi2Error,
       .messages = {NotValid("fmi2SetReal", kRelTol)}},
      kSetup,
      kEnter,
      {.op = Op::GetReal, .refs = {kSpeedIn}, .reals = {2.5}}}},
    {"GetBeforeInitializationEndsInTheErrorState",
     {{.op = Op::GetReal, .refs = {kSpeedIn}, .status = fmi2Error,
       .messages = {"Error in fmi2GetReal(): Wrong calling sequence. It is not allowed to call fmi2GetReal() before "
                    "FMU was in Initialization Mode."}},
      kSetupRefused}},
    {"BooleanGetBeforeInitializationEndsInTheErrorState",
     {{.op = Op::GetBoolean, .refs = {}, .status = fmi2Error,
       .messages = {"Error in fmi2GetBoolean(): Wrong calling sequence. It is not allowed to call fmi2GetReal() "
                    "before FMU was in Initialization Mode."}},
      kSetupRefused}},
    {"MissingValuesAreRefusedAndTheInstanceGoesOn",
     {{.op = Op::SetReal, .refs = {kSpeedIn}, .status = fmi2Error,
       .messages = {"fmi2SetReal: The value references or the values of 1 variables are missing."}},
      {.op = Op::SetInteger, .refs = {kGear, kGear}, .status = fmi2Error,
       .messages = {"fmi2SetInteger: The value references or the values of 2 variables are missing."}},
      kSetup}},
    {"RepeatedInputKeepsItsLastValue",
     {kSetup, kEnter,
      {.op = Op::SetReal, .refs = {kRelTol, kSpeedIn, kSpeedIn}, .reals = {3e-5, 1.5, 2.5}},
      {.op = Op::SetInteger, .refs = {kGear, kGear}, .integers = {3, 2}},
      {.op = Op::GetReal, .refs = {kSpeedIn, kRelTol, kSpeedIn}, .reals = {2.5, 3e-5, 2.5}},
      {.op = Op::GetInteger, .refs = {kGear, kOrder}, .integers = {2, kBdfOrders}}}},
    {"OutputRefusedInInitializationModeEndsInTheErrorState",
     {kSetup, kEnter,
      {.op = Op::SetReal, .refs = {kSpeedIn, kTorqueOut}, .reals = {1.0, 1.0}, .status = fmi2Error,
       .messages = {Error("fmi2SetReal", "It is not allowed to set an output after initialization!", kTorqueOut)}},
      {.op = Op::Exit, .status = fmi2Error, .anyMessages = true}}},
    {"InvalidGetAfterValidOnesEndsInTheErrorState",
     {kSetup, kEnter, kExit, kStep,
      {.op = Op::GetReal, .refs = {kSpeedIn, kNowhere}, .status = fmi2Error, .messages = {InvalidReal(kNowhere)}},
      kStepRefused}},
    {"InvalidIntegerGetEndsInTheErrorState",
     {kSetup, kEnter, kExit, kStep,
      {.op = Op::GetInteger, .refs = {kGear, kNowhere}, .status = fmi2Error,
       .messages = {Invalid("fmi2GetInteger", kNowhere)}},
      kStepRefused}},
    // -0 equals the +0 that the input holds: nothing changes, and the outputs stay readable.
    {"NegativeZeroOnAZeroInputChangesNothing",
     {kSetup, kEnter, kExit, kStep,
      {.op = Op::SetReal, .refs = {kSpeedIn, kSpeedIn}, .reals = {-0.0, 0.0}},
      {.op = Op::SetInteger, .refs = {kGear}, .integers = {0}},
      {.op = Op::GetReal, .refs = {kTorqueOut, kSpeedIn}, .reals = {0.0, 0.0}},
      kStep}},
    {"DenormalOnAZeroInputIsAChange",
     {kSetup, kEnter, kExit, kStep,
      {.op = Op::SetReal, .refs = {kSpeedIn}, .reals = {kDenormal}},
      {.op = Op::GetReal, .refs = {kTorqueOut}, .status = fmi2Error, .messages = {kStale}},
      kStepRefused}},
    // A change and its undoing in one call is still a change.
    {"InputChangedAndBackInOneCallIsAChange",
     {kSetup, kEnter, kExit, kStep,
      {.op = Op::SetBoolean, .refs = {kGear, kGear}, .integers = {1, 0}},
      {.op = Op::GetReal, .refs = {kTorqueOut}, .status = fmi2Error, .messages = {kStale}},
      kStepRefused}},
    {"SettingsAfterInitializationAreIgnored",
     {kSetup, kEnter, kExit,
      {.op = Op::SetInteger, .refs = {kOrder, kMethod}, .integers = {kAdamsOrders, kBdf}},
      {.op = Op::SetReal, .refs = {kRelTol}, .reals = {-1.0}},
      {.op = Op::GetInteger, .refs = {kOrder}, .integers = {kBdfOrders}},
      kStep}},
    // The value array is the reference array: each reference is read before its value is written over it.
    {"GetIntoItsOwnReferencesAnswersEachInTurn",
     {kSetup, kEnter,
      {.op = Op::SetReal, .refs = {kSpeedIn}, .reals = {2.5}},
      {.op = Op::GetInteger, .refs = {kMethod, ClutchMode()}, .integers = {kBdf, kClutchFree}, .valuesOverRefs = true},
      {.op = Op::GetBoolean, .refs = {kOrder, kMethod}, .integers = {kBdfOrders, kBdf}, .valuesOverRefs = true},
      kExit}},
    // The first value covers both references of the array: the second reference read is the high word of the
    // maximum step, the speed input, which the evaluation brings up to date.
    {"RealGetIntoItsOwnReferencesReadsTheReferencesItsValuesWrote",
     {kSetup, kEnter,
      {.op = Op::SetReal, .refs = {kMaxStep, kSpeedIn}, .reals = {kStepNamingTheSpeedInput, 2.5}},
      {.op = Op::GetReal, .refs = {kMaxStep, kNowhere}, .reals = {kStepNamingTheSpeedInput, 2.5},
       .valuesOverRefs = true}}},
    {"InvalidReferenceAfterAGetIntoItsOwnReferencesIsNamed",
     {kSetup, kEnter, kExit, kStep,
      {.op = Op::GetInteger, .refs = {kMethod, kNowhere}, .status = fmi2Error,
       .messages = {Invalid("fmi2GetInteger", kNowhere)}, .valuesOverRefs = true},
      kStepRefused}},
    {"StringsRefusedWithoutTheErrorState",
     {kSetup, kEnter, kExit,
      {.op = Op::SetString, .refs = {kFileName, Ref(vek::kDiscreteInput, calvorin::kNGear)}, .strings = {"other", "x"},
       .status = fmi2Error,
       .messages = {Error("fmi2SetString", "The FMU does not contain a string input!",
                          Ref(vek::kDiscreteInput, calvorin::kNGear))}},
      {.op = Op::GetString, .refs = {kFileName, kNowhere}, .status = fmi2Error,
       .messages = {Invalid("getStringValue", kNowhere)}},
      {.op = Op::GetString, .refs = {kFileName}, .strings = {"fmu://resources/lossClutchDrag0.txt"}},
      kStep}},
};

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Makes the call; what differs from its expectation is reported.
// `time` is the communication point, which a step that answers fmi2OK moves on.
void Make(Instance& instance, const Call& call, size_t number, double& time) {
    const Fmi2Library& f = instance.fmi;
    const fmi2Component c = instance.component;
    const size_t n = call.refs.size();
    std::vector<double> reals(n, NAN);
    std::vector<int> integers(n, -1);
    // Room for n Reals, the references at its start.
    std::vector<std::uint64_t> shared(n);
    if (call.valuesOverRefs) memcpy(shared.data(), call.refs.data(), n * sizeof(fmi2ValueReference));
    const fmi2ValueReference* vr =
        call.valuesOverRefs ? reinterpret_cast<const fmi2ValueReference*>(shared.data()) : call.refs.data();
    double* realsOut = call.valuesOverRefs ? reinterpret_cast<double*>(shared.data()) : reals.data();
    int* integersOut = call.valuesOverRefs ? reinterpret_cast<int*>(shared.data()) : integers.data();
    std::vector<const char*> texts;
    for (const std::string& s : call.strings) texts.push_back(s.c_str());
    std::vector<fmi2String> read(n, nullptr);
    const double* realsIn = call.reals.empty() ? nullptr : call.reals.data();
    const int* integersIn = call.integers.empty() ? nullptr : call.integers.data();
    instance.log->Clear();
    fmi2Status status = fmi2Fatal;
    switch (call.op) {
    case Op::SetReal: status = f.fmi2SetReal(c, vr, n, realsIn); break;
    case Op::GetReal: status = f.fmi2GetReal(c, vr, n, realsOut); break;
    case Op::SetInteger: status = f.fmi2SetInteger(c, vr, n, integersIn); break;
    case Op::GetInteger: status = f.fmi2GetInteger(c, vr, n, integersOut); break;
    case Op::SetBoolean: status = f.fmi2SetBoolean(c, vr, n, integersIn); break;
    case Op::GetBoolean: status = f.fmi2GetBoolean(c, vr, n, integersOut); break;
    case Op::SetString: status = f.fmi2SetString(c, vr, n, texts.empty() ? nullptr : texts.data()); break;
    case Op::GetString: status = f.fmi2GetString(c, vr, n, read.data()); break;
    case Op::Setup: status = instance.Setup(); break;
    case Op::Enter: status = instance.Enter(); break;
    case Op::Exit: status = instance.Exit(); break;
    case Op::Step: status = f.fmi2DoStep(c, time, kStepSize, fmi2True); break;
    }
    if (call.op == Op::Step && status == fmi2OK) time += kStepSize;
    if (call.valuesOverRefs) {
        memcpy(reals.data(), shared.data(), n * sizeof(double));
        memcpy(integers.data(), shared.data(), n * sizeof(int));
    }
    SCOPED_TRACE("call " + std::to_string(number));
    EXPECT_EQ(status, call.status);
    if (!call.anyMessages) {
        std::vector<std::string> messages;
        for (const LoggedMessage& m : instance.log->messages) messages.push_back(m.message);
        EXPECT_EQ(messages, call.messages);
    }
    if (status != fmi2OK) return;
    if (call.op == Op::GetReal) {
        for (size_t k = 0; k < call.reals.size(); ++k) EXPECT_EQ(Bits(reals[k]), Bits(call.reals[k])) << "value " << k;
    } else if (call.op == Op::GetInteger || call.op == Op::GetBoolean) {
        EXPECT_EQ(integers, call.integers);
    } else if (call.op == Op::GetString) {
        for (size_t k = 0; k < call.strings.size(); ++k) EXPECT_STREQ(read[k], call.strings[k].c_str());
    }
}

class ValueAccess : public testing::TestWithParam<Case> {};

TEST_P(ValueAccess, AnswersEachCallAsWorkedOut) {
    Instance instance;
    ASSERT_NE(instance.component, nullptr);
    double time = 0.0;
    for (size_t k = 0; k < GetParam().calls.size(); ++k) Make(instance, GetParam().calls[k], k, time);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ValueAccess, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace calvorin_test
