/* Calls that pass an enum argument of the FMI 2.0 interface (fmi2Type, fmi2StatusKind) as a plain int, as a C
 * master may pass any int. In C the int goes into the enum parameter as it is; C++ cannot hold a value that names
 * no enumerator in the enum type, so tests and fuzzers make these calls through here. */
#ifndef QORVA_FMI2_INTEGER_ENUMS_H
#define QORVA_FMI2_INTEGER_ENUMS_H

#include "fmi2/fmi2.h"

#ifdef __cplusplus
extern "C" {
#endif

fmi2Component instantiateWithType(fmi2InstantiateTYPE instantiate, fmi2String instanceName, int fmuType,
                                  fmi2String fmuGUID, fmi2String fmuResourceLocation,
                                  const fmi2CallbackFunctions* functions, fmi2Boolean visible, fmi2Boolean loggingOn);
fmi2Status getStatusOfKind(fmi2GetStatusTYPE query, fmi2Component c, int kind, fmi2Status* value);
fmi2Status getRealStatusOfKind(fmi2GetRealStatusTYPE query, fmi2Component c, int kind, fmi2Real* value);
fmi2Status getIntegerStatusOfKind(fmi2GetIntegerStatusTYPE query, fmi2Component c, int kind, fmi2Integer* value);
fmi2Status getBooleanStatusOfKind(fmi2GetBooleanStatusTYPE query, fmi2Component c, int kind, fmi2Boolean* value);
fmi2Status getStringStatusOfKind(fmi2GetStringStatusTYPE query, fmi2Component c, int kind, fmi2String* value);

#ifdef __cplusplus
}
#endif

#endif
