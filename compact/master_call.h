// Calls between the master and the library: each FMI function is a call of the master's, computing in the models'
// floating-point environment whatever the master calls with; the master's logger and memory functions, called from
// inside it, run as the master's own code, in the master's environment.
//
// The running call hangs off its instance, which one thread uses at a time, so that a cheap call reaches it
// without thread-local data; fmi2Instantiate and the end of fmi2FreeInstance, where no instance can hold it,
// name their call explicitly.
#pragma once

#include <type_traits>

#include "cosim_instance.h"
#include "master_fp_environment.h"

namespace compact_call {

#if defined(__x86_64__)
namespace fp = qorva::fp;

// The master's floating-point environment for one call (see master_fp_environment.h for the rule): the models'
// controls while the call computes, the master's while its callbacks run and after the call, with the flags the
// master had and those its callbacks raised, none of the library's. Library code changes no control, so a call
// whose master has the models' controls puts back only the flags at its end.
class Environment {
public:
    Environment() : master_(fp::Environment::Now()), changed_(!fp::HasModelControls(master_)) {
        if (changed_) fp::SetModelControls(master_);
    }
    ~Environment() {
        const unsigned mxcsrFlags = (master_.mxcsr | raisedMxcsr_) & fp::registers::kFlags;
        const unsigned x87Flags = master_.x87Flags | raisedX87_;
        if (changed_) {
            fp::PutBack(master_, mxcsrFlags, x87Flags);
            return;
        }
        const unsigned mxcsr = (master_.mxcsr & ~fp::registers::kFlags) | mxcsrFlags;
        if (fp::registers::Mxcsr() != mxcsr) fp::registers::SetMxcsr(mxcsr);
        if (fp::registers::X87Flags() != x87Flags) fp::registers::SetX87Flags(x87Flags);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // A callback runs in the master's environment, with the flags the master had and those its callbacks raised so
    // far; `library` keeps the library's to take back after.
    void LendToMaster(fp::Environment& library) const {
        library = fp::Environment::Now();
        fp::PutBack(master_, (master_.mxcsr | raisedMxcsr_) & fp::registers::kFlags, master_.x87Flags | raisedX87_);
    }
    // The callback returned (or is left by an unwind): the flags it raised stay the master's, the library's
    // environment comes back.
    void TakeBackFromMaster(const fp::Environment& library) {
        const fp::Environment after = fp::Environment::Now();
        raisedMxcsr_ |= after.mxcsr & fp::registers::kFlags;
        raisedX87_ |= after.x87Flags;
        fp::PutBack(library, library.mxcsr & fp::registers::kFlags, library.x87Flags);
    }

private:
    fp::Environment master_;
    bool changed_;
    unsigned raisedMxcsr_ = 0;
    unsigned raisedX87_ = 0;
};
#else
using Environment = qorva::fp::MasterCall;
#endif

}  // namespace compact_call

// A call of the master's into the library, for its duration: construct it first thing in an FMI function, with
// the instance the call is for (null where there is none yet, or none to go by).
class CallFromMaster {
public:
    explicit CallFromMaster(CoSimInstance* instance = nullptr) : instance_(instance) {
        if (instance_) {
            outer_ = instance_->call;
            instance_->call = this;
        }
    }
    ~CallFromMaster() { Detach(); }
    CallFromMaster(const CallFromMaster&) = delete;
    CallFromMaster& operator=(const CallFromMaster&) = delete;

    // The instance no longer holds the call (before its block goes back to the master).
    void Detach() {
        if (instance_) instance_->call = outer_;
        instance_ = nullptr;
    }

private:
    compact_call::Environment environment_;
    CoSimInstance* instance_;
    CallFromMaster* outer_ = nullptr;
    friend class CallToMaster;
};

// Code of the master's that the call `call` runs for `instance` (null before the instance exists), for the time it
// runs. An unwind out of it (the master's own exception, a thread it cancels or ends inside the callback) passes
// on to the master and leaves the instance in its error state: the call it crossed did not finish.
class CallToMaster {
public:
    CallToMaster(CallFromMaster* call, const CoSimInstance* instance) : instance_(instance), call_(call) {
        if (call_) call_->environment_.LendToMaster(library_);
    }
    ~CallToMaster() {
        if (call_) call_->environment_.TakeBackFromMaster(library_);
        // The instance is the running call's own (logging takes it as constant, as it changes nothing else of it).
        if (!returned_ && instance_) const_cast<CoSimInstance*>(instance_)->state = kErrorState;
    }
    CallToMaster(const CallToMaster&) = delete;
    CallToMaster& operator=(const CallToMaster&) = delete;

    void Returned() { returned_ = true; }

private:
    const CoSimInstance* instance_;
    CallFromMaster* call_;
    qorva::fp::Environment library_{};
    bool returned_ = false;
};

// Runs callback(args...) as the master's code inside `call`, for `instance`.
template <typename Callback, typename... Args>
auto callMasterIn(CallFromMaster* call, const CoSimInstance* instance, Callback callback, Args... args) {
    CallToMaster scope(call, instance);
    if constexpr (std::is_void_v<decltype(callback(args...))>) {
        callback(args...);
        scope.Returned();
    } else {
        auto result = callback(args...);
        scope.Returned();
        return result;
    }
}

// Runs callback(args...) as the master's code inside the instance's running call.
template <typename Callback, typename... Args>
auto callMaster(const CoSimInstance* instance, Callback callback, Args... args) {
    return callMasterIn(instance->call, instance, callback, args...);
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
    if (void* block = letGo(held)) callMaster(instance, instance->functions.freeMemory, block);
}
