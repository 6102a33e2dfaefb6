// One communication step of the master.
#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"

#include "cash_karp.h"
#include "cosim_instance.h"
#include "evaluation.h"
#include "instance_logging.h"
#include "model_hooks.h"
#include "recording_file.h"
#include "simulation_status.h"
#include "stop_time_rounding.h"
#include "master_call.h"

namespace {

// A step starting this far before the end of the last one means the master went back in time.
constexpr double kRestartMargin = 4.4e-15;
constexpr double kFirstStepFraction = 100.0;

fmi2Status failStep(CoSimInstance* instance) {
    instance->state = kTerminated;
    logMessageBuffer(instance, "fmi2DoStep", kErrorCategory, fmi2Error);
    return fmi2Error;
}

// The integrator's own message names the time it reached; this names what the master can change.
void explainStepLimit(const CoSimInstance* instance, double t, double h) {
    logError(instance,
             "fmi2DoStep: the communication step of %g s from t=%g needed more than %d integrator steps, the most "
             "one step may take; use a smaller communication step",
             h, t, kIntegratorStepLimit);
}

// Re-initialises after a tunable parameter changed. Returns false on failure (already reported).
bool reinitializeIfTuned(CoSimInstance* instance) {
    if (!instance->tunableChanged) return true;
    initializeModel(instance);
    instance->tunableChanged = 0;
    if (instance->status.code > kStatusOk) {
        recordEvaluationFailure(instance, "fmi2DoStep");
        failStep(instance);
        return false;
    }
    logPendingWarning(instance, "fmi2DoStep");
    return true;
}

}  // namespace

extern "C" fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                                 fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    CoSimInstance* instance = static_cast<CoSimInstance*>(c);
    const CallFromMaster call(instance);
    const double t = currentCommunicationPoint;
    const double h = communicationStepSize;
    if (checkCallSequence(instance, "fmi2DoStep")) return fmi2Error;
    logTrace(instance, "fmi2DoStep: currentCommunicationPoint = %g, communicationStepSize = %g, newStep = fmi2%s", t, h,
             noSetFMUStatePriorToCurrentPoint ? "True" : "False");
    // A step that reaches the stop time with the master's rounding (stop_time_rounding.h) integrates to its own
    // end t + h, the time the master files its outputs under, as every other step does.
    if (instance->stopTimeDefined && stop_time::StepPassesStopTime(instance->startTime, t, h, instance->stopTime)) {
        instance->state = kErrorState;
        logError(instance, "fmi2DoStep: The step from t=%.16g to t=%.16g ends after the stop time %.16g.", t, t + h,
                 instance->stopTime);
        return fmi2Error;
    }
    // Everything this step's evaluations report goes into this instance's status.
    const StatusScope scope(instance->status);
    clearSimulationStatus();
    if (!reinitializeIfTuned(instance)) return fmi2Error;

    variableVector(instance)[kTimeReference] = t;
    if constexpr (kDimensions.eventSearch) {
        startCommunicationStep(instance);
        if (instance->status.code > kStatusOk) return failStep(instance);
    }
    if (instance->lastSuccessfulTime - kRestartMargin > t) instance->lastStepSize = -1.0;
    double stepSize = instance->lastStepSize > 0.0 ? instance->lastStepSize : h / kFirstStepFraction;
    int integratorSteps = 0;
    const int result = Integrate(variableVector(instance), instance->integers, t + h, kDimensions.tolerance, &stepSize,
                                 &integratorSteps);
    if (result != kIntegrationSucceeded && instance->status.code <= kStatusOk)
        reportTermination(modelTime(instance), 1, "integration failed");
    if (instance->status.code > kStatusOk) {
        failStep(instance);
        if (integratorSteps == kIntegratorStepLimit) explainStepLimit(instance, t, h);
        return fmi2Error;
    }

    // A step of length zero proposes a zero step size, which would never advance the next step.
    if (stepSize > 0.0) instance->lastStepSize = stepSize;
    instance->evaluated = 1;
    instance->untouched = 0;
    evaluateOutputs(instance);
    if (instance->status.code > kStatusOk) return failStep(instance);
    instance->lastSuccessfulTime = t + h;
    instance->videoDataMode = kStepFrame;
    writeStepRecord(instance, "fmi2DoStep");
    if (instance->status.code < kStatusOk) {
        logPendingWarning(instance, "fmi2DoStep");
        return fmi2Warning;
    }
    return fmi2OK;
}
