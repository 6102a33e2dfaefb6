// The control step of the transmission control unit and its state update, free of any host.
//
// The outputs method gathers the host's port buffers (TcuStepInputs, TcuStepOutputs) and calls
// tcuControlStep every 0.01 s; the update method then calls tcuStateUpdate. Logged signals and the
// host's state-reset notification leave the step only through TcuStepHooks.
#pragma once

#include <cstdint>

#include "tcu_step_ports.h"
#include "unit_records.h"

namespace tcu::control {

// The two logged signals, as the unit's records name them.
using TcuLoggedSignal = tcu::TcuLoggedSignal;

// Ways out of the step into its host. Every pointer may be null: then nothing is logged or notified.
struct TcuStepHooks {
    void* context;
    // value: the single just written to output 11 (gearRatio) or the flag_shift byte (flagShift).
    void (*writeLoggedSignal)(void* context, TcuLoggedSignal signal, const void* value);
    // The downshift search has cleared its loop memory (the host's state-reset flag).
    void (*raiseStateResetFlag)(void* context);
};

// One 0.01 s step: reads inputs, calibration and the delayed states, writes the outputs, the block
// outputs in rtb and the downshift-search memory in rtdw.
void tcuControlStep(const TcuStepHooks& hooks, const TcuStepInputs& inputs, const TcuStepOutputs& outputs,
                    const TcuCalibration& cal, TcuRtb& rtb, TcuRtdw& rtdw);

// Moves the step's results into the unit-delay states (after tcuControlStep of the same sample).
void tcuStateUpdate(const float* actuatorCommands, const float* gearRatioOutput, const TcuRtb& rtb, TcuRtdw& rtdw);

// System initialise: every unit-delay state to its initial value, the downshift search memory to "no
// pick", searchGear to 0 and output 8 (engineTorqueLowerLimit) to its start value.
void systemInitializeStates(float* engineTorqueLowerLimit, TcuRtb& rtb, TcuRtdw& rtdw);
// System reset: the unit-delay states and output 8; the downshift search keeps its memory.
void systemResetStates(float* engineTorqueLowerLimit, TcuRtdw& rtdw);

// The six block outputs that depend on calibration parameters alone (the parameter rate).
void computeParameterRateOutputs(const TcuCalibration& cal, TcuRtb& rtb);

}  // namespace tcu::control
