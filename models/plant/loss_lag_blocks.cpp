// Lags of loss torques and the closing block of the clutch2 shaft: the derivative of its speed inputShaft2.w
// and the integrators of both speed inputs.
#include "equation_blocks.h"

namespace plant {

// Entry: heldEngineSideSpeed as clutch2StirringDirection left it; inputShaft2ClutchSideTorque and
// inputShaft2GearSideTorque set. Leaves heldOutputSideSpeed and shaftTorqueGain 100.
void inputShaft2TorqueBalance(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    scratch.shaftTorqueGain = kShaftTorqueGain;
    der[at(var::inputShaft2W)] =
        kShaftTorqueGain * (r[var::inputShaft2ClutchSideTorque] + r[var::inputShaft2GearSideTorque]);
    der[at(var::engineSidePhi)] = scratch.heldEngineSideSpeed;
    scratch.heldOutputSideSpeed = r[kOutputSideSpeed];
    der[at(var::outputSidePhi)] = r[kOutputSideSpeed];
}

}  // namespace plant
