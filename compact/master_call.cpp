#include "master_call.h"

#include <memory>

void CallFromMaster::PutModelEnvironmentInPlace() {
    std::construct_at(&environment_);
    inModelEnvironment_ = true;
}

void CallFromMaster::HandBackMastersEnvironment() { std::destroy_at(&environment_); }

CallToMaster::CallToMaster(CallFromMaster* call) : call_(call) {
    if (!call_) return;
    call_->NeedModelEnvironment();
    call_->environment_.LendToMaster(library_);
}

CallToMaster::~CallToMaster() {
    if (!call_) return;
    call_->environment_.TakeBackFromMaster(library_);
    if (!returned_ && call_->instance_) call_->instance_->state = kErrorState;
}
