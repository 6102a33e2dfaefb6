// The unit's records, calibration and lookup routines as the control step sees them.
//
// The step touches the records only through the names below, so a change of their layout is
// absorbed here.
#pragma once

#include <cstdint>
#include <cstring>

#include "tcu_calibration.h"
#include "tcu_lookup.h"
#include "tcu_records.h"

namespace tcu::control {

using TcuRtb = decltype(tcu::TcuInstance::rtb);
using TcuRtdw = decltype(tcu::TcuInstance::rtdw);

// A boolean record field read as its byte: restored states and host data may hold any nonzero byte
// for true, which is not a valid bool object.
inline uint8_t byteOf(const bool& flag) {
    uint8_t byte = 0;
    std::memcpy(&byte, &flag, sizeof byte);
    return byte;
}

// The value written for a set flag, as the byte the host delivered.
inline uint8_t onValueByte(const TcuCalibration& cal) {
    return byteOf(cal.onValue);
}

// Gear-slot matrices of the calibration, row = gear slot, 11 columns, column fastest.
inline double gearActuatorEntry(const TcuCalibration& cal, int row, int column) {
    return cal.gearActuatorTable[11 * row + column];
}
inline float clutchTorqueFactor(const TcuCalibration& cal, int row, int column) {
    return cal.clutchTorqueFactors[11 * row + column];
}
// Point p of the 8-point input-torque curve of gear slot g (gear slot fastest).
inline float gearTorqueBreakpoint(const TcuCalibration& cal, int point, int slot) {
    return cal.gearTorqueBreakpoints[12 * point + slot];
}
inline float gearTorqueCurveValue(const TcuCalibration& cal, int point, int slot) {
    return cal.gearTorqueCurve[12 * point + slot];
}

}  // namespace tcu::control
