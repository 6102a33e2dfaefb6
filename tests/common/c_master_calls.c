/*
 * Each wrapper forwards its arguments through the function pointer it is given and hands back the
 * result unchanged; the queries write into a local that is dropped, so a caller learns the status
 * but not the value.
 */
#include "c_master_calls.h"

fmi2Status CGetStatus(fmi2GetStatusTYPE query, fmi2Component c, int kind) {
    fmi2Status value = fmi2OK;
    return query(c, kind, &value);
}

fmi2Status CGetRealStatus(fmi2GetRealStatusTYPE query, fmi2Component c, int kind) {
    fmi2Real value = 0.0;
    return query(c, kind, &value);
}

fmi2Status CGetIntegerStatus(fmi2GetIntegerStatusTYPE query, fmi2Component c, int kind) {
    fmi2Integer value = 0;
    return query(c, kind, &value);
}

fmi2Status CGetStringStatus(fmi2GetStringStatusTYPE query, fmi2Component c, int kind) {
    /* A null pointer, since fmi2String points to characters; no text is copied or freed here. */
    fmi2String value = 0;
    return query(c, kind, &value);
}

fmi2Status CGetBooleanStatus(fmi2GetBooleanStatusTYPE query, fmi2Component c, int kind) {
    fmi2Boolean value = fmi2False;
    return query(c, kind, &value);
}

fmi2Component CInstantiate(fmi2InstantiateTYPE instantiate, fmi2String name, int type, fmi2String guid,
                           fmi2String resources, const fmi2CallbackFunctions* callbacks) {
    /* A null result, meaning instantiation failed, reaches the caller as it is. */
    return instantiate(name, type, guid, resources, callbacks, fmi2False, fmi2False);
}
