// The drive shaft: a torsional spring and damper between an input side turning at a given speed and an
// inertia that also carries an external torque.
#include "drive_shaft_model.h"

#include "backward_differences.h"
#include "cosim_instance.h"
#include "drive_shaft_variables.h"
#include "model_hooks.h"

using namespace drive_shaft;

namespace {

// The history: the newest point's time and relative speed, then the older point's.
static_assert(kHistoryValue1 == kHistoryTime1 + 1 && kHistoryTime2 == kHistoryTime1 + 2 &&
              kHistoryValue2 == kHistoryTime1 + 3);

}  // namespace

void setStartValues(CoSimInstance* instance) {
    for (int r = 0; r <= kFirstDerivative + kDimensions.nStates - 1; ++r) instance->reals[r] = kRealVariables[r].start;
}

void evaluateEquations(int /*count*/, double /*t*/, double* x, double* der) {
    const double w = x[at(kSpeed)];
    const double phi = x[at(kTwist)];
    const double c = x[at(kStiffness)];
    const double d = x[at(kDamping)];
    x[at(kRelativeSpeed)] = x[at(kInputSpeed)] - w;
    const double wRel = x[at(kRelativeSpeed)];
    x[at(kAcceleration)] = ((phi * c + wRel * d) + x[at(kExternalTorque)]) / x[at(kInertia)];
    der[at(kSpeed)] = x[at(kAcceleration)];
    der[at(kInputAngle)] = w + wRel;
    der[at(kTwist)] = wRel;
}

void computeOutputs(double /*t*/, double* x, double* /*der*/) {
    x[at(kShaftTorque)] = -(x[at(kTwist)] * x[at(kStiffness)] + x[at(kRelativeSpeed)] * x[at(kDamping)]);
}

// Every call lets the current point enter the history once time has moved on; the quotients are formed with
// reciprocals.
void estimateRelativeAcceleration(double* vector, int force) {
    estimateByBackwardDifferences({vector + kHistoryTime1, 1}, vector[kTime], vector + kRelativeSpeed,
                                  vector + kRelativeAcceleration, force != 0, true, QuotientForm::timesReciprocal);
}
