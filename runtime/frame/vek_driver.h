/* The solver driver's operations that the FMI layer calls. */
#ifndef VEK_DRIVER_H
#define VEK_DRIVER_H

#include <stdint.h>

#include "vek_fmi2_component.h"
#include "vek_solver_instance.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The driver's operations return the VEK_RESULT_... codes (vek_solver_instance.h): success is
 * VEK_RESULT_OK (1), VEK_RESULT_STOP_REACHED (0) or VEK_RESULT_MODEL_STOP (2), failures are negative. */
int32_t EnterInitialization(SolverInstance* instance); /* OK, MODEL_STOP, INITIALIZATION_FAILED, HOOK_FAILED */
int32_t EvaluateInInitializationMode(ComponentRecord* component); /* fmi2OK, fmi2Discard, fmi2Error */
int32_t ConsistentStart(SolverInstance* instance);               /* OK, MODEL_STOP, or a failure */
int32_t SetupIntegrator(SolverInstance* instance);               /* OK, or a failure */
/* An integrator memory built the way SetupIntegrator builds it (method, orders, tolerances, linear solver,
 * zero functions, user block), not attached to the instance; null when it cannot be made. */
void* CreateIntegratorMemory(SolverInstance* instance);
int32_t EventIteration(SolverInstance* instance);                /* a success code, or a failure */
int32_t StepTo(SolverInstance* instance, int32_t toEnd, double tEnd); /* STOP_REACHED, OK, MODEL_STOP, failure */
int32_t ComputeOutputs(SolverInstance* instance); /* the outputs callback's result: > 0 failed */
int32_t Terminate(SolverInstance* instance); /* OK, the result of an earlier error, or a failure */

int32_t RunInitializationSection(SolverInstance* instance);
int32_t EvaluateResidualsAndOutputs(SolverInstance* instance);
/* The initialization-mode evaluation on a scratch copy of the discrete state, which stays as it was. */
int32_t EvaluateOnScratchDiscreteState(SolverInstance* instance);
int32_t SaveOutputs(SolverInstance* instance, int32_t mask);  /* 0, or 1 when the outputs failed */
int32_t AfterAcceptedStep(SolverInstance* instance);
int32_t EquidistantOutputs(SolverInstance* instance);         /* 0, or 1 when an evaluation failed */
int32_t NextTimeEvent(SolverInstance* instance);              /* counter that fires next, or -1 */
int32_t StatesChanged(SolverInstance* instance, N_Vector a, N_Vector b);
/* Re-initialises the integrator at t with the current states; 0. */
int32_t ReinitIntegrator(SolverInstance* instance);
/* After the event iteration of a time event passed by the last step: 1 when the integrator must restart at
 * the event (terminal, re-initialised or jumped states, failed or changed derivatives at the step end, a
 * pending state event, a zero function that changed sign), else 0. Evaluates the model at the step end. */
int32_t TimeEventNeedsReinit(SolverInstance* instance);
/* Order, code generations, decompositions and eliminations of the linear solver into the statistics. */
void CollectSolverStatistics(SolverInstance* instance);
/* 1 when every bit of bits is set in mask. */
int32_t MaskContains(int32_t mask, int32_t bits);

#ifdef __cplusplus
}
#endif

#endif
