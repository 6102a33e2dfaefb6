// The value accessors of Calvorin (the common runtime's) through FMI calls: sequences of sets and gets with valid,
// invalid, repeated and conflicting references, each call against the status, the logger's messages and the
// values worked out by hand, and the calls after them showing whether the instance went to its error state.
#include <string.h>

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
constexpr fmi2ValueReference kSpeedIn = RealInput(calvorin::kWInSD);
constexpr fmi2ValueReference kGear = IntInput(calvorin::kNGear);
constexpr fmi2ValueReference kTorqueOut = Ref(vek::kContinuousOutput, calvorin::kTauOutToFW);
constexpr fmi2ValueReference kFileName = Parameter(calvorin::param::fileName1);
// An output's category with an index past every vector.
constexpr fmi2ValueReference kNowhere = 0x400FFFFF;

// The solver's methods and their order limits.
constexpr int kBdf = 1, kAdams = 2, kBdfOrders = 5, kAdamsOrders = 12;

constexpr double kDenormal = 4.9406564584124654e-324;
constexpr double kStepSize = 0.01;

enum class Op {
    SetReal, GetReal, SetInteger, GetInteger, SetBoolean, GetBoolean, SetString, GetString, Setup, Enter, Exit, Step
};

// One call: a set passes the values (none: a null pointer), a get that answers fmi2OK must give them (Reals bit
// for bit). The logger must receive exactly `messages` unless `anyMessages`.
struct Call {
    Op op;
    std::vector<fmi2ValueReference> refs = {};
    std::vector<double> reals = {};
    std::vector<int> integers = {};
    std::vector<std::string> strings = {};
    fmi2Status status = fmi2OK;
    std::vector<std::string> messages = {};
    bool anyMessages = false;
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
    const fmi2ValueReference* vr = call.refs.data();
    const size_t n = call.refs.size();
    std::vector<double> reals(n, NAN);
    std::vector<int> integers(n, -1);
    std::vector<const char*> texts;
    for (const std::string& s : call.strings) texts.push_back(s.c_str());
    std::vector<fmi2String> read(n, nullptr);
    const double* realsIn = call.reals.empty() ? nullptr : call.reals.data();
    const int* integersIn = call.integers.empty() ? nullptr : call.integers.data();
    instance.log->Clear();
    fmi2Status status = fmi2Fatal;
    switch (call.op) {
    case Op::SetReal: status = f.fmi2SetReal(c, vr, n, realsIn); break;
    case Op::GetReal: status = f.fmi2GetReal(c, vr, n, reals.data()); break;
    case Op::SetInteger: status = f.fmi2SetInteger(c, vr, n, integersIn); break;
    case Op::GetInteger: status = f.fmi2GetInteger(c, vr, n, integers.data()); break;
    case Op::SetBoolean: status = f.fmi2SetBoolean(c, vr, n, integersIn); break;
    case Op::GetBoolean: status = f.fmi2GetBoolean(c, vr, n, integers.data()); break;
    case Op::SetString: status = f.fmi2SetString(c, vr, n, texts.empty() ? nullptr : texts.data()); break;
    case Op::GetString: status = f.fmi2GetString(c, vr, n, read.data()); break;
    case Op::Setup: status = instance.Setup(); break;
    case Op::Enter: status = instance.Enter(); break;
    case Op::Exit: status = instance.Exit(); break;
    case Op::Step: status = f.fmi2DoStep(c, time, kStepSize, fmi2True); break;
    }
    if (call.op == Op::Step && status == fmi2OK) time += kStepSize;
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
