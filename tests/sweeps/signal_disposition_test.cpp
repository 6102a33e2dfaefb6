// The process's SIGFPE disposition while copies of Calvorin and Pellidar are loaded, used and closed, and while
// the master installs handlers of its own at any moment: before loading, with an instance alive, between the
// last free and closing, after closing. Each row runs in a process of its own and must end as the same process
// would end without our libraries: the master's handlers receive each signal of the master's own code exactly as
// the kernel alone would deliver it (once, with its own mask, on its own stack, reset when it is a one-shot
// handler), a handler of the master's is never called without a signal, no signal reaches a closed copy, and
// once every instance is freed and every copy closed the disposition is the master's again. The rows of
// kSequences run a second time with every step of a copy left out, and that run, the kernel's own, is what the
// first must give; the rows of kRows, which need our libraries to mean anything, say what they must give.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <fenv.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "block_guard.h"
#include "code_written_at_run_time.h"
#include "fmu_copies.h"
#include "qorva_fptrap.h"
#include "scratch_folder.h"
#include "hand_written_frames.h"

extern "C" {
// An integer division by zero in code built without unwind information (division_without_unwind_information.c).
void DivideWithoutUnwindInformation(void);
// Registers unwind information with GCC's unwinder, as JIT compilers register that of the code they make.
void __register_frame_info(const void* begin, void* object);
}

namespace {

using fmu_copies::FmuCopy;

constexpr unsigned kMxcsrAllMasks = 0x1f80;

// Every handler of the master's writes what it received, one character each, to a pipe the parent reads, so
// that a child ended by a signal still tells what happened before:
//   M  the master's handler received a raised signal      m  a trap of its floating-point arithmetic
//   i  an integer division by zero, with FPE_INTDIV        o  the one-shot handler ran
//   U  (before M) SIGUSR1 was blocked in the handler      u  it was not
//   S  (before M) the handler ran on its alternate stack  s  it did not
//   B  (before M) SIGFPE was blocked in the handler       b  it was not
//   F  the handler installed on top, passing signals on    K  the same, with the flags of what it replaced
//   P  the same, passing them on without the context
//   C  the same, installed as the action it read with the handler changed (flags and mask kept); it tells next,
//      before passing on, whether SIGUSR1 (U or u), SIGSEGV (V or v) and SIGFPE (B or b) are blocked in it
//   t  the master's timer handler ran (it divides integers by zero next)
//   !  a handler of the master's was called without a signal
// and the master itself, where a row asks it to look at the disposition:
//   h  its own action is on top   d  the default action   g  an ignored SIGFPE   x  another handler
int eventPipe = -1;
std::atomic<bool> onlyCallsWithoutSignal{false}; // only '!' is told

void Seen(char event) {
    if (onlyCallsWithoutSignal.load() && event != '!') return;
    if (eventPipe >= 0) (void)!write(eventPipe, &event, 1);
}

// How the master's handler is installed: before any copy is loaded, or where a row of kSequences says.
enum class Master {
    Plain,      // SA_SIGINFO
    OneShot,    // SA_SIGINFO | SA_RESETHAND, returns from every signal
    BlocksUsr1, // SA_SIGINFO, SIGUSR1 in its mask
    OnStack,    // SA_SIGINFO | SA_ONSTACK, with an alternate stack for the thread
    NoDeferMasked, // SA_SIGINFO | SA_NODEFER, SIGFPE in its mask (which keeps it blocked)
    NoDefer,    // SA_SIGINFO | SA_NODEFER: SIGFPE is not blocked while it runs
    Ignores,    // SIG_IGN
    Default,    // SIG_DFL: the process ends by a SIGFPE of its own
};
Master master = Master::Plain;

// A handler of the master's on top passes signals on without the context (P): the master's own handler below then
// gets none either, by the master's own doing.
std::atomic<bool> contextPassedOn{true};

// Where an integer division by zero of the master's goes on when its handler has seen it: that of its timer
// handler, which may interrupt the master's other code (a division too), or else that code's.
sigjmp_buf afterIntegerDivision;
sigjmp_buf afterTimersDivision;
volatile sig_atomic_t inTimerHandler = 0;
// The master's timer handler's runs, and the integer divisions by zero its SIGFPE handler took.
std::atomic<int> timerSignals{0};
std::atomic<int> divisionsTaken{0};

constexpr size_t kAlternateStackSize = 64 * 1024;
std::vector<char> alternateStack(kAlternateStackSize);

bool OnAlternateStack() {
    const char here = 0;
    return &here >= alternateStack.data() && &here < alternateStack.data() + alternateStack.size();
}

bool Blocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

// Thread schedules that are rare, made common: a one-shot handler of the master's that takes its time, and a
// thread that installs a handler other than the test's own and is then held for a while, as a thread
// preempted right after its sigaction would be (set in the child of the test that needs it).
std::atomic<bool> slowSchedules{false};
constexpr timespec kHeldAfterInstalling{0, 300'000};
constexpr timespec kOneShotLingers{0, 2'000'000};

void MasterHandler(int, siginfo_t* info, void* context) {
    if (info == nullptr || (context == nullptr && contextPassedOn.load())) {
        Seen('!');
        return;
    }
    if (master == Master::OneShot) {
        Seen('o');
        if (slowSchedules.load()) nanosleep(&kOneShotLingers, nullptr);
        return;
    }
    if (master == Master::BlocksUsr1) Seen(Blocked(SIGUSR1) ? 'U' : 'u');
    if (master == Master::NoDeferMasked || master == Master::NoDefer) Seen(Blocked(SIGFPE) ? 'B' : 'b');
    if (master == Master::OnStack) Seen(OnAlternateStack() ? 'S' : 's');
    if (info->si_code == FPE_INTDIV) {
        ++divisionsTaken;
        Seen('i');
        siglongjmp(inTimerHandler ? afterTimersDivision : afterIntegerDivision, 1);
    }
    if (info->si_code > 0 && context) {
        // Let the trapped instruction complete when it runs again: every exception masked in its context.
        Seen('m');
        static_cast<ucontext_t*>(context)->uc_mcontext.fpregs->mxcsr |= kMxcsrAllMasks;
        return;
    }
    Seen('M');
}

struct sigaction MasterAction() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (master == Master::Ignores || master == Master::Default) {
        action.sa_handler = master == Master::Ignores ? SIG_IGN : SIG_DFL;
        return action;
    }
    action.sa_sigaction = MasterHandler;
    action.sa_flags = SA_SIGINFO;
    if (master == Master::OneShot) action.sa_flags |= SA_RESETHAND;
    if (master == Master::BlocksUsr1) sigaddset(&action.sa_mask, SIGUSR1);
    if (master == Master::OnStack) action.sa_flags |= SA_ONSTACK;
    if (master == Master::NoDefer) action.sa_flags |= SA_NODEFER;
    if (master == Master::NoDeferMasked) {
        action.sa_flags |= SA_NODEFER;
        sigaddset(&action.sa_mask, SIGFPE);
    }
    return action;
}

bool IsTheTestsHandler(const struct sigaction& action);

// A call of a copy's that changes the disposition (an instance begins, or the last one ends) made on a thread of
// the master's and held inside that change, as a thread preempted there would be: once it has looked, before its
// exchange, and after the exchange, before it goes on. Meanwhile the row's own thread raises, divides and
// changes its action, and then lets the held thread go on once its next signal has been delivered: a signal that
// meets ours in the change is then in a handler, never left to timing. Held in this program's sigaction below,
// at the held thread's first change of SIGFPE's action.
enum class HeldAt { Running, BeforeExchange, AfterExchange, Done };
enum class Order {
    Stay,
    GoOn,              // to the next point where it is held
    GoOnOnceDelivered, // once the row's next signal has reached a handler, and then to its end
    Raise,             // raise SIGFPE where it is held (the master's code inside the change: its own sigaction)
};

struct Holding {
    std::atomic<pid_t> thread{0}; // the held thread while its change is to be held
    std::atomic<HeldAt> at{HeldAt::Running};
    std::atomic<Order> order{Order::Stay};
    std::atomic<pid_t> rowThread{0};
    std::atomic<int> stepsDone{0};   // of the row
    std::atomic<int> signalStep{0};  // GoOnOnceDelivered: the step whose signal it waits for
    std::atomic<bool> rowThreadWaits{false}; // ours' handler on the row's thread waits for the held change
};
Holding holding;

constexpr timespec kHoldingLooks{0, 100'000};

// Whether SIGFPE is blocked on thread `tid`. Between `L` and its signal's step the row's thread does not block it
// itself: it is blocked there only while a handler of the master's without SA_NODEFER runs (the kernel blocks it),
// or the step is done. Ours, which lets SIGFPE through, tells it by waiting for the held change instead: it yields
// the processor until the change is done (the sched_yield below).
bool SigfpeBlockedOn(pid_t tid) {
    FILE* status = fopen(("/proc/self/task/" + std::to_string(tid) + "/status").c_str(), "re");
    if (!status) return false;
    unsigned long long blocked = 0;
    char line[256];
    while (fgets(line, sizeof line, status) && sscanf(line, "SigBlk: %llx", &blocked) != 1) {}
    fclose(status);
    return blocked & (1ULL << (SIGFPE - 1));
}

bool DeliveredOnTheRowsThread(int step) {
    return holding.stepsDone.load() >= step || holding.rowThreadWaits.load() ||
           SigfpeBlockedOn(holding.rowThread.load());
}

void HoldIfHeld(HeldAt at) {
    if (holding.thread.load() != gettid()) return;
    holding.at.store(at);
    while (true) {
        switch (holding.order.load()) {
        case Order::Stay: nanosleep(&kHoldingLooks, nullptr); break;
        case Order::Raise:
            raise(SIGFPE);
            holding.order.store(Order::Stay);
            break;
        case Order::GoOn:
            holding.order.store(Order::Stay);
            holding.at.store(HeldAt::Running);
            return;
        case Order::GoOnOnceDelivered:
            while (!DeliveredOnTheRowsThread(holding.signalStep.load())) nanosleep(&kHoldingLooks, nullptr);
            holding.thread.store(0); // held no more
            holding.at.store(HeldAt::Running);
            return;
        }
    }
}

// ThreadSanitizer keeps the actions in a table of its own and copies the action a sigaction replaces out of it
// byte by byte, without a lock: beside another thread's sigaction a thread can get back an action that nobody
// installed, half of each, and a handler that passes signals on to it ends by SIGSEGV or SIGILL. The kernel
// changes and hands back an action in one step; under the sanitizer this program's sigaction does so too, one
// call at a time, with every signal blocked meanwhile so that a handler's own sigaction never waits for the
// thread it interrupted.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSigactionInOneStep = false;
#else
constexpr bool kSigactionInOneStep = true;
#endif
std::atomic_flag sigactionBusy = ATOMIC_FLAG_INIT;

template <typename Sigaction>
int OneAtATime(Sigaction next, int signal, const struct sigaction* action, struct sigaction* replaced) {
    if (kSigactionInOneStep) return next(signal, action, replaced);
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    while (sigactionBusy.test_and_set(std::memory_order_acquire)) sched_yield();
    const int result = next(signal, action, replaced);
    const int error = errno;
    sigactionBusy.clear(std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return result;
}

} // namespace

// Every sigaction of the process, the libraries' too, passes here (the executable exports it).
extern "C" int sigaction(int signal, const struct sigaction* action, struct sigaction* replaced) {
    using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
    static const auto next = reinterpret_cast<Sigaction>(dlsym(RTLD_NEXT, "sigaction"));
    const bool changesSigfpe = signal == SIGFPE && action;
    if (changesSigfpe) HoldIfHeld(HeldAt::BeforeExchange);
    const int result = OneAtATime(next, signal, action, replaced);
    if (changesSigfpe) HoldIfHeld(HeldAt::AfterExchange);
    if (result == 0 && signal == SIGFPE && action && slowSchedules.load() && (action->sa_flags & SA_SIGINFO) &&
        !IsTheTestsHandler(*action))
        nanosleep(&kHeldAfterInstalling, nullptr);
    return result;
}

// Ours' handler yields the processor while another thread changes the action it passes signals on to: on the row's
// thread, the row's signal has then reached it (the executable exports this one too).
using SchedYield = int (*)();
const auto nextSchedYield = reinterpret_cast<SchedYield>(dlsym(RTLD_NEXT, "sched_yield"));

extern "C" int sched_yield() {
    if (holding.rowThread.load() == gettid()) holding.rowThreadWaits.store(true);
    return nextSchedYield();
}

namespace {

// A handler installed later on top of whatever is there, passing every signal on to the action it replaced, as
// crash reporters and other libraries do: 'F' keeps flags of its own, 'K' those of the action it replaced, 'C' the
// action it read with only the handler changed; 'P' as 'F' with SA_NODEFER, but it has no use for the context and
// passes none on.
struct sigaction replacedByLater {};
char laterEvent = 'F';

void LaterHandler(int signal, siginfo_t* info, void* context) {
    Seen(info == nullptr || context == nullptr ? '!' : laterEvent);
    if (laterEvent == 'C') {
        Seen(Blocked(SIGUSR1) ? 'U' : 'u');
        Seen(Blocked(SIGSEGV) ? 'V' : 'v');
        Seen(Blocked(SIGFPE) ? 'B' : 'b');
    }
    if ((replacedByLater.sa_flags & SA_SIGINFO) && replacedByLater.sa_sigaction == LaterHandler) {
        MasterHandler(signal, info, context); // saved on top of itself: the master's first handler ends the chain
        return;
    }
    if ((replacedByLater.sa_flags & SA_SIGINFO) && replacedByLater.sa_sigaction)
        replacedByLater.sa_sigaction(signal, info, laterEvent == 'P' ? nullptr : context);
    else if (replacedByLater.sa_handler != SIG_DFL && replacedByLater.sa_handler != SIG_IGN)
        replacedByLater.sa_handler(signal);
}

bool IsTheTestsHandler(const struct sigaction& action) {
    return action.sa_sigaction == MasterHandler || action.sa_sigaction == LaterHandler;
}

// `handler` calls LaterHandler with its arguments (a handler written at run time, say) where given.
bool InstallLaterHandler(char event, void (*handler)(int, siginfo_t*, void*) = LaterHandler) {
    struct sigaction top {};
    if (sigaction(SIGFPE, nullptr, &top) != 0) return false;
    struct sigaction later {};
    sigemptyset(&later.sa_mask);
    if (event == 'C') later = top;
    later.sa_sigaction = handler;
    later.sa_flags = event == 'K' || event == 'C' ? top.sa_flags | SA_SIGINFO : SA_SIGINFO;
    if (event == 'P') later.sa_flags |= SA_NODEFER; // a timer handler that interrupts it may trap
    laterEvent = event;
    if (event == 'P') contextPassedOn.store(false);
    return sigaction(SIGFPE, &later, &replacedByLater) == 0;
}

struct sigaction Disposition() {
    struct sigaction now {};
    sigaction(SIGFPE, nullptr, &now);
    return now;
}

// Handler, flags and the signals the mask blocks (the C library hands back the kernel's part of the mask only).
bool SameDisposition(const struct sigaction& a, const struct sigaction& b) {
    if (a.sa_sigaction != b.sa_sigaction || a.sa_flags != b.sa_flags) return false;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&a.sa_mask, signal) != sigismember(&b.sa_mask, signal)) return false;
    return true;
}

// A division by zero of the master's own, with the trap unmasked.
void MastersFloatingPointTrap() {
    fenv_t saved;
    fegetenv(&saved);
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0.0;
    volatile double result = 1.0 / zero;
    (void)result;
    fesetenv(&saved);
}

// An integer division by zero of the master's own: the plain handler goes on after it, the one-shot handler
// leaves it to run again.
void DivideIntegersByZero() {
    // The processor's division itself: in C++ a division by zero is undefined, and the compiler or the
    // undefined-behaviour sanitizer may stop it before it traps.
    int quotient = 7;
    const int zero = 0;
    __asm__ volatile("cltd\n\tidivl %[divisor]" : "+a"(quotient) : [divisor] "r"(zero) : "edx", "cc");
}

void MastersIntegerDivision() {
    if (sigsetjmp(afterIntegerDivision, 1) == 0) DivideIntegersByZero();
}

// The master's timer handler: its own arithmetic meets an integer division by zero, which its SIGFPE handler
// takes, wherever the timer signal found the thread. The division is in code with unwind information, or in code
// without it (hand-written or generated code of the master's), or inside frames of hand-written code.
void (*timersDivision)() = DivideIntegersByZero;
void (*divisionsFrames)(void (*)(void)) = nullptr;

void DivideInHandWrittenFrames() { divisionsFrames(DivideIntegersByZero); }

void MastersTimerHandler(int) {
    ++timerSignals;
    Seen('t');
    inTimerHandler = 1;
    if (sigsetjmp(afterTimersDivision, 1) == 0) timersDivision();
    inTimerHandler = 0;
}

bool InstallMastersTimerHandler() {
    struct sigaction timer {};
    timer.sa_handler = MastersTimerHandler;
    timer.sa_flags = SA_RESTART;
    sigemptyset(&timer.sa_mask);
    return sigaction(SIGALRM, &timer, nullptr) == 0;
}

// The master puts the default action or an ignored SIGFPE on top, cutting every handler out of the chain;
// `saved` receives what was there, to be put back later.
struct sigaction savedByMaster {};

bool PutOnTop(void (*handler)(int), struct sigaction* saved = nullptr) {
    struct sigaction fallback {};
    fallback.sa_handler = handler;
    sigemptyset(&fallback.sa_mask);
    return sigaction(SIGFPE, &fallback, saved) == 0;
}

// Code of the master's that a library calls back while it computes: the logger of a master that does its own
// arithmetic there (Java and Python masters format, count and convert in their loggers) and meets exceptions
// of its own.
enum class LoggerWork {
    Arithmetic,      // overflow and an invalid operation: inf and NaN, as the master's environment gives them
    IntegerDivision, // an integer division by zero, once, taken by the master's own handler
};

struct WorkingLoggerState {
    LoggerWork work;
    int messages = 0;
    int wrongResults = 0; // arithmetic that did not give inf and NaN
    bool divided = false;
};

void WorkingLogger(fmi2ComponentEnvironment environment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {
    auto* state = static_cast<WorkingLoggerState*>(environment);
    ++state->messages;
    if (state->work == LoggerWork::Arithmetic) {
        volatile double big = 1e308, ten = 10.0;
        const double overflowed = big * ten;
        volatile double infinite = overflowed;
        const double invalid = infinite - infinite;
        if (!std::isinf(overflowed) || !std::isnan(invalid)) ++state->wrongResults;
    } else if (!state->divided) {
        state->divided = true;
        MastersIntegerDivision();
    }
}

// The signal mask of this thread.
sigset_t ThreadMask() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

bool SameMask(const sigset_t& a, const sigset_t& b) {
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&a, signal) != sigismember(&b, signal)) return false;
    return true;
}

// Fork handlers of the master's, registered as the test program starts, before any copy loads the trap handler's
// library (which registers its own): while `forkHandlersLook` is set, each counts the times it ran with another
// mask than the forking thread's.
std::atomic<bool> forkHandlersLook{false};
sigset_t forkingThreadsMask;
std::atomic<int> forkHandlersWithAnotherMask{0};

void LookAtTheForkHandlersMask() {
    if (forkHandlersLook.load() && !SameMask(ThreadMask(), forkingThreadsMask)) ++forkHandlersWithAnotherMask;
}

[[maybe_unused]] const int forkHandlersRegistered =
    pthread_atfork(LookAtTheForkHandlersMask, LookAtTheForkHandlersMask, LookAtTheForkHandlersMask);

// The unwind information of this program registered with GCC's unwinder, as a JIT compiler registers that of the
// code it makes: the unwinder then looks every frame up under a lock of its own.
int FindOwnUnwindInformation(dl_phdr_info* info, size_t, void* found) {
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        if (info->dlpi_phdr[k].p_type != PT_GNU_EH_FRAME) continue;
        const auto* header = reinterpret_cast<const unsigned char*>(info->dlpi_addr + info->dlpi_phdr[k].p_vaddr);
        constexpr unsigned char kPcRelativeSigned4 = 0x1b; // how the linker writes the pointer to .eh_frame
        if (header[0] != 1 || header[1] != kPcRelativeSigned4) return 1;
        int32_t offset;
        memcpy(&offset, header + 4, sizeof offset);
        *static_cast<const void**>(found) = header + 4 + offset;
        return 1;
    }
    return 1; // the program is the first object
}

bool RegisterOwnUnwindInformation() {
    static char object[256]; // the unwinder's record of it, kept for good
    const void* ehFrame = nullptr;
    dl_iterate_phdr(FindOwnUnwindInformation, &ehFrame);
    if (!ehFrame) return false;
    __register_frame_info(ehFrame, object);
    return true;
}

// The copies of one row: "C1", "P2" (Calvorin or Pellidar and a number), each unpacked into a folder of its
// own, and the frame's test model, "T" built on the trap handler library of this build, "N" on its next major
// version.
class Copies {
public:
    explicit Copies(const std::string& folder) : folder_(folder) {}

    bool Load(const std::string& name) {
        if (IsFrameModel(name)) return loadFmi2Library(FrameModelPath(name), frameModels_[name], error_);
        const fmu_copies::PackedFmu fmu = fmu_copies::ModelFmu(Model(name));
        copies_[name] = std::make_unique<FmuCopy>(fmu, folder_ + "/" + name + "-" + std::to_string(++made_));
        if (!models_.count(fmu.name))
            models_[fmu.name] = readModelDescription(copies_[name]->folder / "modelDescription.xml");
        return true;
    }
    // A short run of the copy, which must succeed.
    bool Run(const std::string& name) {
        const FmuCopy& copy = *copies_.at(name);
        return fmu_copies::Run(copy.fmi, models_.at(Model(name)), copy.ResourceUri(), 10, 0.01).completed;
    }
    // An instance kept until Free (or, with a GUID not the model's, an instantiation that must fail).
    bool Instantiate(const std::string& name, const char* guid = nullptr) {
        const fmi2Component c = NewInstance(name, IsFrameModel(name) ? "plain" : name, guid);
        if (guid) return c == nullptr;
        instances_[name] = c;
        return c != nullptr;
    }
    // A fresh instance of a frame model whose step check divides by zero inside its guard: the guard catches the trap, and
    // the step fails with the model's message.
    // `after` is asked after every call.
    bool TrapInsideTheGuard(const std::string& name, const std::function<bool()>& after = [] { return true; }) {
        const Fmi2Library& fmi = Library(name);
        log_.Clear();
        const fmi2Component c = NewInstance(name, "validStep:divide", nullptr, fmi2True);
        if (!c || !after()) return false;
        const bool trapped = fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0) == fmi2OK && after() &&
                             fmi.fmi2EnterInitializationMode(c) == fmi2OK && after() &&
                             fmi.fmi2ExitInitializationMode(c) == fmi2OK && after() &&
                             fmi.fmi2DoStep(c, 0.0, 0.1, fmi2True) == fmi2Error && after() &&
                             log_.Has("Divide by zero");
        fmi.fmi2FreeInstance(c);
        return trapped && after();
    }
    // A fresh instance with debug logging on whose master's logger works as `work` says: Calvorin and Pellidar
    // log from inside their guards while they initialize (one message for each table they load), the frame
    // model during a step. Every call must succeed and the logger get inf and NaN from its own arithmetic.
    bool LogThroughWorkingLogger(const std::string& name, LoggerWork work) {
        WorkingLoggerState state{work};
        const fmi2CallbackFunctions callbacks{WorkingLogger, nullptr, nullptr, nullptr, &state};
        const Fmi2Library& fmi = Library(name);
        const std::string instanceName = IsFrameModel(name) ? "validStep:announce" : name;
        const fmi2Component c = NewInstance(name, instanceName, nullptr, fmi2True, &callbacks);
        if (!c) return false;
        bool ok = fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0) == fmi2OK &&
                  fmi.fmi2EnterInitializationMode(c) == fmi2OK && fmi.fmi2ExitInitializationMode(c) == fmi2OK;
        for (int step = 0; ok && step < 3; ++step) ok = fmi.fmi2DoStep(c, step * 0.01, 0.01, fmi2True) <= fmi2Warning;
        fmi.fmi2FreeInstance(c);
        return ok && state.messages > 0 && state.wrongResults == 0;
    }
    // TrapInsideTheGuard on a worker thread of the master's that blocks every signal: the trap is caught there as
    // anywhere, and the thread's mask is as the master set it after every call.
    bool TrapOnABlockingThread(const std::string& name) {
        bool ok = false;
        std::thread worker([&] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, nullptr);
            const sigset_t masters = ThreadMask();
            ok = TrapInsideTheGuard(name, [&] { return SameMask(ThreadMask(), masters); });
        });
        worker.join();
        return ok;
    }
    // An instance made and freed again at once.
    bool InstantiateAndFree(const std::string& name) {
        const fmi2Component c = NewInstance(name, IsFrameModel(name) ? "plain" : name);
        if (c) Library(name).fmi2FreeInstance(c);
        return c != nullptr;
    }
    void Free(const std::string& name) {
        Library(name).fmi2FreeInstance(instances_.at(name));
        instances_.erase(name);
    }
    void Close(const std::string& name) {
        if (IsFrameModel(name))
            unloadFmi2Library(frameModels_.at(name));
        else
            copies_.erase(name);
    }

private:
    static constexpr const char* kFrameModelGuid = "{8f5a0c7e-3b1d-4e26-9a47-1c2d3e4f5a6b}";
    static constexpr const char* kFrameModelResources = "file:///srv/frame-test/resources";

    static bool IsFrameModel(const std::string& name) { return name == "N" || name == "T"; }
    static const char* FrameModelPath(const std::string& name) {
        return name == "N" ? NEXT_VERSION_MODEL : THIS_VERSION_MODEL;
    }
    static std::string Model(const std::string& name) { return name[0] == 'C' ? "Calvorin" : "Pellidar"; }

    fmi2Component NewInstance(const std::string& name, const std::string& instanceName, const char* guid = nullptr,
                              fmi2Boolean loggingOn = fmi2False, const fmi2CallbackFunctions* callbacks = nullptr) {
        const bool frame = IsFrameModel(name);
        const std::string own = frame ? kFrameModelGuid : models_.at(Model(name)).guid;
        const std::string uri = frame ? kFrameModelResources : copies_.at(name)->ResourceUri();
        return Library(name).fmi2Instantiate(instanceName.c_str(), fmi2CoSimulation, guid ? guid : own.c_str(),
                                             uri.c_str(), callbacks ? callbacks : &callbacks_, fmi2False, loggingOn);
    }
    const Fmi2Library& Library(const std::string& name) const {
        return IsFrameModel(name) ? frameModels_.at(name) : copies_.at(name)->fmi;
    }

    std::string folder_;
    int made_ = 0;
    std::map<std::string, std::unique_ptr<FmuCopy>> copies_;
    std::map<std::string, ModelDescription> models_;
    std::map<std::string, fmi2Component> instances_;
    std::map<std::string, Fmi2Library> frameModels_;
    std::string error_;
    MessageLog log_;
    fmi2CallbackFunctions callbacks_ = CountingCallbacks(log_);
};

// The row's call held inside ours' change of the disposition, on a thread of the master's (see Holding).
class HeldCall {
public:
    HeldCall() = default;
    ~HeldCall() { Join(); }
    HeldCall(const HeldCall&) = delete;
    HeldCall& operator=(const HeldCall&) = delete;

    // Starts `call` on a thread of its own; true once it is held before its exchange.
    bool Start(const std::function<bool()>& call) {
        if (thread_.joinable()) return false;
        holding.at.store(HeldAt::Running);
        holding.order.store(Order::Stay);
        thread_ = std::thread([this, call] {
            holding.thread.store(gettid());
            succeeded_ = call();
            holding.thread.store(0);
            holding.at.store(HeldAt::Done);
        });
        return Reaches(HeldAt::BeforeExchange);
    }
    // Lets it make its exchange; true once it is held after it.
    bool GoOn() {
        holding.order.store(Order::GoOn);
        return Reaches(HeldAt::AfterExchange);
    }
    // Lets it go on once the signal of the row's step `step` has been delivered (the step that follows).
    bool GoOnOnceDelivered(int step) {
        holding.rowThreadWaits.store(false);
        holding.signalStep.store(step);
        holding.order.store(Order::GoOnOnceDelivered);
        return thread_.joinable();
    }
    // SIGFPE raised on its thread where it is held.
    bool Raise() {
        holding.order.store(Order::Raise);
        while (holding.order.load() == Order::Raise) nanosleep(&kHoldingLooks, nullptr);
        return true;
    }
    // The master's timer signal sent to its thread where it is held, as a timer would send it there.
    bool SendTimerSignal() {
        const pid_t thread = holding.thread.load();
        return thread != 0 && InstallMastersTimerHandler() && tgkill(getpid(), thread, SIGALRM) == 0;
    }
    bool Active() const { return thread_.joinable(); }
    // Lets it go on to its end; whether its call succeeded.
    bool Join() {
        if (!thread_.joinable()) return false;
        holding.thread.store(0);
        holding.order.store(Order::GoOn);
        thread_.join();
        return succeeded_;
    }

private:
    static bool Reaches(HeldAt at) {
        while (holding.at.load() != at)
            if (holding.at.load() == HeldAt::Done) return false; // ended without a change of the disposition
            else nanosleep(&kHoldingLooks, nullptr);
        return true;
    }

    std::thread thread_;
    bool succeeded_ = false;
};

// The steps of a row, separated by blanks ("X" a copy as above):
//   +X  load copy X and run it         >X  load copy X only         *X  run copy X again
//   iX  instantiate X, keeping it      fX  free X's kept instance   xX  an fmi2Instantiate of X that fails
//   tX  a trap inside a guard of X's kept instance                   -X  close X (its folder removed)
//   bX  the same on a thread of the master's that blocks every signal
//   aX  a fresh instance of X with debug logging on, whose logger overflows and divides inf by inf (C and P
//       log while they initialize, the frame model during a step)
//   dX  the same with a logger that divides integers by zero once (the Plain master's handler goes on after it)
//   F   the master installs a handler on top that passes signals on (K: with the flags it finds there; C: as the
//       action it finds there, with the handler changed; P: passing them on without the context)
//   Z   the master takes the default action back
//   S   the master saves the disposition while it puts the default action in (G: an ignored SIGFPE)
//   s   the master reads the disposition and keeps it, changing nothing
//   r   the master restores what it saved
//   H   the master installs its action (of the row's kind)
//   W   the master looks at the disposition and tells what is on top (h, d, g or x)
//   R   the master raises SIGFPE       D  a floating-point trap of the master's code (traps on)
//   I   an integer division by zero of the master's code
//   ?   R then D                       =  the disposition is the master's first again
//   0   no copy is mapped any more (the trap handler's library aside)
//   1   the process has one trap handler library, however many folders the copies came from
// and with a call of a copy's held inside ours' change of the disposition, on a thread of the master's:
//   nX  an instance of X begins there, kept; held once ours has looked, before its exchange
//   eX  X's kept instance ends there; held likewise
//   |   the held thread makes its exchange, and is held after it
//   L   the held thread goes on once the signal of the next step (R or I) has reached a handler
//   Y   SIGFPE raised on the held thread where it is held (on the row's thread when there is none)
//   A   the master's timer signal sent to the held thread where it is held (its handler divides by zero)
//   j   the held thread goes on to the end of its call, which must succeed
// Returns 0 when every step went as it should, else 100 plus the number of the step that failed. With our
// libraries left out, every step of a copy is a no-op and the master's steps are made as they are: the same
// master as the kernel alone serves it.
enum class Libraries { Used, Left };

bool IsStepOfACopy(char step) { return std::string_view("+>*ifxtbad-01ne|LAj").find(step) != std::string_view::npos; }

// The master's action as the disposition gives it back once installed (with the C library's flags added).
struct sigaction mastersAsInstalled {};

// What the master finds on top of the disposition, as W tells it.
char TopOfTheDisposition() {
    const struct sigaction top = Disposition();
    if (top.sa_handler == SIG_DFL) return 'd';
    if (top.sa_handler == SIG_IGN) return 'g';
    return SameDisposition(top, mastersAsInstalled) ? 'h' : 'x';
}

int RunSteps(const std::string& steps, const std::string& folder, Libraries libraries = Libraries::Used) {
    const struct sigaction masters = Disposition();
    Copies copies(folder);
    HeldCall held;
    holding.rowThread.store(gettid());
    std::istringstream words(steps);
    int number = 0;
    for (std::string step; words >> step;) {
        ++number;
        block_guard::Beat();
        if (libraries == Libraries::Left && IsStepOfACopy(step[0])) continue;
        const std::string name = step.substr(1);
        bool ok = true;
        switch (step[0]) {
        case '+': ok = copies.Load(name) && copies.Run(name); break;
        case '>': ok = copies.Load(name); break;
        case '*': ok = copies.Run(name); break;
        case 'i': ok = copies.Instantiate(name); break;
        case 'f': copies.Free(name); break;
        case 'x': ok = copies.Instantiate(name, "{not-the-model's-guid}"); break;
        case 't': ok = copies.TrapInsideTheGuard(name); break;
        case 'b': ok = copies.TrapOnABlockingThread(name); break;
        case 'a': ok = copies.LogThroughWorkingLogger(name, LoggerWork::Arithmetic); break;
        case 'd': ok = copies.LogThroughWorkingLogger(name, LoggerWork::IntegerDivision); break;
        case '-': copies.Close(name); break;
        case 'F':
        case 'K':
        case 'C':
        case 'P': ok = InstallLaterHandler(step[0]); break;
        case 'Z': ok = PutOnTop(SIG_DFL); break;
        case 'S': ok = PutOnTop(SIG_DFL, &savedByMaster); break;
        case 'G': ok = PutOnTop(SIG_IGN, &savedByMaster); break;
        case 's': ok = sigaction(SIGFPE, nullptr, &savedByMaster) == 0; break;
        case 'r': ok = sigaction(SIGFPE, &savedByMaster, nullptr) == 0; break;
        case 'H': {
            const struct sigaction own = MasterAction();
            ok = sigaction(SIGFPE, &own, nullptr) == 0;
            mastersAsInstalled = Disposition();
            break;
        }
        case 'W': Seen(TopOfTheDisposition()); break;
        case 'R': raise(SIGFPE); break;
        case 'D': MastersFloatingPointTrap(); break;
        case 'I': MastersIntegerDivision(); break;
        case '?':
            raise(SIGFPE);
            MastersFloatingPointTrap();
            break;
        case '=': ok = SameDisposition(Disposition(), masters); break;
        case '0': ok = fmu_copies::MappedCopiesBelow(folder) == 0; break;
        case '1': ok = fmu_copies::TrapHandlerLibrariesLoaded() == 1; break;
        case 'n': ok = held.Start([&copies, name] { return copies.Instantiate(name); }); break;
        case 'e':
            ok = held.Start([&copies, name] {
                copies.Free(name);
                return true;
            });
            break;
        case '|': ok = held.GoOn(); break;
        case 'L': ok = held.GoOnOnceDelivered(number + 1); break;
        case 'Y': ok = held.Active() ? held.Raise() : raise(SIGFPE) == 0; break;
        case 'A': ok = held.SendTimerSignal(); break;
        case 'j': ok = held.Join(); break;
        default: ok = false;
        }
        holding.stepsDone.store(number);
        if (!ok) return 100 + number;
    }
    return 0;
}

enum class End { Exit, Sigfpe };

struct Row {
    const char* what;
    Master master;
    const char* steps;
    std::string seen; // what the master's handlers receive, in order
    End end = End::Exit;
};

std::string Times(int count, const std::string& events) {
    std::string all;
    for (int k = 0; k < count; ++k) all += events;
    return all;
}

const Row kRows[] = {
    // Copies loaded and closed in interleaved orders; after every step the master's own signals reach it.
    {"the newest first", Master::Plain, "+C1 ? +P1 ? +C2 ? +P2 ? 1 -P2 ? -C2 ? -P1 ? -C1 ? = 0", Times(8, "Mm")},
    {"the oldest first", Master::Plain, "+C1 ? +P1 ? +C2 ? +P2 ? 1 -C1 ? -P1 ? -C2 ? -P2 ? = 0", Times(8, "Mm")},
    {"from the middle", Master::Plain, "+C1 ? +P1 ? +C2 ? +P2 ? -P1 ? *C1 ? *C2 ? -C2 ? *P2 ? -C1 ? -P2 ? = 0",
     Times(11, "Mm")},
    {"loads and closes interleaved", Master::Plain,
     "+P1 ? +C1 ? -P1 ? +C2 ? -C1 ? +P2 ? *C2 ? -C2 ? +C3 ? -P2 ? *C3 ? -C3 ? = 0", Times(12, "Mm")},
    {"instances alive while copies come and go", Master::Plain,
     ">C1 iC1 ? >P1 iP1 ? >C2 iC2 ? fP1 ? -P1 ? fC1 ? -C1 ? fC2 ? = -C2 ? = 0", Times(9, "Mm")},
    // A handler installed on top of ours passes signals on through ours: nothing of a copy needs to stay.
    {"a passing-on handler installed with an instance alive", Master::Plain,
     ">C1 iC1 F ? fC1 -C1 0 +P2 -P2 +C3 -C3 0 ?", Times(2, "FMFm")},
    {"a passing-on handler installed after the last free, then the copy closed", Master::Plain, "+C1 F -C1 R",
     "FM"},
    {"the same with no instance ever made", Master::Plain, ">C1 F -C1 R", "FM"},
    {"the same after a failed fmi2Instantiate", Master::Plain, ">C1 xC1 F -C1 R", "FM"},
    {"a handler with copied flags is never called without a signal and still gets one once both copies are "
     "closed",
     Master::Plain, ">C1 iC1 K >P1 iP1 R fC1 fP1 -C1 -P1 ?", "KMKMKm"},
    // Handlers of the master's with a mask or a stack of their own, called as the kernel calls them (the plain,
    // one-shot and SA_NODEFER handlers, the default action and an ignored SIGFPE: kSequences).
    {"a handler with SIGUSR1 in its mask finds it blocked", Master::BlocksUsr1, ">C1 iC1 R fC1 -C1 R", "UMUM"},
    {"a handler asking for its alternate stack runs on it", Master::OnStack, ">C1 iC1 R fC1 -C1 R", "SMSM"},
    {"a handler with SA_NODEFER and SIGFPE in its mask finds it blocked", Master::NoDeferMasked,
     ">C1 iC1 R fC1 -C1 R", "BMBM"},
    // A handler the master installs as the action it read with an instance alive (ours), changing only the
    // handler, runs with the mask and flags of the master's action below ours, as it would without our libraries,
    // but for SIGFPE, which ours lets through (a trap of a handler that runs as ours is entered must reach it).
    {"a handler installed as the action read back keeps the master's mask", Master::BlocksUsr1,
     ">C1 iC1 C R fC1 -C1 R", Times(2, "CUvbUM")},
    {"the same with SA_NODEFER", Master::NoDefer, ">P1 iP1 C R fP1 -P1 R", Times(2, "CuvbbM")},
    // A handler on top that passes signals on without the context (it has no use for it): a guard's trap is still
    // the guard's, and the master's own division goes on to the master's handler (which gets no context either).
    {"a guard's trap under a handler that passes signals on without the context", Master::Plain,
     ">T iT P tT I tT fT -T", "PPiP"},
    // Ours left below a passing-on handler at the last free, then the master takes the default action back: the
    // next instance's guards must catch their traps again.
    {"the default action taken back after ours was left in the chain", Master::Plain, ">T iT F fT Z iT tT fT -T",
     ""},
    // Code of the master's called from inside a guard runs as the master's own: its arithmetic gives inf and
    // NaN, its traps reach its handler, while Calvorin and Pellidar initialize and while the frame model steps.
    {"a logger's arithmetic gives inf and NaN", Master::Plain, ">C1 aC1 >P1 aP1 >T aT ?", "Mm"},
    {"a logger's integer division by zero reaches the master's handler", Master::Plain, ">C1 dC1 >P1 dP1 >T dT ?",
     "iiiMm"},
    {"the same with an instance alive and a handler on top", Master::Plain, ">C1 iC1 F dC1 fC1 -C1 ?", "FiFMFm"},
    // A worker thread of the master's that blocks every signal.
    {"a trap inside a guard on a thread that blocks every signal", Master::Plain, ">T bT iT bT fT -T ?", "Mm"},
    // A build on the handler library's next major version beside ours: each handler catches its own guards'
    // traps and passes on the rest, whichever is on top.
    {"another major version on top of ours", Master::Plain, ">C1 iC1 >N iN tN ? fC1 -C1 ? tN fN -N ?",
     Times(3, "Mm")},
    {"ours on top of another major version", Master::Plain, ">N iN >C1 iC1 tN ? fN -N ? fC1 -C1 ?",
     Times(3, "Mm")},
    // The master's timer signal meets ours' installation or removal on the thread that makes it: its handler runs
    // once the step is done (never inside it, where a trap of its would find SIGFPE blocked and end the process),
    // and its division by zero reaches the master's SIGFPE handler.
    {"a timer signal meets ours' installation", Master::Plain, "H >T nT A j fT -T ?", "tiMm"},
    {"a timer signal meets ours' removal", Master::Plain, "H >T iT eT A j -T ?", "tiMm"},
};

// What a master does with the disposition around instantiating, freeing and closing, for each kind of action
// it installs (H, or no action of its own until then). Every row runs twice, once with our libraries and once
// without them, and must end alike: the same events in the same order, and the same exit status or signal.
struct Sequence {
    const char* what;
    const char* steps;
};

const Master kMasterKinds[] = {Master::Plain, Master::OneShot, Master::NoDefer, Master::Default, Master::Ignores};

const char* KindName(Master kind) {
    switch (kind) {
    case Master::Plain: return "SA_SIGINFO";
    case Master::OneShot: return "SA_RESETHAND";
    case Master::NoDefer: return "SA_NODEFER";
    case Master::Default: return "SIG_DFL";
    case Master::Ignores: return "SIG_IGN";
    default: return "another kind";
    }
}

const Sequence kSequences[] = {
    // The master reads the disposition while an instance lives (ours) and puts it back after the last free: ours
    // is on top again, though it has handed the master's action back to the kernel, and must pass signals on as
    // the kernel would, a one-shot action once.
    {"read with an instance alive, put back after the last free", "H >T iT s fT r R R"},
    {"the same with copies of two libraries", "H >C1 iC1 >T iT s fC1 fT r R R"},
    {"the same, then the copy closed", "H >T iT s fT r -T W R R"},
    {"put back once the copy is closed", "H >T iT s fT -T r R R"},
    {"put back, then an instance made and freed", "H >T iT s fT r iT fT W R R"},
    {"read before the first instance, put back while it lives", "H >T s iT r fT -T W R R"},
    // The master installs its action on top of ours, or replaces ours.
    {"installed after the first instance", ">T iT H fT -T W R R"},
    {"the same with Calvorin", ">C1 iC1 H fC1 -C1 0 W R R"},
    {"installed again with an instance alive", "H >T iT H fT -T W R R"},
    {"the default action put in with an instance alive, the master's own after the last free",
     "H >T iT Z fT H -T W R R"},
    // Instances made and freed, copies closed, while the master's action stays.
    {"an instance made and freed, the copy closed", "H >T iT fT -T W R R"},
    {"the same with Calvorin", "H >C1 iC1 fC1 -C1 0 W R R"},
    {"raised with an instance alive and after its free", "H >T iT R fT R -T W"},
    {"raised between copies of two libraries", "H >C1 iC1 R +P1 R fC1 -C1 -P1 W R"},
    {"an integer division with an instance alive, then with the copy closed", "H >C1 iC1 I fC1 -C1 I"},
    {"an integer division after the last free", "H >C1 iC1 fC1 I -C1 I"},
    // The master saves the disposition as it puts the default action in (or an ignored SIGFPE), which cuts ours
    // out, and restores it after the last free: ours is on top again, without an instance.
    {"saved as the default action is put in, restored after the last free", "H >C1 iC1 S fC1 r R -C1 W R"},
    {"the same, then a new instance", "H >C1 iC1 S fC1 r iC1 R fC1 -C1 W R"},
    {"the same with an ignored SIGFPE", "H >C1 iC1 G fC1 r iC1 R fC1 -C1 W R"},
    // The first instance begins, or the last one ends, on a thread of the master's that is held inside ours'
    // change of the disposition, while the master's own thread raises and changes its action: ours passes a
    // signal that meets it there on to the action it replaced as the exchange found it (reset by the kernel,
    // replaced by the master), and hands back what it holds.
    {"raised between ours' look and its exchange, and before it goes on", "H >T nT R | L R j fT -T W R R"},
    {"the default action put in between ours' look and its exchange", "H >T nT Z | L R j fT -T W R"},
    {"raised on the installing thread after its exchange", "H >T nT | Y j fT -T W R R"},
    {"raised while ours hands the action back after the last free", "H >T iT eT L R j -T W R R"},
};

// ThreadSanitizer cannot follow an exception thrown out of a signal handler: under it, rows with a trap inside a
// guard are left out. Nor does it leave the handlers' calls to the kernel: it takes every signal in a handler of
// its own and calls the master's from a table of its own, with every signal blocked whatever SA_NODEFER asks (a
// trap of a handler then ends the process), and it delivers a raised signal later from there, resetting a
// one-shot action in its table apart from the kernel. Without our libraries a row then ends as the kernel never
// would: under it the one-shot test, the timer test, the rows of SA_NODEFER handlers, those that raise SIGFPE to a
// one-shot handler, those with the master's timer signal and those that look at a handler's mask are left out.
#if defined(__SANITIZE_THREAD__)
constexpr bool kGuardTrapsFollowed = false;
constexpr bool kKernelResetsOneShotActions = false;
constexpr bool kKernelMasksHandlers = false;
#else
constexpr bool kGuardTrapsFollowed = true;
constexpr bool kKernelResetsOneShotActions = true;
constexpr bool kKernelMasksHandlers = true;
#endif

bool HasStep(const std::string& steps, char step) {
    std::istringstream words(steps);
    for (std::string word; words >> word;)
        if (word[0] == step) return true;
    return false;
}

bool TrapsInsideAGuard(const std::string& steps) { return HasStep(steps, 't') || HasStep(steps, 'b'); }

bool RowFollowedHere(const std::string& steps) {
    const bool masksMatter = HasStep(steps, 'A') || HasStep(steps, 'C'); // a timer handler's trap, a handler's mask
    return (kGuardTrapsFollowed || !TrapsInsideAGuard(steps)) && (kKernelMasksHandlers || !masksMatter);
}

bool FollowedHere(Master kind, const std::string& steps) {
    if (kind == Master::NoDefer) return kKernelMasksHandlers;
    if (kind == Master::OneShot && (HasStep(steps, 'R') || HasStep(steps, 'Y'))) return kKernelResetsOneShotActions;
    return true;
}

// What a row's handlers saw is kept up to this length.
constexpr size_t kSeenKept = 200;

// The trials of the tests of the master's threads beside instances coming and going: each trial a child process.
constexpr int kOneShotTrials = 100;
constexpr int kSpinRounds = 100;
constexpr int kBalancedTrials = 60;
constexpr int kBalancedPairs = 20000;
constexpr int kRaiseEvery = 50;
constexpr int kTimerSignals = 300;
constexpr int kDivisionsPerRun = 200;
constexpr int kSignalsWhileThrowing = 2000;
constexpr timespec kTimerPeriod{0, 150'000};

struct Outcome {
    std::string seen;
    int status = 0;
    std::string blocked; // the guard's verdict where it killed the child
};

// The SIGFPE action a child starts with: the master's, or the default action until the master installs its own.
enum class FirstAction { Masters, Default };

// Runs body in a child process whose first SIGFPE action is the master's of kind `kind` (or the default action),
// under the block guard (a child that never ends, a handler called again and again, makes no heartbeat); what its
// handlers saw, and how it ended.
Outcome RunInChild(Master kind, const std::function<int()>& body, FirstAction firstAction = FirstAction::Masters) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const block_guard::Heartbeat heartbeat;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        block_guard::BeatFromThisThread(heartbeat);
        eventPipe = pipeEnds[1];
        master = kind;
        if (master == Master::OnStack) {
            stack_t stack {};
            stack.ss_sp = alternateStack.data();
            stack.ss_size = alternateStack.size();
            if (sigaltstack(&stack, nullptr) != 0) _exit(2);
        }
        struct sigaction first {};
        sigemptyset(&first.sa_mask);
        first.sa_handler = SIG_DFL;
        if (firstAction == FirstAction::Masters) first = MasterAction();
        if (sigaction(SIGFPE, &first, nullptr) != 0) _exit(3);
        try {
            _exit(body());
        } catch (...) {
            _exit(4); // a copy could not be unpacked or loaded
        }
    }
    close(pipeEnds[1]);
    Outcome outcome;
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    const auto drain = [&] {
        char buffer[256];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            if (outcome.seen.size() < kSeenKept) outcome.seen.append(buffer, got);
    };
    const block_guard::Ending ending = block_guard::WaitGuarded(child, &heartbeat, drain);
    drain();
    close(pipeEnds[0]);
    outcome.status = ending.status;
    outcome.blocked = ending.blocked;
    return outcome;
}

std::string Describe(const Outcome& outcome) {
    const int status = outcome.status;
    if (!outcome.blocked.empty()) return "killed, " + outcome.blocked;
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Instances of copy `name` made and freed again and again on a thread of their own (each trapping inside its
// guard, where asked and where the build can follow such traps), so that our handler goes on and comes off the
// disposition while the test's own thread does what it does.
enum class Traps { InsideGuards, None };

class InstancesComingAndGoing {
public:
    InstancesComingAndGoing(Copies& copies, const std::string& name, Traps traps = Traps::InsideGuards)
        : thread_([&copies, name, traps](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  if (traps == Traps::InsideGuards && kGuardTrapsFollowed)
                      copies.TrapInsideTheGuard(name);
                  else
                      copies.InstantiateAndFree(name);
              }
          }) {}

private:
    std::jthread thread_; // asked to stop and joined as the object ends
};

// Busy for about `rounds` microseconds' worth of arithmetic, so that trials meet the other thread at different
// points of its cycle.
void Spin(int rounds) {
    volatile double x = 1.0;
    for (int k = 0; k < rounds * 100; ++k) x = x * 1.0000001;
}

class SignalDisposition : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path.empty());
        for (const char* model : {"Calvorin", "Pellidar"})
            ASSERT_NO_THROW(fmu_copies::KeepDependenciesLoaded(fmu_copies::ModelFmu(model), scratch.path));
    }

    ScratchFolder scratch{"disposition"};
};

TEST_F(SignalDisposition, TheMastersHandlersGetWhatTheKernelAloneWouldGiveThem) {
    int number = 0;
    for (const Row& row : kRows) {
        if (!RowFollowedHere(row.steps)) continue;
        SCOPED_TRACE(row.what);
        // A folder of its own: a row that ends by a signal leaves its copies' folders behind.
        const std::string folder = scratch.path + "/row" + std::to_string(++number);
        const Outcome outcome = RunInChild(row.master, [&] { return RunSteps(row.steps, folder); });
        const int expected = row.end == End::Exit ? 0 : SIGFPE;
        const bool ended = row.end == End::Exit ? WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0
                                                : WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == expected;
        EXPECT_TRUE(ended) << row.steps << ": ended with " << Describe(outcome);
        EXPECT_EQ(outcome.seen, row.seen) << row.steps;
    }
}

bool EndedAsTheKernelMayEndARow(int status) {
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGFPE);
}

TEST_F(SignalDisposition, EveryKindOfMastersActionEndsAsWithoutOurLibraries) {
    int number = 0;
    for (const Sequence& sequence : kSequences) {
        for (const Master kind : kMasterKinds) {
            if (!FollowedHere(kind, sequence.steps)) continue;
            SCOPED_TRACE(std::string(KindName(kind)) + ", " + sequence.what + ": " + sequence.steps);
            const std::string folder = scratch.path + "/sequence" + std::to_string(++number);
            const auto run = [&](Libraries libraries) {
                return RunInChild(
                    kind, [&] { return RunSteps(sequence.steps, folder, libraries); }, FirstAction::Default);
            };
            const Outcome kernels = run(Libraries::Left);
            if (!EndedAsTheKernelMayEndARow(kernels.status)) {
                ADD_FAILURE() << "without our libraries the row ended with " << Describe(kernels);
                continue;
            }
            const Outcome ours = run(Libraries::Used);
            EXPECT_EQ(Describe(ours), Describe(kernels));
            EXPECT_EQ(ours.seen, kernels.seen);
        }
    }
}

// A one-shot handler of the master's and an integer division by zero of the master's code while instances come
// and go on another thread: the handler runs once, whenever the division meets our handler's installation or
// removal, and the division, run again, ends the process by the default action. The installing thread is held
// right after its sigaction and the handler takes its time, so that the division often falls between the
// installation and what follows it.
TEST_F(SignalDisposition, AOneShotHandlerRunsOnceWhileInstancesComeAndGo) {
    if (!kKernelResetsOneShotActions)
        GTEST_SKIP() << "ThreadSanitizer keeps the signal actions in a table of its own and resets a one-shot one "
                        "there, apart from the kernel";
    Copies copies(scratch.path + "/one-shot");
    ASSERT_TRUE(copies.Load("T"));
    for (int trial = 0; trial < kOneShotTrials; ++trial) {
        const Outcome outcome = RunInChild(
            Master::OneShot,
            [&] {
                slowSchedules.store(true);
                InstancesComingAndGoing others(copies, "T", Traps::None);
                Spin(trial % kSpinRounds);
                MastersIntegerDivision();
                return 0; // not reached: the division ends the process
            });
        ASSERT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGFPE)
            << "trial " << trial << " ended with " << Describe(outcome);
        ASSERT_EQ(outcome.seen, "o") << "trial " << trial;
    }
    copies.Close("T");
}

// The master puts a passing-on handler of its own on top and takes it off again, in balanced pairs, raising
// SIGFPE in between, while instances come and go on another thread. Which handlers a raise meets depends on how
// the two threads' changes fall (sigaction cannot look and change at once: a handler the master removes may be
// put back, one it installs may be replaced, and a handler that calls the action it saved may then find itself
// there, where this one calls the master's first handler instead). But no chain comes round to ours (which would call the handlers until
// the stack overflows), no handler of the master's is called without a signal, and the master's first handler
// gets the last SIGFPE, raised when the other thread is done, at most once.
TEST_F(SignalDisposition, TheMastersBalancedChangesWhileInstancesComeAndGo) {
    Copies copies(scratch.path + "/balanced");
    ASSERT_TRUE(copies.Load("T"));
    for (int trial = 0; trial < kBalancedTrials; ++trial) {
        const Outcome outcome = RunInChild(Master::Plain, [&] {
            {
                InstancesComingAndGoing others(copies, "T");
                onlyCallsWithoutSignal.store(true);
                for (int pair = 0; pair < kBalancedPairs; ++pair) {
                    block_guard::Beat();
                    if (!InstallLaterHandler('F')) return 2;
                    if (pair % kRaiseEvery == 0) raise(SIGFPE);
                    if (sigaction(SIGFPE, &replacedByLater, nullptr) != 0) return 3;
                }
            }
            onlyCallsWithoutSignal.store(false);
            Seen('|');
            raise(SIGFPE);
            return 0;
        });
        ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
            << "trial " << trial << " ended with " << Describe(outcome);
        EXPECT_EQ(outcome.seen.find('!'), std::string::npos) << outcome.seen;
        const size_t end = outcome.seen.find('|');
        ASSERT_NE(end, std::string::npos) << outcome.seen;
        EXPECT_LE(std::count(outcome.seen.begin() + end, outcome.seen.end(), 'M'), 1) << "trial " << trial;
    }
    copies.Close("T");
}

// The master's timer signals, sent one after another to `thread`, each once the one before has been handled, until
// `count` are sent or `done`.
class MastersTimer {
public:
    MastersTimer(pid_t thread, int count)
        : thread_([this, thread, count](std::stop_token stop) {
              for (int sent = 0; sent < count && !stop.stop_requested(); ++sent) {
                  if (tgkill(getpid(), thread, SIGALRM) != 0) break;
                  while (timerSignals.load() <= sent && !stop.stop_requested()) nanosleep(&kHoldingLooks, nullptr);
              }
              done_.store(true);
          }) {}

    bool Done() const { return done_.load(); }

private:
    std::atomic<bool> done_{false};
    std::jthread thread_; // last: asked to stop and joined first as the object ends
};

// The master's interval timer, aimed at `thread`: its signals arrive wherever the thread is, independently of what
// it does, until `count` have been handled.
class MastersIntervalTimer {
public:
    MastersIntervalTimer(pid_t thread, int count) : count_(count) {
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = thread;
        const itimerspec every{kTimerPeriod, kTimerPeriod};
        started_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
        if (started_ && timer_settime(timer_, 0, &every, nullptr) != 0) {
            timer_delete(timer_);
            started_ = false;
        }
    }
    ~MastersIntervalTimer() {
        if (started_) timer_delete(timer_);
    }
    MastersIntervalTimer(const MastersIntervalTimer&) = delete;
    MastersIntervalTimer& operator=(const MastersIntervalTimer&) = delete;

    bool Started() const { return started_; }
    bool Done() const { return timerSignals.load() >= count_; }

private:
    int count_;
    timer_t timer_{};
    bool started_ = false;
};

// Where the master's timer handler divides by zero: in `divide`, inside `frames` where given.
struct TimersDivision {
    std::string where;
    void (*divide)();
    bool chainedWithoutContext; // a handler of the master's on top of ours passes the traps on without the context
    void (*frames)(void (*)(void));
};
const TimersDivision kTimersDivisions[] = {
    {"in code with unwind information", DivideIntegersByZero, false, nullptr},
    {"in code without unwind information", DivideWithoutUnwindInformation, false, nullptr},
    {"in code with unwind information, under a handler that passes traps on without the context",
     DivideIntegersByZero, true, nullptr},
    {"in code without unwind information, under a handler that passes traps on without the context",
     DivideWithoutUnwindInformation, true, nullptr},
};

// The rows above, and a division inside each kind of hand-written frames (hand_written_frames.h) that GCC's unwinder
// reads, whether it follows them or goes round for ever from them: ours must tell the signal frame beyond them (or
// the end of the frames) as it does.
std::vector<TimersDivision> TimersDivisions() {
    std::vector<TimersDivision> rows(std::begin(kTimersDivisions), std::end(kTimersDivisions));
    for (int k = 0; k < kHandWrittenFrameCount; ++k) {
        const HandWrittenFrame& frame = kHandWrittenFrames[k];
        if (frame.kind == FRAME_READ_BY_NEITHER) continue;
        rows.push_back({std::string("in hand-written frames: ") + frame.name, DivideInHandWrittenFrames, false,
                        frame.call});
    }
    return rows;
}

// The master's timer signals, sent one after another to its thread while that thread runs copies of Calvorin and
// Pellidar (each run makes an instance, which installs ours, initializes it, reading tables inside guards, steps it
// inside guards, and frees it, which removes ours) and then, with an instance alive, divides by zero again and
// again in its own code, under its SIGFPE handler with SA_NODEFER, which ours passes those traps on to, and forks
// (ours holds its locks across the fork): each timer handler's division by zero reaches the master's SIGFPE handler
// wherever the signal found the thread, also inside a guard, which must not take it for its own computation's
// (whether or not the frames from the division to the guard can be followed), inside ours while it passes a trap
// on and inside the fork, and the thread's runs succeed with its signal mask as the master set it. Also under a
// handler of the master's on top of ours that passes the traps on without the context, where ours finds it on the
// stack. Ended by the number of signals: each is sent once the one before has been handled.
TEST_F(SignalDisposition, TheMastersTimerHandlerTrapsWhileItsThreadComputes) {
    if (!kKernelMasksHandlers)
        GTEST_SKIP() << "ThreadSanitizer runs the master's handlers with every signal blocked, and a trap of the "
                        "timer handler ends the process";
    Copies copies(scratch.path + "/timer");
    ASSERT_TRUE(copies.Load("C1"));
    ASSERT_TRUE(copies.Load("P1"));
    ASSERT_TRUE(copies.Load("C2"));
    for (const TimersDivision& division : TimersDivisions()) {
        SCOPED_TRACE(division.where);
        const Outcome outcome = RunInChild(Master::NoDefer, [&] {
            timersDivision = division.divide;
            divisionsFrames = division.frames;
            if (!InstallMastersTimerHandler()) return 2;
            // An instance kept throughout, so that ours stays below the handler the master puts on top of it.
            if (division.chainedWithoutContext && (!copies.Instantiate("C2") || !InstallLaterHandler('P'))) return 2;
            onlyCallsWithoutSignal.store(true);
            const sigset_t masters = ThreadMask();
            int failure = 0;
            int ownDivisions = 0;
            {
                const MastersTimer timer(gettid(), kTimerSignals);
                for (int run = 0; failure == 0 && !timer.Done(); ++run) {
                    block_guard::Beat();
                    const std::string name = run % 2 == 0 ? "C1" : "P1";
                    if (!copies.Run(name) || !copies.Instantiate(name)) {
                        failure = 3;
                        break;
                    }
                    for (int k = 0; k < kDivisionsPerRun; ++k, ++ownDivisions) MastersIntegerDivision();
                    const pid_t child = fork();
                    if (child == 0) _exit(0);
                    int status = 0;
                    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) failure = 6;
                    copies.Free(name);
                    if (!SameMask(ThreadMask(), masters)) failure = 4; // a handler of the master's left without its return
                }
            }
            if (failure != 0) return failure;
            return timerSignals.load() == kTimerSignals && divisionsTaken.load() == kTimerSignals + ownDivisions ? 0
                                                                                                                  : 5;
        });
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
            << "ended with " << Describe(outcome)
            << " (3: a run failed, 4: the thread's mask changed, 5: a division missed the master's handler, 6: a fork "
               "failed)";
        EXPECT_EQ(outcome.seen.find('!'), std::string::npos) << outcome.seen;
    }
    copies.Close("C1");
    copies.Close("P1");
    copies.Close("C2");
}

// A guard of the master's own through the trap handler's interface (qorva_fptrap.h), whose traps are thrown as
// GuardTrap, as a model library's are thrown as its own exception.
struct GuardTrap {
    int code;
};
[[noreturn]] void ThrowGuardTrap(int code) { throw GuardTrap{code}; }

// The division, called where the compiler cannot know that it does not throw, so that a trap thrown out of a
// signal handler leaves it by a call its caller catches around.
void (*volatile const divisionThatMayThrow)() = DivideIntegersByZero;

// The master registered the unwind information of its code with the unwinder, as JIT compilers do, and its timer
// signals arrive while its thread throws exceptions out of guarded computations: a guard's trap, or an exception of
// the computation's own. The unwinder looks frames up under a lock of its own then, and a timer handler's division
// by zero inside that lookup must reach the master's SIGFPE handler like any other, never wait for the lock that
// the interrupted throw holds on the same thread. And a timer signal that is pending as a guard's trap is delivered
// runs its handler before ours' first instruction: its division by zero must reach the master's SIGFPE handler
// too, whether that handler lets SIGFPE through (SA_NODEFER) or not. Ended by the number of signals.
TEST_F(SignalDisposition, TheMastersTimerHandlerTrapsWhileAnExceptionLeavesAGuard) {
    if (!kKernelMasksHandlers || !kGuardTrapsFollowed)
        GTEST_SKIP() << "ThreadSanitizer runs the master's handlers with every signal blocked and cannot follow an "
                        "exception thrown out of a signal handler";
    Copies copies(scratch.path + "/unwinding");
    ASSERT_TRUE(copies.Load("C1"));
    for (const Master kind : {Master::NoDefer, Master::Plain}) {
        SCOPED_TRACE(KindName(kind));
        const Outcome outcome = RunInChild(kind, [&] {
            if (!copies.Instantiate("C1")) return 2; // ours on top, its library loaded
            void* library = dlopen(fmu_copies::kTrapHandlerLibrary, RTLD_NOW | RTLD_NOLOAD);
            const auto push = reinterpret_cast<int (*)(QorvaTrapFrame*)>(dlsym(library, "qorva_fptrap_push"));
            const auto pop = reinterpret_cast<void (*)(QorvaTrapFrame*)>(dlsym(library, "qorva_fptrap_pop"));
            if (!push || !pop || !RegisterOwnUnwindInformation() || !InstallMastersTimerHandler()) return 3;
            onlyCallsWithoutSignal.store(true);
            int guardTraps = 0;
            int ownExceptions = 0;
            {
                const MastersIntervalTimer timer(gettid(), kSignalsWhileThrowing);
                if (!timer.Started()) return 6;
                for (int k = 0; !timer.Done(); ++k) {
                    block_guard::Beat();
                    QorvaTrapFrame guard{nullptr, ThrowGuardTrap};
                    if (push(&guard) != 0) return 4;
                    try {
                        if (k % 2 == 0) divisionThatMayThrow();
                        throw std::runtime_error("the computation's own");
                    } catch (const GuardTrap&) {
                        ++guardTraps;
                    } catch (const std::runtime_error&) {
                        ++ownExceptions;
                    }
                    pop(&guard);
                }
            }
            copies.Free("C1");
            const bool everyTimersDivisionTaken = divisionsTaken.load() == timerSignals.load();
            return everyTimersDivisionTaken && guardTraps > 0 && ownExceptions > 0 ? 0 : 5;
        });
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
            << "ended with " << Describe(outcome)
            << " (5: a division missed the master's handler, or no exception left; 6: no timer)";
        EXPECT_EQ(outcome.seen.find('!'), std::string::npos) << outcome.seen;
    }
    copies.Close("C1");
}

// A guard's own trap is thrown to the guard's caller wherever a throw reaches the guard: through frames of
// hand-written code whose call frame information compilers do not emit, which GCC's unwinder follows, and under a
// handler of the master's on top that passes the trap on without the context, also one that a JIT compiler wrote
// (in no loaded object, its unwind information registered with GCC's unwinder), which ours cannot see through but a
// throw crosses. The master's SIGFPE is at its default, where a trap passed on ends the process: so it ends where
// no throw could reach the guard, where the trap happens in code without unwind information (a throw would end the
// process by std::terminate) or in frames that GCC's unwinder goes round for ever from (a throw would never end).
// In frames that GCC's unwinder cannot read either, the trap stays the guard's, and the throw's unwinder aborts.

enum class Chained { No, WithoutContext, WithoutContextByCodeWrittenAtRunTime };
enum class GuardsTrapEnds {
    ThrownToTheGuard,
    PassedOn,    // to the default action: the process ends by SIGFPE
    InTheThrow   // GCC's unwinder aborts as it throws: the process ends by SIGABRT
};

struct GuardsTrapCase {
    std::string what;
    void (*divide)();
    void (*frames)(void (*)(void)); // the division inside these, where given
    Chained chained;
    GuardsTrapEnds ends;
};
const GuardsTrapCase kGuardsTrapCases[] = {
    {"an ordinary frame", DivideIntegersByZero, nullptr, Chained::No, GuardsTrapEnds::ThrownToTheGuard},
    {"an ordinary frame, under a handler that passes it on without the context", DivideIntegersByZero, nullptr,
     Chained::WithoutContext, GuardsTrapEnds::ThrownToTheGuard},
    {"an ordinary frame, under a handler written at run time that passes it on without the context",
     DivideIntegersByZero, nullptr, Chained::WithoutContextByCodeWrittenAtRunTime, GuardsTrapEnds::ThrownToTheGuard},
    {"code without unwind information", DivideWithoutUnwindInformation, nullptr, Chained::No,
     GuardsTrapEnds::PassedOn},
    {"the same, under a handler that passes it on without the context", DivideWithoutUnwindInformation, nullptr,
     Chained::WithoutContext, GuardsTrapEnds::PassedOn},
};

// The rows above, and a division inside each kind of hand-written frames, with and without a handler on top that
// passes the trap on without the context.
std::vector<GuardsTrapCase> GuardsTrapCases() {
    std::vector<GuardsTrapCase> rows(std::begin(kGuardsTrapCases), std::end(kGuardsTrapCases));
    for (int k = 0; k < kHandWrittenFrameCount; ++k) {
        const HandWrittenFrame& frame = kHandWrittenFrames[k];
        const GuardsTrapEnds ends = frame.kind == FRAME_FOLLOWED     ? GuardsTrapEnds::ThrownToTheGuard
                                    : frame.kind == FRAME_GOES_ROUND ? GuardsTrapEnds::PassedOn
                                                                     : GuardsTrapEnds::InTheThrow;
        const std::string what = std::string("hand-written frames: ") + frame.name;
        rows.push_back({what, DivideInHandWrittenFrames, frame.call, Chained::No, ends});
        rows.push_back({what + ", under a handler that passes it on without the context", DivideInHandWrittenFrames,
                        frame.call, Chained::WithoutContext, ends});
    }
    return rows;
}

TEST_F(SignalDisposition, AGuardsOwnTrapIsThrownWhereverAThrowReachesTheGuard) {
    if (!kGuardTrapsFollowed)
        GTEST_SKIP() << "ThreadSanitizer cannot follow an exception thrown out of a signal handler";
    Copies copies(scratch.path + "/guards-trap");
    ASSERT_TRUE(copies.Load("C1"));
    for (const GuardsTrapCase& c : GuardsTrapCases()) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = RunInChild(Master::Default, [&] {
            if (!copies.Instantiate("C1")) return 2; // ours on top, its library loaded
            void* library = dlopen(fmu_copies::kTrapHandlerLibrary, RTLD_NOW | RTLD_NOLOAD);
            const auto push = reinterpret_cast<int (*)(QorvaTrapFrame*)>(dlsym(library, "qorva_fptrap_push"));
            const auto pop = reinterpret_cast<void (*)(QorvaTrapFrame*)>(dlsym(library, "qorva_fptrap_pop"));
            if (!push || !pop) return 3;
            divisionsFrames = c.frames;
            if (c.chained == Chained::WithoutContext && !InstallLaterHandler('P')) return 3;
            if (c.chained == Chained::WithoutContextByCodeWrittenAtRunTime) {
                void* written = write_caller_at_run_time(reinterpret_cast<void*>(LaterHandler));
                if (!written ||
                    !InstallLaterHandler('P', reinterpret_cast<void (*)(int, siginfo_t*, void*)>(written)))
                    return 3;
            }
            QorvaTrapFrame guard{nullptr, ThrowGuardTrap};
            if (push(&guard) != 0) return 4;
            int code = 0;
            try {
                c.divide();
            } catch (const GuardTrap& trap) {
                code = trap.code;
            }
            pop(&guard);
            copies.Free("C1");
            return code == FPE_INTDIV ? 0 : 5;
        });
        switch (c.ends) {
        case GuardsTrapEnds::ThrownToTheGuard:
            EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
                << "ended with " << Describe(outcome) << " (5: the division did not trap)";
            break;
        case GuardsTrapEnds::PassedOn:
            EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGFPE)
                << "ended with " << Describe(outcome);
            break;
        case GuardsTrapEnds::InTheThrow:
            EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGABRT)
                << "ended with " << Describe(outcome);
            break;
        }
        EXPECT_EQ(outcome.seen, c.chained == Chained::No ? "" : "P");
    }
    copies.Close("C1");
}

// Fork handlers that the master registered before our libraries were loaded run between ours (the C library runs
// the prepare handlers in the reverse order of registration): they run with the forking thread's mask, as without
// our libraries, while an instance lives and ours holds its locks across the fork.
TEST_F(SignalDisposition, TheMastersForkHandlersRunWithTheForkingThreadsMask) {
    Copies copies(scratch.path + "/fork-handlers");
    ASSERT_TRUE(copies.Load("C1"));
    const Outcome outcome = RunInChild(Master::Plain, [&] {
        if (!copies.Instantiate("C1")) return 2;
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_SETMASK, &usr1, nullptr);
        forkingThreadsMask = ThreadMask();
        forkHandlersLook.store(true);
        const pid_t child = fork();
        if (child == 0) _exit(forkHandlersWithAnotherMask.load() == 0 ? 0 : 1); // its prepare and child handlers
        forkHandlersLook.store(false);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return 3;
        copies.Free("C1");
        const bool childSawTheMask = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return childSawTheMask && forkHandlersWithAnotherMask.load() == 0 ? 0 : 5;
    });
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
        << "ended with " << Describe(outcome) << " (5: a fork handler ran with another mask)";
    copies.Close("C1");
}

} // namespace
