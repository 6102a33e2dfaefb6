/*
 * Within one evaluation, the limited command must be formed before the lag reads it, and the
 * direction before the torque.
 */
#include "clutches.h"

namespace plant {

void limitCapacityCommand(const Clutch& clutch, Reals r) {
    r[clutch.capacityCommandLimited] = limit(r[clutch.capacityCommand], 0, kCapacityCommandLimit);
}

void capacityLag(const Clutch& clutch, Reals r, ModelVector der) {
    // With a limited command of 300 and a capacity of 200, the derivative is 100 · 100 = 10000 per
    // second.
    der[clutch.capacity] = kCapacityLagRate * (r[clutch.capacityCommandLimited] - r[clutch.capacity]);
}

void clutchDirection(const Clutch& clutch, Reals r, EquationScratch& scratch) {
    scratch.*clutch.slip = r[clutch.inputShaftSpeed] - scratch.heldEngineSideSpeed;
    r[clutch.direction] = lookup1D(r, clutch.directionTableId, scratch.*clutch.slip);
}

void clutchTorque(const Clutch& clutch, Reals r) {
    r[clutch.torque] = r[clutch.capacity] * r[clutch.direction];
}

}  // namespace plant
