// Evaluation drivers of builds with event search: the initial evaluation with its two event iterations,
// the outputs and the re-evaluation after the master changed something.
#include <algorithm>
#include <array>
#include <cstdint>

#include "cosim_instance.h"
#include "event_search.h"
#include "input_derivatives.h"
#include "model_hooks.h"
#include "simulation_status.h"

namespace {

constexpr const char* kEventsFailed = "error running events";

// Runs the event iteration; false (reported over the iteration's own text) when it failed.
bool runEvents(CoSimInstance* instance, int mode) {
    const int result = RunEvents(variableVector(instance), instance->integers, mode, kDimensions.failedTableSlot,
                                 kDimensions.eventIterationLimit);
    if (result == 0) return true;
    reportTerminationOver(modelTime(instance), result > 0 ? 1 : 0, kEventsFailed);
    return false;
}

}  // namespace

void initializeModel(CoSimInstance* instance) {
    const ModelVector x = modelVariables(instance);
    const ModelVector der = stateDerivatives(instance);
    const double t = modelTime(instance);
    // Both history samples hold the current time and inputs.
    estimateInputDerivatives(variableVector(instance), 1, 1, &instance->inputsChanged);
    estimateInputDerivatives(variableVector(instance), 1, 1, &instance->inputsChanged);
    zeroCrossings(t, x, x, eventIndicators(instance));
    if (!runEvents(instance, kInitialEvent)) return;
    updateRelations(t, x);
    der[kFailureSignal] = 0.0;
    evaluateEquations(kDimensions.nEvaluated, t, x, der);
    if (!isFiniteValue(der[kFailureSignal])) {
        reportTermination(t, 0, "index-1 and derivative evaluation failure");
        return;
    }
    if (!runEvents(instance, kEventDuringIntegration)) return;
    evaluateOutputs(instance);
}

void evaluateOutputs(CoSimInstance* instance) {
    computeOutputs(modelTime(instance), modelVariables(instance), stateDerivatives(instance));
}

void reevaluateModel(CoSimInstance* instance, int skip) {
    estimateInputDerivatives(variableVector(instance), 0, 0, &instance->inputsChanged);
    if (skip) return;
    const ModelVector der = stateDerivatives(instance);
    evaluateEquations(kDimensions.nEvaluated, modelTime(instance), modelVariables(instance), der);
    if (!isFiniteValue(der[kFailureSignal])) {
        reportTermination(modelTime(instance), 0, "index-1 and derivative evaluation failure");
        return;
    }
    computeOutputs(modelTime(instance), modelVariables(instance), der);
}

// True when the indicators at the communication point would move a relation: an input moved across a
// threshold between two steps, which the integrator, starting from these values, would never see.
bool relationsWouldMove(CoSimInstance* instance) {
    const IndicatorVector z = eventIndicators(instance);
    zeroCrossings(modelTime(instance), modelVariables(instance), modelVariables(instance), z);
    RelationBlocks trial = relationBlocks(instance->integers);
    std::array<std::int64_t, kDimensions.nIndicators> relation{};
    std::array<std::int64_t, kDimensions.nIndicators> previous{};
    std::copy_n(trial.relation.base, kDimensions.nIndicators, relation.begin());
    std::copy_n(trial.previousRelation.base, kDimensions.nIndicators, previous.begin());
    trial.relation = RelationBlock{relation.data()};
    trial.previousRelation = RelationBlock{previous.data()};
    return relationsFromIndicators(z, variableVector(instance), trial) != 0;
}

void startCommunicationStep(CoSimInstance* instance) {
    estimateInputDerivatives(variableVector(instance), 0, 1, &instance->inputsChanged);
    if (!relationsWouldMove(instance)) return;
    const int result = RunEvents(variableVector(instance), instance->integers, kEventDuringIntegration,
                                 kDimensions.failedTableSlot, kDimensions.eventIterationLimit);
    if (result != 0) reportTerminationOver(modelTime(instance), 1, "event failure");
}
