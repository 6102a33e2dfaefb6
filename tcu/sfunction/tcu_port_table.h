// The unit's ports as it declares them to the host.
#pragma once

#include <array>
#include <cstdint>

#include "simhost/simstruct.h"

namespace tcu {

constexpr int kInputPortCount = 16;
constexpr int kOutputPortCount = 13;
constexpr double kStepPeriod = 0.01;

struct InputPortDecl {
    int dataTypeId;
    int width;
    bool directFeedthrough;
};

struct OutputPortDecl {
    int dataTypeId;
    int width;
    int optimOpts;
    std::uint8_t service141;
    std::array<std::uint8_t, 3> service142;
    int code;
};

using simhost::kDataTypeBoolean;
using simhost::kDataTypeInt16;
using simhost::kDataTypeSingle;

// Inputs 5, 9, 13 and 15 are never read and have no direct feedthrough.
constexpr std::array<InputPortDecl, kInputPortCount> kInputPorts = {{
    {kDataTypeBoolean, 1, true},  // reset
    {kDataTypeSingle, 1, true},   // inputShaftSpeed
    {kDataTypeSingle, 1, true},   // outputSpeed
    {kDataTypeSingle, 10, true},  // actuatorSpeeds
    {kDataTypeSingle, 1, true},   // temperature
    {kDataTypeSingle, 1, false},
    {kDataTypeSingle, 1, true},  // pedalPosition
    {kDataTypeInt16, 1, true},   // selector
    {kDataTypeSingle, 1, true},  // vehicleSpeed
    {kDataTypeSingle, 1, false},
    {kDataTypeSingle, 1, true},  // engineSpeed
    {kDataTypeSingle, 1, true},  // minimumEngineSpeed
    {kDataTypeSingle, 1, true},  // engineTorque
    {kDataTypeSingle, 1, false},
    {kDataTypeSingle, 1, true},  // minimumEngineTorque
    {kDataTypeSingle, 1, false},
}};

constexpr std::array<OutputPortDecl, kOutputPortCount> kOutputPorts = {{
    {kDataTypeSingle, 2, 3, 0, {0, 0, 0}, 3},   // clutchTorques
    {kDataTypeSingle, 8, 0, 0, {0, 0, 0}, 2},   // actuatorCommands
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // gearTorqueCurveOutput
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // gearFactorOutput
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // tempSpeedMapOutput
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // tempCurveAOutput
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // tempCurveBOutput
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // engineTorqueUpperLimit
    {kDataTypeSingle, 1, 0, 0, {0, 1, 0}, 3},   // engineTorqueLowerLimit
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // fixedSpeedOutput
    {kDataTypeSingle, 1, 3, 0, {0, 0, 0}, 3},   // startingDeviceTorque
    {kDataTypeSingle, 1, 0, 0, {0, 0, 0}, 2},   // gearRatioOutput
    {kDataTypeBoolean, 1, 3, 1, {0, 0, 0}, 2},  // startingDeviceOpen
}};

constexpr int kOutputActuatorCommands = 1;
constexpr int kOutputEngineTorqueLowerLimit = 8;
constexpr int kOutputGearRatio = 11;

}  // namespace tcu
