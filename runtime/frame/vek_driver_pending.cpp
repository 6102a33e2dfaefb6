// Stand-in of the solver driver until the initialization, step and event drivers and the integrator are in:
// it calls the model's callbacks in the driver's order, guarded, with no integration (a communication step
// jumps to its end time and evaluates the model there).
#include "vek_driver.h"

namespace {

constexpr const char* kErrorLabel = "CVODE Error";

// The ring is flushed first so that the model's collected messages appear ahead of the driver's
// error that follows from them. Without a logger the flush still takes place and only the driver's
// text is dropped.
void LogDriverError(SolverInstance* instance, const char* text) {
    RuntimeRecord& runtime = instance->sd.runtime;
    FlushMessageRing(&runtime);
    if (runtime.logger) runtime.logger(nullptr, VEK_MESSAGE_ERROR, kErrorLabel, text, &runtime);
}

int32_t Computing(SolverInstance* instance, ModelCallback callback) {
    return CallModel(instance, callback, VEK_GUARD_COMPUTING);
}

int32_t StartValues(SolverInstance* instance, ModelCallback callback) {
    return CallModel(instance, callback, VEK_GUARD_START_VALUES);
}

// Only a positive hook result refuses the evaluation; zero, a negative value or an absent hook
// lets it go on. The hook receives the raw real inputs and the time passed in, so callers give the
// time at which they are about to evaluate.
int32_t BeforeEvaluation(SolverInstance* instance, double time) {
    BeforeModelEvaluationHook hook = instance->hooks.beforeModelEvaluation;
    return hook && hook(instance, time, instance->sd.realInputs) > 0 ? 1 : 0;
}

} // namespace

extern "C" {

// Puts the runtime record into the state of an initial event, then runs the start value callbacks
// under the start value guard. The model equations are not evaluated here: that is left to
// EvaluateInInitializationMode and ConsistentStart, which rely on the flags set below.
int32_t EnterInitialization(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    instance->result = VEK_RESULT_OK;
    instance->phase = 0;
    instance->relTol = instance->settings.relTol;
    instance->absTol = instance->settings.absTol;
    // The driver's time and the model's time are set together and must stay equal; StepTo moves
    // them as a pair too.
    instance->t = sd.time = instance->settings.tStart;
    runtime.functionName = "residuals";
    runtime.phaseLabel = "event";
    // Stays 1 through the evaluations in initialization mode until ConsistentStart clears it after
    // its residuals and memory update.
    runtime.initialFlag = 1;
    runtime.eventMode = 1;
    runtime.firstEventRound = 1;
    runtime.terminalFlag = 0;
    runtime.eventFlag = 1;
    runtime.modelEventRequest = 0;
    runtime.messagesEnabled = 1;
    runtime.stopRequested = 0;
    runtime.reinitDone = 0;
    runtime.textBuffer[0] = '\0';
    runtime.assertOn = instance->settings.assertOn;
    runtime.assertTraceOn = instance->settings.assertTraceOn;
    runtime.homotopyPhase = 0;
    runtime.assertsActive = 0;
    runtime.eventRequested = 0;
    AssertStateTableReset(&runtime.assertStates);
    ResetSolverStatistics(&instance->statistics, sd.size.states);
    // A refusal returns before any model callback has run and before externalObjectsBuilt is set.
    if (BeforeEvaluation(instance, instance->settings.tStart)) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_HOOK_FAILED;
    }
    const ModelFunctionTable& model = *instance->modelFunctions;
    StartValues(instance, model.startValues);
    StartValues(instance, model.startValuesHook1);
    StartValues(instance, model.startValuesHook2);
    const int32_t r = StartValues(instance, model.initialStates);
    // Set before the result is tested, so that after a failed start Terminate still calls
    // freeExternalObjects, provided errorFlag is 0.
    runtime.externalObjectsBuilt = 1;
    if (r > 0) {
        LogDriverError(instance, "Initialization of model failed.");
        return instance->result = VEK_RESULT_INITIALIZATION_FAILED;
    }
    FlushMessageRing(&runtime);
    // A stop requested by the start values is not a failure: the result is the positive
    // MODEL_STOP, and stopPending carries the request on to a later event iteration.
    if (runtime.stopRequested == 1) {
        instance->stopPending = 1;
        return instance->result = VEK_RESULT_MODEL_STOP;
    }
    return VEK_RESULT_OK;
}

// Runs initialization section, residuals and outputs as a chain in which a positive result skips
// the rest. If the section returns 1, for example, neither residuals nor outputs run, the slave
// goes to SlaveError and the caller gets fmi2Error.
int32_t EvaluateInInitializationMode(ComponentRecord* component) {
    SlaveRecord* slave = component->slave;
    SolverInstance* instance = slave->solver;
    RuntimeRecord& runtime = instance->sd.runtime;
    const ModelFunctionTable& model = *instance->modelFunctions;
    runtime.assertsActive = runtime.assertOn;
    // The flag encloses this one callback and is cleared before the result is looked at, so it
    // cannot remain set after a failure.
    runtime.inInitializationSection = 1;
    int32_t r = Computing(instance, model.initializationSection);
    runtime.inInitializationSection = 0;
    if (r <= 0) r = Computing(instance, model.residuals);
    if (r <= 0) r = Computing(instance, model.outputs);
    if (r > 0) {
        LogDriverError(instance, "Computation of consistent initial values failed.");
        slave->state = SlaveError;
        return fmi2Error;
    }
    FlushMessageRing(&runtime);
    // Both marks are set before the stop test because the outputs have been computed even when the
    // model asks to stop and the answer is fmi2Discard.
    slave->initializationEvaluated = 1;
    slave->outputsValid = 1;
    if (runtime.stopRequested) {
        slave->state = SlaveStopRequested;
        return fmi2Discard;
    }
    return fmi2OK;
}

// Closes the initialization: residuals and updateMemory still run with the initial and event flags
// as they were, and only then are these cleared for continuous operation. A failure of the
// residuals returns earlier and leaves the flags untouched.
int32_t ConsistentStart(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    const ModelFunctionTable& model = *instance->modelFunctions;
    CallModelProcedure(instance, model.afterInitialization);
    if (instance->hooks.afterFirstInitialization) instance->hooks.afterFirstInitialization(instance);
    // Set ahead of the residuals; Terminate calls the atTermination hook only when this is 1.
    instance->firstInitDone = 1;
    if (Computing(instance, model.residuals) > 0) {
        LogDriverError(instance, "Computation of consistent initial values failed.");
        return instance->result = VEK_RESULT_FAILED;
    }
    CallModelProcedure(instance, model.updateMemory);
    runtime.initialFlag = 0;
    runtime.eventMode = 0;
    runtime.eventFlag = 0;
    FlushMessageRing(&runtime);
    return instance->result = runtime.stopRequested ? VEK_RESULT_MODEL_STOP : VEK_RESULT_OK;
}

// With no integration in this driver there is nothing to build, so success is reported without
// touching the instance.
int32_t SetupIntegrator(SolverInstance*) { return VEK_RESULT_OK; }

// One pass only, without repeating until the discrete values settle. A positive result of
// eventUpdate skips the residuals and is itself turned into VEK_RESULT_FAILED.
int32_t EventIteration(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    const ModelFunctionTable& model = *instance->modelFunctions;
    runtime.eventMode = 1;
    const int32_t update = CallModelProcedure(instance, model.eventUpdate);
    const int32_t r = update > 0 ? update : Computing(instance, model.residuals);
    runtime.eventMode = 0;
    FlushMessageRing(&runtime);
    return instance->result = r > 0 ? VEK_RESULT_FAILED : VEK_RESULT_OK;
}

// The toEnd argument is ignored. A step from 0.2 to tEnd = 0.3 sets the time to 0.3 and evaluates
// residuals and validStep once there, with nothing computed in between.
int32_t StepTo(SolverInstance* instance, int32_t, double tEnd) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const ModelFunctionTable& model = *instance->modelFunctions;
    // Moved before the hook and the callbacks, so the time is already tEnd when one of them fails.
    instance->t = sd.time = tEnd;
    runtime.phaseLabel = "residuals";
    runtime.messagesEnabled = 0;
    runtime.assertsActive = runtime.assertOn;
    if (BeforeEvaluation(instance, tEnd)) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_HOOK_FAILED;
    }
    int32_t r = Computing(instance, model.residuals);
    if (r <= 0) {
        runtime.phaseLabel = "validStep";
        r = Computing(instance, model.validStep);
    }
    if (r > 0) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_FAILED;
    }
    // Reached only after residuals and validStep both succeeded, so a failed step does not update
    // the model's memory.
    CallModelProcedure(instance, model.updateMemory);
    ReportWarningAssertChanges(&runtime);
    FlushMessageRing(&runtime);
    return instance->result = runtime.stopRequested ? VEK_RESULT_MODEL_STOP : VEK_RESULT_OK;
}

int32_t ComputeOutputs(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    runtime.messagesEnabled = 1;
    // A negative result of an earlier call is kept and the outputs are skipped; STOP_REACHED (0)
    // and MODEL_STOP (2) still compute them.
    if (instance->result >= 0 && Computing(instance, instance->modelFunctions->outputs) > 0)
        instance->result = VEK_RESULT_FAILED;
    FlushMessageRing(&runtime);
    return instance->result;
}

int32_t Terminate(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    runtime.terminalFlag = 1;
    runtime.eventMode = 1;
    runtime.messagesEnabled = 1;
    int32_t result = VEK_RESULT_OK;
    // Freeing needs both a clear errorFlag and objects that were built. The built flag is dropped
    // even when freeing fails, so a second Terminate does not free again.
    if (runtime.errorFlag == 0 && runtime.externalObjectsBuilt) {
        if (Computing(instance, instance->modelFunctions->freeExternalObjects) > 0) {
            LogDriverError(instance, "Error during termination.");
            result = VEK_RESULT_FAILED;
        }
        runtime.externalObjectsBuilt = 0;
    }
    // Tests the local result, not instance->result: the hook is skipped when freeing failed or
    // when ConsistentStart never got as far as firstInitDone.
    if (result > 0 && instance->firstInitDone == 1 && instance->hooks.atTermination)
        instance->hooks.atTermination(instance);
    FlushMessageRing(&runtime);
    return result;
}

} // extern "C"
