// The communication step: the integrator one internal step at a time, time events on the exact tick grid,
// event iterations after events, the model's after-step evaluation, outputs, and termination.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "cvode.h"
#include "vek_driver_internal.h"
#include "vek_integrator_callbacks.h"
#include "vek_zero_functions.h"

using namespace vek;

namespace {

// Advances the integrator through a communication step. StepTo takes one integrator step at a time
// up to the time StepStopTime allows, then runs AfterAcceptedStep, directly or through
// AfterStepMode1, and an event iteration with an integrator restart if anything asked for one.
// Time events are counted in whole ticks: NextTimeEvent picks the smallest countdown as tickStep
// and CountDownTimeEvent subtracts that same tickStep, so the two must alternate. The model reads
// its place from sd.time, sd.x and sd.xdot, which are redirected to other vectors as the stages
// change.
constexpr double kNoStopTime = 1e300;
// Integrator steps in a row that may each move the time by less than its resolution (dtMin) before the
// communication step is given up: without a minimum step size a step can shrink until the run no longer
// gets anywhere. A valid run needs a handful of such steps after an event, never thousands.
constexpr int32_t kMaxStepsWithoutProgress = 10000;
// Integrator steps (each with its event handling) one communication step may take: a fixed allowance and a
// number per maximum step size that the communication step spans. Valid runs take a few per maximum step; a
// restored state whose events fire at every step would otherwise crawl through the step for minutes.
constexpr double kStepAllowance = 10000.0;
constexpr double kStepsPerMaxStep = 100.0;

// The stop time has a countdown of its own, stored at index isv behind the isv sample countdowns.
// StopCountdown may be called only when this is true, as the index could otherwise lie beyond the
// array.
bool StopCounterDefined(const SolverInstance* instance) {
    return instance->settings.stopTimeDefined && instance->sampleCounterCount > instance->sd.size.isv;
}

const VEK_big_uint& StopCountdown(const SolverInstance* instance) {
    return instance->sampleCountdown[instance->sd.size.isv];
}

// Clears what the previous pass left behind before the next integrator step. modelEventRequest and
// eventRequested are not among it; AfterAcceptedStep resets those just before the evaluation that
// may set them again.
void ResetStepFlags(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    runtime.phaseLabel = "residuals";
    runtime.eventMode = 0;
    runtime.firstEventRound = 0;
    runtime.eventFlag = 0;
    runtime.reinitDone = 0;
    instance->statistics.eventPasses = 0;
    instance->sampleHit = 0;
    instance->stateEventPending = 0;
    ClearMessageRing(&runtime);
}

// In event handling mode 1 the integrator may step over time events, which are interpolated
// afterwards, so only tEnd or the stop time holds it back. Otherwise it must land on the next
// event exactly, since StepTo compares t with tNextEvent by ==. With toEnd set, tNextEvent 0.3 and
// tEnd 0.5, mode 1 gives 0.5 and any other mode 0.3.
double StepStopTime(const SolverInstance* instance, int32_t toEnd, double tEnd) {
    const SimulationSettings& settings = instance->settings;
    const bool mode1 = settings.EventHandlingMode == 1;
    if (toEnd) return mode1 ? tEnd : (instance->tNextEvent < tEnd ? instance->tNextEvent : tEnd);
    if (mode1) return settings.stopTimeDefined && instance->nextEventIsStop ? settings.tStop : kNoStopTime;
    return instance->tNextEvent;
}

void CountErrorTestFailures(SolverInstance* instance) {
    int failures = 0;
    CVodeGetNumErrTestFails(instance->cvodeMem, &failures);
    CountStatistic(instance->statistics.errorTestFailuresTotal, failures);
    instance->statistics.errorTestFailuresLastStep = failures;
}

// After an accepted step the model sees the instance's own vectors (the integrator's are its business).
void BindOwnVectors(SolverInstance* instance) {
    instance->sd.x.raw = NV_DATA_S(instance->y);
    instance->sd.xdot.raw = instance->sd.xdotOwn;
}

int32_t RunEventIteration(SolverInstance* instance) {
    SolverStatistics& statistics = instance->statistics;
    const RuntimeRecord& runtime = instance->sd.runtime;
    if (instance->stateEventPending) CountStatistic(statistics.stateEvents);
    if (instance->sampleHit) CountStatistic(statistics.sampleEvents);
    if (runtime.eventRequested) CountStatistic(statistics.requestedEvents);
    if (runtime.modelEventRequest) CountStatistic(statistics.modelRaisedEvents);
    instance->sd.x.raw = NV_DATA_S(instance->y);
    instance->result = EventIteration(instance);
    // The restart happens whatever the iteration returned: the iteration may have changed the
    // states, and the integrator's history describes the solution before the event.
    ReinitializeIntegrator(instance);
    instance->sampleHit = instance->stateEventPending = 0;
    return instance->result;
}

bool EventRequested(SolverInstance* instance) {
    return instance->hooks.eventRequest && instance->hooks.eventRequest(instance) > 0;
}

int32_t FailAfterFlush(SolverInstance* instance, int32_t result) {
    FlushMessageRing(&instance->sd.runtime);
    return instance->result = result;
}

// Event handling mode 1: the time events that the last step passed, handled by interpolation.
int32_t AfterStepMode1(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const ModelFunctionTable& model = *instance->modelFunctions;
    // t is moved back to the event times below, so the end of the integrator step is kept for the
    // return to it.
    instance->tStepEnd = instance->t;
    if (instance->t < instance->tNextEvent) {
        sd.time = instance->t;
        return AfterAcceptedStep(instance);
    }
    int32_t changed = 0;
    for (;;) {
        if (sd.size.zeroFunctions == 0) {
            CountStatistic(instance->statistics.modelEvaluations);
            sd.xdot.raw = NV_DATA_S(instance->ydot);
            Computing(instance, model.residuals);
        }
        CountStatistic(instance->statistics.sampleEvents);
        for (int32_t i = 0; i < StateCount(instance); ++i) instance->stateJumped[i] = 0;
        changed = 0;
        sd.x.raw = NV_DATA_S(instance->yAtTimeEvent);
        sd.xdot.raw = NV_DATA_S(instance->xdotBeforeEvent);
        // Order 0 asks for the states themselves. Interpolation works only inside the last step,
        // which holds because the loop goes on only while tNextEvent is not past tStepEnd.
        // Meanwhile y keeps the states of the step end.
        CVodeGetDky(instance->cvodeMem, instance->tNextEvent, 0, instance->yAtTimeEvent);
        sd.time = instance->t = instance->tNextEvent;
        BeforeEvaluationFails(instance, instance->t);
        if (AfterAcceptedStep(instance) < 0) return instance->result;
        if (EventRequested(instance)) runtime.eventRequested = 1;
        if (runtime.eventRequested) CountStatistic(instance->statistics.requestedEvents);
        sd.xdot.raw = NV_DATA_S(instance->xdotAfterEvent);
        // Must come before NextTimeEvent, which overwrites the tickStep that is subtracted here.
        // When the step only reached the horizon, no countdown becomes zero and none sets
        // sampleHit.
        CountDownTimeEvent(instance);
        if (instance->sampleHit) {
            instance->result = EventIteration(instance);
            if (instance->result != VEK_RESULT_OK) return instance->result;
            changed = TimeEventNeedsReinit(instance);
        }
        if (changed) {
            CountStatistic(instance->statistics.timeEventReinits);
            sd.time = instance->t = instance->tNextEvent;
            // With factors 1 and 0 this is a copy: y takes the states at the event, and the part
            // of the step after the event is thrown away.
            N_VLinearSum(1.0, instance->yAtTimeEvent, 0.0, instance->yAtTimeEvent, instance->y);
            sd.x.raw = NV_DATA_S(instance->y);
            ReinitializeIntegrator(instance);
            instance->stateEventPending = 0;
        }
        NextTimeEvent(instance);
        instance->sampleHit = 0;
        // For a step from 0 to 1 with events at 0.3 and 0.6 and the next at 1.2, both are handled
        // in this loop if neither changes anything; if the first does, the integrator restarts at
        // 0.3 and a later step deals with 0.6.
        if (runtime.terminalFlag != 0 || changed || instance->tStepEnd < instance->tNextEvent) break;
    }
    if (changed) return instance->result;
    // No event disturbed the solution, so the integrator goes on without a restart. It is given
    // the current zero-function values, and the model is set back to the end of the step that was
    // taken.
    CVodeSetRootValues(instance->cvodeMem, sd.zeroValues.raw);
    sd.time = instance->t = instance->tStepEnd;
    sd.x.raw = NV_DATA_S(instance->y);
    sd.xdot.raw = NV_DATA_S(instance->ydot);
    return AfterAcceptedStep(instance);
}

// True (reported) when the last kMaxStepsWithoutProgress integrator steps all fell below the time resolution.
bool NoProgress(SolverInstance* instance, int32_t withoutProgress) {
    if (withoutProgress < kMaxStepsWithoutProgress) return false;
    char text[256];
    snprintf(text, sizeof text,
             "The integration makes no progress at t = %.17g s: %d steps in a row moved the time by less than dtMin "
             "= %g s.",
             instance->t, static_cast<int>(withoutProgress), instance->settings.dtMin);
    DriverError(instance, text);
    return true;
}

// The steps the communication step to tEnd may take (see kStepAllowance).
double StepBudget(const SolverInstance* instance, double tEnd) {
    // A communication step of 1 s with dtMax 0.01 s spans 100 maximum steps and may take 10000 +
    // 100 * 100 = 20000 steps. A dtMax of 0 makes spans infinite or NaN, which leaves the fixed
    // allowance.
    const double spans = std::ceil(std::fabs(tEnd - instance->t) / instance->settings.dtMax);
    return kStepAllowance + kStepsPerMaxStep * (std::isfinite(spans) ? spans : 0.0);
}

// True (reported) when the communication step has taken more steps than its budget.
bool OverBudget(SolverInstance* instance, double steps, double budget, double tEnd) {
    if (steps <= budget) return false;
    char text[320];
    snprintf(text, sizeof text,
             "The communication step to t = %.17g s was given up at t = %.17g s after %.0f integrator steps, more "
             "than a run needs for it (%.0f).",
             tEnd, instance->t, steps, budget);
    DriverError(instance, text);
    return true;
}

} // namespace

namespace vek {

// Takes the elapsed ticks off each countdown. NextTimeEvent chose tickStep no larger than the
// smallest of them, so none goes below zero. With countdowns 30 and 50 and tickStep 30, the first
// reaches 0, is reloaded with its period and marked active, and the second is left with 20.
void CountDownTimeEvent(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    for (int32_t i = 0; i < sd.size.isv; ++i) {
        VEK_big_uint_sub(&instance->sampleCountdown[i], &instance->tickStep);
        if (!VEK_big_uint_is_zero(&instance->sampleCountdown[i])) continue;
        instance->sampleCountdown[i] = instance->samplePeriodTicks[i];
        sd.sampleActive[i] = 1;
        instance->sampleHit = 1;
    }
    if (!StopCounterDefined(instance)) return;
    VEK_big_uint* stop = &instance->sampleCountdown[sd.size.isv];
    VEK_big_uint_sub(stop, &instance->tickStep);
    if (!VEK_big_uint_is_zero(stop)) return;
    // The stop countdown is not reloaded: its zero is what StepTo reads as the stop time being
    // reached. With tickStep 0 a further countdown would subtract nothing from it.
    VEK_big_uint_zero(&instance->tickStep);
    instance->stopPending = 1;
    instance->sampleHit = 1;
}

void ReinitializeIntegrator(SolverInstance* instance) {
    NV_DATA_S(instance->y) = instance->yOwnData;
    // Drops the integrator's history and starts again from y at instance->t, so t must already be
    // the restart time.
    CVodeReInit(instance->cvodeMem, RhsFunction, instance->t, instance->y, CV_SV, instance->relTol,
                instance->absTolVector);
}

} // namespace vek

extern "C" {

int32_t SaveOutputs(SolverInstance* instance, int32_t mask) { return SaveOutputsAt(instance, mask); }

int32_t ComputeOutputs(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    runtime.messagesEnabled = 1;
    const int32_t r = Computing(instance, instance->modelFunctions->outputs);
    runtime.messagesEnabled = 0;
    FlushMessageRing(&runtime);
    return r;
}

int32_t NextTimeEvent(SolverInstance* instance) {
    const double dtMin = instance->settings.dtMin;
    if (instance->sd.runtime.terminalFlag) return -1;
    if (instance->sampleCounterCount == 0) {
        instance->tNextEvent = VEK_big_uint_to_real(&instance->tickHorizon, dtMin);
        return -1;
    }
    instance->tickStep = instance->tickHorizon;
    int32_t next = -1;
    for (int64_t i = 0; i < instance->sampleCounterCount; ++i) {
        // Strictly less, so on a tie the lower index is kept, and -1 remains when no countdown
        // lies before the horizon. With a horizon of 1000 and countdowns 40, 25, 25 the result is
        // tickStep 25 and index 1.
        if (!VEK_big_uint_less(&instance->sampleCountdown[i], &instance->tickStep)) continue;
        instance->tickStep = instance->sampleCountdown[i];
        next = static_cast<int32_t>(i);
    }
    // The event time is summed in whole ticks and converted anew each time, so rounding does not
    // build up over many events.
    VEK_big_int_add_uint(&instance->tickEvent, &instance->tickStep);
    instance->tNextEvent = VEK_big_int_to_real(&instance->tickEvent, dtMin);
    instance->nextEventIsStop = StopCounterDefined(instance) && next == instance->sampleCounterCount - 1 ? 1 : 0;
    return next;
}

int32_t StatesChanged(SolverInstance* instance, N_Vector a, N_Vector b) {
    const SimulationSettings& settings = instance->settings;
    int32_t changed = 0;
    for (int32_t i = 0; i < instance->sd.size.states; ++i) {
        const double ai = NV_Ith_S(a, i), bi = NV_Ith_S(b, i);
        // Either limit is enough. With absTol 1e-4 and relTol 1e-3, 1e-6 against 3e-6 is a change,
        // because the relative difference is 2 although the absolute one is tiny. The relative
        // difference refers to a and is skipped where a is 0. Marks from earlier calls stay set.
        if (fabs(ai - bi) > settings.absTol || (ai != 0.0 && fabs((ai - bi) / ai) > settings.relTol)) {
            instance->stateJumped[i] = 1;
            changed = 1;
        }
    }
    return changed;
}

// Writes the grid points that the last step passed, at interpolated states, and returns 1 when one
// fails. With dtMin 0.001, gridNext 100 and gridStep 50, a step ending at t = 0.22 writes 0.1,
// 0.15 and 0.2 and leaves tOutput at 0.25.
int32_t EquidistantOutputs(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    const double dtMin = instance->settings.dtMin;
    if (instance->t < instance->tOutput) return 0;
    instance->phase = VEK_PHASE_EQUIDISTANT_OUTPUTS;
    // The evaluations at grid points overwrite model values, so the kept ones and the time are
    // saved here and brought back after the last point.
    SaveKeptReals(sd);
    instance->tSaved = sd.time;
    double* x = sd.x.raw;
    sd.x.raw = NV_DATA_S(instance->yGrid);
    sd.xdot.raw = sd.xdotOwn;
    // tOutput is shared with the protocol-step output in AfterAcceptedStep, which sets it to a
    // step time, so it is derived from the grid again.
    instance->tOutput = VEK_big_int_to_real(&instance->gridNext, dtMin);
    int32_t failed = 0;
    while (!failed && instance->t >= instance->tOutput) {
        CVodeGetDky(instance->cvodeMem, instance->tOutput, 0, instance->yGrid);
        CountStatistic(instance->statistics.modelEvaluations);
        sd.time = instance->tOutput;
        BeforeEvaluationFails(instance, instance->tOutput);
        sd.runtime.assertsActive = 0;
        failed = Computing(instance, instance->modelFunctions->residuals) > 0;
        sd.runtime.assertsActive = sd.runtime.assertOn;
        if (failed) break;
        const double t = instance->t;
        instance->t = instance->tOutput; // the hook sees the grid time
        failed = SaveOutputsAt(instance, kSaveEquidistant) > 0;
        instance->t = t;
        VEK_big_int_add_uint(&instance->gridNext, &instance->gridStep);
        instance->tOutput = VEK_big_int_to_real(&instance->gridNext, dtMin);
    }
    sd.x.raw = x;
    if (failed) return 1;
    sd.time = instance->tSaved;
    RestoreKeptReals(sd);
    instance->phase = VEK_PHASE_AFTER_STEP;
    return 0;
}

int32_t AfterAcceptedStep(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const ModelFunctionTable& model = *instance->modelFunctions;
    instance->phase = VEK_PHASE_AFTER_STEP;
    if (MaskHas(instance, kSaveEquidistant) && EquidistantOutputs(instance) > 0)
        return FailAfterFlush(instance, VEK_RESULT_FAILED);
    CopyRealValues(sd.zeroValuesSaved, sd.zeroValues.raw, sd.size.zeroFunctions);
    CountStatistic(instance->statistics.modelEvaluations);
    runtime.modelEventRequest = 0;
    runtime.eventRequested = 0;
    runtime.stopRequested = 0;
    runtime.messagesEnabled = 1;
    if (BeforeEvaluationFails(instance, sd.time)) return FailAfterFlush(instance, VEK_RESULT_HOOK_FAILED);
    runtime.phaseLabel = "validStep";
    runtime.assertsActive = 0;
    if (Computing(instance, model.residuals) > 0) return FailAfterFlush(instance, VEK_RESULT_FAILED);
    runtime.phaseLabel = "validStep";
    if (Computing(instance, model.validStep) > 0) return FailAfterFlush(instance, VEK_RESULT_FAILED);
    runtime.assertsActive = runtime.assertOn;
    runtime.phaseLabel = "residuals";
    UpdateHysteresis(&sd);
    // tOutput serves as the time of the last protocol output here: after one at 1.0 with dtProtMin
    // 0.1, a step ending at 1.05 is not saved and one at 1.12 is, which then becomes the new
    // reference.
    if (MaskHas(instance, kSaveAfterProtocolStep) && instance->t >= instance->tOutput + instance->settings.dtProtMin) {
        instance->tOutput = instance->t;
        if (SaveOutputsAt(instance, kSaveAfterProtocolStep) > 0) return FailAfterFlush(instance, VEK_RESULT_FAILED);
    }
    if (SaveOutputsAt(instance, kSaveEveryStep) > 0) return FailAfterFlush(instance, VEK_RESULT_FAILED);
    if (instance->hooks.afterAcceptedStep) instance->hooks.afterAcceptedStep(instance);
    CountStatistic(instance->statistics.acceptedSteps);
    runtime.messagesEnabled = 0;
    // The model's memory, the history buffers and the step records move on only now, after every
    // failure exit of this function, so a step that fails above does not advance them.
    Procedure(instance, model.updateMemory);
    CommitHistoryBuffers(sd.historyBuffers, sd.size.historyBuffers);
    AdvanceStepRecords(sd.stepRecords, sd.size.stepRecords);
    ReportWarningAssertChanges(&runtime);
    // A stop asked for by the model is treated like a time event, so an event iteration still runs
    // before StepTo reports VEK_RESULT_MODEL_STOP.
    if (runtime.stopRequested == 1) {
        instance->stopPending = 1;
        instance->sampleHit = 1;
    }
    return instance->result;
}

// Runs integrator steps until tEnd, a stop, a failure or the loop hook ends them. Without toEnd,
// tEnd still sets the step budget but is not a stopping point. Negative results are failures;
// reaching tEnd gives VEK_RESULT_OK.
int32_t StepTo(SolverInstance* instance, int32_t toEnd, double tEnd) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const SimulationSettings& settings = instance->settings;
    instance->sampleHit = 0;
    if (settings.stopTimeDefined && settings.tStart == settings.tStop) return instance->result = VEK_RESULT_STOP_REACHED;
    instance->result = VEK_RESULT_OK;
    runtime.messagesEnabled = 0;
    bool done = false, stopped = false;
    int32_t withoutProgress = 0;
    const double budget = StepBudget(instance, tEnd);
    double steps = 0.0;
    while (!done) {
        if (NoProgress(instance, withoutProgress) || OverBudget(instance, ++steps, budget, tEnd)) {
            instance->result = VEK_RESULT_FAILED;
            break;
        }
        const double tBefore = instance->t;
        ResetStepFlags(instance);
        const double ts = StepStopTime(instance, toEnd, tEnd);
        CVodeSetStopTime(instance->cvodeMem, ts);
        // Takes one internal step and does not go beyond ts, which is what lets the code below
        // compare t with the event time and tEnd exactly.
        instance->lastCvodeFlag = CVode(instance->cvodeMem, ts, instance->y, &instance->t, CV_ONE_STEP_TSTOP);
        CountErrorTestFailures(instance);
        BindOwnVectors(instance);
        if (instance->lastCvodeFlag < 0) {
            instance->result = VEK_RESULT_FAILED;
            break;
        }
        const double advance = instance->t - tBefore;
        // A NaN advance fails both comparisons and counts as no progress too. With dtMin 1e-6 an
        // advance of 1e-9 adds one to the count and one of 1e-3 sets it back to 0.
        withoutProgress = advance > 0.0 && advance >= settings.dtMin ? 0 : withoutProgress + 1;
        ClearMessageRing(&runtime);
        if (instance->lastCvodeFlag == CV_ROOT_RETURN) instance->stateEventPending = 1;
        // With root finding switched off, a change of sign is noticed only after the step, so the
        // event falls on the step end and not on a located crossing.
        if (settings.zeros == 0 && ZeroSignChanged(&sd)) instance->stateEventPending = 1;
        if (settings.EventHandlingMode == 1) {
            if (AfterStepMode1(instance) < 0) break;
        } else {
            sd.time = instance->t;
            if (AfterAcceptedStep(instance) < 0) break;
            instance->phase = VEK_PHASE_TIME_EVENTS;
            if (instance->t == instance->tNextEvent) {
                CountDownTimeEvent(instance);
                NextTimeEvent(instance);
            }
        }
        if (EventRequested(instance)) runtime.eventRequested = 1;
        if (instance->stateEventPending || runtime.modelEventRequest || instance->sampleHit || runtime.eventRequested) {
            // Zero ends the loop as well as the negative codes do, but then the closing outputs
            // below are still written.
            if (RunEventIteration(instance) < 1) break;
        }
        instance->phase = VEK_PHASE_AFTER_EVENT_OR_STEP;
        if (toEnd && instance->t == tEnd) {
            if (SaveOutputsAt(instance, kSaveCommunicationPoint) > 0) return FailAfterFlush(instance, VEK_RESULT_FAILED);
            done = true;
            instance->result = VEK_RESULT_OK;
            instance->phase = VEK_PHASE_STEPPING;
        }
        // Checked after tEnd, so when both fall together the result is VEK_RESULT_STOP_REACHED; it
        // also takes precedence over a stop asked for by the model.
        if (StopCounterDefined(instance) && VEK_big_uint_is_zero(&StopCountdown(instance))) {
            done = stopped = true;
            instance->result = VEK_RESULT_STOP_REACHED;
            instance->phase = VEK_PHASE_STEPPING;
        } else if (!stopped && runtime.stopRequested == 1) {
            FlushMessageRing(&runtime);
            done = true;
            instance->result = VEK_RESULT_MODEL_STOP;
        } else {
            instance->phase = VEK_PHASE_STEPPING;
        }
        if (instance->hooks.afterStepLoopPass && instance->hooks.afterStepLoopPass(instance) != 0)
            return instance->result;
    }
    if (instance->result < 0) {
        WorkspacePoolsReset(&sd.evalPools);
        return instance->result;
    }
    const bool offGrid = MaskHas(instance, kSaveStepEndOffGrid) && instance->tOutput != instance->t;
    if (SaveOutputsAt(instance, offGrid ? kSaveStepEndOffGrid : kSaveStepEnd) > 0)
        return FailAfterFlush(instance, VEK_RESULT_FAILED);
    FlushMessageRing(&runtime); // the end-of-operation report
    WorkspacePoolsReset(&sd.evalPools);
    return instance->result;
}

int32_t ReinitIntegrator(SolverInstance* instance) {
    ReinitializeIntegrator(instance);
    return 0;
}

void CollectSolverStatistics(SolverInstance* instance) {
    SolverStatistics& statistics = instance->statistics;
    int order = 0, codeGenerations = 0, decompositions = 0, eliminations = 0;
    void* cvode = instance->cvodeMem;
    // Before the integrator is set up there is nothing to ask, and the four figures are stored as
    // 0.
    if (cvode && instance->phase > VEK_PHASE_INTEGRATOR_SETUP) {
        CVodeGetLastOrder(cvode, &order);
        if (instance->settings.effJac == 2) {
            CVSparseGetNumCodeGen(cvode, &codeGenerations);
            CVSparseGetNumDecomp(cvode, &decompositions);
            CVSparseGetNumElim(cvode, &eliminations);
        } else {
            CVDenseGetNumDecomp(cvode, &decompositions);
            CVDenseGetNumElim(cvode, &eliminations);
        }
    }
    statistics.lastOrder = order;
    statistics.codeGenerations = codeGenerations;
    statistics.decompositions = decompositions;
    statistics.eliminations = eliminations;
}

// Tells AfterStepMode1 whether a time event spoiled the step already taken. Past the terminal
// check it compares the derivatives on both sides of the event, then evaluates the step end again
// and compares with the derivatives found there earlier; if nothing moved, the step stands. t,
// sd.time and sd.x are left at the step end, so the caller sets them back to the event when it
// restarts there.
int32_t TimeEventNeedsReinit(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    if (runtime.terminalFlag) return 1;
    int32_t changed = 0;
    if (runtime.reinitDone) {
        runtime.reinitDone = 0;
        changed = 1;
    }
    if (StatesChanged(instance, instance->xdotBeforeEvent, instance->xdotAfterEvent)) changed = 1;
    sd.time = instance->t = instance->tStepEnd;
    sd.x.raw = NV_DATA_S(instance->y);
    sd.xdot.raw = NV_DATA_S(instance->xdotLeft);
    BeforeEvaluationFails(instance, instance->t);
    CountStatistic(instance->statistics.modelEvaluations);
    // If the model cannot be evaluated at the step end after the event, that end is given up and
    // each state counts as jumped.
    if (Computing(instance, instance->modelFunctions->residuals) > 0) {
        changed = 1;
        for (int32_t i = 0; i < StateCount(instance); ++i) instance->stateJumped[i] = 1;
    } else if (StatesChanged(instance, instance->ydot, instance->xdotLeft)) {
        changed = 1;
    }
    if (instance->stateEventPending) changed = 1;
    if (!changed && ZeroSignChanged(&sd)) changed = 1;
    return changed;
}

// All of bits must be present: mask 6 contains 2 but not 3, and bits of 0 are contained in any
// mask.
int32_t MaskContains(int32_t mask, int32_t bits) { return (mask & bits) == bits ? 1 : 0; }

int32_t Terminate(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const ModelFunctionTable& model = *instance->modelFunctions;
    if (runtime.errorFlag) return instance->result;
    EnterEventMode(runtime, 0);
    if (runtime.terminalFlag == 0 && instance->result >= 0 && runtime.externalObjectsBuilt) {
        CountStatistic(instance->statistics.modelEvaluations);
        // Set before the evaluation, so that the flag is up while the model computes for the last
        // time and a second call does not repeat it.
        runtime.terminalFlag = 1;
        if (BeforeEvaluationFails(instance, sd.time)) return FailAfterFlush(instance, VEK_RESULT_HOOK_FAILED);
        if (Computing(instance, model.residuals) != 0) return FailAfterFlush(instance, VEK_RESULT_FAILED);
    }
    if (runtime.externalObjectsBuilt) {
        runtime.terminalFlag = 1;
        if (Computing(instance, model.freeExternalObjects) > 0) {
            DriverError(instance, "Error during termination.");
            return instance->result = VEK_RESULT_FAILED;
        }
        // Cleared only after a successful release, so a later call does not release the same
        // objects again.
        runtime.externalObjectsBuilt = 0;
        if (instance->hooks.afterEventIteration) instance->hooks.afterEventIteration(instance);
    }
    if (instance->firstInitDone && instance->hooks.atTermination) instance->hooks.atTermination(instance);
    instance->firstInitDone = 0;
    WorkspacePoolsReset(&sd.evalPools);
    WorkspacePoolsReset(&sd.stringPools);
    std::fill_n(sd.extraInts, sd.size.extraInts, 0);
    // The texts lived in the string pools: no pointer into them survives.
    std::fill_n(sd.stringVars.raw, sd.size.stringVariables, nullptr);
    std::fill_n(sd.stringVarsCapacity, sd.size.stringVariables, size_t{0});
    std::fill_n(sd.discreteStrings, sd.size.discreteStrings, nullptr);
    std::fill_n(sd.discreteStringsCapacity, sd.size.discreteStrings, size_t{0});
    std::fill_n(sd.discreteStringsPre, sd.size.discreteStrings, nullptr);
    std::fill_n(sd.discreteStringsPreCapacity, sd.size.discreteStrings, size_t{0});
    FlushMessageRing(&runtime);
    return VEK_RESULT_OK;
}

} // extern "C"
