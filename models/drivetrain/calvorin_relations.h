// The drivetrain's relations that both the continuous equations (with the outputs) and the initialization
// section evaluate and that hold a rule (a sign convention, a clamp, several operations), each written once with
// the operations in the order that both need. A single operation is written where it is used, in that place's
// operand order (d·w against w·d): the two need not give the same bits, since a NaN result carries the payload of
// the first NaN operand.
#pragma once

#include <stdint.h>

#include "calvorin_clutch.h"

namespace calvorin {

// ---- spring-dampers ------------------------------------------------------------------------------------------

// The input spring-damper's torque (stiffness part plus damping part), which the starting device takes with the
// opposite sign.
inline double InputSpringTorque(double stiffnessTorque, double dampingTorque) {
    return -(stiffnessTorque + dampingTorque);
}

// ---- starting device -----------------------------------------------------------------------------------------

// The drag map's group in use: the input u + 1, held within 1 .. 3 (in 64 bits, so that no u wraps).
inline int32_t DragMapGroup(int32_t u) { return Clamped(static_cast<int64_t>(u) + 1, 1, kDragGroups); }
// The friction power of the clutch: its torque against its slip speed.
inline double ClutchFrictionPower(double clutchTorque, double slipSpeed) { return -(clutchTorque * slipSpeed); }
// The torque that drives the gearbox: the output spring-damper's torque through the starting device's gain,
// reversed.
inline double GearBoxDriveTorque(double gain, double outputSpringTorque) { return -(gain * outputSpringTorque); }

// ---- gearbox -------------------------------------------------------------------------------------------------

// The gearbox's loss torque: the torque-dependent and the speed-dependent loss of the engaged gear, reversed.
inline double GearLossTorque(double torqueLoss, double speedLoss) { return -(torqueLoss + speedLoss); }

// The value of a 1-D gear table (the ratio or the inertia table) at the gear number, the call pools reset after.
double GearTableValue(ModelContext* sd, TableHandle handle);

// ---- the inertias' scalar equations ---------------------------------------------------------------------------

// The messages of the singular scalar equations of the two inertias' accelerations, in the initialization and
// in the continuous equations alike.
inline constexpr const char* kGearBoxInertiaSingular =
    "Singular inconsistent scalar system for der(gearBox1.ineartia.w)";
inline constexpr const char* kStrevonInertiaSingular =
    "Singular inconsistent scalar system for der(strevon1.inertiaDS.w)";

} // namespace calvorin
