// Event-free evaluation drivers of the drive shaft, in place of the runtime's event drivers.
#include "cosim_instance.h"
#include "drive_shaft_model.h"
#include "drive_shaft_variables.h"
#include "model_hooks.h"
#include "simulation_status.h"

namespace {

constexpr const char* kEvaluationFailure = "index-1 and derivative evaluation failure";

// Evaluates the equations; false (reported) when the derivative of the first state, the speed, is not finite.
bool evaluateChecked(CoSimInstance* instance) {
    const ModelVector der = stateDerivatives(instance);
    evaluateEquations(kDimensions.nEvaluated, modelTime(instance), modelVariables(instance), der);
    if (isFiniteValue(der[drive_shaft::kSpeed])) return true;
    reportTermination(modelTime(instance), 0, kEvaluationFailure);
    return false;
}

}  // namespace

void initializeModel(CoSimInstance* instance) {
    stateDerivatives(instance)[drive_shaft::kSpeed] = 0.0;
    if (!evaluateChecked(instance)) return;
    // Both history points start at the initial time and relative speed.
    estimateRelativeAcceleration(variableVector(instance), 1);
    estimateRelativeAcceleration(variableVector(instance), 1);
    evaluateOutputs(instance);
}

void evaluateOutputs(CoSimInstance* instance) {
    estimateRelativeAcceleration(variableVector(instance), 0);
    computeOutputs(modelTime(instance), modelVariables(instance), stateDerivatives(instance));
}

void reevaluateModel(CoSimInstance* instance, int skip) {
    if (skip) return;
    if (!evaluateChecked(instance)) return;
    computeOutputs(modelTime(instance), modelVariables(instance), stateDerivatives(instance));
}
