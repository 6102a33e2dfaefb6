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
static_assert(kHistoryValue1 == positions::Member(kHistoryTime1, 1) &&
              kHistoryTime2 == positions::Member(kHistoryTime1, 2) &&
              kHistoryValue2 == positions::Member(kHistoryTime1, 3));

}  // namespace

void setStartValues(CoSimInstance* instance) {
    const RealVector reals = variableVector(instance);
    for (const RealVariable& v : kRealVariables)
        if (v.valueReference <= kLastStartValue) reals[v.valueReference] = v.start;
}

void evaluateEquations(int /*count*/, double /*t*/, ModelVector x, ModelVector der) {
    const double w = x[kSpeed];
    const double phi = x[kTwist];
    const double c = x[kStiffness];
    const double d = x[kDamping];
    x[kRelativeSpeed] = x[kInputSpeed] - w;
    const double wRel = x[kRelativeSpeed];
    x[kAcceleration] = ((phi * c + wRel * d) + x[kExternalTorque]) / x[kInertia];
    der[kSpeed] = x[kAcceleration];
    der[kInputAngle] = w + wRel;
    der[kTwist] = wRel;
}

void computeOutputs(double /*t*/, ModelVector x, ModelVector /*der*/) {
    x[kShaftTorque] = -(x[kTwist] * x[kStiffness] + x[kRelativeSpeed] * x[kDamping]);
}

// Every call lets the current point enter the history once time has moved on; the quotients are formed with
// reciprocals.
void estimateRelativeAcceleration(RealVector reals, int force) {
    estimateByBackwardDifferences({&reals[kHistoryTime1], 1}, reals[kTime], &reals[kRelativeSpeed],
                                  &reals[kRelativeAcceleration], force != 0, true, QuotientForm::timesReciprocal);
}
