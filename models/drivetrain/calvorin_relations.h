// The drivetrain's relations that both the continuous equations (with the outputs) and the initialization
// section evaluate, each written once as a function of the quantities it relates, with the operations in the
// order that both need. Where the two form a relation with its operands in another order (d·w against w·d),
// each keeps its own form: the two need not give the same bits, since a NaN result carries the payload of the
// first NaN operand.
#pragma once

#include <stdint.h>

#include "calvorin_clutch.h"

namespace calvorin {

// ---- spring-dampers ------------------------------------------------------------------------------------------

// The damping part of a spring-damper's torque.
inline double DampingTorque(double damping, double relativeSpeed) { return damping * relativeSpeed; }
// A spring-damper's torque: the stiffness part plus the damping part.
inline double SpringDamperTorque(double stiffnessTorque, double dampingTorque) {
    return stiffnessTorque + dampingTorque;
}
// The input spring-damper's torque, which the starting device takes with the opposite sign.
inline double InputSpringTorque(double stiffnessTorque, double dampingTorque) {
    return -SpringDamperTorque(stiffnessTorque, dampingTorque);
}

// ---- starting device -----------------------------------------------------------------------------------------

// The clutch's slip in rpm, the drag map's second axis: its input inertia's speed minus its output inertia's.
inline double ClutchSlipRpm(double inputInertiaRpm, double outputInertiaRpm) {
    return inputInertiaRpm - outputInertiaRpm;
}
// The drag map's group in use: the input u + 1, held within 1 .. 3 (in 64 bits, so that no u wraps).
inline int32_t DragMapGroup(int32_t u) { return Clamped(static_cast<int64_t>(u) + 1, 1, kDragGroups); }
// The friction power of the clutch: its torque against its slip speed.
inline double ClutchFrictionPower(double clutchTorque, double slipSpeed) { return -(clutchTorque * slipSpeed); }
// The torque that drives the gearbox: the output spring-damper's torque through the starting device's gain,
// reversed.
inline double GearBoxDriveTorque(double gain, double outputSpringTorque) { return -(gain * outputSpringTorque); }

// ---- gearbox, final drive and drive shaft --------------------------------------------------------------------

// The engaged gear (the Shift input) as the gear tables' axis.
inline double GearNumber(int32_t shift) { return static_cast<double>(shift); }
// The speed at the gearbox's input flange: the gearbox inertia's speed through the gearbox's speed gain.
inline double GearBoxInputFlangeSpeed(double speedGain, double inertiaSpeed) { return speedGain * inertiaSpeed; }
// The speed at the gearbox input: the output adaptor's speed through the (guarded) gear ratio.
inline double GearBoxInputSpeed(double gearRatio, double outputAdaptorSpeed) { return gearRatio * outputAdaptorSpeed; }
// The output GearRatioOut: the filtered gear ratio through its gain.
inline double GearRatioOutput(double gain, double filteredGearRatio) { return gain * filteredGearRatio; }
// The angle at the final drive's input: its adaptor's angle through the final drive's ratio.
inline double FinalDriveInputAngle(double ratio, double adaptorAngle) { return ratio * adaptorAngle; }

// The loss of the engaged gear (or the drag map's group in use) among a map's group results: position 1 .. n.
inline double SelectedGroupLoss(const double* groupLosses, int32_t position) { return groupLosses[position - 1]; }
// The gearbox's loss torque: the torque-dependent and the speed-dependent loss of the engaged gear, reversed.
inline double GearLossTorque(double torqueLoss, double speedLoss) { return -(torqueLoss + speedLoss); }
// The net torque at the gearbox input: the loss torque against the shaft's torque.
inline double GearBoxNetTorque(double gearLossTorque, double shaftTorque) { return gearLossTorque - shaftTorque; }
// The torque on the drive shaft's inertia: its spring-damper's torque plus the final drive's torque.
inline double DriveShaftInertiaTorque(double springDamperTorque, double finalDriveTorque) {
    return springDamperTorque + finalDriveTorque;
}

// The value of a 1-D gear table (the ratio or the inertia table) at the gear number, the call pools reset after.
double GearTableValue(ModelContext* sd, TableHandle handle);

// ---- electric loads -----------------------------------------------------------------------------------------

// The actuator's heat flow QfActuator: its current times the electric oil pump's voltage.
inline double ActuatorHeatFlow(double actuatorCurrent, double voltage) { return actuatorCurrent * voltage; }

// ---- the inertias' scalar equations ---------------------------------------------------------------------------

// The messages of the singular scalar equations of the two inertias' accelerations, in the initialization and
// in the continuous equations alike.
inline constexpr const char* kGearBoxInertiaSingular =
    "Singular inconsistent scalar system for der(gearBox1.ineartia.w)";
inline constexpr const char* kStrevonInertiaSingular =
    "Singular inconsistent scalar system for der(strevon1.inertiaDS.w)";

} // namespace calvorin
