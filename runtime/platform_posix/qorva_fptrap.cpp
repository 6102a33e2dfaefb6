// libqorva_fptrap.so.1: the SIGFPE handler of the floating-point guards, one per process (qorva_fptrap.h).
//
// A trap of an instruction inside a guard is turned into the guard's exception (a trap of the guarded
// computation's own, not of a handler of the master's that interrupted it). Every other SIGFPE goes to the
// action our handler replaced, called as the kernel would have called it had ours not been there: with the
// signal's own siginfo_t and context, on the stack that action asked for, with its signal mask added to the
// interrupted code's mask and the signal itself blocked unless it asked for SA_NODEFER, and reset to the
// default action before it runs when it asked for SA_RESETHAND. The default action and an ignored signal are
// taken as the kernel takes them.
//
// The master may save, restore and replace dispositions at any moment, also while instances come and go on
// other threads: ours never takes itself for the action it replaced, a one-shot action runs at most once, and a
// chain of handlers that leads back to ours for the same signal ends in the default action instead of going
// round until the stack overflows.
//
// The states of the disposition, as ours knows them: where ours is (`installed`, kept under the chain lock, and
// the disposition itself) and the action it replaced (`previous`: held while ours passes signals on to it, or
// handed back to the kernel). The master's own changes are not events ours sees: ours finds them at its next
// look (every acquire, release and settle looks first) or when a signal reaches it. Ours goes on top and comes
// off in one step with what it holds, under the lock of `previous`: a signal that meets ours meanwhile, on any
// thread, passes on to what ours replaced as the exchange found it, never to a one-shot action the kernel reset
// after the look or to one the master removed after it.
//
//   state      the disposition holds                         installed  previous
//   Out        what the master put there (ours never was)    no         -  (or handed back: Returned)
//   OnTop      ours                                          yes        held
//   Below      a handler installed after ours                yes        held (that handler may pass on to ours)
//   CutOut     the default action, an ignored SIGFPE, or     no         held, stale
//              the very action ours passes on to
//   Returned   the master's again, handed back by ours       no         handed back
//   PutBack    ours, put back by the master after Returned   no         handed back
//
//   event                      from        to        what ours does
//   first instance (acquire)   Out/CutOut  OnTop     stores what is on top and installs itself above it, with
//                                                    its flags and mask but for SIGFPE, which ours lets through
//                                                    (what the master reads back)
//                              Returned    OnTop     the same: the stored action is replaced
//                              PutBack     OnTop     takes the stored action back (stored once, never twice)
//   last instance (release),   OnTop       Returned  hands the stored action back to the kernel
//   copy closed (settle)       PutBack     Returned  takes the stored action back, hands it back again
//                              Below       Below     stays: the handler above may pass signals on to ours
//                              CutOut      CutOut    nothing: ours is not there
//   a trap while a guard is    any         same      follows the frames from the trap to the guard's (WalkOutcome):
//   on its thread                                    ReachesTarget, the guard's frame first: the guard's, thrown
//                                                    to its caller; SignalFrameBetween, a frame entered by a
//                                                    signal first (a handler of the master's that interrupted the
//                                                    guarded computation trapped): a signal as below; EndsBefore,
//                                                    code without unwind information first (built without it, or
//                                                    in no loaded object), the outermost frame, or frames that go
//                                                    round for ever: a signal as below, no throw could get past
//                                                    there either; NotRead, a frame that neither the walk nor GCC's
//                                                    unwinder reads: the guard's, as when ours decided with GCC's
//                                                    unwinder (whose throw then fails)
//   the same, ours called      any         same      first finds the context on the stack (ContextSearch), at the
//   without the context by a                         signal frame outwards of the handlers: Found, then as above;
//   handler above it                                 OtherSignal (it interrupted another instruction) or
//                                                    EndsBefore (a handler without unwind information in a
//                                                    loaded object first, or no signal frame): a signal as below;
//                                                    NotRead (a frame that neither reads, or a handler in no
//                                                    loaded object, which a JIT compiler wrote and GCC's unwinder
//                                                    may follow): the guard's
//   a signal, not a trap of    OnTop/Below same      passes it on to the stored action as the kernel would; a
//   a guard                                          one-shot action is reset to the default in the store first
//                              PutBack     OnTop     takes the stored action back, then as OnTop: a one-shot
//                                                    action runs once, and the next signal takes the default
//                              Returned    Returned  a signal that met ours just before it left: a one-shot
//                                                    action is claimed where it now is, in the kernel (it runs
//                                                    once, or the default is taken when it already ran), or goes
//                                                    to what the master put there since
//   the same signal again,     any         same      ends there: a sent signal has been everywhere once, a trap
//   come round a chain to ours                       takes the default action
#include "qorva_fptrap.h"

#include "trap_frame_walk.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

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

// A signal mask as the kernel keeps it: a bit for each of its 64 signals, signal n at bit n - 1, which is also the
// first word of the C library's sigset_t. The handler keeps masks and actions in this form, a word where the C
// library's sigset_t takes 128 bytes, since it runs on the master's alternate signal stack where the master asks
// for one, and that stack is often no larger than SIGSTKSZ (8 KiB).
using KernelMask = std::uint64_t;

KernelMask KernelMaskOf(const sigset_t& set) {
    KernelMask mask;
    memcpy(&mask, &set, sizeof mask);
    return mask;
}

sigset_t SigsetOf(KernelMask mask) {
    sigset_t set;
    sigemptyset(&set);
    memcpy(&set, &mask, sizeof mask);
    return set;
}

KernelMask SignalBit(int signal) { return KernelMask{1} << (signal - 1); }

// Every signal a program may block: the C library keeps its own signals for cancellation and set*id() out of any
// mask (sigfillset leaves them out).
const KernelMask kEverySignal = [] {
    sigset_t every;
    sigfillset(&every);
    return KernelMaskOf(every);
}();

// The thread's mask changed as `how` says; the mask it had. The kernel's call itself, which cannot fail with a mask
// of the kernel's size, and leaves errno alone.
KernelMask ChangeThreadMask(int how, KernelMask mask) {
    KernelMask before = 0;
    syscall(SYS_rt_sigprocmask, how, &mask, &before, sizeof mask);
    return before;
}

// Holds every blockable signal on this thread for a few instructions; the mask to restore after them. No handler
// runs on it meanwhile, and what arrives is delivered as the mask is restored. A handler of the master's that ran
// inside would meet ours half changed: a trap of its own would find SIGFPE blocked (the kernel then ends the
// process), a SIGFPE of its would wait for the change it interrupted, and a long jump out of it would leave our
// locks held.
KernelMask HoldEverySignal() { return ChangeThreadMask(SIG_BLOCK, kEverySignal); }

// Every signal held for the scope.
class SignalsHeld {
public:
    SignalsHeld() : saved_(HoldEverySignal()) {}
    ~SignalsHeld() { ChangeThreadMask(SIG_SETMASK, saved_); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    KernelMask saved_;
};

// An action as ours keeps it: what the kernel calls (the handler function, SIG_DFL or SIG_IGN), with which flags
// and which mask. Three words.
struct Action {
    std::uintptr_t handler;
    std::int64_t flags; // an int of the kernel's; a word here, so that no byte of the record is padding
    KernelMask mask;

    bool Is(void (*disposition)(int)) const { return handler == reinterpret_cast<std::uintptr_t>(disposition); }
};

Action ActionOf(const struct sigaction& kernels) {
    Action action{};
    action.handler = reinterpret_cast<std::uintptr_t>(kernels.sa_handler);
    action.flags = kernels.sa_flags;
    action.mask = KernelMaskOf(kernels.sa_mask);
    return action;
}

struct sigaction SigactionOf(const Action& action) {
    struct sigaction kernels {};
    kernels.sa_handler = reinterpret_cast<void (*)(int)>(action.handler);
    kernels.sa_flags = static_cast<int>(action.flags);
    kernels.sa_mask = SigsetOf(action.mask);
    return kernels;
}

bool SameHandler(const Action& a, const Action& b) {
    return a.handler == b.handler && (a.flags & SA_SIGINFO) == (b.flags & SA_SIGINFO);
}

bool SameAction(const Action& a, const Action& b) { return SameHandler(a, b) && a.flags == b.flags && a.mask == b.mask; }

// The action our handler replaced. It changes while signals may pass through the handler on other threads:
// when the handler is installed or taken off (under the chain lock), when a one-shot action is reset to the
// default as it is called (in the handler), and when a signal claims a one-shot action that ours handed back. A
// sequence lock over the action's words, each an atomic; writers take the sequence from even to odd by
// compare-and-swap, with every signal held on their thread (SignalsHeld), so a reader never waits for the thread
// it interrupted and no handler of the master's runs inside the change: a signal sent to the writer's thread (the
// master's own sigaction, which a writer calls, may raise one) waits in the kernel until the change is complete,
// a SIGFPE on another thread waits here for it. A trap on the writer's thread cannot wait: the kernel takes the
// default action for it, as for any trap on a thread that blocks SIGFPE (only the master's own sigaction, called
// inside the change, could trap there).
//
// When ours is taken off, the action goes back to the kernel, which from then on calls it itself: the action is
// then marked as handed back, under the same lock, so that a signal that reached ours just before claims a
// one-shot action where it now is, and it runs once, never here and there.
class PreviousAction {
public:
    struct Snapshot {
        Action action;
        unsigned sequence;
        bool handedBack;
    };

    // What a change under the lock finds and leaves.
    struct Held {
        Action action;
        bool handedBack;
    };

    Snapshot Read() const {
        Words words;
        while (true) {
            const unsigned sequence = sequence_.load(std::memory_order_acquire);
            if ((sequence & 1) && !HeldForForkHere()) {
                sched_yield();
                continue;
            }
            for (size_t k = 0; k < kWords; ++k) words[k] = words_[k].load(std::memory_order_acquire);
            const bool handedBack = handedBack_.load(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) != sequence) continue;
            Snapshot snapshot;
            memcpy(&snapshot.action, words.data(), sizeof snapshot.action);
            snapshot.sequence = sequence;
            snapshot.handedBack = handedBack;
            return snapshot;
        }
    }

    // What the kernel does to a one-shot action as it delivers the signal: the handler becomes the default,
    // flags and mask stay. False when the action changed since `seen` was read (then read it again).
    bool ResetToDefault(const Snapshot& seen) {
        SignalsHeld signalsHeld;
        unsigned sequence = seen.sequence;
        const bool heldHere = HeldForForkHere();
        if (heldHere ? sequence_.load(std::memory_order_relaxed) != sequence
                     : !sequence_.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acq_rel))
            return false;
        Action reset = seen.action;
        reset.handler = reinterpret_cast<std::uintptr_t>(SIG_DFL);
        Write(reset);
        if (!heldHere) Unlock(sequence + 1);
        return true;
    }

    // Runs `change` on the held action while no signal can read or claim it. Ours looks at the disposition and
    // changes it inside `change`, so that the look, the exchange and what ours holds afterwards are one step for
    // every signal that meets ours: one that arrives meanwhile passes on to what ours holds once it is complete,
    // never to an action the kernel has reset or the master has replaced since the look.
    template <typename Body>
    void Change(Body change) {
        SignalsHeld signalsHeld;
        const unsigned sequence = Lock();
        Words words;
        for (size_t k = 0; k < kWords; ++k) words[k] = words_[k].load(std::memory_order_relaxed);
        Held held;
        memcpy(&held.action, words.data(), sizeof held.action);
        held.handedBack = handedBack_.load(std::memory_order_relaxed);
        change(held);
        Write(held.action);
        handedBack_.store(held.handedBack, std::memory_order_release);
        Unlock(sequence);
    }

    // Held by the forking thread across a fork(), so that the child never finds the action half written by a
    // thread it does not have. Between the two, the master's fork handlers and signal handlers run on that thread
    // with the master's own mask, and a SIGFPE there reaches our handler: on the holding thread, where nothing but
    // that handler writes the action (with every signal held), the handler reads and writes the action as it is,
    // so that it never waits for its own thread. Every signal is held only while the hold and its holder change
    // together.
    void HoldForFork() {
        SignalsHeld signalsHeld;
        const unsigned odd = Lock();
        forkHolder_.store(pthread_self(), std::memory_order_release);
        forkHold_ = odd;
    }
    void LetGoAfterFork() {
        SignalsHeld signalsHeld;
        forkHolder_.store(0, std::memory_order_release);
        Unlock(forkHold_);
    }

private:
    static_assert(sizeof(Action) % sizeof(std::uint64_t) == 0);
    static constexpr size_t kWords = sizeof(Action) / sizeof(std::uint64_t);
    using Words = std::array<std::uint64_t, kWords>;

    // The thread holding the action across a fork (a child's only thread is the same one): pthread_self() is the
    // one thread identity the handler can read without a lock.
    bool HeldForForkHere() const {
        const pthread_t holder = forkHolder_.load(std::memory_order_acquire);
        return holder != 0 && pthread_equal(holder, pthread_self());
    }

    // Takes the sequence from even to odd; returns the odd value. On the thread that holds it across a fork it is
    // taken already (kHeldAlready), and stays so.
    unsigned Lock() {
        if (HeldForForkHere()) return kHeldAlready;
        unsigned sequence = sequence_.load(std::memory_order_relaxed);
        while ((sequence & 1) ||
               !sequence_.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acq_rel)) {
            if (sequence & 1) {
                sched_yield();
                sequence = sequence_.load(std::memory_order_relaxed);
            }
        }
        return sequence + 1;
    }
    void Unlock(unsigned odd) {
        if (odd != kHeldAlready) sequence_.store(odd + 1, std::memory_order_release);
    }
    static constexpr unsigned kHeldAlready = 0; // never an odd sequence

    void Write(const Action& action) {
        Words words;
        memcpy(words.data(), &action, sizeof action);
        for (size_t k = 0; k < kWords; ++k) words_[k].store(words[k], std::memory_order_release);
    }

    std::atomic<unsigned> sequence_{0};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
    std::atomic<bool> handedBack_{false};
    std::atomic<pthread_t> forkHolder_{0};
    unsigned forkHold_ = 0; // the odd sequence held across the fork; the holder's only
};

PreviousAction previous;

bool IsOurs(const Action& action);

// Signals that ours is passing on right now, to find a chain that leads back to ours: a handler of the master's
// that saved ours as the action it replaced, while ours passes on to it, calls ours again for the same signal.
// Each pass on takes a slot and marks the signal's siginfo with a token of its own (never used twice), in the
// bytes after every field, which the kernel clears for each signal it delivers: ours called again with a siginfo
// (or a copy of it) that carries the token of a pass of this thread still in flight is the same signal come round.
//
// A pass that leaves by a long jump or a throw out of the master's handler, or whose thread ends, cannot free its
// slot: a thread frees its own such slots when it comes back into ours above the frame that took them, and when
// every slot is taken a pass takes the oldest one, which the tokens' order tells. A slot taken from a pass still
// in flight costs that pass its mark, and a chain of it is then found one round later, by the next pass's mark;
// only more passes in flight at once than there are slots, all of them going round, would go unmarked.
//
// Ours does not hold signals while it takes a slot (a system call each trap): a handler of the master's may run
// inside and jump out of ours at any instruction. So a slot is taken in one step, by the pass's own token, and
// its pass's thread and frame count once `published` carries the same token; a slot left between the two is a
// pass's like any other, and is taken as the oldest when every slot is.
//
// A pass's slot: taken while `token` is a pass's; `thread` and `frame` are that pass's while `published` is too.
struct PassSlot {
    std::atomic<std::uint64_t> token{0};
    std::atomic<std::uint64_t> published{0};
    std::atomic<pthread_t> thread{0};
    std::atomic<const void*> frame{nullptr};
};

class PassesInFlight {
public:
    struct Pass {
        PassSlot* slot;
        siginfo_t* info;
        std::uint64_t token;
    };

    // Takes a slot and marks the signal for the pass from the handler frame at `frame`; no slot only where every
    // try lost its slot to another thread's pass (that pass goes unmarked).
    Pass Begin(siginfo_t* info, const void* frame) {
        if (info == nullptr) return {nullptr, nullptr, 0};
        const std::uint64_t token = nextToken_.fetch_add(1, std::memory_order_relaxed);
        PassSlot* slot = Claim(token);
        if (!slot) return {nullptr, nullptr, 0};
        std::atomic_thread_fence(std::memory_order_release); // what follows is seen only with the slot taken
        slot->thread.store(pthread_self(), std::memory_order_relaxed);
        slot->frame.store(frame, std::memory_order_relaxed);
        slot->published.store(token, std::memory_order_release);
        WriteToken(info, token);
        return {slot, info, token};
    }
    static void End(const Pass& pass) {
        if (!pass.slot) return;
        WriteToken(pass.info, 0);
        std::uint64_t mine = pass.token; // unless another pass has taken the slot since
        pass.slot->token.compare_exchange_strong(mine, kFree, std::memory_order_acq_rel);
    }

    // Whether this call of ours, from the handler frame at `frame`, is a signal that a pass of this thread still
    // in flight handed on; frees this thread's slots of passes that are gone.
    bool ComesRound(const siginfo_t* info, const void* frame) {
        const std::uint64_t token = info ? ReadToken(info) : kFree;
        const pthread_t self = pthread_self();
        bool round = false;
        for (PassSlot& slot : slots_) {
            std::uint64_t taken = slot.token.load(std::memory_order_acquire);
            if (taken == kFree || slot.published.load(std::memory_order_acquire) != taken) continue;
            const pthread_t thread = slot.thread.load(std::memory_order_relaxed);
            const auto takenAt = reinterpret_cast<std::uintptr_t>(slot.frame.load(std::memory_order_relaxed));
            std::atomic_thread_fence(std::memory_order_acquire); // the slot is still `taken`'s: thread and frame too
            if (slot.token.load(std::memory_order_relaxed) != taken || !pthread_equal(thread, self)) continue;
            if (takenAt <= reinterpret_cast<std::uintptr_t>(frame)) { // its pass left by a long jump
                slot.token.compare_exchange_strong(taken, kFree, std::memory_order_acq_rel);
                continue;
            }
            if (taken == token) round = true;
        }
        return round;
    }

private:
    static constexpr size_t kSlots = 64;
    static constexpr int kClaimTries = 4;
    static constexpr std::uint64_t kFree = 0;
    static constexpr std::uint64_t kNewest = ~std::uint64_t{0}; // above every token
    // The last bytes of a siginfo_t, beyond every field the kernel fills in.
    static constexpr size_t kTokenOffset = sizeof(siginfo_t) - sizeof(std::uint64_t);
    static_assert(kTokenOffset >= 64, "the token must lie beyond the fields of a SIGFPE");

    static void WriteToken(siginfo_t* info, std::uint64_t token) {
        memcpy(reinterpret_cast<unsigned char*>(info) + kTokenOffset, &token, sizeof token);
    }
    static std::uint64_t ReadToken(const siginfo_t* info) {
        std::uint64_t token;
        memcpy(&token, reinterpret_cast<const unsigned char*>(info) + kTokenOffset, sizeof token);
        return token;
    }

    // A free slot, else the one of the oldest pass; taken by `token`.
    PassSlot* Claim(std::uint64_t token) {
        for (int attempt = 0; attempt < kClaimTries; ++attempt) {
            PassSlot* oldest = nullptr;
            std::uint64_t oldestToken = kNewest;
            for (PassSlot& slot : slots_) {
                std::uint64_t taken = slot.token.load(std::memory_order_acquire);
                if (taken == kFree && slot.token.compare_exchange_strong(taken, token, std::memory_order_acq_rel))
                    return &slot;
                if (taken != kFree && taken < oldestToken) {
                    oldest = &slot;
                    oldestToken = taken;
                }
            }
            if (oldest && oldest->token.compare_exchange_strong(oldestToken, token, std::memory_order_acq_rel))
                return oldest;
        }
        return nullptr;
    }

    std::array<PassSlot, kSlots> slots_{};
    std::atomic<std::uint64_t> nextToken_{1};
};

PassesInFlight passesInFlight;

// The kernel's default action for SIGFPE (the process ends), taken as if no handler were here: a trap runs its
// instruction again into the default disposition; a sent signal is raised again into it.
void TakeDefaultAction(int signal, bool trapped) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (trapped) return;
    ChangeThreadMask(SIG_UNBLOCK, SignalBit(signal));
    raise(signal);
}

// A one-shot action that went back to the kernel, for a signal that reached ours just before: it is claimed
// where it now is, as the kernel claims it when it delivers a signal, so that it runs once whichever signal
// comes first. Ours is put back by the master meanwhile (an action it saved while ours was on top): ours passes
// signals on to the held action again, as before it handed it back, instead of claiming it anew. Under the
// action's lock, so that ours never goes on top again between the claim's look and its exchange: the exchange
// replaces nothing but the action it looked at, unless the master changes the disposition in that instant (its
// action then stays). What the disposition holds instead of the action, if anything: `found`.
enum class Claim { HeldAgain, Ours, TakenBefore, Changed };
Claim ClaimHandedBack(const Action& action, Action& found) {
    Action reset = action;
    reset.handler = reinterpret_cast<std::uintptr_t>(SIG_DFL);
    Claim claim = Claim::HeldAgain;
    previous.Change([&](PreviousAction::Held& held) {
        if (!held.handedBack || !SameAction(held.action, action)) return; // changed since it was read
        // A disposition that cannot be read or changed counts as claimed before.
        struct sigaction kernels {};
        found = sigaction(SIGFPE, nullptr, &kernels) == 0 ? ActionOf(kernels) : reset;
        if (SameAction(found, action)) {
            const struct sigaction resetAction = SigactionOf(reset);
            found = sigaction(SIGFPE, &resetAction, &kernels) == 0 ? ActionOf(kernels) : reset;
            if (!SameAction(found, action) && !SameAction(found, reset))
                sigaction(SIGFPE, &kernels, nullptr); // the master's, put there in that instant: it stays
        }
        if (IsOurs(found))
            held.handedBack = false; // read again: ours holds the action
        else
            claim = SameAction(found, action)  ? Claim::Ours
                    : SameAction(found, reset) ? Claim::TakenBefore
                                               : Claim::Changed;
    });
    return claim;
}

// The signal mask the kernel runs `action`'s handler with: the interrupted code's mask, the action's mask and,
// unless it asked for SA_NODEFER, the signal (which its own mask may still block).
KernelMask MaskFor(const Action& action, int signal, const void* context) {
    KernelMask mask = context ? KernelMaskOf(static_cast<const ucontext_t*>(context)->uc_sigmask)
                              // called without a context by a handler above ours: the interrupted mask is not
                              // known; the signal was blocked by our own handler's delivery, not by that code
                              : ChangeThreadMask(SIG_BLOCK, 0) & ~SignalBit(signal);
    mask |= action.mask;
    if (!(action.flags & SA_NODEFER)) mask |= SignalBit(signal);
    return mask & kEverySignal;
}

// `interruptedErrno` is the errno of the interrupted code: the handler sees it, and what the handler leaves in
// errno is what the interrupted code finds, as if our calls around it had not been made. Ours returns with the mask
// it was called with (a handler of the master's above ours may have called it).
void CallAsTheKernelWould(const Action& action, int signal, siginfo_t* info, void* context, int& interruptedErrno,
                          const void* frame) {
    const PassesInFlight::Pass pass = passesInFlight.Begin(info, frame);
    const KernelMask calledWith = ChangeThreadMask(SIG_SETMASK, MaskFor(action, signal, context));
    errno = interruptedErrno;
    if (action.flags & SA_SIGINFO)
        reinterpret_cast<void (*)(int, siginfo_t*, void*)>(action.handler)(signal, info, context);
    else
        reinterpret_cast<void (*)(int)>(action.handler)(signal);
    interruptedErrno = errno;
    ChangeThreadMask(SIG_SETMASK, calledWith);
    PassesInFlight::End(pass);
}

void PassOn(int signal, siginfo_t* info, void* context, int& interruptedErrno) {
    const bool trapped = info != nullptr && info->si_code > 0;
    const void* const frame = __builtin_frame_address(0);
    if (passesInFlight.ComesRound(info, frame)) {
        // Every handler of the chain has had the signal once. A sent one ends here; a trap would only come
        // round again, and takes the default action.
        if (trapped) TakeDefaultAction(signal, trapped);
        return;
    }
    while (true) {
        const PreviousAction::Snapshot seen = previous.Read();
        Action action = seen.action;
        if (seen.handedBack && (action.flags & SA_RESETHAND) && !action.Is(SIG_DFL) && !action.Is(SIG_IGN)) {
            Action found{};
            const Claim claim = ClaimHandedBack(action, found);
            if (claim == Claim::HeldAgain) continue;
            if (claim == Claim::TakenBefore) {
                TakeDefaultAction(signal, trapped);
                return;
            }
            if (claim == Claim::Changed) action = found; // the master's action now: it takes the signal
            action.flags &= ~SA_RESETHAND; // claimed
        }
        if (action.Is(SIG_IGN)) {
            if (trapped) TakeDefaultAction(signal, trapped); // a trap cannot be ignored
            return;
        }
        if (action.Is(SIG_DFL)) {
            TakeDefaultAction(signal, trapped);
            return;
        }
        if ((action.flags & SA_RESETHAND) && !previous.ResetToDefault(seen)) continue;
        CallAsTheKernelWould(action, signal, info, context, interruptedErrno, frame);
        return;
    }
}

// Whether a trap belongs to the innermost guard of its thread: a trap of the guarded computation, and not of a
// handler of the master's that interrupted it (a timer's, say, which runs while the guard is this thread's). The
// frames are followed from the trap outwards (trap_frame_walk.h): the trap is the guard's where they reach the
// frame that holds the guard before any frame entered by a signal. A handler's trap goes to the master's actions,
// as without our libraries: thrown to the guard's caller, it would leave the master's handler half done with its
// signal mask in place, leave locks the interrupted code held, and end the process where it unwinds through an
// instruction that has no exception table. So does a trap whose frames end before the guard's (code without unwind
// information, code the loader does not know, the outermost frame, frames that go round for ever): a throw could
// not get past them either. The walk reads what GCC's unwinder reads; where it meets a frame that neither reads
// (GCC's unwinder aborts there), the trap stays the guard's, as it did when ours decided with GCC's unwinder.
//
// A handler of the master's above ours that calls ours without the context (it had no use for it) leaves ours to
// find it: on the stack, at the signal frame outwards of the handlers (trap_frame_walk.h), where the signal it
// belongs to interrupted the trapping instruction. Frames before it that end the walk (a handler of the master's
// without unwind information) no throw from ours could cross; found for another signal, the siginfo is no trap
// of the instruction that signal interrupted: a signal as any other. Where the walk does not read a frame before
// it (one that neither reads, or a handler of the master's in no loaded object: code a JIT compiler wrote, whose
// registered unwind information GCC's unwinder, and a throw from ours, may follow), the trap stays the guard's, as
// it did when ours decided with GCC's unwinder. `trapContext` is the context found.
//
// The walk takes no lock that the code the handler interrupted may hold on its own thread: not the lock of GCC's
// unwinder (a throw in flight inside the guarded computation holds it while it looks a frame up, where a program
// registered unwind information), and no lock of the loader's but its recursive one (trap_frame_rules.cpp).
bool TrapOfTheGuard(const QorvaTrapFrame* guard, const siginfo_t& info, const ucontext_t*& trapContext) {
    using qorva::fptrap::ContextSearch;
    using qorva::fptrap::WalkOutcome;
    if (!trapContext) {
        switch (qorva::fptrap::FindInterruptedContext(reinterpret_cast<std::uintptr_t>(info.si_addr), trapContext)) {
        case ContextSearch::Found:
            break;
        case ContextSearch::NotRead:
            return true;
        case ContextSearch::OtherSignal:
        case ContextSearch::EndsBefore:
            return false;
        }
    }
    switch (qorva::fptrap::WalkToFrameHolding(*trapContext, reinterpret_cast<std::uintptr_t>(guard))) {
    case WalkOutcome::ReachesTarget:
    case WalkOutcome::NotRead:
        return true;
    case WalkOutcome::SignalFrameBetween:
    case WalkOutcome::EndsBefore:
        return false;
    }
    return false;
}

// A guard's trap leaves the handler by an exception, never by returning: the mask goes back to the interrupted
// code's, as the return from a handler would put it. Not known where ours was called without the context and did
// not find it: SIGFPE is let through at least, so that the guard's caller traps again.
void LeaveWithTheInterruptedMask(const ucontext_t* trapContext) {
    if (trapContext)
        ChangeThreadMask(SIG_SETMASK, KernelMaskOf(trapContext->uc_sigmask));
    else
        ChangeThreadMask(SIG_UNBLOCK, SignalBit(SIGFPE));
}

// The locks the handler may take, none of which the code it interrupted can hold on its own thread:
// - the sequence lock of the action it passes on to (PreviousAction): every writer holds every signal on its thread,
//   so the handler never interrupts a writer of its own thread; across a fork the forking thread holds it, and its
//   handler reads and writes as the holder;
// - the loader's lock, in the frame walk where the C library has no lock-free lookup of an object: it is recursive;
// - GCC's unwinder's lock, only as it throws a guard's trap: the interrupted instruction is then the guarded
//   computation's own arithmetic, never the unwinder's code (the walk found no signal frame between).
// The C library's functions it calls otherwise (sigaction, the mask's system call, raise, pthread_getspecific,
// pthread_self, sched_yield) take none.
//
// Ours decides with the signals the kernel entered it with (ours' action lets SIGFPE through: OwnActionAbove), one
// system call less for each trap than holding them all: a handler of the master's may run inside ours and jump out
// of it at any instruction, and finds nothing half done. The decision reads, and what it changes it changes in one
// step: a pass's slot and mark (PassesInFlight), or, with every signal held for the few instructions, the action
// it passes on to (PreviousAction). Ours calls the master's action with the mask the kernel would give it, a
// guard's exception leaves with the interrupted code's, and ours returns with the mask it was called with.
void HandleSigfpe(int signal, siginfo_t* info, void* context) {
    int interruptedErrno = errno;
    // Only a trap of the running instruction is the guard's: a signal sent by another process may arrive at an
    // instruction that has no exception table.
    if (info != nullptr && info->si_code > 0) {
        QorvaTrapFrame* frame = Innermost();
        const ucontext_t* trapContext = static_cast<const ucontext_t*>(context);
        if (frame && TrapOfTheGuard(frame, *info, trapContext)) {
            LeaveWithTheInterruptedMask(trapContext);
            frame->raiseTrap(info->si_code);
        }
    }
    PassOn(signal, info, context, interruptedErrno);
    errno = interruptedErrno;
}

// The handler's place in the disposition, changed under this lock, with every signal held on the changing thread.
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
    SignalsHeld signalsHeld_; // first: no signal handler runs on this thread while the lock is held
};

bool IsOurs(const Action& action) {
    return (action.flags & SA_SIGINFO) && action.handler == reinterpret_cast<std::uintptr_t>(HandleSigfpe);
}
bool IsOurs(const struct sigaction& action) { return IsOurs(ActionOf(action)); }

bool OursOnTop() {
    struct sigaction top {};
    return sigaction(SIGFPE, nullptr, &top) == 0 && IsOurs(top);
}

// What the disposition tells of ours. Ours on top is in the chain: the master may have put back an action it
// saved while ours was there, which passes signals on as before. The default action or an ignored signal on top
// calls no handler: whoever set it cut ours out. A handler function on top may pass signals on to ours, and is
// taken to do so while ours is in the chain.
void Observe() {
    struct sigaction top {};
    if (sigaction(SIGFPE, nullptr, &top) != 0) return;
    if (IsOurs(top)) {
        if (!installed) previous.Change([](PreviousAction::Held& held) { held.handedBack = false; });
        installed = true;
    } else if (top.sa_handler == SIG_DFL || top.sa_handler == SIG_IGN ||
               SameHandler(ActionOf(top), previous.Read().action)) { // what ours passes on to is on top: ours is out
        installed = false;
    }
}

// Ours takes the flags and the signal mask of the action it passes on to, all but the handler's own and SIGFPE: a
// master that reads the disposition, changes only the handler and installs it again (a common way to keep what is
// there) gets what it would get without our libraries, but for SIGFPE, which its handler then lets through; the
// kernel runs that action's handler where it asked to be run (SA_ONSTACK) and restarts what it asked to restart
// (SA_RESTART). SIGFPE is never blocked as ours is entered (SA_NODEFER, and SIGFPE out of its mask): a signal
// pending as a guard's trap is delivered runs its handler of the master's before ours' first instruction, and
// a trap of that handler must reach ours, which passes it on; with SIGFPE blocked the kernel would end the
// process. Ours decides with that mask, and holds every signal only while it changes the action (HandleSigfpe).
constexpr int kFlagsTakenOver = SA_ONSTACK | SA_RESTART;

struct sigaction OwnActionAbove(const Action& passedOnTo) {
    struct sigaction own {};
    own.sa_sigaction = HandleSigfpe;
    own.sa_flags = SA_SIGINFO | SA_NODEFER | static_cast<int>(passedOnTo.flags & kFlagsTakenOver);
    own.sa_mask = SigsetOf(passedOnTo.mask & ~SignalBit(SIGFPE));
    return own;
}

// Ours goes on top of what the disposition holds; what it replaced is held from the same step on (see Change).
// The master may have changed the disposition between the look and the exchange, and the kernel resets a one-shot
// action as it delivers a signal to it: ours passes on to what it replaced. Ours replaced itself when the master
// put back an action it saved while ours was on top: ours passes on as it did then.
int Install() {
    int failure = 0;
    previous.Change([&](PreviousAction::Held& held) {
        struct sigaction top {};
        if (sigaction(SIGFPE, nullptr, &top) != 0) {
            failure = errno;
            return;
        }
        const struct sigaction own = OwnActionAbove(IsOurs(top) ? held.action : ActionOf(top));
        struct sigaction replaced {};
        if (sigaction(SIGFPE, &own, &replaced) != 0) {
            failure = errno;
            return;
        }
        if (!IsOurs(replaced)) held.action = ActionOf(replaced);
        held.handedBack = false;
    });
    if (failure == 0) installed = true;
    return failure;
}

// Looked at and handed back in one step (see Change). A handler the master puts on top between the look and the
// change is replaced too: putting it back could bring back what the master has removed meanwhile, and a
// master's handler that finds itself on top again calls itself through the action it saved, for ever.
void RemoveIfOnTop() {
    Observe();
    if (!installed) return;
    previous.Change([](PreviousAction::Held& held) {
        const struct sigaction handedBack = SigactionOf(held.action);
        if (!OursOnTop() || sigaction(SIGFPE, &handedBack, nullptr) != 0) return;
        held.handedBack = true;
        installed = false;
    });
}

// fork() while other threads acquire or release the handler, or pass a signal on: the forking thread takes the
// chain lock and then the action's sequence lock (the order of every writer), and the parent and the child let go
// of both, so that the child's only thread finds neither held by a thread it does not have. The library is never
// unloaded: the handlers stay registered for good.
//
// The C library runs the prepare handlers in the reverse order of their registration and the others in order, so
// the fork handlers that the master registered before loading us run between ours: they run with the master's own
// mask, as without our libraries, and so do its signal handlers there. Our handler, reached on the forking thread
// meanwhile, reads the action it holds without waiting for itself (PreviousAction::HoldForFork).
//
// The same handler holds the model library copies' process-wide locks across the fork (qorva_fptrap.h): the
// register's lock first, then each registered copy's locks, then ours. A copy leaves the register under its
// lock, so that no copy is closed while its callbacks run, and forks through this handler run one at a time (the
// C library runs the handlers of concurrent forks at once since glibc 2.36).
pthread_mutex_t forkRegisterLock = PTHREAD_MUTEX_INITIALIZER;
QorvaForkLocks* forkRegister = nullptr; // the newest registration first

void HoldForFork() {
    pthread_mutex_lock(&forkRegisterLock);
    for (QorvaForkLocks* locks = forkRegister; locks; locks = locks->next)
        if (locks->prepare) locks->prepare(locks->context);
    pthread_mutex_lock(&chainLock);
    previous.HoldForFork();
}

template <void (*QorvaForkLocks::*afterFork)(void*)>
void LetGoAfterFork() {
    previous.LetGoAfterFork();
    pthread_mutex_unlock(&chainLock);
    for (QorvaForkLocks* locks = forkRegister; locks; locks = locks->next)
        if (locks->*afterFork) (locks->*afterFork)(locks->context);
    pthread_mutex_unlock(&forkRegisterLock);
}

__attribute__((constructor)) void HoldAcrossFork() {
    pthread_atfork(HoldForFork, LetGoAfterFork<&QorvaForkLocks::parent>, LetGoAfterFork<&QorvaForkLocks::child>);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int qorva_fptrap_acquire(void) {
    ChainLocked locked;
    if (users == 0) Observe();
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

__attribute__((visibility("default"))) int qorva_fptrap_fork_register(QorvaForkLocks* locks) {
    pthread_mutex_lock(&forkRegisterLock);
    bool registered = false;
    for (const QorvaForkLocks* held = forkRegister; held && !registered; held = held->next) registered = held == locks;
    if (!registered) {
        locks->next = forkRegister;
        forkRegister = locks;
    }
    pthread_mutex_unlock(&forkRegisterLock);
    return 0;
}

__attribute__((visibility("default"))) void qorva_fptrap_fork_unregister(QorvaForkLocks* locks) {
    pthread_mutex_lock(&forkRegisterLock);
    for (QorvaForkLocks** link = &forkRegister; *link; link = &(*link)->next) {
        if (*link != locks) continue;
        *link = locks->next;
        locks->next = nullptr;
        break;
    }
    pthread_mutex_unlock(&forkRegisterLock);
}


} // extern "C"
