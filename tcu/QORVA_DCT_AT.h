// The control unit's model: instance set-up, initial and reset values, parameter-rate outputs, step and
// update over the block's calibration. Host-independent: what the model needs of its host comes through
// TcuHostHooks.
#pragma once

#include <cstdint>

#include "control_step.h"
#include "tcu_records.h"
#include "tcu_step_ports.h"

namespace tcu {

struct TcuHostHooks {
    void* block;  // handed back to every hook
    // Sends a plug-in event for the model; the result is not used.
    void (*runPluginEvent)(void* block, const char* model, const char* event);
};

// Zeroes and wires the instance; sends the start-of-simulation plug-in event.
void modelInitialize(const TcuHostHooks& hooks, std::int32_t topTaskId0, std::int32_t topTaskId1,
                     TcuModelRecord& model, TcuBlockOutputs& rtb, TcuStates& rtdw, std::uintptr_t rootRanMarker,
                     std::int32_t rootTaskId);
// System initialise and system reset of the states belong to the control stages that own them.
using control::systemInitializeStates;
using control::systemResetStates;
void setStartOutputs(float* engineTorqueLowerLimit);
void terminateModel(const TcuHostHooks& hooks);

// The six block outputs that depend on calibration parameters alone, from the block's calibration.
void computeParameterRateOutputs(const TcuCalibration& calibration, TcuBlockOutputs& rtb);

void controlStep(TcuModelRecord& model, const TcuCalibration& calibration, const TcuStepInputs& in,
                 const TcuStepOutputs& out, TcuBlockOutputs& rtb, TcuStates& rtdw);
void stateUpdate(const float* actuatorCommands, const float* gearRatioOutput, TcuBlockOutputs& rtb, TcuStates& rtdw);

}  // namespace tcu
