// The floating-point environment a master calls with: every FMI call computes in round-to-nearest whatever the
// master's rounding mode, and gives the master's environment back as it was, its rounding mode unchanged, the
// flags it had set still set, the flags its logger raised during a callback set, and no flag of the library's
// own computation left. A get or set of a compact library that needs no computation touches none of it.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <tuple>

#include "master_process.h"

namespace master_process::floating_point {
namespace {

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
    const ChildEnd end = InChild([&] {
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
    const ChildEnd end = InChild([&, flagCase = flagCase] {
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
// A one-value get or set of any library that needs no evaluation and sends no message: the master's
// registers stay bit for bit as it called with, controls, flags and all, whatever value it sets.

// The x86-64 registers of the environment, as the master holds them around a call.
struct FpRegisters {
    unsigned mxcsr;
    unsigned short x87Control;
    unsigned short x87Status; // its low byte: the exception flags, the stack-fault and summary bits
};

constexpr unsigned short kX87StatusFlagBits = 0xff;

FpRegisters ReadRegisters() {
    FpRegisters now{};
    __asm__ volatile("stmxcsr %0" : "=m"(now.mxcsr) : : "memory");
    __asm__ volatile("fnstcw %0" : "=m"(now.x87Control) : : "memory");
    __asm__ volatile("fnstsw %0" : "=m"(now.x87Status) : : "memory");
    now.x87Status &= kX87StatusFlagBits;
    return now;
}

void WriteRegisters(const FpRegisters& registers) {
    fenv_t x87;
    __asm__ volatile("fnstenv %0" : "=m"(x87) : : "memory");
    x87.__control_word = registers.x87Control;
    x87.__status_word = static_cast<unsigned short>((x87.__status_word & ~kX87StatusFlagBits) | registers.x87Status);
    __asm__ volatile("fldenv %0" : : "m"(x87) : "memory");
    __asm__ volatile("ldmxcsr %0" : : "m"(registers.mxcsr) : "memory");
}

// Computed by hand from the register layouts. MXCSR: flags in bits 0-5 (invalid, denormal, divide by zero,
// overflow, underflow, inexact), masks in bits 7-12 in the same order, rounding in bits 13-14, DAZ bit 6, FTZ bit
// 15. x87 control word: masks in bits 0-5, bit 6 set, precision in bits 8-9, rounding in bits 10-11.
constexpr FpRegisters kDefaultRegisters{0x1f80, 0x037f, 0};
// Rounding down, flush to zero, denormals as zero, the denormal, divide-by-zero and inexact flags raised; x87
// rounding up in double precision with the overflow and inexact flags raised.
constexpr FpRegisters kMastersOwnRegisters{0xbfe6, 0x0a7f, 0x28};
// The invalid and denormal exceptions unmasked in MXCSR: a comparison of a signalling NaN or a denormal traps.
constexpr FpRegisters kTrappingRegisters{0x1e00, 0x037f, 0};

constexpr std::uint64_t kSignallingNaN = 0x7ff4000000000000;
constexpr std::uint64_t kSmallestDenormal = 0x0000000000000001;
constexpr std::uint64_t kTwoAndAHalf = 0x4004000000000000;

enum class CheapCall { Get, Set };

struct CheapCallCase {
    const char* name;
    CheapCall call;
    std::optional<std::uint64_t> value; // the bits a set writes; none: the value the input holds
    FpRegisters master;
};

void PrintTo(const CheapCallCase& cheapCase, std::ostream* out) { *out << cheapCase.name; }

const CheapCallCase kCheapCallCases[] = {
    {"GetUnderTheMastersOwn", CheapCall::Get, std::nullopt, kMastersOwnRegisters},
    {"SetOfTheHeldValueUnderTheMastersOwn", CheapCall::Set, std::nullopt, kMastersOwnRegisters},
    {"SetOfANewValueUnderTheMastersOwn", CheapCall::Set, kTwoAndAHalf, kMastersOwnRegisters},
    {"SetOfASignallingNaNRaisesNothing", CheapCall::Set, kSignallingNaN, kDefaultRegisters},
    {"SetOfADenormalRaisesNothing", CheapCall::Set, kSmallestDenormal, kDefaultRegisters},
    {"SetOfASignallingNaNTrapsNothing", CheapCall::Set, kSignallingNaN, kTrappingRegisters},
    {"SetOfADenormalTrapsNothing", CheapCall::Set, kSmallestDenormal, kTrappingRegisters},
};

const std::string kLibraries[] = {"Calvorin", "Pellidar", "Ruvesk", "Quorrel", "Strevon"};

fmi2ValueReference FirstRealInput(const ModelDescription& model) {
    for (const ScalarVariable& v : model.variables)
        if (v.type == VariableType::Real && v.causality == Causality::Input) return v.valueReference;
    throw std::runtime_error("no Real input in " + model.modelIdentifier);
}

std::string RegisterDifference(const FpRegisters& expected, const FpRegisters& now) {
    char text[256];
    snprintf(text, sizeof text, "MXCSR %#x, x87 control %#x, x87 status %#x instead of %#x, %#x, %#x\n", now.mxcsr,
             now.x87Control, now.x87Status, expected.mxcsr, expected.x87Control, expected.x87Status);
    const bool same = now.mxcsr == expected.mxcsr && now.x87Control == expected.x87Control &&
                      now.x87Status == expected.x87Status;
    return same ? "" : text;
}

using LibraryAndCheapCall = std::tuple<std::string, CheapCallCase>;

class CheapCalls : public testing::TestWithParam<LibraryAndCheapCall> {};

TEST_P(CheapCalls, LeavesTheMastersRegistersAsTheyWere) {
    const auto& [name, cheapCase] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild([&, cheapCase = cheapCase] {
        MasterLogger logger;
        fmi2Component c = Instantiate(library, logger, "cheap", false);
        if (!c) return "fmi2Instantiate failed\n" + logger.problems;
        std::string problems = Initialize(library, c, logger);
        const Fmi2Library& fmi = library.fmi();
        const fmi2ValueReference input = FirstRealInput(library.model);
        double held = 0.0;
        if (problems.empty()) problems = Failure(fmi.fmi2GetReal(c, &input, 1, &held), "fmi2GetReal", logger);
        if (!problems.empty()) return problems;

        double value = held;
        if (cheapCase.value) memcpy(&value, &*cheapCase.value, sizeof value);
        const int messagesBefore = logger.messages;
        WriteRegisters(cheapCase.master);
        const fmi2Status status = cheapCase.call == CheapCall::Get ? fmi.fmi2GetReal(c, &input, 1, &value)
                                                                   : fmi.fmi2SetReal(c, &input, 1, &value);
        const FpRegisters after = ReadRegisters();
        WriteRegisters(kDefaultRegisters);

        problems += Failure(status, cheapCase.call == CheapCall::Get ? "fmi2GetReal" : "fmi2SetReal", logger);
        problems += RegisterDifference(cheapCase.master, after);
        if (memcmp(&value, &held, sizeof value) != 0 && cheapCase.call == CheapCall::Get)
            problems += "the get read another value than before\n";
        if (logger.messages != messagesBefore) problems += "a message was sent: the call was not a cheap one\n";
        FreeInstance(library, c);
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, CheapCalls,
                         testing::Combine(testing::ValuesIn(kLibraries), testing::ValuesIn(kCheapCallCases)),
                         [](const testing::TestParamInfo<LibraryAndCheapCall>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
} // namespace master_process::floating_point
