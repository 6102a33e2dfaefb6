// A master that leaves a callback by a long jump, as a scripting host whose errors are long jumps does, out of a call
// it made from inside a callback of another call on the same instance, back into that callback: its logger, at the
// trace line of the first value that fmi2GetReal reads (every output, twice), reads a value with fmi2GetReal again, and jumps out of that call's
// trace line back into itself, where its own code goes on over the stack the inner call had. The outer call goes on: it reads every value as a read without the jump does, each
// of its trace lines reaches the logger in the master's own floating-point environment (rounding upward), which the
// master finds again after the call, and the steps after it compute as a run without the jump does, bit for bit.
// (A master's long jump out of a call altogether: recording_test.cpp.)
#include <csetjmp>

#include "master_process.h"

namespace master_process::long_jump {
namespace {

constexpr int kStepsBefore = 5; // before the read, so that the outputs are the run's own
constexpr int kStepsAfter = 20;
constexpr int kMastersRounding = FE_UPWARD;
constexpr size_t kStackUsed = 64 * 1024; // by the master's code after the jump, over the inner call's frames

struct JumpingLogger {
    MasterLogger kept;
    const MasterLibrary* library = nullptr;
    fmi2Component instance = nullptr;
    bool armed = false;  // the next trace line reads a value again
    bool inside = false; // inside that read, whose trace line jumps back out
    std::jmp_buf back;
    int traceLines = 0;
    int jumps = 0;
    int outOfTheMastersEnvironment = 0; // trace lines that reached the logger with another rounding mode
};

// The master's code after the jump: it uses the stack where the inner call's frames were, as any code does.
[[gnu::noinline]] void UseTheStack() {
    unsigned char used[kStackUsed];
    memset(used, 0xff, sizeof used);
    __asm__ volatile("" : : "r"(used) : "memory");
}

// Reads the first output inside a trace line, and jumps out of that read's trace line back here: nothing of the
// logger's own with a destructor lies in the frames between.
void ReadAgainAndJumpBack(JumpingLogger& logger) {
    logger.armed = false;
    logger.inside = true;
    if (setjmp(logger.back) == 0) {
        double value = 0.0;
        const fmi2ValueReference first = logger.library->drive.outputs.front();
        logger.library->fmi().fmi2GetReal(logger.instance, &first, 1, &value);
        logger.kept.problems += "the inner read returned\n";
    }
    logger.inside = false;
    UseTheStack();
}

void JumpingLoggerCallback(fmi2ComponentEnvironment environment, fmi2String, fmi2Status status, fmi2String,
                           fmi2String message, ...) {
    JumpingLogger& logger = *static_cast<JumpingLogger*>(environment);
    if (StatusInteger(status) != fmi2OK) {
        logger.kept.problems += std::string(message) + "\n";
        return;
    }
    if (fegetround() != kMastersRounding) ++logger.outOfTheMastersEnvironment;
    if (logger.inside) {
        ++logger.jumps;
        std::longjmp(logger.back, 1);
    }
    ++logger.traceLines;
    if (logger.armed) ReadAgainAndJumpBack(logger);
}

// An instance initialized and stepped kStepsBefore steps, with debug logging on, its messages to the logger.
fmi2Component SteppedInstance(const MasterLibrary& library, JumpingLogger& logger, std::string& failed) {
    logger.library = &library;
    fmi2Component c = InstantiateWithOwnLogger(library, "jumping", logger, JumpingLoggerCallback);
    if (!c) {
        failed = "fmi2Instantiate failed\n";
        return nullptr;
    }
    failed = Initialize(library, c, logger.kept);
    if (failed.empty()) failed = Step(library, c, 0, kStepsBefore, logger.kept);
    logger.instance = c;
    return c;
}

// The outputs after kStepsBefore steps, read once, and every output of kStepsAfter steps more, the master's code
// rounding upward throughout; the read armed, where `jumpsBack`, to read again and jump back out of that read.
std::string ReadAndStep(const MasterLibrary& library, bool jumpsBack, std::vector<double>& read, Trace& after,
                        JumpingLogger& logger) {
    std::string failed;
    fesetround(kMastersRounding);
    fmi2Component c = SteppedInstance(library, logger, failed);
    if (!c) fesetround(FE_TONEAREST);
    if (!c) return failed;
    std::vector<fmi2ValueReference> twice = library.drive.outputs;
    twice.insert(twice.end(), library.drive.outputs.begin(), library.drive.outputs.end());
    read.assign(twice.size(), 0.0);
    if (failed.empty()) {
        const int linesBefore = logger.traceLines;
        logger.armed = jumpsBack;
        const fmi2Status s = library.fmi().fmi2GetReal(c, twice.data(), twice.size(), read.data());
        const int rounding = fegetround();
        failed = Failure(s, "fmi2GetReal", logger.kept);
        if (failed.empty() && rounding != kMastersRounding) failed = "the master's rounding mode is gone after the read\n";
        if (failed.empty() && logger.traceLines - linesBefore != int(twice.size()))
            failed = "the read's " + std::to_string(logger.traceLines - linesBefore) + " trace lines, not " +
                     std::to_string(twice.size()) + "\n";
    }
    if (failed.empty()) failed = Step(library, c, kStepsBefore, kStepsAfter, logger.kept, {}, &after);
    if (failed.empty()) failed = Terminate(library, c, logger.kept);
    library.fmi().fmi2FreeInstance(c);
    fesetround(FE_TONEAREST);
    if (failed.empty() && logger.outOfTheMastersEnvironment > 0)
        failed = std::to_string(logger.outOfTheMastersEnvironment) +
                 " trace lines reached the logger in another rounding mode than the master's\n";
    return failed;
}

class LongJumpBackIntoACallback : public testing::TestWithParam<std::string> {};

TEST_P(LongJumpBackIntoACallback, LeavesTheOuterCallWorking) {
    const MasterLibrary& library = Library(GetParam());
    const ChildEnd end = InChild([&]() -> std::string {
        JumpingLogger plain, jumping;
        std::vector<double> plainRead, jumpingRead;
        Trace plainAfter, jumpingAfter;
        if (std::string f = ReadAndStep(library, false, plainRead, plainAfter, plain); !f.empty())
            return "the run without the jump: " + f;
        if (std::string f = ReadAndStep(library, true, jumpingRead, jumpingAfter, jumping); !f.empty())
            return "the run with the jump: " + f;
        std::string problems;
        if (jumping.jumps != 1) problems += "the logger jumped " + std::to_string(jumping.jumps) + " times, not once\n";
        if (memcmp(plainRead.data(), jumpingRead.data(), plainRead.size() * sizeof(double)) != 0)
            problems += "the read's values differ from those of the read without the jump\n";
        if (jumpingAfter != plainAfter) problems += "the steps after the read differ from those of the run without the jump\n";
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(CompactLibraries, LongJumpBackIntoACallback, testing::Values("Ruvesk", "Quorrel", "Strevon"),
                         ParameterName);

} // namespace
} // namespace master_process::long_jump
