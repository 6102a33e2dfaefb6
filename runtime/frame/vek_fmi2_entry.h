// Entry of an FMI function into a live instance of the common runtime.
#pragma once

#include <string.h>

#include <new>

#include "posix_fp_traps.h"
#include "vek_fmi2_component.h"
#include "vek_log_categories.h"

namespace vek {

// The FMI function running in a component: a call that fails without any message reaching the master reports
// its failure under its own name when it ends.
class CallReport {
public:
    CallReport(ComponentRecord& component, const char* call)
        : component_(component), outerCall_(component.call), outerReported_(component.callReported) {
        component.call = call;
        component.callReported = 0;
        component.callProblem[0] = '\0';
    }
    ~CallReport() {
        component_.call = outerCall_;
        component_.callReported = outerReported_;
    }
    CallReport(const CallReport&) = delete;
    CallReport& operator=(const CallReport&) = delete;

    // The reason held back by the switches is given as an error (named by the call), or, when the call
    // gave none, that it failed.
    fmi2Status Finish(fmi2Status status) {
        if (status == fmi2OK || status == fmi2Warning || component_.callReported) return status;
        const char* call = component_.call;
        const char* problem = component_.callProblem;
        if (!problem[0])
            FmiLog(&component_, status, vek::kErrorCategory, "%s: The call failed.", call);
        else if (strncmp(problem, call, strlen(call)) == 0)
            FmiLog(&component_, status, vek::kErrorCategory, "%s", problem);
        else
            FmiLog(&component_, status, vek::kErrorCategory, "%s: %s", call, problem);
        return status;
    }

private:
    ComponentRecord& component_;
    const char* outerCall_;
    int32_t outerReported_;
};

// Ends a call that an exception left, from inside its handler: the instance, whose state is then unknown, goes to its
// error state, and the collected messages and the reason go to the master. An unwind the master started goes on.
inline fmi2Status EndedByFailure(ComponentRecord& component, const char* call, const char* reason) {
    SlaveRecord* current = component.slave;
    current->state = SlaveError;
    if (qorva::posix::UnwindOfTheMasters()) throw;
    FlushMessageRing(&current->solver->sd.runtime);
    FmiLog(&component, fmi2Error, vek::kErrorCategory, "%s: %s; the instance is in the error state.", call, reason);
    return fmi2Error;
}

// Runs an entry point's body for a live component with its instance as the current one. No exception of the
// library's leaves it: one that escapes the model's guards ends the call with fmi2Error and the instance, whose
// state is then unknown, in its error state. An unwind that the master started inside the call (its logger threw,
// or it cancelled or ended the thread there) goes on to the master, and leaves the instance in its error state
// too: the call did not finish.
template <typename Body>
inline fmi2Status Enter(const char* call, fmi2Component c, Body&& body) {
    auto* component = static_cast<ComponentRecord*>(c);
    if (!component) return fmi2Error;
    SlaveRecord* slave = component->slave;
    if (!slave) return fmi2Error;
    qorva::posix::CallFromMaster fromMaster;
    ModelContext* sd = &slave->solver->sd;
    CurrentInstanceScope scope(&sd->runtime, &sd->evalPools);
    CallReport report(*component, call);
    try {
        return report.Finish(body(*component, *slave));
    } catch (const std::bad_alloc&) {
        return EndedByFailure(*component, call, "The memory the call needs could not be allocated");
    } catch (...) {
        return EndedByFailure(*component, call, "An unexpected failure ended the call");
    }
}

// How a quiet attempt at a call ended (EnterQuietly): done, as the full run would have done it, with fmi2OK and no
// message; or stopped where the full run would send a message, evaluate or fail. Not a status: it never reaches
// the master.
enum class QuietEnd : uint8_t { Done, Stopped };

class InFull;
template <typename Body>
fmi2Status EnterInFull(const char* call, fmi2Component c, Body& body, size_t next = 0);

// The two modes a body of EnterQuietly runs in. Whatever may send a message, evaluate, fail or compute with doubles
// is a step the body hands to OnlyInFull, the one way to the component and so to a message: in full the step runs
// with it; quietly it does not, and the attempt ends there.
//
// Beside the mode, a body gets the call's place among its references, `next`, the first reference not yet answered,
// which its one loop over the references starts from and, where it stops, leaves at the reference where it stopped:
// the full run after a quiet attempt goes on from there. The references before it were answered as the full run
// answers them, and are not read again: a master may give one array as references and values, so that a value
// written may have changed a reference already read.
class InFull {
public:
    using Result = fmi2Status;
    static constexpr Result kDone = fmi2OK;

    template <typename Step>
    Result OnlyInFull(Step&& step) const {
        return step(component_);
    }

private:
    // A full run starts only through EnterInFull.
    template <typename Body>
    friend fmi2Status EnterInFull(const char*, fmi2Component, Body&, size_t);
    explicit InFull(ComponentRecord& component) : component_(component) {}

    ComponentRecord& component_;
};

struct Quietly {
    using Result = QuietEnd;
    static constexpr Result kDone = QuietEnd::Done;

    template <typename Step>
    static Result OnlyInFull(Step&&) {
        return QuietEnd::Stopped;
    }
};

// The full run of a call, `body(InFull, slave, next)` through Enter, from the reference `next`: out of line, so that
// the quiet path around it stays short.
template <typename Body>
[[gnu::noinline]] fmi2Status EnterInFull(const char* call, fmi2Component c, Body& body, size_t next) {
    return Enter(call, c, [&](ComponentRecord& component, SlaveRecord& slave) {
        return body(InFull(component), slave, next);
    });
}

// Runs an entry point's body, `body(mode, slave, next)`, for a live component: first quietly, at once, without the
// call's bookkeeping on the thread (the current call and instance, which reach thread-local data through the C
// library, the report of a failure, the catch) and without the floating-point environment: a quiet body only
// stores, copies and compares values as bits, and so reads, writes and raises no floating-point control or flag,
// whatever the master calls with. When the attempt stops, the body runs again in full through Enter, from the
// reference where the attempt stopped; what comes before the references (the checks of the call's state and
// arguments) it runs again, and meets as the attempt met it. Each step the attempt finished is the full run's own
// step, so the two together do what the full run alone does.
template <typename Body>
inline fmi2Status EnterQuietly(const char* call, fmi2Component c, Body&& body) {
    auto* component = static_cast<ComponentRecord*>(c);
    size_t next = 0;
    if (component && component->slave && body(Quietly{}, *component->slave, next) == QuietEnd::Done) return fmi2OK;
    return EnterInFull(call, c, body, next);
}

} // namespace vek
