/* The records behind an fmi2Component of the common runtime and the logging of an instance. */
#ifndef VEK_FMI2_COMPONENT_H
#define VEK_FMI2_COMPONENT_H

#include <stdint.h>

#include "fmi2/fmi2.h"
#include "vek_simulation_settings.h"
#include "vek_solver_instance.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slave states; stored in FMU states, so the values are fixed. */
enum SlaveState {
    SlaveInstantiated = 0,
    SlaveInitializationMode = 1,
    SlaveInitialized = 2,
    SlaveStepping = 3,
    SlaveTerminated = 4,
    SlaveError = 5,
    SlaveStopRequested = 6
};

/* Logging switches in category-table order. */
enum { VEK_LOG_CATEGORIES = 5 };

typedef struct SlaveRecord SlaveRecord;

typedef struct ComponentRecord {
    fmi2CallbackLogger logger;
    fmi2CallbackAllocateMemory allocateMemory; /* stored, never called */
    fmi2CallbackFreeMemory freeMemory;         /* stored, never called */
    fmi2StepFinished stepFinished;             /* stored, never called */
    fmi2ComponentEnvironment componentEnvironment;
    int32_t logSwitches[VEK_LOG_CATEGORIES]; /* logStatusOKInfo, logStatusWarning, logStatusOKDebug,
                                                logStatusError, logAll */
    char* instanceName;
    SlaveRecord* slave;
    int32_t setupCalled;
    int32_t toleranceDefined;
    double tolerance;
    double startTime;
    int32_t stopTimeDefined;
    double stopTime;
    int32_t toleranceApplied;  /* the last fmi2SetupExperiment put its tolerance into the solver settings */
    double absTolBeforeSetup;  /* the solver tolerances it replaced */
    double relTolBeforeSetup;
    void* fmuStates; /* the FMU states handed out and not yet freed; outlives a reset of the slave */
    const char* call;       /* the FMI function running, while one runs */
    int32_t callReported;   /* a message that is not fmi2OK reached the master during the call */
    char callProblem[512];  /* the last message of the call that is not fmi2OK and that the switches held back */
} ComponentRecord;

struct SlaveRecord {
    ComponentRecord* component;
    int32_t inputsChanged;
    int32_t initializationEvaluated;
    int32_t outputsValid;
    int32_t state;
    SolverInstance* solver;
    SimulationSettings settings;
    double communicationPoint;
    double communicationEnd;
    double communicationStepSize;
    double lastExtrapolationTime;
    int32_t extrapolationValid;
    N_Vector inputValues;            /* per real input, order 0 */
    N_Vector inputFirstDerivatives;  /* order 1 */
    N_Vector inputSecondDerivatives; /* order 2 */
    N_Vector inputView;              /* wraps the model's real inputs while they are extrapolated */
    void* initialValues;             /* what initialization was computed from (vek_initial_values.h) */
};

/* Formats the message (bounded) and hands it to the master's logger when its category is switched on. */
void FmiLog(ComponentRecord* component, fmi2Status status, const char* category, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void RuntimeMessageToFmiLogger(void* ignored, int32_t type, const char* label, const char* text,
                               RuntimeRecord* record);
void FmiConsoleLogger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
                      fmi2String category, fmi2String message, ...);

/* The before-model-evaluation hook: rebuilds the model's real inputs from the values and derivatives the
 * master gave (second-order Taylor polynomial around the communication point); 0 on success. */
int32_t ExtrapolateInputs(SolverInstance* instance, double time, double* realInputs);

/* Builds a new slave (returned in *out) for the component; 0 on success, 3 on failure. */
int32_t SlaveCreate(ComponentRecord* component, SlaveRecord** out);
void SlaveDestroy(SlaveRecord* slave);

/* What fmi2EnterInitializationMode and fmi2ExitInitializationMode do once the call is allowed; fmi2OK,
 * fmi2Discard or fmi2Error (the slave then in its error state). */
int32_t SlaveEnterInitialization(ComponentRecord* component, SlaveRecord* slave);
int32_t SlaveExitInitialization(ComponentRecord* component, SlaveRecord* slave);

/* The record of what initialization is computed from: the values when initialization mode is entered (which
 * starts a new record) and when the initialization section runs; freed with the slave. */
void RecordEnteredValues(SlaveRecord* slave);
void RecordSectionValues(SlaveRecord* slave);
void FreeInitialValues(SlaveRecord* slave);

/* Frees the FMU states the component handed out and that are still live. */
void FreeFmuStates(ComponentRecord* component);

/* Resource directory (with a trailing '/') from a resource location; 0 on success, otherwise a
 * ResourceLocationProblem. */
enum ResourceLocationProblem {
    VEK_RESOURCE_OK = 0,
    VEK_RESOURCE_MISSING = 1,
    VEK_RESOURCE_MALFORMED = 2,
    VEK_RESOURCE_TOO_LONG = 3
};
int32_t ResourceDirectoryFromLocation(const char* location, char* directory, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
