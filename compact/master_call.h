// Calls between the master and the library: each FMI function is a call of the master's, computing in the models'
// floating-point environment whatever the master calls with; the master's logger and memory functions, called from
// inside it, run as the master's own code, in the master's environment.
#pragma once

#include <type_traits>

#include "master_fp_environment.h"

struct CoSimInstance;

// A call of the master's into the library, for its duration: construct it first thing in an FMI function.
class CallFromMaster {
public:
    CallFromMaster();
    ~CallFromMaster();
    CallFromMaster(const CallFromMaster&) = delete;
    CallFromMaster& operator=(const CallFromMaster&) = delete;

private:
    qorva::fp::MasterCall environment_;
    CallFromMaster* outer_;
    friend class CallToMaster;
};

// Code of the master's that the library runs for `instance` (null before the instance exists), for the time it
// runs. An unwind out of it (the master's own exception, a thread it cancels or ends inside the callback) passes
// on to the master and leaves the instance in its error state: the call it crossed did not finish.
class CallToMaster {
public:
    explicit CallToMaster(const CoSimInstance* instance);
    ~CallToMaster();
    CallToMaster(const CallToMaster&) = delete;
    CallToMaster& operator=(const CallToMaster&) = delete;

    void Returned() { returned_ = true; }

private:
    const CoSimInstance* instance_;
    CallFromMaster* call_;
    qorva::fp::Environment library_{};
    bool returned_ = false;
};

// Runs callback(args...) as the master's code for `instance`.
template <typename Callback, typename... Args>
auto callMaster(const CoSimInstance* instance, Callback callback, Args... args) {
    CallToMaster scope(instance);
    if constexpr (std::is_void_v<decltype(callback(args...))>) {
        callback(args...);
        scope.Returned();
    } else {
        auto result = callback(args...);
        scope.Returned();
        return result;
    }
}
