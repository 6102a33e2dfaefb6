// A control unit driven directly through its host-free step: port buffers, the instance and the
// calibration in force, with the parameter-rate outputs and system initialise of a real start.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "control_step.h"
#include "stages.h"
#include "tcu_calibration.h"

namespace tcu::control::testing {

struct PortBuffers {
    bool reset = false;
    float inputShaftSpeed = 0.0F;
    float outputSpeed = 0.0F;
    float actuatorSpeeds[10] = {};
    float temperature = 353.15F;
    float pedalPosition = 0.0F;
    int16_t selector = 1;
    float vehicleSpeed = 0.0F;
    float engineSpeed = 0.0F;
    float minimumEngineSpeed = 0.0F;
    float engineTorque = 0.0F;
    float minimumEngineTorque = 0.0F;

    float clutchTorques[2] = {};
    float actuatorCommands[8] = {};
    float gearTorqueCurveOutput = 0.0F;
    float gearFactorOutput = 0.0F;
    float tempSpeedMapOutput = 0.0F;
    float tempCurveAOutput = 0.0F;
    float tempCurveBOutput = 0.0F;
    float engineTorqueUpperLimit = 0.0F;
    float engineTorqueLowerLimit = 0.0F;
    float fixedSpeedOutput = 0.0F;
    float startingDeviceTorque = 0.0F;
    float gearRatioOutput = 0.0F;
    bool startingDeviceOpen = false;

    // The result points into this object, which must therefore stay in place while it is used.
    // Members are matched by position, so two swapped float pointers would still compile.
    TcuStepInputs inputs() const {
        return {&reset,    &inputShaftSpeed, &outputSpeed, actuatorSpeeds,      &temperature,  &pedalPosition,
                &selector, &vehicleSpeed,    &engineSpeed, &minimumEngineSpeed, &engineTorque, &minimumEngineTorque};
    }
    TcuStepOutputs outputs() {
        return {clutchTorques,           actuatorCommands,  &gearTorqueCurveOutput, &gearFactorOutput,
                &tempSpeedMapOutput,     &tempCurveAOutput, &tempCurveBOutput,      &engineTorqueUpperLimit,
                &engineTorqueLowerLimit, &fixedSpeedOutput, &startingDeviceTorque,  &gearRatioOutput,
                &startingDeviceOpen};
    }
    // The 2 clutch torques, 8 commands and 10 scalars, 20 values in all; startingDeviceOpen is
    // left out because it is a bool.
    std::vector<float> singleOutputs() const {
        std::vector<float> all(clutchTorques, clutchTorques + 2);
        all.insert(all.end(), actuatorCommands, actuatorCommands + 8);
        for (float v : {gearTorqueCurveOutput, gearFactorOutput, tempSpeedMapOutput, tempCurveAOutput, tempCurveBOutput,
                        engineTorqueUpperLimit, engineTorqueLowerLimit, fixedSpeedOutput, startingDeviceTorque,
                        gearRatioOutput}) {
            all.push_back(v);
        }
        return all;
    }
};

// The unit after start: compiled calibration, parameter-rate outputs, system initialise.
struct ControlUnit {
    TcuCalibration cal = kCompiledCalibration;
    TcuInstance instance{};
    PortBuffers ports;
    TcuStepHooks hooks{nullptr, nullptr, nullptr};

    ControlUnit() { restart(); }
    // Clears the instance, then fills it in the order of a start. The calibration and the ports
    // keep what a test has set, apart from the lower limit port handed to system initialise, so a
    // test can change cal and restart to bring the parameter-rate outputs in line.
    void restart() {
        instance = TcuInstance{};
        computeParameterRateOutputs(cal, instance.rtb);
        systemInitializeStates(&ports.engineTorqueLowerLimit, instance.rtb, instance.rtdw);
    }
    TcuBlockOutputs& rtb() { return instance.rtb; }
    TcuStates& rtdw() { return instance.rtdw; }

    void outputsOnly() {
        tcuControlStep(hooks, ports.inputs(), ports.outputs(), cal, instance.rtb, instance.rtdw);
    }
    void step() {
        outputsOnly();
        // Comes after the outputs because it takes the commands and gear ratio this step has just
        // written; the other way round it would work on those of the step before.
        tcuStateUpdate(ports.actuatorCommands, &ports.gearRatioOutput, instance.rtb, instance.rtdw);
    }
};

// Runs single stages on hand-set inputs, delayed states and step values.
struct StageBench {
    TcuCalibration cal = kCompiledCalibration;
    TcuInstance instance{};
    PortBuffers ports;
    TcuStepOutputs out = ports.outputs();
    InputValues in{};
    DelayedStates prev{};
    StepValues values{};
    TcuStepHooks hooks{nullptr, nullptr, nullptr};
    // Built from the members above, so it has to stay last; out likewise needs ports before it.
    StepContext ctx{cal, in, prev, hooks, out, instance.rtb, instance.rtdw, values};

    StageBench() {
        computeParameterRateOutputs(cal, instance.rtb);
        // The lower limit goes to a local here, so ports.engineTorqueLowerLimit stays 0 on a new
        // bench.
        float lowerLimit = 0.0F;
        systemInitializeStates(&lowerLimit, instance.rtb, instance.rtdw);
        // in starts zeroed and is not filled from ports, so the two nonzero defaults there are
        // repeated.
        in.selector = 1;
        in.temperature = 353.15F;
    }
    TcuBlockOutputs& rtb() { return instance.rtb; }
};

// Smallest vehicle speed (m/s) whose km/h value reaches kmh in single precision.
inline float vehicleSpeedReaching(float kmh) {
    // The division is rounded, so 3.6F * v may land on either side of a positive kmh. The first
    // loop climbs one float at a time until kmh is reached, the second steps back while the next
    // lower float still reaches it.
    float v = kmh / 3.6F;
    while (3.6F * v < kmh) v = std::nextafter(v, INFINITY);
    while (3.6F * std::nextafter(v, 0.0F) >= kmh) v = std::nextafter(v, 0.0F);
    return v;
}

inline float rpmToRadPerSec(float rpm) {
    // 60 / (2 * pi) is about 9.549298, so 954.9298 rpm gives about 100 rad/s.
    return rpm / 9.549298F;
}

}  // namespace tcu::control::testing
