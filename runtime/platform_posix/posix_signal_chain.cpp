#include "posix_signal_chain.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "posix_module_folder.h"

namespace qorva::posix {
namespace {

// Marks a SIGFPE handler as one of ours: both flags concern SIGCHLD only, and the kernel hands them back.
constexpr int kChainMark = SA_NOCLDSTOP | SA_NOCLDWAIT;

// A request is a direct call of a marked handler with this si_code, which no kernel produces, and without a
// context, which every delivered signal has.
constexpr int kRequestCode = -0x5143;
constexpr std::uint64_t kRequestMagic = 0x51f0'c4a1'2e5d'9b37;
constexpr std::uint32_t kProtocolVersion = 1;

enum class Request : std::uint32_t {
    Identify = 1,        // only the answer: "this handler is one of ours"
    BeginChange = 2,     // a neighbour starts changing the chain around the receiver
    EndChange = 3,       // ... and is done: `above` is now the handler of ours directly above the receiver
    ReplacePrevious = 4, // the receiver's handler now passes signals on to `action`
};

// What a request points to. The header (magic, version, request, answered) keeps its place in every version of
// the protocol; a receiver that does not know the version leaves `answered` alone, and the sender then treats it
// as a handler that is not ours.
struct ChainRequest {
    std::uint64_t magic = kRequestMagic;
    std::uint32_t version = kProtocolVersion;
    std::uint32_t request = 0;
    std::uint64_t answered = 0;
    SignalAction above = nullptr;
    struct sigaction action {};
};

// The action our handler replaced. Another copy's constructor or destructor may change it while any thread
// passes a signal on through it: a sequence lock over the action's words, each an atomic. A reader that sees a
// word of a change synchronizes with its store, so it also sees the sequence moved on and reads again.
class PreviousAction {
public:
    void Store(const struct sigaction& action) {
        Words words;
        memcpy(words.data(), &action, sizeof action);
        const unsigned sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        for (size_t k = 0; k < kWords; ++k) words_[k].store(words[k], std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    // Writers block SIGFPE on their thread, so a reader never waits for the thread it interrupted.
    struct sigaction Load() const {
        Words words;
        while (true) {
            const unsigned sequence = sequence_.load(std::memory_order_acquire);
            if (sequence & 1) {
                sched_yield();
                continue;
            }
            for (size_t k = 0; k < kWords; ++k) words[k] = words_[k].load(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == sequence) break;
        }
        struct sigaction action;
        memcpy(&action, words.data(), sizeof action);
        return action;
    }

private:
    static_assert(sizeof(struct sigaction) % sizeof(std::uint64_t) == 0);
    static constexpr size_t kWords = sizeof(struct sigaction) / sizeof(std::uint64_t);
    using Words = std::array<std::uint64_t, kWords>;

    std::atomic<unsigned> sequence_{0};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

// This copy's link of the chain.
struct ChainLink {
    std::atomic<SignalAction> handler{nullptr};
    std::atomic<bool> installed{false};
    std::atomic<bool> pinned{false};
    PreviousAction previous;
    std::atomic<SignalAction> above{nullptr}; // the handler of ours directly above ours; null: none known
    std::atomic<unsigned> changes{0};         // odd while a neighbour changes the chain around ours
};

ChainLink link;

// Blocks SIGFPE on this thread for the scope: nothing may run a handler while the chain changes under it.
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

bool Send(SignalAction receiver, ChainRequest& request) {
    siginfo_t info;
    memset(&info, 0, sizeof info);
    info.si_signo = SIGFPE;
    info.si_code = kRequestCode;
    info.si_value.sival_ptr = &request;
    receiver(SIGFPE, &info, nullptr);
    return request.answered == kRequestMagic;
}

bool Send(SignalAction receiver, Request kind, SignalAction above = nullptr, const struct sigaction* action = nullptr) {
    ChainRequest request;
    request.request = static_cast<std::uint32_t>(kind);
    request.above = above;
    if (action) request.action = *action;
    return Send(receiver, request);
}

// The handler of an action when it is one of ours (marked, and answers), else null.
SignalAction OurHandlerIn(const struct sigaction& action) {
    if (!(action.sa_flags & SA_SIGINFO) || (action.sa_flags & kChainMark) != kChainMark) return nullptr;
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) return nullptr;
    return Send(action.sa_sigaction, Request::Identify) ? action.sa_sigaction : nullptr;
}

bool IsThisCopys(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == link.handler.load(std::memory_order_relaxed);
}

bool OursOnTop() {
    struct sigaction top {};
    return sigaction(SIGFPE, nullptr, &top) == 0 && IsThisCopys(top);
}

// A change of the chain around `below` (a handler of ours, or null), bracketed so that its check when an
// instance is freed never sees half of it; at the end `below` learns which handler of ours is directly above it.
void BeginChangeAround(SignalAction below) {
    if (below) Send(below, Request::BeginChange);
}
void EndChangeAround(SignalAction below, SignalAction nowAbove) {
    if (below) Send(below, Request::EndChange, nowAbove);
}

// Kept loaded for the rest of the process (the loader keeps the reference this takes). By the absolute path
// of load time: the loader finds an object by its file, whatever name and directory it was loaded with.
void StayMapped() {
    const std::string& path = LibraryPath();
    if (!path.empty()) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

void JoinSignalChain(SignalAction handler, int extraFlags) {
    link.handler.store(handler, std::memory_order_relaxed);
    SigfpeBlocked blocked;
    struct sigaction top {};
    if (sigaction(SIGFPE, nullptr, &top) != 0) return;
    const SignalAction below = OurHandlerIn(top);
    BeginChangeAround(below);
    // Stored first: another thread's signal may reach our handler as soon as it is installed.
    link.previous.Store(top);
    struct sigaction own {};
    own.sa_sigaction = handler;
    own.sa_flags = SA_SIGINFO | extraFlags | kChainMark;
    sigemptyset(&own.sa_mask);
    struct sigaction replaced = top;
    if (sigaction(SIGFPE, &own, &replaced) == 0) {
        link.previous.Store(replaced); // the same, unless someone else changed the disposition meanwhile
        // A sanitizer that keeps the signal to itself accepts the call and installs nothing.
        link.installed.store(OursOnTop());
    }
    EndChangeAround(below, link.installed.load() ? handler : nullptr);
}

void LeaveSignalChain() {
    if (!link.installed.exchange(false)) return;
    SigfpeBlocked blocked;
    const struct sigaction replaced = link.previous.Load();
    const SignalAction below = OurHandlerIn(replaced);
    const SignalAction above = link.above.load();
    BeginChangeAround(below);
    SignalAction nowAboveBelow = nullptr;
    if (OursOnTop()) {
        sigaction(SIGFPE, &replaced, nullptr);
        // A copy of ours that someone else took off the chain above ours still passes on to something valid.
        if (above) Send(above, Request::ReplacePrevious, nullptr, &replaced);
    } else if (above && Send(above, Request::ReplacePrevious, nullptr, &replaced)) {
        nowAboveBelow = above;
    }
    // Otherwise a handler that is not ours sits directly on top of ours: this copy was kept loaded if that was
    // seen in time (StayMappedIfAForeignHandlerChainsToOurs), and `below` now has that handler's chain above it.
    EndChangeAround(below, nowAboveBelow);
}

bool AnswerChainRequest(const siginfo_t* info, const void* context) {
    if (context != nullptr || info == nullptr || info->si_code != kRequestCode) return false;
    auto* request = static_cast<ChainRequest*>(info->si_value.sival_ptr);
    if (request == nullptr || request->magic != kRequestMagic) return false;
    if (request->version != kProtocolVersion) return true;
    switch (request->request) {
    case static_cast<std::uint32_t>(Request::Identify): break;
    case static_cast<std::uint32_t>(Request::BeginChange): link.changes.fetch_add(1); break;
    case static_cast<std::uint32_t>(Request::EndChange):
        link.above.store(request->above);
        link.changes.fetch_add(1);
        break;
    case static_cast<std::uint32_t>(Request::ReplacePrevious): link.previous.Store(request->action); break;
    default: return true; // a request of this version that this copy does not know: unanswered
    }
    request->answered = kRequestMagic;
    return true;
}

void PassOnToPrevious(int signal, siginfo_t* info, void* context) {
    const struct sigaction previous = link.previous.Load();
    const bool trapped = info != nullptr && info->si_code > 0;
    if (previous.sa_handler == SIG_IGN) {
        if (!trapped) return; // a sent signal the process ignores
    } else if (previous.sa_handler != SIG_DFL) {
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signal, info, context);
        else
            previous.sa_handler(signal);
        return;
    }
    // The default action (which a trap cannot escape either), taken as if no handler were here.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (!trapped) raise(signal); // sent, not trapped: nothing re-executes
}

void StayMappedIfAForeignHandlerChainsToOurs() {
    if (!link.installed.load() || link.pinned.load()) return;
    while (true) {
        const unsigned before = link.changes.load();
        if (before & 1) {
            sched_yield();
            continue;
        }
        const bool onTop = OursOnTop();
        const bool oursAbove = link.above.load() != nullptr;
        if (link.changes.load() != before) continue;
        if (onTop || oursAbove) return;
        break;
    }
    if (!link.pinned.exchange(true)) StayMapped();
}

} // namespace qorva::posix
