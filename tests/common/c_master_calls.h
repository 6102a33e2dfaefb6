/* Calls made as a C master makes them: an enum parameter of the interface receives whatever int the master
 * holds, values outside the enum included. Compiled as C (c_master_calls.c), where an int converts to an enum
 * parameter without any check; C++ code could not even form such a value without undefined behaviour. */
#ifndef QORVA_C_MASTER_CALLS_H
#define QORVA_C_MASTER_CALLS_H

#include "fmi2/fmi2.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The four status queries with a value target and fmi2GetBooleanStatus, by the kind given as an int. */
fmi2Status CGetStatus(fmi2GetStatusTYPE query, fmi2Component c, int kind);
fmi2Status CGetRealStatus(fmi2GetRealStatusTYPE query, fmi2Component c, int kind);
fmi2Status CGetIntegerStatus(fmi2GetIntegerStatusTYPE query, fmi2Component c, int kind);
fmi2Status CGetStringStatus(fmi2GetStringStatusTYPE query, fmi2Component c, int kind);
fmi2Status CGetBooleanStatus(fmi2GetBooleanStatusTYPE query, fmi2Component c, int kind);

/* fmi2Instantiate with the FMU type given as an int (not visible, logging off). */
fmi2Component CInstantiate(fmi2InstantiateTYPE instantiate, fmi2String name, int type, fmi2String guid,
                           fmi2String resources, const fmi2CallbackFunctions* callbacks);

#ifdef __cplusplus
}
#endif

#endif
