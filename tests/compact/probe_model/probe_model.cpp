#include <cstring>
#include <limits>

#include "cosim_instance.h"
#include "model_hooks.h"
#include "simulation_status.h"

using namespace probe;

namespace {

constexpr int at(int valueReference) { return valueReference - 1; }

constexpr double kFaultError = 1.0;
constexpr double kFaultWarning = 2.0;
constexpr double kFaultNotFinite = 3.0;

bool evaluateChecked(CoSimInstance* instance) {
    double* der = stateDerivatives(instance);
    evaluateEquations(kDimensions.nEvaluated, modelTime(instance), modelVariables(instance), der);
    if (isFiniteValue(der[at(kLagged)])) return true;
    reportTermination(modelTime(instance), 0, "index-1 and derivative evaluation failure");
    return false;
}

}  // namespace

void setStartValues(CoSimInstance* instance) {
    double* reals = instance->reals;
    reals[kTime] = 0.0;
    reals[kLagged] = 1.0;
    reals[kTarget] = 0.0;
    reals[kFault] = 0.0;
    reals[kDoubled] = 2.0;
    reals[kRate] = 2.0;
}

void evaluateEquations(int, double t, double* x, double* der) {
    der[at(kLagged)] = x[at(kRate)] * (x[at(kTarget)] - x[at(kLagged)]);
    const double fault = x[at(kFault)];
    if (t < kFaultTime || fault == 0.0) return;
    if (fault == kFaultError) reportTermination(t, 0, "probe failure");
    if (fault == kFaultWarning) {
        std::strcpy(currentStatus().message, "probe warning");
        currentStatus().code = kStatusWarning;
    }
    if (fault == kFaultNotFinite) der[at(kLagged)] = std::numeric_limits<double>::quiet_NaN();
}

void computeOutputs(double, double* x, double*) { x[at(kDoubled)] = 2.0 * x[at(kLagged)]; }

void initializeModel(CoSimInstance* instance) {
    if (evaluateChecked(instance)) evaluateOutputs(instance);
}

void evaluateOutputs(CoSimInstance* instance) {
    computeOutputs(modelTime(instance), modelVariables(instance), stateDerivatives(instance));
}

void reevaluateModel(CoSimInstance* instance, int skip) {
    if (!skip) initializeModel(instance);
}
