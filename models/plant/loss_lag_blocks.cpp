// Lags of loss torques and the closing block of the clutch2 shaft: the derivative of its speed reals[42]
// and the integrators of both speed inputs.
#include "equation_blocks.h"

namespace plant {

// Entry: scratch 0 reals[570] as equationBlock29 left it; reals[532] and [533] set. Leaves 0 reals[569],
// 2 the lag gain 100, 3 the clutch input reals[566].
void equationBlock33(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    scratch[2] = kShaftTorqueGain;
    der[at(var::inputShaft2W)] =
        kShaftTorqueGain * (r[var::inputShaft2ClutchSideTorque] + r[var::inputShaft2GearSideTorque]);
    der[at(var::engineSidePhi)] = scratch[0];
    scratch[0] = r[kOutputSideSpeed];
    der[at(var::outputSidePhi)] = r[kOutputSideSpeed];
    scratch[3] = r[var::clutch2CapacityCommand];
}

}  // namespace plant
