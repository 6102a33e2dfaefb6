/* FMI 2.0 co-simulation interface: types, callbacks and the 34 functions, with
 * pointer types for masters that resolve them at run time. Written for this
 * project from the published FMI 2.0 definitions. */
#ifndef QORVA_FMI2_H
#define QORVA_FMI2_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The handle carries no type information. The functions cast it straight back to CoSimInstance, so
   a master has to return the pointer it got from fmi2Instantiate unchanged. */
typedef void* fmi2Component;
typedef void* fmi2ComponentEnvironment;
typedef void* fmi2FMUstate;
/* Unsigned, so a reference cannot be negative and the accessors need to pass only an upper limit
   to their range check. */
typedef unsigned int fmi2ValueReference;
typedef double fmi2Real;
/* Narrower than the 64-bit entries behind the Integer variables, which is why fmi2GetInteger cuts
   them down and fmi2SetInteger widens them. */
typedef int fmi2Integer;
/* An int and not a C++ bool, so arrays of it have int-sized elements. It is the same type as
   fmi2Integer, and the compiler will not notice if the two are mixed up. */
typedef int fmi2Boolean;
typedef char fmi2Char;
/* Only the pointer crosses the interface. Whoever hands over a string keeps its storage, so a
   receiver that needs the text later copies it, as fmi2SetString does. */
typedef const fmi2Char* fmi2String;
typedef char fmi2Byte;

#define fmi2True 1
#define fmi2False 0
#define fmi2Version "2.0"
#define fmi2TypesPlatform "default"

/* The values are numbered from 0 (fmi2OK) to 5 (fmi2Pending) and cross the binary interface as
   numbers, so a reordering or an insertion would change their meaning for masters that are already
   compiled. */
typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;
typedef enum { fmi2DoStepStatus, fmi2PendingStatus, fmi2LastSuccessfulTime, fmi2Terminated } fmi2StatusKind;

/* The message is a printf-style format and its arguments follow it, so text that may contain a
   percent sign belongs in an argument and not in the message. */
typedef void (*fmi2CallbackLogger)(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status status,
                                   fmi2String category, fmi2String message, ...);
/* Takes a count and an element size as calloc does. fmi2SetString asks for length + 1 objects of
   size 1 and treats a null result as out of memory. */
typedef void* (*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
/* Blocks from allocateMemory go back through this callback and not through free, since the master
   may manage them on a heap of its own. */
typedef void (*fmi2CallbackFreeMemory)(void* obj);
typedef void (*fmi2StepFinished)(fmi2ComponentEnvironment, fmi2Status);

/* The master fills this in and passes its address to fmi2Instantiate, so both sides must agree on
   the order and the types of the members; changing either breaks the binary interface. */
typedef struct {
    fmi2CallbackLogger logger;
    fmi2CallbackAllocateMemory allocateMemory;
    fmi2CallbackFreeMemory freeMemory;
    fmi2StepFinished stepFinished;
    /* The master's own pointer, opaque to the library and handed back as the first argument of
       logger and stepFinished so that the master can find its data again. */
    fmi2ComponentEnvironment componentEnvironment;
} fmi2CallbackFunctions;

typedef struct {
    fmi2Boolean newDiscreteStatesNeeded;
    fmi2Boolean terminateSimulation;
    fmi2Boolean nominalsOfContinuousStatesChanged;
    fmi2Boolean valuesOfContinuousStatesChanged;
    fmi2Boolean nextEventTimeDefined;
    fmi2Real nextEventTime;
} fmi2EventInfo;

/* Each function is declared once through this list: X(name, return type, parameters). */
#define FMI2_FUNCTION_LIST(X)                                                                                  \
    X(fmi2GetTypesPlatform, const char*, (void))                                                                \
    X(fmi2GetVersion, const char*, (void))                                                                      \
    X(fmi2SetDebugLogging, fmi2Status, (fmi2Component, fmi2Boolean, size_t, const fmi2String[]))                \
    X(fmi2Instantiate, fmi2Component,                                                                           \
      (fmi2String, fmi2Type, fmi2String, fmi2String, const fmi2CallbackFunctions*, fmi2Boolean, fmi2Boolean))   \
    X(fmi2FreeInstance, void, (fmi2Component))                                                                  \
    X(fmi2SetupExperiment, fmi2Status, (fmi2Component, fmi2Boolean, fmi2Real, fmi2Real, fmi2Boolean, fmi2Real)) \
    X(fmi2EnterInitializationMode, fmi2Status, (fmi2Component))                                                 \
    X(fmi2ExitInitializationMode, fmi2Status, (fmi2Component))                                                  \
    X(fmi2Terminate, fmi2Status, (fmi2Component))                                                               \
    X(fmi2Reset, fmi2Status, (fmi2Component))                                                                   \
    X(fmi2GetReal, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, fmi2Real[]))                 \
    X(fmi2GetInteger, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, fmi2Integer[]))           \
    X(fmi2GetBoolean, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, fmi2Boolean[]))           \
    X(fmi2GetString, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, fmi2String[]))             \
    X(fmi2SetReal, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, const fmi2Real[]))           \
    X(fmi2SetInteger, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, const fmi2Integer[]))     \
    X(fmi2SetBoolean, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, const fmi2Boolean[]))     \
    X(fmi2SetString, fmi2Status, (fmi2Component, const fmi2ValueReference[], size_t, const fmi2String[]))       \
    X(fmi2GetFMUstate, fmi2Status, (fmi2Component, fmi2FMUstate*))                                              \
    X(fmi2SetFMUstate, fmi2Status, (fmi2Component, fmi2FMUstate))                                               \
    X(fmi2FreeFMUstate, fmi2Status, (fmi2Component, fmi2FMUstate*))                                             \
    X(fmi2SerializedFMUstateSize, fmi2Status, (fmi2Component, fmi2FMUstate, size_t*))                           \
    X(fmi2SerializeFMUstate, fmi2Status, (fmi2Component, fmi2FMUstate, fmi2Byte[], size_t))                     \
    X(fmi2DeSerializeFMUstate, fmi2Status, (fmi2Component, const fmi2Byte[], size_t, fmi2FMUstate*))            \
    X(fmi2GetDirectionalDerivative, fmi2Status,                                                                 \
      (fmi2Component, const fmi2ValueReference[], size_t, const fmi2ValueReference[], size_t, const fmi2Real[], \
       fmi2Real[]))                                                                                             \
    X(fmi2SetRealInputDerivatives, fmi2Status,                                                                  \
      (fmi2Component, const fmi2ValueReference[], size_t, const fmi2Integer[], const fmi2Real[]))               \
    X(fmi2GetRealOutputDerivatives, fmi2Status,                                                                 \
      (fmi2Component, const fmi2ValueReference[], size_t, const fmi2Integer[], fmi2Real[]))                     \
    X(fmi2DoStep, fmi2Status, (fmi2Component, fmi2Real, fmi2Real, fmi2Boolean))                                 \
    X(fmi2CancelStep, fmi2Status, (fmi2Component))                                                              \
    X(fmi2GetStatus, fmi2Status, (fmi2Component, const fmi2StatusKind, fmi2Status*))                           \
    X(fmi2GetRealStatus, fmi2Status, (fmi2Component, const fmi2StatusKind, fmi2Real*))                          \
    X(fmi2GetIntegerStatus, fmi2Status, (fmi2Component, const fmi2StatusKind, fmi2Integer*))                    \
    X(fmi2GetBooleanStatus, fmi2Status, (fmi2Component, const fmi2StatusKind, fmi2Boolean*))                    \
    X(fmi2GetStringStatus, fmi2Status, (fmi2Component, const fmi2StatusKind, fmi2String*))

/* The list gives params with its own parentheses, which keeps the commas inside it from splitting
   the macro argument. The entry for fmi2Terminate becomes: fmi2Status fmi2Terminate
   (fmi2Component); */
#define FMI2_DECLARE_FUNCTION(name, ret, params) ret name params;
/* Pastes TYPE onto the name, so the same entry becomes: typedef fmi2Status(*fmi2TerminateTYPE)
   (fmi2Component); a master casts the symbol it looked up at run time to this type. */
#define FMI2_DECLARE_POINTER_TYPE(name, ret, params) typedef ret(*name##TYPE) params;
/* Expanded whether or not FMI2_EXPORT_FUNCTIONS is defined. A master that includes the header
   plainly gets the pointer types alone, without declarations of functions it does not link
   against. */
FMI2_FUNCTION_LIST(FMI2_DECLARE_POINTER_TYPE)

/* A library that implements the interface defines FMI2_EXPORT_FUNCTIONS before
 * including this header, which declares the functions with default visibility. */
#ifdef FMI2_EXPORT_FUNCTIONS
#pragma GCC visibility push(default)
FMI2_FUNCTION_LIST(FMI2_DECLARE_FUNCTION)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
