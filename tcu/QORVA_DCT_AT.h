// The control unit's model: instance set-up, initial and reset values, parameter-rate outputs, step and
// update. Host-independent: what the model needs of its host comes through TcuHostHooks.
#pragma once

#include <cstdint>

#include "tcu_records.h"

namespace tcu {

struct TcuHostHooks {
    void* block;  // handed back to every hook
    // Sends a plug-in event for the model; the result is not used.
    void (*runPluginEvent)(void* block, const char* model, const char* event);
};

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

// Zeroes and wires the instance; sends the start-of-simulation plug-in event.
void modelInitialize(const TcuHostHooks& hooks, std::int32_t topTaskId0, std::int32_t topTaskId1,
                     TcuModelRecord& model, TcuBlockOutputs& rtb, TcuStates& rtdw, std::uintptr_t rootRanMarker,
                     std::int32_t rootTaskId);
void systemInitializeStates(float* engineTorqueLowerLimit, TcuBlockOutputs& rtb, TcuStates& rtdw);
void systemResetStates(float* engineTorqueLowerLimit, TcuStates& rtdw);
void setStartOutputs(float* engineTorqueLowerLimit);
void terminateModel(const TcuHostHooks& hooks);

// The six block outputs that depend on calibration parameters alone.
void computeParameterRateOutputs(TcuBlockOutputs& rtb);

void controlStep(TcuModelRecord& model, const TcuStepInputs& in, const TcuStepOutputs& out, TcuBlockOutputs& rtb,
                 TcuStates& rtdw);
void stateUpdate(const float* actuatorCommands, const float* gearRatioOutput, TcuBlockOutputs& rtb, TcuStates& rtdw);

}  // namespace tcu
