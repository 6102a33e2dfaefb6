// The event iteration: the model's event pass and continuous equations repeated at the current time until no
// discrete value, relation or request changes any more.
#include "vek_driver_internal.h"
#include "vek_zero_functions.h"

using namespace vek;

namespace {

constexpr uint32_t kCyclePasses = 999;  // the pass after this many ends in "Cycle in Event Iteration"
// Compared before the pass counter is incremented, so passes 997 to 1000 are traced.
constexpr uint32_t kTracedAfter = 995;  // the last passes report what still moves
// Also compared before the increment: hysteresis is forced on from the 12th pass, when the counter
// stands at 11, if that pass still changed something.
constexpr uint32_t kHysteresisAfter = 10;
constexpr const char* kOutputsFailed = "Error in computation of outputs during reinitialization after an Event";

int32_t Fail(SolverInstance* instance, int32_t result, const char* label, const char* text) {
    LogAfterFlush(instance, VEK_MESSAGE_ERROR, label, text);
    return instance->result = result;
}

// Sample clocks at the start of the first pass: the initial iteration flags the clocks that fire at tStart,
// an iteration after a step drops the flags the step driver set.
void UpdateSampleFlags(SolverInstance* instance, bool initial) {
    ModelContext& sd = instance->sd;
    // At the start sampleHit stays 1 on purpose: it makes the first pass count as changed, the
    // second evaluates with the new sampleActive flags, and this function then clears them.
    if (!instance->sampleHit) return;
    if (initial) {
        for (int32_t i = 0; i < sd.size.isv; ++i) {
            VEK_big_uint_from_real(&instance->samplePeriodTicks[i], sd.sampleTimes[i].period, instance->settings.dtMin);
            // A zero countdown means the clock is due now, so it is reloaded with its full period
            // and flagged. With a period of 100 ticks, 0 becomes 100, while a countdown of 40
            // stays 40 and its flag is left alone.
            if (VEK_big_uint_is_zero(&instance->sampleCountdown[i])) {
                instance->sampleCountdown[i] = instance->samplePeriodTicks[i];
                sd.sampleActive[i] = 1;
            }
        }
        return;
    }
    instance->sampleHit = 0;
    for (int32_t i = 0; i < sd.size.isv; ++i) sd.sampleActive[i] = 0;
}

} // namespace

extern "C" {

// Each pass evaluates the residuals, runs eventUpdate, compares the discrete values with those of
// the pass before and then stores them as the new previous values. The loop ends with the first
// pass that reports no change; memory and history are committed only after that.
int32_t EventIteration(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const SimulationSettings& settings = instance->settings;
    const ModelFunctionTable& model = *instance->modelFunctions;
    instance->phase = VEK_PHASE_EVENT_ITERATION_ENTERED;
    if (instance->hooks.beforeEventIteration) instance->hooks.beforeEventIteration(instance);
    // Saves the outputs as they are just before the event; an initial iteration has no such
    // earlier point.
    if (runtime.initialFlag == 0 && SaveOutputsAt(instance, kSaveBeforeEventIteration) > 0)
        return Fail(instance, VEK_RESULT_REINITIALIZATION_FAILED, kLabelError, kOutputsFailed);
    instance->eventPass = 0;
    instance->eventChanged = 0;
    runtime.modelEventRequest = 0;
    runtime.eventFlag = 1;
    runtime.messagesEnabled = 1;
    runtime.eventMode = 1;
    runtime.firstEventRound = 1;
    runtime.phaseLabel = "event";
    if (runtime.initialFlag == 0) {
        Procedure(instance, model.eventUpdate);
        CopyDiscreteRealsToPre(&sd);
        sd.hysteresisActive = 1;
    } else {
        sd.hysteresisActive = 0;
    }
    SyncZeroSigns(&sd);
    sd.zeroSignsTarget.raw = sd.zeroSigns;
    ClearZeroEvaluated(&sd);
    instance->phase = VEK_PHASE_EVENT_PASSES;
    bool sawReinit = false;
    do {
        CountStatistic(instance->statistics.modelEvaluations);
        CountStatistic(instance->statistics.eventPasses);
        runtime.reinitDone = 0;
        if (BeforeEvaluationFails(instance, sd.time)) {
            FlushMessageRing(&runtime);
            return instance->result = VEK_RESULT_HOOK_FAILED;
        }
        const int32_t r = Computing(instance, model.residuals);
        runtime.firstEventRound = 0;
        // Remembered before initialFlag is cleared, because UpdateSampleFlags has to tell the
        // initial pass from the others. The flags move on even when the residuals failed, as r is
        // tested afterwards.
        const bool initial = runtime.initialFlag != 0;
        if (initial) runtime.initialFlag = 0;
        UpdateSampleFlags(instance, initial);
        if (r > 0)
            return Fail(instance, VEK_RESULT_REINITIALIZATION_FAILED, kLabelError,
                        "Error during Reinitialization after an Event");
        // reinitDone is reset in every pass, so sawReinit gathers it over the iteration and
        // stateJumped keeps which states were affected.
        if (runtime.reinitDone) {
            sawReinit = true;
            runtime.reinitDone = 0;
            for (int32_t i = 0; i < sd.size.states; ++i) {
                if (sd.reinitFlags[i] == 0) continue;
                instance->stateJumped[i] = 1;
                sd.reinitFlags[i] = 0;
            }
        }
        int32_t changed = instance->sampleHit;
        Procedure(instance, model.eventUpdate);
        // Both tests always run: the crossing test also moves the signs on and counts the crossings.
        if (DiscreteChanged(&sd, settings.absTol, settings.relTol)) changed = 1;
        MoveEvaluatedToActive(&sd);
        if (ZeroCrossingsChanged(&sd)) changed = 1;
        if (changed && instance->eventPass > kHysteresisAfter) {
            sd.hysteresisActive = 1;
            UpdateHysteresis(&sd);
        } else if (sd.hysteresisActive) {
            UpdateHysteresis(&sd);
        }
        // Must come before CopyDiscreteToPre, which makes current and previous values equal.
        if (instance->eventPass > kTracedAfter)
            EventPassTrace(&sd, static_cast<int32_t>(instance->eventPass), settings.absTol, settings.relTol);
        CopyDiscreteToPre(&sd);
        ++instance->eventPass;
        if (instance->stopPending) {
            runtime.terminalFlag = 1;
            instance->stopPending = 0;
        } else if (runtime.terminalFlag == 1) {
            // Ends the iteration after the terminal pass. A stop request in pass 3 sets
            // terminalFlag and forces pass 4, which runs as the terminal one and comes through
            // here.
            changed = 0;
        } else if (runtime.stopRequested == 1) {
            runtime.terminalFlag = 1;
            changed = 1;
        }
        instance->eventChanged = changed;
        if (instance->eventPass > kCyclePasses)
            return Fail(instance, VEK_RESULT_EVENT_CYCLE, kLabelError, "Cycle in Event Iteration");
        // Covers intermediate passes only; the settled values are output after the loop, whose
        // mask 0x70 includes this bit 0x40.
        if (changed && instance->hooks.afterOutputs && MaskHas(instance, kSaveEveryEventPass) &&
            OutputsToHook(instance) > 0)
            return Fail(instance, VEK_RESULT_REINITIALIZATION_FAILED, "CVODE ERROR", kOutputsFailed);
    } while (instance->eventChanged);
    instance->phase = VEK_PHASE_EVENT_ITERATION_FINISHING;
    if (instance->hooks.afterOutputs && MaskHas(instance, kSaveAfterEventIteration) && OutputsToHook(instance) > 0)
        return Fail(instance, VEK_RESULT_REINITIALIZATION_FAILED, "CVODE ERROR", kOutputsFailed);
    if (instance->hooks.afterEventIteration) instance->hooks.afterEventIteration(instance);
    sd.zeroSignsTarget.raw = sd.zeroSignsPre;
    runtime.messagesEnabled = 0;
    CopyRealValues(sd.zeroValues.raw, sd.zeroValuesSaved, sd.size.zeroFunctions);
    ResetCrossingCounts(&sd);
    // From here on the settled values are committed; the failure returns above leave before model
    // memory, history buffers and step records advance.
    Procedure(instance, model.updateMemory);
    CommitHistoryBuffers(sd.historyBuffers, sd.size.historyBuffers);
    AdvanceStepRecords(sd.stepRecords, sd.size.stepRecords);
    ReportWarningAssertChanges(&runtime);
    // True only for an initial iteration that settled without the forced switch; hysteresis is
    // turned on for what follows.
    if (sd.hysteresisActive == 0) {
        sd.hysteresisActive = 1;
        UpdateHysteresis(&sd);
    }
    runtime.eventFlag = 0;
    // Tells the caller whether any pass re-initialised states, not just the last one.
    runtime.reinitDone = sawReinit ? 1 : 0;
    instance->phase = VEK_PHASE_AFTER_EVENT_OR_STEP;
    return instance->result = runtime.stopRequested == 1 ? VEK_RESULT_MODEL_STOP : VEK_RESULT_OK;
}

} // extern "C"
