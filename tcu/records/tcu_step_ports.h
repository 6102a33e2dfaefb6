// The port buffers of one control step, as the outputs method gathers them from the host.
#pragma once

#include <cstdint>

namespace tcu {

// Input buffers of the step, in the order the outputs method gathers them.
struct TcuStepInputs {
    const bool* reset;
    const float* inputShaftSpeed;
    const float* outputSpeed;
    const float* actuatorSpeeds;  // 10
    const float* temperature;
    const float* pedalPosition;
    const std::int16_t* selector;
    const float* vehicleSpeed;
    const float* engineSpeed;
    const float* minimumEngineSpeed;
    const float* engineTorque;
    const float* minimumEngineTorque;
};

struct TcuStepOutputs {
    float* clutchTorques;     // 2
    float* actuatorCommands;  // 8
    float* gearTorqueCurveOutput;
    float* gearFactorOutput;
    float* tempSpeedMapOutput;
    float* tempCurveAOutput;
    float* tempCurveBOutput;
    float* engineTorqueUpperLimit;
    float* engineTorqueLowerLimit;
    float* fixedSpeedOutput;
    float* startingDeviceTorque;
    float* gearRatioOutput;
    bool* startingDeviceOpen;
};

}  // namespace tcu
