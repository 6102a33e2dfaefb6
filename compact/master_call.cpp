#include "master_call.h"

#include "cosim_instance.h"

namespace {

// The innermost call of the master's on this thread; null inside code of the master's.
thread_local CallFromMaster* currentCall = nullptr;

}  // namespace

CallFromMaster::CallFromMaster() : outer_(currentCall) { currentCall = this; }

CallFromMaster::~CallFromMaster() { currentCall = outer_; }

CallToMaster::CallToMaster(const CoSimInstance* instance) : instance_(instance), call_(currentCall) {
    if (call_) call_->environment_.LendToMaster(library_);
    currentCall = nullptr;
}

CallToMaster::~CallToMaster() {
    currentCall = call_;
    if (call_) call_->environment_.TakeBackFromMaster(library_);
    // The instance is the running call's own (logging takes it as constant, as it changes nothing else of it).
    if (!returned_ && instance_) const_cast<CoSimInstance*>(instance_)->state = kErrorState;
}
