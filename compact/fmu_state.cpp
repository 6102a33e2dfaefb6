// Saving and restoring FMU states is not offered yet (the model description says so); every call is refused.
#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"

#include "cosim_instance.h"
#include "instance_logging.h"

namespace {

fmi2Status refuseStateCall(fmi2Component c, const char* functionName) {
    CoSimInstance* instance = static_cast<CoSimInstance*>(c);
    if (checkCallSequence(instance, functionName)) return fmi2Error;
    logError(instance, "[%s]: FMU states are not supported.", functionName);
    return fmi2Error;
}

}  // namespace

extern "C" {

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate*) { return refuseStateCall(c, "fmi2GetFMUstate"); }

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate) { return refuseStateCall(c, "fmi2SetFMUstate"); }

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate*) { return refuseStateCall(c, "fmi2FreeFMUstate"); }

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
    return refuseStateCall(c, "fmi2SerializedFMUstateSize");
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[], size_t) {
    return refuseStateCall(c, "fmi2SerializeFMUstate");
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t, fmi2FMUstate*) {
    return refuseStateCall(c, "fmi2DeSerializeFMUstate");
}

}  // extern "C"
