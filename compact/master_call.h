// Calls between the master and the library: each FMI function is a call of the master's, computing in the models'
// floating-point environment whatever the master calls with; the master's logger and memory functions, called from
// inside it, run as the master's own code, in the master's environment.
//
// The running call hangs off its instance, which one thread uses at a time, so that a cheap call reaches it
// without thread-local data: code that has the instance reaches its call as `instance->call`, which CallOnInstance
// sets and clears, and CallToMaster sets again as the master's code returns.
//
// A master may leave a callback by a long jump (a scripting host whose errors are long jumps), which skips the
// destructors of the frames it crosses: the call's record stays in `instance->call`, gone, and so does the mark of
// the master's code it ran. Whether a new call on the instance is one the master makes from inside a callback is
// decided by the stack, which no long jump leaves stale: the master's code of a running callback runs on the
// thread that marked it, at or below its mark (the stack pointer the callback was called with), and so does every
// call it makes; a call made from anywhere else (the master's own frames, which lie above every call it made)
// finds the record it meets left behind, and never reads it. Taken amiss, on the thread of the jump (or a thread
// that took its identity and stack after it ended): a call made after a long jump out of a call, from deeper on the
// stack than the callback it left was called, is taken for nested; one made from a callback that a long jump out
// of a call nested inside it came back to, from higher up than the nested call's callback was called, for the
// outermost; and a callback that calls in on another stack (a fiber's, an alternate signal stack) is told by
// where that stack lies.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cosim_instance.h"
#include "master_fp_environment.h"

namespace compact_call {

// The master's floating-point environment for one call (see master_fp_environment.h for the rule). Library code
// of this runtime changes no control, so a call whose master has the models' controls puts back only the flags.
using Environment = qorva::fp::BasicMasterCall<qorva::fp::LibraryControls::Kept>;

}  // namespace compact_call

// When a call puts the models' floating-point environment in place: first thing, or the first time it needs it
// (when it evaluates the model or calls the master). A variable accessor that only copies values needs none, so
// it reads and writes no floating-point register.
enum class ModelEnvironment { AtStart, WhenNeeded };

class CallFromMaster;

// Whether the master makes the call whose frame begins at `entry` (its canonical frame address: the master's stack
// pointer at the call) from inside a callback of a call on `instance`: on the thread the callback runs on, at or
// below the mark. Where not, whatever `instance->call` holds was left there by a long jump, and the mark goes.
bool calledFromCallback(CoSimInstance* instance, const void* entry);

// Makes `call` the running call of `instance` (if any) for a scope, however the scope ends; an outer call on the
// same instance (the master calling in again from a callback) is the running one again after it. The record found
// on the instance is the outer call's once CallFromMaster has settled it (a record a long jump left behind is not).
class CallOnInstance {
public:
    CallOnInstance(CallFromMaster& call, CoSimInstance* instance);
    ~CallOnInstance();
    CallOnInstance(const CallOnInstance&) = delete;
    CallOnInstance& operator=(const CallOnInstance&) = delete;

    // Whether the master called in from inside a callback of another call on the instance.
    bool Nested() const { return outer_ != nullptr; }
    // Ends the scope early: the outer call, if any, runs on the instance again.
    void Leave();

private:
    CallFromMaster& call_;
    CallFromMaster* outer_ = nullptr;
    friend class CallFromMaster;
};

// A call of the master's into the library, for its duration: construct it first thing in an FMI function, with
// the instance the call is for (null where there is none to go by). fmi2Instantiate, whose instance exists for a
// part of the call only, holds the call on it for that part with a CallOnInstance of its own.
//
// Made, the call first tells the master what an earlier call on the instance left to tell (its waitingWarning: the
// warning of a recording that a signal of the master's ended there, recording_file.h). Every entry makes the call,
// so no entry misses it; a call the master makes from inside a callback of another call on the instance leaves it
// to the next call of its own, as the outer call is not done yet.
class CallFromMaster {
public:
    explicit CallFromMaster(CoSimInstance* instance = nullptr, ModelEnvironment when = ModelEnvironment::AtStart)
        : CallFromMaster(instance, when, Entering{}) {
        // Made by now, so that a logger that unwinds out of the warning passes through the destructor. One test on
        // the path of a call that finds neither a call on the instance nor a warning waiting.
        if (instance && (reinterpret_cast<std::uintptr_t>(on_.outer_) |
                         reinterpret_cast<std::uintptr_t>(instance->waitingWarning)))
            MeetWhatAnEarlierCallLeft(instance, __builtin_dwarf_cfa());  // the FMI function's, this is inlined
    }
    ~CallFromMaster() {
        if (inModelEnvironment_) HandBackMastersEnvironment();
    }
    CallFromMaster(const CallFromMaster&) = delete;
    CallFromMaster& operator=(const CallFromMaster&) = delete;

    // The models' environment in place from here to the end of the call (if it is not yet).
    void NeedModelEnvironment() {
        if (!inModelEnvironment_) PutModelEnvironmentInPlace();
    }

    // fmi2FreeInstance: the call runs on the instance no longer, before the instance's own block goes back.
    void LeaveInstance() { on_.Leave(); }

private:
    struct Entering {};
    CallFromMaster(CoSimInstance* instance, ModelEnvironment when, Entering) : on_(*this, instance) {
        if (when == ModelEnvironment::AtStart) PutModelEnvironmentInPlace();
    }

    // Settles whether the call found on the instance is the outer one, and tells the warning that waits where it
    // is not. Out of line, off the path of a cheap call.
    void MeetWhatAnEarlierCallLeft(CoSimInstance* instance, const void* entry);
    void PutModelEnvironmentInPlace();
    void HandBackMastersEnvironment();

    // Alive from PutModelEnvironmentInPlace to the end of the call; its register work stays out of line, off the
    // paths of calls that never need it.
    union {
        compact_call::Environment environment_;
    };
    bool inModelEnvironment_ = false;
    CoSimInstance* instance_ = nullptr;  // the instance the call runs on now, set by CallOnInstance
    CallOnInstance on_;
    friend class CallOnInstance;
    friend class CallToMaster;
};

inline CallOnInstance::CallOnInstance(CallFromMaster& call, CoSimInstance* instance) : call_(call) {
    if (!instance) return;
    outer_ = instance->call;
    instance->call = &call;
    call.instance_ = instance;
}

inline CallOnInstance::~CallOnInstance() { Leave(); }

inline void CallOnInstance::Leave() {
    if (!call_.instance_) return;
    call_.instance_->call = outer_;
    call_.instance_ = nullptr;
}

// The models' environment in place for the rest of the instance's running call, which is about to compute.
inline void needModelEnvironment(const CoSimInstance* instance) {
    if (instance->call) instance->call->NeedModelEnvironment();
}

// Code of the master's that `call` runs (null outside any call), for the time it runs: in the master's environment,
// marked on the instance as the master's code (MastersCodeMark), and with no instance's status current on the
// thread (simulation_status.h). As it returns, `call` is the instance's running call again, whatever a long jump out
// of a call the master made inside left there. An unwind out of it (the master's own exception, a thread it cancels
// or ends inside the callback) passes on to the master and leaves the instance the call runs on in its error state:
// the call it crossed did not finish. A long jump out of it leaves the master's environment and thread as the
// master's code had them.
class CallToMaster {
public:
    // Never inlined: it marks the stack its caller calls the callback with.
    __attribute__((noinline)) explicit CallToMaster(CallFromMaster* call);
    ~CallToMaster();
    CallToMaster(const CallToMaster&) = delete;
    CallToMaster& operator=(const CallToMaster&) = delete;

    void Returned() { returned_ = true; }

private:
    CallFromMaster* call_;
    qorva::fp::Environment library_{};
    MastersCodeMark outerMark_{};
    SimulationStatus* status_ = nullptr;
    bool returned_ = false;
};

// Runs callback(args...) as the master's code inside `call`: `instance->call` for code that has the instance.
template <typename Callback, typename... Args>
auto callMaster(CallFromMaster* call, Callback callback, Args... args) {
    CallToMaster scope(call);
    if constexpr (std::is_void_v<decltype(callback(args...))>) {
        callback(args...);
        scope.Returned();
    } else {
        auto result = callback(args...);
        scope.Returned();
        return result;
    }
}

// Clears the holder of a block and returns the block, to be handed back to the master: a freeMemory that does not
// return (an unwind out of it) leaves nothing that would free the block twice.
template <typename T>
void* letGo(T*& held) {
    void* block = held;
    held = nullptr;
    return block;
}

// Hands the block the instance holds in `held` back through the master's freeMemory, the holder cleared first.
template <typename T>
void giveBackHeld(const CoSimInstance* instance, T*& held) {
    if (void* block = letGo(held)) callMaster(instance->call, instance->functions.freeMemory, block);
}
