// The trap handler's frame walker (trap_frame_walk.h) against GCC's unwinder, an independent walk of the same
// frames, from the contexts of real signals: samples of a thread that runs Calvorin, deep recursion into libm, a
// frame realigned at run time (whose CFA is an expression) and code without unwind information; a handler
// interrupted by another signal, behind the C library's trampoline and behind one without call frame
// information; a caller without unwind information; hand-written callers whose call frame information compilers
// do not emit (hand_written_frames.h), which the walk must read as GCC's unwinder reads them, end where GCC's
// unwinder would go round for ever, and say it does not read where GCC's unwinder cannot read either; and a handler
// that finds the context of its signal from its own frame.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <alloca.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "calvorin_identity.h"
#include "code_written_at_run_time.h"
#include "counting_logger.h"
#include "fmi2_library.h"
#include "odd_call_frames.h"
#include "trap_frame_walk.h"
#include "hand_written_frames.h"
#include "unwound_calls.h"

// A signal trampoline without call frame information, as a runtime's own restorer may be; the byte before it,
// where the unwinders look up a return address, belongs to no function either.
extern "C" void trap_walk_bare_sigreturn();
asm(".text\n"
    ".balign 16\n"
    "nop\n"
    ".globl trap_walk_bare_sigreturn\n"
    ".hidden trap_walk_bare_sigreturn\n"
    ".type trap_walk_bare_sigreturn, @function\n"
    "trap_walk_bare_sigreturn:\n"
    "movq $15, %rax\n"
    "syscall\n"
    "hlt\n");

namespace {

using qorva::fptrap::BeginWalk;
using qorva::fptrap::ContextSearch;
using qorva::fptrap::FindInterruptedContext;
using qorva::fptrap::FrameCursor;
using qorva::fptrap::ObjectLookup;
using qorva::fptrap::StepOut;
using qorva::fptrap::StepOutcome;
using qorva::fptrap::WalkedFrame;
using qorva::fptrap::WalkOutcome;
using qorva::fptrap::WalkToFrameHolding;

// Frames compared per walk: deeper than the deepest workload below.
constexpr int kCompared = 512;

// One frame as either walk describes it; cfa 0 where the walk does not tell it.
struct Frame {
    std::uintptr_t pc;
    std::uintptr_t sp;
    std::uintptr_t cfa;
    bool enteredBySignal;
};

struct FrameList {
    Frame frames[kCompared];
    int count;
    bool truncated; // more frames than compared
};

// GCC's unwinder from inside the handler: from the frame the signal interrupted (its instruction the interrupted
// one, entered by a signal) outwards. In its trace callback a frame's CFA is that of the frame it called (the
// frame's stack pointer); the CFA of its last frame comes with the call for the end of the stack, whose
// instruction is 0.
struct ReferenceWalk {
    std::uintptr_t interruptedPc;
    bool started;
    bool reachedEnd; // the end of the stack: an undefined return address, not a frame it could not follow
    FrameList* list;
    int limit;       // frames recorded at most (kCompared, or fewer where it goes round for ever)
};

_Unwind_Reason_Code RecordReferenceFrame(_Unwind_Context* context, void* argument) {
    ReferenceWalk& walk = *static_cast<ReferenceWalk*>(argument);
    int beforeInstruction = 0;
    const std::uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    const std::uintptr_t stack = _Unwind_GetCFA(context);
    if (!walk.started) {
        if (!beforeInstruction || pc != walk.interruptedPc) return _URC_NO_REASON; // the handler's own frames
        walk.started = true;
    }
    FrameList& list = *walk.list;
    if (list.count > 0) list.frames[list.count - 1].cfa = stack;
    if (pc == 0) {
        walk.reachedEnd = true;
        return _URC_NORMAL_STOP;
    }
    if (list.count == walk.limit) {
        list.truncated = true;
        return _URC_NORMAL_STOP;
    }
    list.frames[list.count++] = {pc, stack, 0, beforeInstruction != 0};
    return _URC_NO_REASON;
}

// What a walk to a target ends in, by the reference's frames: a frame that follows a trampoline (entered by a
// signal) before the target's frame, the target's frame, or neither. Where our walk described only the first
// `described` frames (it did not read the next one, or the reference goes round for ever from there), the walk
// ends there as `short`.
WalkOutcome ExpectedOutcome(const FrameList& reference, std::uintptr_t target, int described, WalkOutcome short_) {
    for (int k = 0; k + 1 < reference.count && k < described; ++k) {
        if (reference.frames[k + 1].enteredBySignal) return WalkOutcome::SignalFrameBetween;
        if (reference.frames[k].sp <= target && target < reference.frames[k].cfa) return WalkOutcome::ReachesTarget;
    }
    return described < reference.count ? short_ : WalkOutcome::EndsBefore;
}

// What the comparisons found, kept by the handlers and read after them.
struct Comparison {
    int walks;
    long framesCompared;
    int deepest;
    int differing;      // walks whose frames or end differ
    int outcomesWrong;  // walks to a target that ended otherwise than the reference's frames say
    int notFollowed;    // walks that ended at a frame without unwind information (as the reference did)
    int notRead;        // walks that ended at a frame whose information ours does not read
    int endless;        // walks that ended where the reference goes round for ever
    // The first walk that differed, for the report.
    FrameList ours;
    FrameList reference;
    StepOutcome ourEnd;
    bool referenceReachedEnd;
    int firstDifference;
    WalkOutcome outcome, expectedOutcome;
    std::uintptr_t target;
};

FrameList oursNow, referenceNow; // the walks of the signal being handled (one at a time)

// The frame where the two walks first differ, or -1. A walk of ours that ends at a frame whose information it does
// not read is the same as far as it goes where the reference went on from that frame (its CFA may be unknown); one
// that ends where the reference goes round for ever, where the reference went on as far as it was let.
int FirstDifference(const FrameList& ours, StepOutcome ourEnd, const FrameList& reference, bool referenceReachedEnd) {
    const int common = ours.count < reference.count ? ours.count : reference.count;
    for (int k = 0; k < common; ++k) {
        const Frame& a = ours.frames[k];
        const Frame& b = reference.frames[k];
        if (a.pc != b.pc || a.sp != b.sp || a.enteredBySignal != b.enteredBySignal) return k;
        const bool unreadFrame = ourEnd == StepOutcome::NotRead && k + 1 == ours.count && a.cfa == 0;
        if (b.cfa != 0 && a.cfa != b.cfa && !unreadFrame) return k;
    }
    if (ourEnd == StepOutcome::NotRead) return reference.count > ours.count ? -1 : common;
    if (ourEnd == StepOutcome::Endless) return reference.truncated && reference.count > ours.count ? -1 : common;
    if (ours.count != reference.count) return common;
    if (ours.truncated || reference.truncated) return ours.truncated == reference.truncated ? -1 : common;
    if (referenceReachedEnd) return ourEnd == StepOutcome::Outermost ? -1 : common;
    return ourEnd == StepOutcome::NoUnwindInformation || ourEnd == StepOutcome::InNoObject ? -1 : common;
}

// Our walk from the interrupted context, one step at a time, into `ours`; how it ended.
StepOutcome WalkOurs(const ucontext_t& interrupted, ObjectLookup lookup, FrameList& ours) {
    ours.count = 0;
    ours.truncated = false;
    FrameCursor cursor;
    BeginWalk(cursor, interrupted, lookup);
    StepOutcome end = StepOutcome::Caller;
    while (end == StepOutcome::Caller) {
        if (ours.count == kCompared) {
            ours.truncated = true;
            break;
        }
        WalkedFrame frame;
        end = StepOut(cursor, frame);
        ours.frames[ours.count++] = {frame.pc, frame.sp, frame.cfa, frame.enteredBySignal};
    }
    return end;
}

// How far GCC's unwinder is followed: to the end of the stack (kCompared frames at most), to `limit` frames where it
// goes round for ever, or not at all where it cannot read a frame (it aborts).
struct Reference {
    bool reads;
    int limit;
};
constexpr Reference kReferenceReads{true, kCompared};

// Both walks from the interrupted context, compared frame by frame; and our walk to `target`, compared with what
// the reference's frames say of it. Runs in the signal handler: no allocation. Where the reference is not followed,
// our walk is only counted.
void CompareWalks(const ucontext_t& interrupted, ObjectLookup lookup, std::uintptr_t target, Comparison& into,
                  Reference followed = kReferenceReads) {
    const StepOutcome end = WalkOurs(interrupted, lookup, oursNow);
    ++into.walks;
    if (oursNow.count > into.deepest) into.deepest = oursNow.count;
    if (end == StepOutcome::NotRead) ++into.notRead;
    if (end == StepOutcome::Endless) ++into.endless;
    if (!followed.reads) return;

    referenceNow.count = 0;
    referenceNow.truncated = false;
    ReferenceWalk walk{static_cast<std::uintptr_t>(interrupted.uc_mcontext.gregs[REG_RIP]), false, false,
                       &referenceNow, followed.limit};
    _Unwind_Backtrace(RecordReferenceFrame, &walk);

    const int difference = FirstDifference(oursNow, end, referenceNow, walk.reachedEnd);
    const WalkOutcome outcome = WalkToFrameHolding(interrupted, target);
    const WalkOutcome expected =
        end == StepOutcome::NotRead   ? ExpectedOutcome(referenceNow, target, oursNow.count - 1, WalkOutcome::NotRead)
        : end == StepOutcome::Endless ? ExpectedOutcome(referenceNow, target, oursNow.count, WalkOutcome::EndsBefore)
                                      : ExpectedOutcome(referenceNow, target, kCompared, WalkOutcome::EndsBefore);
    into.framesCompared += oursNow.count < referenceNow.count ? oursNow.count : referenceNow.count;
    if ((end == StepOutcome::NoUnwindInformation || end == StepOutcome::InNoObject) && !walk.reachedEnd)
        ++into.notFollowed;
    const bool first = into.differing == 0 && into.outcomesWrong == 0;
    if (difference >= 0) ++into.differing;
    if (outcome != expected) ++into.outcomesWrong;
    if (first && (difference >= 0 || outcome != expected)) {
        into.ours = oursNow;
        into.reference = referenceNow;
        into.ourEnd = end;
        into.referenceReachedEnd = walk.reachedEnd;
        into.firstDifference = difference;
        into.outcome = outcome;
        into.expectedOutcome = expected;
        into.target = target;
    }
}

const char* Name(WalkOutcome outcome) {
    switch (outcome) {
    case WalkOutcome::ReachesTarget: return "reaches the target";
    case WalkOutcome::SignalFrameBetween: return "a signal frame between";
    case WalkOutcome::EndsBefore: return "the frames end before";
    case WalkOutcome::NotRead: return "a frame not read";
    }
    return "?";
}

const char* Name(StepOutcome outcome) {
    switch (outcome) {
    case StepOutcome::Caller: return "at a caller";
    case StepOutcome::Outermost: return "at the outermost frame";
    case StepOutcome::NoUnwindInformation: return "at code without unwind information";
    case StepOutcome::InNoObject: return "at code in no loaded object";
    case StepOutcome::Endless: return "where the frames go round for ever";
    case StepOutcome::NotRead: return "at a frame not read";
    }
    return "?";
}

std::string Describe(const Frame& frame) {
    Dl_info info{};
    std::string name = "?";
    if (dladdr(reinterpret_cast<void*>(frame.pc - (frame.enteredBySignal ? 0 : 1)), &info) && info.dli_sname)
        name = info.dli_sname;
    else if (info.dli_fname)
        name = info.dli_fname;
    char text[128];
    snprintf(text, sizeof text, "pc %#" PRIxPTR " sp %#" PRIxPTR " cfa %#" PRIxPTR "%s ", frame.pc, frame.sp,
             frame.cfa, frame.enteredBySignal ? " signal" : "");
    return text + name;
}

std::string Report(const Comparison& comparison) {
    if (comparison.differing == 0 && comparison.outcomesWrong == 0) return "";
    char target[32];
    snprintf(target, sizeof target, "%#" PRIxPTR, comparison.target);
    std::string text = "first differing walk: at frame " + std::to_string(comparison.firstDifference) + ", ours " +
                       Name(comparison.ourEnd) + ", the reference " +
                       (comparison.referenceReachedEnd ? "at the end of the stack" : "at a frame it could not follow") +
                       "; the walk to " + target + ": " + Name(comparison.outcome) + ", by the reference " +
                       Name(comparison.expectedOutcome) + "\nours:\n";
    for (int k = 0; k < comparison.ours.count; ++k) text += "  " + Describe(comparison.ours.frames[k]) + "\n";
    text += "reference:\n";
    for (int k = 0; k < comparison.reference.count; ++k)
        text += "  " + Describe(comparison.reference.frames[k]) + "\n";
    return text;
}

void ExpectSameWalks(const Comparison& comparison) {
    EXPECT_GT(comparison.walks, 0);
    EXPECT_EQ(comparison.differing, 0) << Report(comparison);
    EXPECT_EQ(comparison.outcomesWrong, 0) << Report(comparison);
}

// A handler for the test's signals, put back afterwards.
class HandlerFor {
public:
    HandlerFor(int signal, void (*handler)(int, siginfo_t*, void*)) : signal_(signal) {
        struct sigaction action {};
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &saved_);
    }
    ~HandlerFor() { sigaction(signal_, &saved_, nullptr); }
    HandlerFor(const HandlerFor&) = delete;
    HandlerFor& operator=(const HandlerFor&) = delete;

private:
    int signal_;
    struct sigaction saved_;
};

// The kernel's sigaction, to install a handler with a restorer of the test's own (the C library puts its own).
struct KernelAction {
    void (*handler)(int, siginfo_t*, void*);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};
constexpr unsigned long kRestorerFlag = 0x04000000; // SA_RESTORER

void InstallWithBareTrampoline(int signal, void (*handler)(int, siginfo_t*, void*)) {
    const KernelAction action{handler, SA_SIGINFO | kRestorerFlag, trap_walk_bare_sigreturn, 0};
    ASSERT_EQ(syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask), 0) << errno;
}

// ---- Samples of a running thread

// What the sampled thread runs, one phase at a time, each in slices between which it looks for the next.
enum Phase { kCalvorin, kRecursion, kRealigned, kUnwound, kPhases };
constexpr const char* kPhaseNames[kPhases] = {"Calvorin", "recursion into libm", "realigned frames", "unwound code"};
constexpr int kStop = -1;
constexpr int kSamplesPerPhase = 100;
constexpr int kRecursionDepth = 300;

std::atomic<int> requestedPhase{kStop};
std::atomic<int> runningPhase{kStop};
std::uintptr_t samplerTarget; // the sampled thread's outermost frame of its own
Comparison sampled[kPhases];
sem_t sampleTaken;

__attribute__((noinline)) double Leaf(double x) {
    return std::sin(x) + std::exp(-x * x) + std::log1p(x * x) + std::pow(std::fabs(x) + 1.0, 0.3) + std::cbrt(x);
}

__attribute__((noinline)) double Recurse(int depth, double x) {
    if (depth == 0) return Leaf(x);
    volatile double local = x * 1.0001;
    return Recurse(depth - 1, local) + (depth % 7 == 0 ? std::atan2(local, 3.0) : 0.0);
}

// A 64-byte aligned block beside a block of run-time size: the frame is realigned through a register that keeps
// the incoming stack pointer, and its CFA is a DWARF expression.
__attribute__((noinline)) double Realigned(int n) {
    alignas(64) volatile double block[8];
    auto* scratch = static_cast<volatile double*>(alloca(sizeof(double) * static_cast<unsigned>(n % 16 + 1)));
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) block[k] = Leaf(n + k);
    for (int k = 0; k <= n % 16; ++k) scratch[k] = block[k % 8] * k;
    for (int k = 0; k <= n % 16; ++k) sum += scratch[k];
    return sum;
}

struct CalvorinRun {
    Fmi2Library& fmi;
    MessageLog log;
    fmi2CallbackFunctions callbacks = CountingCallbacks(log);
    fmi2Component component = nullptr;
    double time = 0.0;

    explicit CalvorinRun(Fmi2Library& library) : fmi(library) {}
    ~CalvorinRun() { Free(); }
    CalvorinRun(const CalvorinRun&) = delete;
    CalvorinRun& operator=(const CalvorinRun&) = delete;

    void Free() {
        if (component) fmi.fmi2FreeInstance(component);
        component = nullptr;
    }
    // A few steps; a new instance after every simulated second.
    bool Steps(int count) {
        constexpr double kStep = 0.01;
        if (!component || time >= 1.0) {
            Free();
            const std::string resources = std::string("file://") + CALVORIN_RESOURCES_DIR;
            component = fmi.fmi2Instantiate("walked", fmi2CoSimulation, calvorin::kGuid, resources.c_str(), &callbacks,
                                            fmi2False, fmi2False);
            if (!component || fmi.fmi2SetupExperiment(component, fmi2False, 0.0, 0.0, fmi2False, 0.0) != fmi2OK ||
                fmi.fmi2EnterInitializationMode(component) != fmi2OK ||
                fmi.fmi2ExitInitializationMode(component) != fmi2OK)
                return false;
            time = 0.0;
        }
        for (int k = 0; k < count; ++k, time += kStep)
            if (fmi.fmi2DoStep(component, time, kStep, fmi2True) != fmi2OK) return false;
        return true;
    }
};

volatile double sink;

std::atomic<bool> calvorinFailed{false};

// The sampled thread: runs the phase asked for until asked to stop. Its own frame holds the target of the walks.
void* RunPhases(void* argument) {
    samplerTarget = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    CalvorinRun calvorin(*static_cast<Fmi2Library*>(argument));
    for (int phase; (phase = requestedPhase.load()) != kStop;) {
        runningPhase.store(phase);
        switch (phase) {
        case kCalvorin:
            if (!calvorinFailed.load() && !calvorin.Steps(5)) calvorinFailed.store(true);
            break;
        case kRecursion:
            sink = Recurse(kRecursionDepth, sink * 1e-3 + 0.5);
            break;
        case kRealigned:
            for (int n = 0; n < 32; ++n) sink = Realigned(n);
            break;
        case kUnwound:
            sink = trap_walk_call_unwound(Leaf, 0.25, 32);
            break;
        }
    }
    return nullptr;
}

// GCC's rules for the last two instructions of a realigned frame (lea -8(%r10),%rsp; ret) still find its saved
// registers through rbp, which the frame has already restored: both walks would follow them into the caller's
// memory (GCC's unwinder ends in a segmentation fault there). A walk from a trap never starts there.
bool InRealignedFramesEnd(std::uintptr_t pc) {
    constexpr unsigned char kLeaveRealigned[] = {0x49, 0x8d, 0x62, 0xf8};
    constexpr unsigned char kReturn = 0xc3;
    const auto* at = reinterpret_cast<const unsigned char*>(pc);
    return std::memcmp(at, kLeaveRealigned, sizeof kLeaveRealigned) == 0 ||
           (at[0] == kReturn && std::memcmp(at - sizeof kLeaveRealigned, kLeaveRealigned, sizeof kLeaveRealigned) == 0);
}

int leftOut; // samples at a realigned frame's end

void TakeSample(int, siginfo_t*, void* context) {
    const int savedErrno = errno;
    const int phase = runningPhase.load();
    Comparison& into = sampled[phase];
    const auto& interrupted = *static_cast<const ucontext_t*>(context);
    // Every other sample finds the objects through the list of loaded objects.
    const ObjectLookup lookup = into.walks % 2 ? ObjectLookup::LoadedObjectList : ObjectLookup::Fastest;
    if (InRealignedFramesEnd(static_cast<std::uintptr_t>(interrupted.uc_mcontext.gregs[REG_RIP])))
        ++leftOut;
    else
        CompareWalks(interrupted, lookup, samplerTarget, into);
    sem_post(&sampleTaken);
    errno = savedErrno;
}

// Pseudo-random pauses between samples, so that they land all over the phase's code.
long PauseNanoseconds(unsigned& state) {
    state = state * 1103515245u + 12345u;
    return 20000 + static_cast<long>((state >> 8) % 280000);
}

TEST(TrapFrameWalk, SamplesOfARunningThreadWalkAsGccsUnwinderWalks) {
    Fmi2Library calvorin;
    std::string error;
    ASSERT_TRUE(loadFmi2Library(CALVORIN_LIBRARY_PATH, calvorin, error)) << error;
    ASSERT_EQ(sem_init(&sampleTaken, 0, 0), 0);
    HandlerFor handler(SIGPROF, TakeSample);
    requestedPhase.store(kCalvorin);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, RunPhases, &calvorin), 0);
    unsigned state = 1;
    for (int phase = 0; phase < kPhases; ++phase) {
        requestedPhase.store(phase);
        while (runningPhase.load() != phase) sched_yield();
        for (int sample = 0; sample < kSamplesPerPhase; ++sample) {
            const timespec pause{0, PauseNanoseconds(state)};
            nanosleep(&pause, nullptr);
            ASSERT_EQ(pthread_kill(thread, SIGPROF), 0);
            while (sem_wait(&sampleTaken) != 0) {
            }
        }
    }
    requestedPhase.store(kStop);
    pthread_join(thread, nullptr);
    EXPECT_FALSE(calvorinFailed.load()) << "Calvorin did not run";
    sem_destroy(&sampleTaken);
    unloadFmi2Library(calvorin);

    long frames = 0;
    for (int phase = 0; phase < kPhases; ++phase) {
        SCOPED_TRACE(kPhaseNames[phase]);
        ExpectSameWalks(sampled[phase]);
        EXPECT_EQ(sampled[phase].notRead, 0) << "compiled code the walk does not read";
        frames += sampled[phase].framesCompared;
        std::printf("%s: %d samples, %ld frames compared, deepest walk %d frames, %d ended at a frame without "
                    "unwind information\n",
                    kPhaseNames[phase], sampled[phase].walks, sampled[phase].framesCompared, sampled[phase].deepest,
                    sampled[phase].notFollowed);
    }
    std::printf("%d samples at a realigned frame's end left out\n", leftOut);
    EXPECT_GT(sampled[kUnwound].notFollowed, 0) << "no sample met the code without unwind information";
    RecordProperty("framesCompared", static_cast<int>(frames));
}

// ---- Signals inside handlers, callers without unwind information or with rare call frame information

// Where the walks from the innermost handler are headed: the interrupted frame, a frame between the signal and the
// far frame, and the far frame, beyond a trampoline, a frame without unwind information or rare rules.
enum Target { kFirstFrame, kNearFrame, kFarFrame, kTargets };

struct Probe {
    std::uintptr_t nearFrame;
    std::uintptr_t farFrame;
    WalkOutcome expected[kTargets];
    Reference reference;
    int signals;
    int wrong[kTargets];           // walks that ended otherwise than expected
    WalkOutcome lastWrong[kTargets];
    Comparison comparison;
};
Probe probe;

void WalkFromInnermost(int, siginfo_t*, void* context) {
    const auto& interrupted = *static_cast<const ucontext_t*>(context);
    const std::uintptr_t targets[kTargets] = {static_cast<std::uintptr_t>(interrupted.uc_mcontext.gregs[REG_RSP]),
                                              probe.nearFrame, probe.farFrame};
    ++probe.signals;
    for (int k = 0; k < kTargets; ++k) {
        const WalkOutcome outcome = WalkToFrameHolding(interrupted, targets[k]);
        if (outcome == probe.expected[k]) continue;
        ++probe.wrong[k];
        probe.lastWrong[k] = outcome;
    }
    for (ObjectLookup lookup : {ObjectLookup::Fastest, ObjectLookup::LoadedObjectList})
        for (std::uintptr_t target : targets)
            CompareWalks(interrupted, lookup, target, probe.comparison, probe.reference);
}

void InterruptAgain(int, siginfo_t*, void*) {
    probe.nearFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    pthread_kill(pthread_self(), SIGUSR2);
}

__attribute__((noinline)) void InterruptedTwice() {
    probe.farFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    pthread_kill(pthread_self(), SIGUSR1);
}

double InterruptFromUnwoundCaller(double x) {
    probe.nearFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    pthread_kill(pthread_self(), SIGUSR2);
    return x;
}

__attribute__((noinline)) void InterruptedBehindUnwoundCode() {
    probe.farFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    sink = trap_walk_call_unwound(InterruptFromUnwoundCaller, 1.0, 1);
}

void InterruptFromOddFrames() {
    probe.nearFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    pthread_kill(pthread_self(), SIGUSR2);
}

__attribute__((noinline)) void InterruptedBehindOddFrames(void (*callWithin)(void (*)())) {
    probe.farFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    callWithin(InterruptFromOddFrames);
}

__attribute__((noinline)) void InterruptedDeepDown(int depth) {
    volatile int below = depth - 1;
    if (depth > 0) {
        InterruptedDeepDown(below);
        return;
    }
    probe.nearFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    pthread_kill(pthread_self(), SIGUSR2);
}

__attribute__((noinline)) void InterruptedAtTheBottomOfARecursion() {
    probe.farFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    InterruptedDeepDown(kRecursionDepth);
}

// The probe's expectations: the first and near frames are reached; the far frame as `toFarFrame` says.
void BeginProbe(WalkOutcome toFarFrame, Reference reference) {
    probe = {};
    probe.expected[kFirstFrame] = WalkOutcome::ReachesTarget;
    probe.expected[kNearFrame] = WalkOutcome::ReachesTarget;
    probe.expected[kFarFrame] = toFarFrame;
    probe.reference = reference;
}

void ExpectProbeOutcomes() {
    for (int k = 0; k < kTargets; ++k)
        EXPECT_EQ(probe.wrong[k], 0) << "target " << k << ": " << Name(probe.lastWrong[k]) << " where "
                                     << Name(probe.expected[k]) << " was expected";
    if (probe.reference.reads) ExpectSameWalks(probe.comparison);
}

enum class Between {
    CLibraryTrampoline,
    BareTrampoline,
    UnwoundCaller,
    OddCaller,
    DeepRecursion,
};

struct ProbeCase {
    const char* name;
    Between between;
    WalkOutcome toFarFrame;
    int signals;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class TrapFrameWalkProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(TrapFrameWalkProbe, FindsTheTargetsFrameOrWhatLiesBetween) {
    const ProbeCase& c = GetParam();
    BeginProbe(c.toFarFrame, kReferenceReads);
    HandlerFor inner(SIGUSR2, WalkFromInnermost);
    HandlerFor outer(SIGUSR1, InterruptAgain);
    switch (c.between) {
    case Between::CLibraryTrampoline:
        InterruptedTwice();
        break;
    case Between::BareTrampoline:
        InstallWithBareTrampoline(SIGUSR1, InterruptAgain);
        InterruptedTwice();
        break;
    case Between::UnwoundCaller:
        InterruptedBehindUnwoundCode();
        break;
    case Between::OddCaller:
        InterruptedBehindOddFrames(trap_walk_odd_frames);
        break;
    case Between::DeepRecursion:
        InterruptedAtTheBottomOfARecursion();
        EXPECT_GT(probe.comparison.deepest, kRecursionDepth);
        break;
    }
    ASSERT_EQ(probe.signals, c.signals);
    ExpectProbeOutcomes();
    EXPECT_EQ(probe.comparison.notFollowed > 0, c.between == Between::UnwoundCaller);
    EXPECT_EQ(probe.comparison.notRead, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapFrameWalkProbe,
    testing::Values(ProbeCase{"HandlerInterruptedBehindTheCLibrarysTrampoline", Between::CLibraryTrampoline,
                              WalkOutcome::SignalFrameBetween, 1},
                    ProbeCase{"HandlerInterruptedBehindATrampolineWithoutCallFrameInformation",
                              Between::BareTrampoline, WalkOutcome::SignalFrameBetween, 1},
                    ProbeCase{"CallerWithoutUnwindInformation", Between::UnwoundCaller, WalkOutcome::EndsBefore, 1},
                    ProbeCase{"CallerWithRareCallFrameInformation", Between::OddCaller, WalkOutcome::ReachesTarget,
                              4},
                    ProbeCase{"BottomOfADeepRecursion", Between::DeepRecursion, WalkOutcome::ReachesTarget, 1}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// Callers of hand-written code (hand_written_frames.h): the walk reads what GCC's unwinder reads, frame by frame;
// where GCC's unwinder goes round for ever (followed for kGoingRound frames) the walk ends, and a walk to a frame
// beyond ends before it; where GCC's unwinder cannot read a frame (it aborts: not followed) the walk says it does
// not read it, but where what it cannot read is the rule of a register that finding the caller does not need, which
// the walk leaves unknown and goes on.
constexpr int kGoingRound = 64;

class TrapFrameWalkHandWritten : public testing::TestWithParam<int> {};

TEST_P(TrapFrameWalkHandWritten, WalksAsGccsUnwinderWalks) {
    const HandWrittenFrame& frame = kHandWrittenFrames[GetParam()];
    switch (frame.kind) {
    case FRAME_FOLLOWED: BeginProbe(WalkOutcome::ReachesTarget, kReferenceReads); break;
    case FRAME_GOES_ROUND: BeginProbe(WalkOutcome::EndsBefore, Reference{true, kGoingRound}); break;
    case FRAME_READ_PAST: BeginProbe(WalkOutcome::ReachesTarget, Reference{false, 0}); break;
    case FRAME_READ_BY_NEITHER: BeginProbe(WalkOutcome::NotRead, Reference{false, 0}); break;
    }
    HandlerFor inner(SIGUSR2, WalkFromInnermost);
    InterruptedBehindOddFrames(frame.call);
    ASSERT_EQ(probe.signals, 1);
    ExpectProbeOutcomes();
    EXPECT_EQ(probe.comparison.notFollowed, 0);
    EXPECT_EQ(probe.comparison.notRead > 0, frame.kind == FRAME_READ_BY_NEITHER);
    EXPECT_EQ(probe.comparison.endless > 0, frame.kind == FRAME_GOES_ROUND);
}

INSTANTIATE_TEST_SUITE_P(Frames, TrapFrameWalkHandWritten, testing::Range(0, kHandWrittenFrameCount),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(kHandWrittenFrames[info.param].name);
                         });

// ---- The context of a signal, found by a handler that a handler of the master's called without it

// How the master's handler calls the search: directly, through code without unwind information, through code
// written at run time (in no loaded object, its unwind information registered with GCC's unwinder), or through
// hand-written frames (`frames`, by their name in hand_written_frames.h).
enum class ChainedThrough { Directly, UnwoundCode, CodeWrittenAtRunTime, HandWrittenFrames };

struct ContextCase {
    const char* name;
    ChainedThrough through;
    const char* frames;
    bool bareTrampoline;
    bool otherInstruction; // the search looks for another instruction than the one the signal interrupted
    ContextSearch expected;
};

void PrintTo(const ContextCase& c, std::ostream* out) { *out << c.name; }

struct ContextSearched {
    const ContextCase* c;
    const ucontext_t* given; // by the kernel, to the master's handler
    const ucontext_t* found;
    ContextSearch search;
    int searches;
};
ContextSearched searched;

__attribute__((noinline)) void SearchWithoutTheContext() {
    const auto interrupted = static_cast<std::uintptr_t>(searched.given->uc_mcontext.gregs[REG_RIP]);
    searched.search = FindInterruptedContext(interrupted + (searched.c->otherInstruction ? 1 : 0), searched.found);
    ++searched.searches;
}

double SearchFromUnwoundCaller(double x) {
    SearchWithoutTheContext();
    return x;
}

void (*searchWrittenAtRunTime)();

// The master's handler, which has no use for the context and passes none on.
void ChainWithoutTheContext(int, siginfo_t*, void* context) {
    searched.given = static_cast<const ucontext_t*>(context);
    switch (searched.c->through) {
    case ChainedThrough::Directly: SearchWithoutTheContext(); break;
    case ChainedThrough::UnwoundCode: sink = trap_walk_call_unwound(SearchFromUnwoundCaller, 1.0, 1); break;
    case ChainedThrough::CodeWrittenAtRunTime: searchWrittenAtRunTime(); break;
    case ChainedThrough::HandWrittenFrames:
        for (int k = 0; k < kHandWrittenFrameCount; ++k)
            if (std::strcmp(kHandWrittenFrames[k].name, searched.c->frames) == 0)
                kHandWrittenFrames[k].call(SearchWithoutTheContext);
        break;
    }
}

class TrapFrameWalkContextSearch : public testing::TestWithParam<ContextCase> {};

TEST_P(TrapFrameWalkContextSearch, FindsTheKernelsContextOfTheSignalOutwardsOfTheHandlers) {
    const ContextCase& c = GetParam();
    searched = {&c, nullptr, nullptr, ContextSearch::NotRead, 0};
    void* writtenAtRunTime = nullptr;
    if (c.through == ChainedThrough::CodeWrittenAtRunTime) {
        writtenAtRunTime = write_caller_at_run_time(reinterpret_cast<void*>(SearchWithoutTheContext));
        ASSERT_NE(writtenAtRunTime, nullptr);
        searchWrittenAtRunTime = reinterpret_cast<void (*)()>(writtenAtRunTime);
    }
    HandlerFor handler(SIGUSR1, ChainWithoutTheContext);
    if (c.bareTrampoline) InstallWithBareTrampoline(SIGUSR1, ChainWithoutTheContext);
    ASSERT_EQ(pthread_kill(pthread_self(), SIGUSR1), 0);
    if (writtenAtRunTime) forget_caller_written_at_run_time(writtenAtRunTime);
    ASSERT_EQ(searched.searches, 1);
    EXPECT_EQ(static_cast<int>(searched.search), static_cast<int>(c.expected));
    if (c.expected == ContextSearch::Found) {
        EXPECT_EQ(searched.found, searched.given);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapFrameWalkContextSearch,
    testing::Values(
        ContextCase{"BehindTheCLibrarysTrampoline", ChainedThrough::Directly, nullptr, false, false,
                    ContextSearch::Found},
        ContextCase{"BehindATrampolineWithoutCallFrameInformation", ChainedThrough::Directly, nullptr, true, false,
                    ContextSearch::Found},
        ContextCase{"ASignalThatInterruptedAnotherInstruction", ChainedThrough::Directly, nullptr, false, true,
                    ContextSearch::OtherSignal},
        ContextCase{"ThroughCodeWithoutUnwindInformation", ChainedThrough::UnwoundCode, nullptr, false, false,
                    ContextSearch::EndsBefore},
        // GCC's unwinder follows such code by the information registered with it, and a throw from ours crosses
        // it: the walk, which cannot see that information, does not read it.
        ContextCase{"ThroughCodeWrittenAtRunTime", ChainedThrough::CodeWrittenAtRunTime, nullptr, false, false,
                    ContextSearch::NotRead},
        ContextCase{"ThroughHandWrittenFrames", ChainedThrough::HandWrittenFrames, "StatesRememberedFortyDeep",
                    false, false, ContextSearch::Found},
        ContextCase{"ThroughFramesThatGoRoundForEver", ChainedThrough::HandWrittenFrames, "CycleOfFrames", false,
                    false, ContextSearch::EndsBefore},
        ContextCase{"ThroughAFrameNeitherReads", ChainedThrough::HandWrittenFrames, "UnknownCallFrameInstruction",
                    false, false, ContextSearch::NotRead}),
    [](const testing::TestParamInfo<ContextCase>& info) { return std::string(info.param.name); });

TEST(TrapFrameWalkContextSearch, FindsNoSignalWhereNoneIsHandled) {
    const ucontext_t* found = nullptr;
    EXPECT_EQ(static_cast<int>(FindInterruptedContext(0, found)), static_cast<int>(ContextSearch::EndsBefore));
    EXPECT_EQ(found, nullptr);
}

} // namespace
