/*
 * Supplies the model functions the runtime calls for a first-order lag that can be made to fail on
 * demand. Initialization and re-evaluation run the equations through a finiteness check and
 * compute the output only if it passes. The equations return nothing, so errors and warnings
 * travel through reportTermination and the shared simulation status.
 */
#include <cstring>
#include <limits>

#include "cosim_instance.h"
#include "model_hooks.h"
#include "simulation_status.h"

using namespace probe;

namespace {

constexpr double kFaultError = 1.0;
constexpr double kFaultWarning = 2.0;
constexpr double kFaultNotFinite = 3.0;

bool evaluateChecked(CoSimInstance* instance) {
    const ModelVector der = stateDerivatives(instance);
    evaluateEquations(kDimensions.nEvaluated, modelTime(instance), modelVariables(instance), der);
    if (isFiniteValue(der[kLagged])) return true;
    reportTermination(modelTime(instance), 0, "index-1 and derivative evaluation failure");
    return false;
}

}  // namespace

void setStartValues(CoSimInstance* instance) {
    const RealVector reals = variableVector(instance);
    reals[kTime] = 0.0;
    reals[kLagged] = 1.0;
    reals[kTarget] = 0.0;
    reals[kFault] = 0.0;
    // Twice the start value of the state, so the output is consistent even before the first
    // evaluation.
    reals[kDoubled] = 2.0;
    reals[kRate] = 2.0;
}

void evaluateEquations(int, double t, ModelVector x, ModelVector der) {
    der[kLagged] = x[kRate] * (x[kTarget] - x[kLagged]);
    const double fault = x[kFault];
    if (t < kFaultTime || fault == 0.0) return;
    if (fault == kFaultError) reportTermination(t, 0, "probe failure");
    // A warning sets only the status; the derivative stays valid and integration can continue.
    if (fault == kFaultWarning) {
        std::strcpy(currentStatus().message, "probe warning");
        currentStatus().code = kStatusWarning;
    }
    // Must come after the normal derivative is stored, since it overwrites it.
    if (fault == kFaultNotFinite) der[kLagged] = std::numeric_limits<double>::quiet_NaN();
}

void computeOutputs(double, ModelVector x, ModelVector) { x[kDoubled] = 2.0 * x[kLagged]; }

void initializeModel(CoSimInstance* instance) {
    if (evaluateChecked(instance)) evaluateOutputs(instance);
}

void evaluateOutputs(CoSimInstance* instance) {
    computeOutputs(modelTime(instance), modelVariables(instance), stateDerivatives(instance));
}

// A nonzero skip leaves derivative and output as they were.
void reevaluateModel(CoSimInstance* instance, int skip) {
    if (!skip) initializeModel(instance);
}
