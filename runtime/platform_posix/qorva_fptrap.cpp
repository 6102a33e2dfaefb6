// libqorva_fptrap.so.1: the SIGFPE handler of the floating-point guards, one per process (qorva_fptrap.h).
//
// A trap of an instruction inside a guard is turned into the guard's exception. Every other SIGFPE goes to the
// action our handler replaced, called as the kernel would have called it had ours not been there: with the
// signal's own siginfo_t and context, on the stack that action asked for, with its signal mask added to the
// interrupted code's mask and the signal itself blocked unless it asked for SA_NODEFER, and reset to the
// default action before it runs when it asked for SA_RESETHAND. The default action and an ignored signal are
// taken as the kernel takes them.
#include "qorva_fptrap.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <ucontext.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace {

// The innermost guard frame of each thread, in a key of the thread library: the handler reads it without
// allocating or locking. Made once, kept for the life of the process, like the library.
pthread_once_t frameKeyOnce = PTHREAD_ONCE_INIT;
pthread_key_t frameKey;
std::atomic<bool> frameKeyMade{false}; // read by the handler on threads that never ran pthread_once

void MakeFrameKey() { frameKeyMade.store(pthread_key_create(&frameKey, nullptr) == 0, std::memory_order_release); }

QorvaTrapFrame* Innermost() {
    return frameKeyMade.load(std::memory_order_acquire) ? static_cast<QorvaTrapFrame*>(pthread_getspecific(frameKey))
                                                        : nullptr;
}

// Blocks SIGFPE on this thread for the scope.
class SigfpeBlocked {
public:
    SigfpeBlocked() {
        sigset_t fpe;
        sigemptyset(&fpe);
        sigaddset(&fpe, SIGFPE);
        pthread_sigmask(SIG_BLOCK, &fpe, &saved_);
    }
    ~SigfpeBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SigfpeBlocked(const SigfpeBlocked&) = delete;
    SigfpeBlocked& operator=(const SigfpeBlocked&) = delete;

private:
    sigset_t saved_;
};

// The action our handler replaced. It changes while signals may pass through the handler on other threads:
// when the handler is installed or taken off (under the chain lock), and when a one-shot action is reset to the
// default as it is called (in the handler). A sequence lock over the action's words, each an atomic; writers
// take the sequence from even to odd by compare-and-swap, with SIGFPE blocked on their thread, so a reader never
// waits for the thread it interrupted.
class PreviousAction {
public:
    struct Snapshot {
        struct sigaction action;
        unsigned sequence;
    };

    Snapshot Read() const {
        Words words;
        while (true) {
            const unsigned sequence = sequence_.load(std::memory_order_acquire);
            if (sequence & 1) {
                sched_yield();
                continue;
            }
            for (size_t k = 0; k < kWords; ++k) words[k] = words_[k].load(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) != sequence) continue;
            Snapshot snapshot;
            memcpy(&snapshot.action, words.data(), sizeof snapshot.action);
            snapshot.sequence = sequence;
            return snapshot;
        }
    }

    void Store(const struct sigaction& action) {
        unsigned sequence = sequence_.load(std::memory_order_relaxed);
        while ((sequence & 1) ||
               !sequence_.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acq_rel)) {
            if (sequence & 1) {
                sched_yield();
                sequence = sequence_.load(std::memory_order_relaxed);
            }
        }
        Write(action, sequence);
    }

    // What the kernel does to a one-shot action as it delivers the signal: the handler becomes the default,
    // flags and mask stay. False when the action changed since `seen` was read (then read it again).
    bool ResetToDefault(const Snapshot& seen) {
        unsigned sequence = seen.sequence;
        if (!sequence_.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acq_rel)) return false;
        struct sigaction reset = seen.action;
        reset.sa_handler = SIG_DFL;
        Write(reset, sequence);
        return true;
    }

private:
    static_assert(sizeof(struct sigaction) % sizeof(std::uint64_t) == 0);
    static constexpr size_t kWords = sizeof(struct sigaction) / sizeof(std::uint64_t);
    using Words = std::array<std::uint64_t, kWords>;

    // The words, by the writer that took the sequence from `sequence` to the odd value after it.
    void Write(const struct sigaction& action, unsigned sequence) {
        Words words;
        memcpy(words.data(), &action, sizeof action);
        for (size_t k = 0; k < kWords; ++k) words_[k].store(words[k], std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    std::atomic<unsigned> sequence_{0};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

PreviousAction previous;

// The kernel's default action for SIGFPE (the process ends), taken as if no handler were here: a trap runs its
// instruction again into the default disposition; a sent signal is raised again into it.
void TakeDefaultAction(int signal, bool trapped) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (trapped) return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

// The signal mask the kernel runs `action`'s handler with: the interrupted code's mask, the action's mask and,
// unless it asked for SA_NODEFER, the signal (which its own mask may still block).
sigset_t MaskFor(const struct sigaction& action, int signal, const void* context) {
    sigset_t mask;
    if (context) {
        mask = static_cast<const ucontext_t*>(context)->uc_sigmask;
    } else { // called without a context by a handler above ours: the interrupted mask is not known
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        sigdelset(&mask, signal); // blocked by our own handler's delivery, not by the interrupted code
    }
    for (int other = 1; other < NSIG; ++other)
        if (sigismember(&action.sa_mask, other) == 1) sigaddset(&mask, other);
    if (!(action.sa_flags & SA_NODEFER)) sigaddset(&mask, signal);
    return mask;
}

// `interruptedErrno` is the errno of the interrupted code: the handler sees it, and what the handler leaves in
// errno is what the interrupted code finds, as if our calls around it had not been made.
void CallAsTheKernelWould(const struct sigaction& action, int signal, siginfo_t* info, void* context,
                          int& interruptedErrno) {
    const sigset_t mask = MaskFor(action, signal, context);
    sigset_t own;
    pthread_sigmask(SIG_SETMASK, &mask, &own);
    errno = interruptedErrno;
    if (action.sa_flags & SA_SIGINFO)
        action.sa_sigaction(signal, info, context);
    else
        action.sa_handler(signal);
    interruptedErrno = errno;
    pthread_sigmask(SIG_SETMASK, &own, nullptr);
}

void PassOn(int signal, siginfo_t* info, void* context, int& interruptedErrno) {
    const bool trapped = info != nullptr && info->si_code > 0;
    while (true) {
        const PreviousAction::Snapshot seen = previous.Read();
        const struct sigaction& action = seen.action;
        if (action.sa_handler == SIG_IGN) {
            if (trapped) TakeDefaultAction(signal, trapped); // a trap cannot be ignored
            return;
        }
        if (action.sa_handler == SIG_DFL) {
            TakeDefaultAction(signal, trapped);
            return;
        }
        if (action.sa_flags & SA_RESETHAND) {
            SigfpeBlocked blocked;
            if (!previous.ResetToDefault(seen)) continue;
        }
        CallAsTheKernelWould(action, signal, info, context, interruptedErrno);
        return;
    }
}

void HandleSigfpe(int signal, siginfo_t* info, void* context) {
    int interruptedErrno = errno;
    // Only a trap of the running instruction is the guard's: a signal sent by another process may arrive at an
    // instruction that has no exception table.
    if (info != nullptr && info->si_code > 0) {
        if (QorvaTrapFrame* frame = Innermost()) {
            // Left by an exception, never by returning: the mask goes back to the interrupted code's, as the
            // return from a handler would put it.
            if (context)
                pthread_sigmask(SIG_SETMASK, &static_cast<const ucontext_t*>(context)->uc_sigmask, nullptr);
            frame->raiseTrap(info->si_code);
        }
    }
    PassOn(signal, info, context, interruptedErrno);
    errno = interruptedErrno;
}

// The handler's place in the disposition, changed under this lock, with SIGFPE blocked on the changing thread.
pthread_mutex_t chainLock = PTHREAD_MUTEX_INITIALIZER;
int users = 0;          // instances of every library that links us
bool installed = false; // our handler is in the chain: on top, or below a handler installed after it
                        // (as far as we can know: a handler above ours may or may not pass signals on)

class ChainLocked {
public:
    ChainLocked() { pthread_mutex_lock(&chainLock); }
    ~ChainLocked() { pthread_mutex_unlock(&chainLock); }
    ChainLocked(const ChainLocked&) = delete;
    ChainLocked& operator=(const ChainLocked&) = delete;

private:
    SigfpeBlocked blocked_; // first: no signal handler runs on this thread while the lock is held
};

bool IsOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == HandleSigfpe;
}

bool OursOnTop() {
    struct sigaction top {};
    return sigaction(SIGFPE, nullptr, &top) == 0 && IsOurs(top);
}

// The stack and restart behaviour are the disposition's, not the handler's: ours takes them from the action it
// replaces, so that the kernel runs that action's handler where it asked to be run.
constexpr int kFlagsTakenOver = SA_ONSTACK | SA_RESTART;

int Install() {
    struct sigaction top {};
    if (sigaction(SIGFPE, nullptr, &top) != 0) return errno;
    // Stored first: another thread's signal may reach our handler as soon as it is installed.
    previous.Store(top);
    struct sigaction own {};
    own.sa_sigaction = HandleSigfpe;
    own.sa_flags = SA_SIGINFO | (top.sa_flags & kFlagsTakenOver);
    sigemptyset(&own.sa_mask);
    struct sigaction replaced {};
    if (sigaction(SIGFPE, &own, &replaced) != 0) return errno;
    previous.Store(replaced); // the same, unless the master changed the disposition meanwhile
    installed = true;
    return 0;
}

// The default action or an ignored signal on top calls no handler: whoever set it cut ours out of the chain.
// A handler function on top may still pass signals on to ours, and is taken to do so.
void ForgetIfCutOut() {
    struct sigaction top {};
    if (installed && sigaction(SIGFPE, nullptr, &top) == 0 &&
        (top.sa_handler == SIG_DFL || top.sa_handler == SIG_IGN))
        installed = false;
}

void RemoveIfOnTop() {
    ForgetIfCutOut();
    if (!installed || !OursOnTop()) return;
    const struct sigaction restored = previous.Read().action;
    if (sigaction(SIGFPE, &restored, nullptr) == 0) installed = false;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int qorva_fptrap_acquire(void) {
    ChainLocked locked;
    if (users == 0) ForgetIfCutOut();
    if (users == 0 && !installed)
        if (const int failure = Install()) return failure;
    ++users;
    return 0;
}

__attribute__((visibility("default"))) void qorva_fptrap_release(void) {
    ChainLocked locked;
    if (users > 0 && --users == 0) RemoveIfOnTop();
}

__attribute__((visibility("default"))) void qorva_fptrap_settle(void) {
    ChainLocked locked;
    if (users == 0) RemoveIfOnTop();
}

__attribute__((visibility("default"))) int qorva_fptrap_push(QorvaTrapFrame* frame) {
    pthread_once(&frameKeyOnce, MakeFrameKey);
    if (!frameKeyMade.load(std::memory_order_acquire)) return ENOMEM;
    frame->outer = Innermost();
    return pthread_setspecific(frameKey, frame) == 0 ? 0 : ENOMEM;
}

__attribute__((visibility("default"))) void qorva_fptrap_pop(QorvaTrapFrame* frame) {
    if (frameKeyMade.load(std::memory_order_acquire)) pthread_setspecific(frameKey, frame->outer); // cannot fail: this thread's value exists
}

__attribute__((visibility("default"))) QorvaTrapFrame* qorva_fptrap_innermost(void) { return Innermost(); }

} // extern "C"
