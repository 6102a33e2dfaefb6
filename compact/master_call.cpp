#include "master_call.h"

#include <functional>
#include <memory>

#include "simulation_status.h"

void CallFromMaster::PutModelEnvironmentInPlace() {
    std::construct_at(&environment_);
    inModelEnvironment_ = true;
}

void CallFromMaster::HandBackMastersEnvironment() { std::destroy_at(&environment_); }

// A frame of this function lies deeper than the mark where this call is made from code of the master's inside the
// marked callback, whose frames lie deeper than the mark's.
CallFromMaster* callCalledFrom(CoSimInstance* instance) {
    MastersCodeMark& mark = instance->mastersCode;
    if (mark.frame && pthread_equal(mark.thread, pthread_self()) &&
        std::less<const void*>()(__builtin_frame_address(0), mark.frame))
        return instance->call;
    mark = {};
    return nullptr;
}

void CallFromMaster::MeetWhatAnEarlierCallLeft(CoSimInstance* instance) {
    if (on_.outer_) on_.outer_ = callCalledFrom(instance);
    if (instance->waitingWarning && !on_.Nested()) instance->waitingWarning(instance);
}

CallToMaster::CallToMaster(CallFromMaster* call) : call_(call), status_(exchangeCurrentStatus(nullptr)) {
    if (!call_) return;
    call_->NeedModelEnvironment();
    call_->environment_.LendToMaster(library_);
    if (CoSimInstance* instance = call_->instance_) {
        // Above the master's code: the callback runs from the caller of this constructor, in frames deeper than
        // the caller's, where this one's was.
        outerMark_ = instance->mastersCode;
        instance->mastersCode = {pthread_self(), __builtin_frame_address(0)};
    }
}

CallToMaster::~CallToMaster() {
    exchangeCurrentStatus(status_);
    if (!call_) return;
    call_->environment_.TakeBackFromMaster(library_);
    if (CoSimInstance* instance = call_->instance_) {
        instance->call = call_;
        instance->mastersCode = outerMark_;
        if (!returned_) instance->state = kErrorState;
    }
}
