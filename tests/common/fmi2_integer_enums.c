/*
 * Each function forwards its arguments to the function pointer it is given and returns the result
 * unchanged; the int becomes the enum by C's implicit conversion, which C++ rejects, so this must
 * be compiled as C.
 */
#include "fmi2_integer_enums.h"

fmi2Component instantiateWithType(fmi2InstantiateTYPE instantiate, fmi2String instanceName, int fmuType,
                                  fmi2String fmuGUID, fmi2String fmuResourceLocation,
                                  const fmi2CallbackFunctions* functions, fmi2Boolean visible, fmi2Boolean loggingOn) {
    /* No range check: an fmuType of 7 arrives as 7. */
    return instantiate(instanceName, fmuType, fmuGUID, fmuResourceLocation, functions, visible, loggingOn);
}

fmi2Status getStatusOfKind(fmi2GetStatusTYPE query, fmi2Component c, int kind, fmi2Status* value) {
    /* The query pointer is called unchecked, so it must not be null. */
    return query(c, kind, value);
}

fmi2Status getRealStatusOfKind(fmi2GetRealStatusTYPE query, fmi2Component c, int kind, fmi2Real* value) {
    return query(c, kind, value);
}

fmi2Status getIntegerStatusOfKind(fmi2GetIntegerStatusTYPE query, fmi2Component c, int kind, fmi2Integer* value) {
    return query(c, kind, value);
}

fmi2Status getBooleanStatusOfKind(fmi2GetBooleanStatusTYPE query, fmi2Component c, int kind, fmi2Boolean* value) {
    return query(c, kind, value);
}

fmi2Status getStringStatusOfKind(fmi2GetStringStatusTYPE query, fmi2Component c, int kind, fmi2String* value) {
    /* Only the string's pointer passes through value; no copy is made here. */
    return query(c, kind, value);
}
