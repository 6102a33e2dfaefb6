/*
 * Lends the master its own floating-point environment around each callback and recognises calls
 * made from inside one. CallToMaster's constructor marks the stack on the instance, and its
 * destructor restores the outer mark. In between, calledFromCallback compares a new call's entry
 * with that mark.
 */
#include "master_call.h"

#include <functional>
#include <memory>

#include "simulation_status.h"

void CallFromMaster::PutModelEnvironmentInPlace() {
    std::construct_at(&environment_);
    inModelEnvironment_ = true;
}

void CallFromMaster::HandBackMastersEnvironment() { std::destroy_at(&environment_); }

bool calledFromCallback(CoSimInstance* instance, const void* entry) {
    MastersCodeMark& mark = instance->mastersCode;
    // With the mark at 0x7000, an entry at 0x6f00 on the same thread is nested, one at 0x7100 is
    // not.
    if (mark.stack && pthread_equal(mark.thread, pthread_self()) && std::less_equal<const void*>()(entry, mark.stack))
        return true;
    mark = {};
    return false;
}

void CallFromMaster::MeetWhatAnEarlierCallLeft(CoSimInstance* instance, const void* entry) {
    // Settled first because Nested() reads outer_: a stale record would hold the warning back.
    if (on_.outer_ && !calledFromCallback(instance, entry)) on_.outer_ = nullptr;
    if (instance->waitingWarning && !on_.Nested()) instance->waitingWarning(instance);
}

CallToMaster::CallToMaster(CallFromMaster* call) : call_(call), status_(exchangeCurrentStatus(nullptr)) {
    if (!call_) return;
    call_->NeedModelEnvironment();
    call_->environment_.LendToMaster(library_);
    if (CoSimInstance* instance = call_->instance_) {
        // The caller's stack pointer (this constructor's canonical frame address; never inlined), with which the
        // caller then calls the callback: the master's code runs at or below it.
        outerMark_ = instance->mastersCode;
        instance->mastersCode = {pthread_self(), __builtin_dwarf_cfa()};
    }
}

CallToMaster::~CallToMaster() {
    // Precedes the null check because the constructor clears the status even without a call.
    exchangeCurrentStatus(status_);
    if (!call_) return;
    call_->environment_.TakeBackFromMaster(library_);
    if (CoSimInstance* instance = call_->instance_) {
        instance->call = call_;
        instance->mastersCode = outerMark_;
        if (!returned_) instance->state = kErrorState;
    }
}
