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

// The master's floating-point environment for one call (see master_fp_environment.h for the rule). Library code
// of this runtime changes no control, so a call whose master has the models' controls puts back only the flags.
using Environment = qorva::fp::BasicMasterCall<qorva::fp::LibraryControls::Kept>;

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
