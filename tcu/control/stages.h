// Stages of the control step and the values that pass between them within one step.
#pragma once

#include <array>
#include <cstdint>

#include "control_step.h"

namespace tcu::control {

inline constexpr int16_t kReverseSlot = 11;
inline constexpr int16_t kUpshiftType = 1;
inline constexpr int16_t kNoShiftType = 0;
// rad/s to rpm with the unit's factor 9.549298 (30/pi is 9.5492966).
inline constexpr float kRadPerSecToRpm = 9.549298F;

// The inputs as read at the top of the step.
struct InputValues {
    bool reset;
    float inputShaftSpeed;
    float outputSpeed;
    float actuatorSpeeds[kGearActuators];
    float temperature;
    float pedalPosition;
    int16_t selector;
    float vehicleSpeed;
    float engineSpeed;
    float minimumEngineSpeed;
    float engineTorque;
    float minimumEngineTorque;
};

InputValues readInputs(const TcuStepInputs& inputs);

// The unit-delay states as this step sees them: each conditional delay yields its reset value while
// the reset input is true; the two side-gear delays are read as they are.
struct DelayedStates {
    // shift schedule
    int16_t scheduleGear;
    int16_t currentGear;
    bool heldShift;
    float downshiftDelayTimer;
    float targetGear;  // the target delay is handed over as a single
    uint8_t pedalActive;
    uint8_t torqueActive;
    // shift phase
    float shiftTimer;
    float syncTimer;
    float syncSpeed;
    uint8_t syncReached;
    int16_t latchShiftType;
    float clutchPhaseProgress;
    float shiftEndCountdown;
    int16_t prevTargetGear;
    float shiftSpeedDelta;
    float shiftTypeHeld;  // the shift-type delay is handed over as a single
    // gear clutch control and inertia torque
    float shiftDuration;
    float shiftInertiaTorque;
    float actuatorCommands[kGearActuators];
    int16_t actuatedGear;
    float clutchPhaseTimer;
    float downshiftInertiaTorque;
    // starting device
    float slipTargetGear;  // previous targetGear, as a single
    float slipSyncSpeed;
    float gearRatio;
    float slipTargetGear2;  // targetGear of two steps back, as a single
    bool flagShift;
    float converterTorque;
    float slipCorrectionTorque;
    // clutch torques
    uint8_t torqueReductionActive;
    // side gears
    int16_t oddSideGear;
    int16_t evenSideGear;
    float preselectHoldTimer;
};

DelayedStates readDelayedStates(const TcuRtdw& rtdw, bool reset);

// Values that one stage computes and later stages of the same step read.
struct StepValues {
    float vehicleSpeedKmh;
    int16_t currentGear;
    float inputSpeedRpm;
    float engineSpeedRpm;
    float speedRatio;
    float inputTorque;
    float shiftTimerPrev;
    bool targetChanged;
    float rawInertiaTorque;
    float upshiftTorqueReduction;
    float prevActuatorCommands[kGearActuators];
    float inputTorqueAbs;
    int16_t clutch1Code;
    int16_t clutch2Code;
    int16_t slipPrevTarget;
    float slipPrevSyncSpeed;
    uint8_t startingDeviceOpen;  // output 12 as last set
    float minClutchTorque;
    float minEngineSpeedRpm;
    float startClutchBaseTorque;
    float startClutchTorque;
};

struct StepContext {
    const TcuCalibration& cal;
    const InputValues& in;
    const DelayedStates& prev;
    const TcuStepHooks& hooks;
    const TcuStepOutputs& out;
    TcuRtb& rtb;
    TcuRtdw& rtdw;
    StepValues& values;
};

// In the order in which the step runs them.
void computeShiftSchedule(StepContext& ctx);         // scheduleGear, searchGear, timer, relays, targetGear
void computeGearRatioOutput(StepContext& ctx);       // output 11 and its log write
void computeOutputLookups(StepContext& ctx);         // outputs 5, 6, 4, 2; speeds and input torque
void computeGearFactorOutput(StepContext& ctx);      // output 3
void computeShiftPhase(StepContext& ctx);            // sync latch, flag_shift, source gear, shift type
void computeShiftInertiaTorque(StepContext& ctx);    // shift time and inertia torques
void computeStartingDeviceOpen(StepContext& ctx);    // output 12 and the clutch floor
void computeGearClutchControl(StepContext& ctx);     // actuated gear, clutch phase, clutch codes
void computeStartingDeviceTorque(StepContext& ctx);  // slip target, capacity torque, slip correction
void computeClutchTorques(StepContext& ctx);         // output 0
void computeSideGears(StepContext& ctx);             // side gears, hold timer, output 1
void computeTorqueLimits(StepContext& ctx);          // outputs 7 to 10, reduction latch, shift timer

// How far the engine may run above the synchronous speed of the previous target gear.
float slipTargetFor(const TcuCalibration& cal, int16_t prevTarget, float engineTorque, float prevSyncSpeed,
                    float minEngineSpeedRpm);

// A 10-point line of the calibration over the pedal position: its pedal breakpoints or its vehicle
// speeds (the shift and preselect lines).
using PedalLine = std::array<float, 10> TcuCalibration::*;
// The vehicle speed of a line at a pedal position, clipped at both ends of the line.
float lineSpeedAt(const TcuCalibration& cal, PedalLine pedalBreakpoints, PedalLine speeds, float pedal);

void logSignal(const TcuStepHooks& hooks, TcuLoggedSignal signal, const void* value);
int16_t targetGearRow(const TcuRtb& rtb);  // targetGear clamped to a table row

}  // namespace tcu::control
