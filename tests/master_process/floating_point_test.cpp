// The floating-point environment a master calls with: every FMI call computes in round-to-nearest whatever the
// master's rounding mode, and gives the master's environment back as it was, its rounding mode unchanged, the
// flags it had set still set, the flags its logger raised during a callback set, and no flag of the library's
// own computation left.
#include <cstdio>
#include <tuple>

#include "master_process.h"

namespace master_process::floating_point {
namespace {

constexpr unsigned kAlarmSeconds = 120;
constexpr int kFlagSteps = 20;

// ---------------------------------------------------------------------------------------------------------------
// The demo under the master's rounding modes.

// The demo run with the master's rounding mode `rounding` on its thread, which every call must leave as it is.
std::string RunInMode(const MasterLibrary& library, int rounding, Trace& trace) {
    std::string problems;
    int calls = 0;
    const Watch watch{{}, [&](std::string_view call) {
                          ++calls;
                          const int now = fegetround();
                          if (now != rounding && problems.empty())
                              problems = std::string(call) + " (call " + std::to_string(calls) + ") left the mode " +
                                         RoundingName(now);
                      }};
    MasterLogger logger;
    fesetround(rounding);
    const std::string failed = CompleteRun(library, logger, "rounding", false, library.drive.Steps(), watch, &trace);
    fesetround(FE_TONEAREST);
    if (!problems.empty()) problems = std::string("under ") + RoundingName(rounding) + ", " + problems + "\n";
    if (!failed.empty()) problems += std::string("under ") + RoundingName(rounding) + ": " + failed + "\n";
    return problems;
}

std::string FirstDifference(const MasterLibrary& library, const Trace& expected, const Trace& actual, int rounding) {
    if (actual == expected) return "";
    const size_t perStep = library.drive.outputs.size();
    size_t k = 0;
    while (k < expected.size() && k < actual.size() && expected[k] == actual[k]) ++k;
    if (k == expected.size() || k == actual.size())
        return std::string("under ") + RoundingName(rounding) + ", " + std::to_string(actual.size() / perStep) +
               " steps instead of " + std::to_string(expected.size() / perStep) + "\n";
    double a = 0.0, e = 0.0;
    memcpy(&a, &actual[k], sizeof a);
    memcpy(&e, &expected[k], sizeof e);
    char text[512];
    snprintf(text, sizeof text, "under %s, %s after step %zu is %.17g instead of %.17g\n", RoundingName(rounding),
             library.drive.outputNames[k % perStep].c_str(), k / perStep, a, e);
    return text;
}

class MastersRoundingMode : public testing::TestWithParam<std::string> {};

TEST_P(MastersRoundingMode, ChangesNoResultAndStaysTheMasters) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild(kAlarmSeconds, [&] {
        Trace nearest;
        std::string problems = RunInMode(library, FE_TONEAREST, nearest);
        for (const int rounding : {FE_UPWARD, FE_DOWNWARD}) {
            Trace trace;
            problems += RunInMode(library, rounding, trace);
            problems += FirstDifference(library, nearest, trace, rounding);
        }
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, MastersRoundingMode, testing::ValuesIn(LibraryNames()), ParameterName);

// ---------------------------------------------------------------------------------------------------------------
// Exception flags around every call of a run with debug logging on.

struct FlagCase {
    const char* name;
    int setBefore;        // by the master before every call, after clearing all
    LoggerAction logger;  // None or RaiseOverflow, on every message
    bool nothingElse;     // no other flag may be set after the call
};

void PrintTo(const FlagCase& flagCase, std::ostream* out) { *out << flagCase.name; }

const FlagCase kFlagCases[] = {
    {"MastersFlagsStay", FE_ALL_EXCEPT, LoggerAction::None, false},
    {"LoggersFlagReachesTheMaster", 0, LoggerAction::RaiseOverflow, false},
    {"NoFlagOfTheLibraryLeft", 0, LoggerAction::None, true},
};

std::string FlagNames(int flags) {
    std::string names;
    for (const auto& [flag, name] : {std::pair{FE_INVALID, "FE_INVALID"}, std::pair{FE_DIVBYZERO, "FE_DIVBYZERO"},
                                     std::pair{FE_OVERFLOW, "FE_OVERFLOW"}, std::pair{FE_UNDERFLOW, "FE_UNDERFLOW"},
                                     std::pair{FE_INEXACT, "FE_INEXACT"}})
        if (flags & flag) names += names.empty() ? name : std::string(" ") + name;
    return names.empty() ? "none" : names;
}

using LibraryAndFlags = std::tuple<std::string, FlagCase>;

class ExceptionFlags : public testing::TestWithParam<LibraryAndFlags> {};

TEST_P(ExceptionFlags, AreTheMastersAfterEveryCall) {
    const auto& [name, flagCase] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild(kAlarmSeconds, [&, flagCase = flagCase] {
        MasterLogger logger;
        logger.action = flagCase.logger;
        logger.armed = true;
        std::string problems;
        int messagesBefore = 0;
        int callsWithMessages = 0;
        const Watch watch{[&](std::string_view) {
                              messagesBefore = logger.messages;
                              feclearexcept(FE_ALL_EXCEPT);
                              feraiseexcept(flagCase.setBefore);
                          },
                          [&](std::string_view call) {
                              const int now = fetestexcept(FE_ALL_EXCEPT);
                              const bool logged = logger.messages != messagesBefore;
                              callsWithMessages += logged;
                              const int expected = flagCase.setBefore | (logged && flagCase.logger == LoggerAction::RaiseOverflow ? FE_OVERFLOW : 0);
                              const int missing = expected & ~now;
                              const int extra = flagCase.nothingElse ? now & ~expected : 0;
                              if ((missing || extra) && problems.empty())
                                  problems = std::string("after ") + std::string(call) + (logged ? " (which logged)" : "") +
                                             ": missing " + FlagNames(missing) + ", left " + FlagNames(extra) + "\n";
                              feclearexcept(FE_ALL_EXCEPT);
                          }};
        const std::string failed = CompleteRun(library, logger, "flags", true, kFlagSteps, watch);
        if (!failed.empty()) problems += failed + "\n";
        if (callsWithMessages == 0) problems += "no call logged a message: the logger's flags were not tried\n";
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, ExceptionFlags,
                         testing::Combine(testing::ValuesIn(LibraryNames()), testing::ValuesIn(kFlagCases)),
                         [](const testing::TestParamInfo<LibraryAndFlags>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------------------------
// The common runtime's cheap calls (a one-value get of a computed value, a set that stores) leave a master's
// floating-point registers bit for bit as they were, whatever the master set in them: its controls, its flags,
// none raised by the call, also when the value set is a signalling NaN or a denormal.

namespace common_cheap_calls {

constexpr unsigned kMxcsrRoundUp = 0x4000, kMxcsrFlushToZero = 0x8000, kMxcsrDenormalsAreZero = 0x0040;
constexpr unsigned kMxcsrMasked = 0x1f80, kFlags = 0x3f;
constexpr unsigned kMxcsrOwnControls = kMxcsrMasked | kMxcsrRoundUp | kMxcsrFlushToZero | kMxcsrDenormalsAreZero;
constexpr unsigned short kX87Default = 0x037f, kX87DoubleRoundUp = 0x0a7f;
constexpr std::uint64_t kSignallingNaN = 0x7ff0000000000001, kSmallestDenormal = 1;

struct Registers {
    unsigned mxcsr;
    unsigned short x87Control;
    unsigned short x87Status;
    bool operator==(const Registers&) const = default;
};

Registers Now() {
    Registers r{};
    __asm__ volatile("stmxcsr %0" : "=m"(r.mxcsr));
    __asm__ volatile("fnstcw %0" : "=m"(r.x87Control));
    __asm__ volatile("fnstsw %0" : "=m"(r.x87Status));
    return r;
}

// The master's registers: MXCSR, the x87 control word and the x87 flags.
void Put(unsigned mxcsr, unsigned short x87Control, unsigned x87Flags) {
    fenv_t environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    environment.__control_word = x87Control;
    environment.__status_word = static_cast<unsigned short>((environment.__status_word & ~0xffu) | x87Flags);
    __asm__ volatile("fldenv %0" : : "m"(environment));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

std::string Hex(const Registers& r) {
    char text[96];
    snprintf(text, sizeof text, "MXCSR %#x, x87 control %#x, x87 status %#x", r.mxcsr, r.x87Control, r.x87Status);
    return text;
}

struct MasterRegisters {
    const char* name;
    unsigned mxcsr;
    unsigned short x87Control;
    unsigned x87Flags;
};

void PrintTo(const MasterRegisters& m, std::ostream* out) { *out << m.name; }

const MasterRegisters kMasters[] = {
    {"FlagsRaisedRoundingUpFlushToZero", kMxcsrOwnControls | kFlags, kX87DoubleRoundUp, kFlags},
    {"NoFlagsRoundingUpFlushToZero", kMxcsrOwnControls, kX87DoubleRoundUp, 0},
    {"NoFlagsDefaultControls", kMxcsrMasked, kX87Default, 0},
};

double FromBits(std::uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

fmi2ValueReference FirstRealInput(const ModelDescription& model) {
    for (const ScalarVariable& v : model.variables)
        if (v.type == VariableType::Real && v.causality == Causality::Input) return v.valueReference;
    throw std::runtime_error("no Real input in " + model.modelIdentifier);
}

using LibraryAndMaster = std::tuple<std::string, MasterRegisters>;

class CommonCheapCalls : public testing::TestWithParam<LibraryAndMaster> {};

TEST_P(CommonCheapCalls, LeaveTheMastersRegistersAsTheyWere) {
    const auto& [name, master] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild(kAlarmSeconds, [&, master = master] {
        MasterLogger logger;
        fmi2Component c = Instantiate(library, logger, "cheap", false);
        if (!c) return "fmi2Instantiate failed\n" + logger.problems;
        std::string problems = Initialize(library, c, logger);
        if (problems.empty()) problems = Step(library, c, 0, 1, logger);
        if (!problems.empty()) return problems;
        const Fmi2Library& fmi = library.fmi();
        const fmi2ValueReference output = library.drive.outputs.at(0);
        const fmi2ValueReference input = FirstRealInput(library.model);
        double held = 0.0, read = 0.0;
        if (fmi.fmi2GetReal(c, &input, 1, &held) != fmi2OK) return std::string("the input could not be read\n");
        // Each call in the master's registers: a get and a set that changes nothing, then sets that change the input.
        const struct {
            const char* what;
            std::function<fmi2Status()> call;
        } calls[] = {
            {"fmi2GetReal of an output", [&] { return fmi.fmi2GetReal(c, &output, 1, &read); }},
            {"fmi2GetReal of the input", [&] { return fmi.fmi2GetReal(c, &input, 1, &read); }},
            {"fmi2SetReal of the value held", [&] { return fmi.fmi2SetReal(c, &input, 1, &held); }},
            {"fmi2SetReal of a signalling NaN",
             [&] {
                 const double value = FromBits(kSignallingNaN);
                 return fmi.fmi2SetReal(c, &input, 1, &value);
             }},
            {"fmi2SetReal of a denormal",
             [&] {
                 const double value = FromBits(kSmallestDenormal);
                 return fmi.fmi2SetReal(c, &input, 1, &value);
             }},
            {"fmi2SetReal of the value held again", [&] { return fmi.fmi2SetReal(c, &input, 1, &held); }},
        };
        for (const auto& [what, call] : calls) {
            Put(master.mxcsr, master.x87Control, master.x87Flags);
            const Registers before = Now();
            const fmi2Status status = call();
            const Registers after = Now();
            Put(kMxcsrMasked, kX87Default, 0);
            if (status != fmi2OK) problems += std::string(what) + " did not answer fmi2OK\n" + logger.problems;
            if (after != before)
                problems += std::string(what) + " left " + Hex(after) + " instead of " + Hex(before) + "\n";
        }
        FreeInstance(library, c);
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(CommonRuntime, CommonCheapCalls,
                         testing::Combine(testing::Values("Calvorin", "Pellidar"), testing::ValuesIn(kMasters)),
                         [](const testing::TestParamInfo<LibraryAndMaster>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

} // namespace common_cheap_calls

} // namespace
} // namespace master_process::floating_point
