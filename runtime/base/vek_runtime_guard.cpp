// Guarded model callbacks: current instance, floating-point traps and unwinding of asserts and errors.
#include <signal.h>

#include <new>

#include "posix_fp_traps.h"
#include "vek_runtime_record.h"

namespace {

thread_local RuntimeRecord* currentRecord = nullptr;
thread_local WorkspacePools* currentPools = nullptr;

constexpr const char* kAllocationFailureText = "Allocation of needed memory failed.";

// Exception code of a trap by the signal's sub-code.
uint32_t TrapCode(int signalCode) {
    switch (signalCode) {
    case FPE_FLTDIV: return VEK_EXCEPTION_FLOAT_DIVIDE_BY_ZERO;
    case FPE_FLTINV: return VEK_EXCEPTION_FLOAT_INVALID_OPERATION;
    case FPE_FLTOVF: return VEK_EXCEPTION_FLOAT_OVERFLOW;
    case FPE_INTDIV: return VEK_EXCEPTION_INTEGER_DIVIDE_BY_ZERO;
    default: return VEK_EXCEPTION_FLOAT_MULTIPLE_FAULTS; // several or other faults: header only
    }
}

} // namespace

CurrentInstanceScope::CurrentInstanceScope(RuntimeRecord* record, WorkspacePools* evalPools)
    : previousRecord(currentRecord), previousPools(currentPools) {
    currentRecord = record;
    currentPools = evalPools;
}

CurrentInstanceScope::~CurrentInstanceScope() {
    currentRecord = previousRecord;
    currentPools = previousPools;
}

void RaiseRuntimeUnwind(uint32_t code) { throw RuntimeUnwind{code}; }

extern "C" {

RuntimeRecord* CurrentRuntimeRecord(void) { return currentRecord; }

WorkspacePools* CurrentEvaluationPools(void) { return currentPools; }

int32_t RunGuarded(RuntimeRecord* record, WorkspacePools* evalPools, GuardKind kind, GuardedFunction body,
                   void* context) {
    CurrentInstanceScope scope(record, evalPools);
    try {
        qorva::posix::FloatingPointGuard guard(kind == VEK_GUARD_COMPUTING ? qorva::posix::FloatingPointMode::Trapping
                                                                            : qorva::posix::FloatingPointMode::Masked);
        return body(context);
    } catch (const qorva::posix::FloatingPointTrap& trap) {
        MessageRingAddWarning(FloatingPointExceptionText(TrapCode(trap.signalCode)), record);
    } catch (const RuntimeUnwind& unwind) {
        if (unwind.code == VEK_EXCEPTION_ASSERT) MessageRingAddWarning(FloatingPointExceptionText(unwind.code), record);
    } catch (const std::bad_alloc&) {
        // The master's code (its logger) may run out of memory too: its exception goes on to the master.
        if (qorva::posix::UnwindOfTheMasters()) throw;
        MessageRingAddError(kAllocationFailureText, record);
    }
    return 1;
}

} // extern "C"
