// Entry points whose work (value-reference access, input extrapolation, FMU states) is not in this runtime
// yet: they refuse with fmi2Error and change nothing, so that a master sees a clear failure.
#define FMI2_EXPORT_FUNCTIONS
#include "vek_fmi2_component.h"

extern "C" {

// Stands in for value access, input extrapolation and FMU state handling with fixed results. The
// extrapolation hook, which SlaveCreate registers to run before model evaluations, reports success
// and leaves the real inputs as they are. The FMI functions return fmi2Error without looking at
// their arguments, so a null component gets the same answer as a live one. They do not go through
// vek::Enter, so no message reaches the logger and the slave's state stays as it was.
int32_t ExtrapolateInputs(SolverInstance*, double, double*) { return 0; }

// The output array is left unwritten, so its contents are not results.
fmi2Status fmi2GetReal(fmi2Component, const fmi2ValueReference[], size_t, fmi2Real[]) { return fmi2Error; }
fmi2Status fmi2GetInteger(fmi2Component, const fmi2ValueReference[], size_t, fmi2Integer[]) { return fmi2Error; }
fmi2Status fmi2GetBoolean(fmi2Component, const fmi2ValueReference[], size_t, fmi2Boolean[]) { return fmi2Error; }
fmi2Status fmi2GetString(fmi2Component, const fmi2ValueReference[], size_t, fmi2String[]) { return fmi2Error; }
// Refused even for zero references.
fmi2Status fmi2SetReal(fmi2Component, const fmi2ValueReference[], size_t, const fmi2Real[]) { return fmi2Error; }
fmi2Status fmi2SetInteger(fmi2Component, const fmi2ValueReference[], size_t, const fmi2Integer[]) { return fmi2Error; }
fmi2Status fmi2SetBoolean(fmi2Component, const fmi2ValueReference[], size_t, const fmi2Boolean[]) { return fmi2Error; }
fmi2Status fmi2SetString(fmi2Component, const fmi2ValueReference[], size_t, const fmi2String[]) { return fmi2Error; }
fmi2Status fmi2SetRealInputDerivatives(fmi2Component, const fmi2ValueReference[], size_t, const fmi2Integer[],
                                       const fmi2Real[]) {
    return fmi2Error;
}
// The handle is not written; the caller's variable keeps its earlier content.
fmi2Status fmi2GetFMUstate(fmi2Component, fmi2FMUstate*) { return fmi2Error; }
fmi2Status fmi2SetFMUstate(fmi2Component, fmi2FMUstate) { return fmi2Error; }
fmi2Status fmi2FreeFMUstate(fmi2Component, fmi2FMUstate*) { return fmi2Error; }
// The size is not written either, so it must not be used to allocate a buffer.
fmi2Status fmi2SerializedFMUstateSize(fmi2Component, fmi2FMUstate, size_t*) { return fmi2Error; }
fmi2Status fmi2SerializeFMUstate(fmi2Component, fmi2FMUstate, fmi2Byte[], size_t) { return fmi2Error; }
fmi2Status fmi2DeSerializeFMUstate(fmi2Component, const fmi2Byte[], size_t, fmi2FMUstate*) { return fmi2Error; }

} // extern "C"
