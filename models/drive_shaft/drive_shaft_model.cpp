// The drive shaft: a torsional spring and damper between an input side turning at a given speed and an
// inertia that also carries an external torque.
#include "drive_shaft_model.h"

#include "cosim_instance.h"
#include "drive_shaft_variables.h"
#include "model_hooks.h"

using namespace drive_shaft;

namespace {

// History points closer than this to the newest one do not replace it.
constexpr double kMinimumHistorySpacing = 1e-10;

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

void estimateRelativeAcceleration(double* vector, int force) {
    const double t = vector[kTime];
    const double y = vector[kRelativeSpeed];
    const double t1 = vector[kHistoryTime1];
    const double y1 = vector[kHistoryValue1];
    const double t2 = vector[kHistoryTime2];
    const double y2 = vector[kHistoryValue2];
    const double h1 = t - t1;
    if (!force && h1 > 0) {
        if (t1 - t2 > 0) {
            const double h2 = t - t2;
            vector[kRelativeAcceleration] = (1 / h1 + 1 / h2) * y + (1 / (t2 - t1)) * ((h2 * (1 / h1)) * y1 - (h1 * (1 / h2)) * y2);
        } else {
            vector[kRelativeAcceleration] = (1 / h1) * (y - y1);
        }
    }
    if (force || t - t1 > kMinimumHistorySpacing) {
        vector[kHistoryTime2] = t1;
        vector[kHistoryTime1] = t;
        vector[kHistoryValue2] = y1;
        vector[kHistoryValue1] = y;
    }
}
