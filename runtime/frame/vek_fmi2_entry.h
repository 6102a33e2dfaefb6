// Entry of an FMI function into a live instance of the common runtime.
#pragma once

#include <cxxabi.h>

#include "vek_fmi2_component.h"

namespace vek {

// Runs an entry point's body for a live component with its instance as the current one; no exception leaves
// the library (an escaped one answers fmi2Error).
template <typename Body>
inline fmi2Status Enter(fmi2Component c, Body&& body) {
    auto* component = static_cast<ComponentRecord*>(c);
    if (!component) return fmi2Error;
    SlaveRecord* slave = component->slave;
    if (!slave) return fmi2Error;
    ModelContext* sd = &slave->solver->sd;
    CurrentInstanceScope scope(&sd->runtime, &sd->evalPools);
    try {
        return body(*component, *slave);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return fmi2Error;
    }
}

} // namespace vek
