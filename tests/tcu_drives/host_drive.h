// Whole drives through the test host: the built control unit, loaded and started as a host does, stepped
// every 0.01 s by a driver and a simple vehicle that report what the unit would see. Everything is observed
// at the unit's ports and in its logged signals: the target gear through the gear ratio on output 11, the
// shift flag through the logged signal flag_shift.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tcu_host.h"
#include "tcu_output_csv.h"

namespace tcu_drives {

inline constexpr float kRpmPerRadPerSecond = 9.549298F;
inline constexpr float kWheelRadius = 0.31F;     // m; the output shaft turns at vehicle speed / radius
inline constexpr float kInputAboveSyncRpm = 5.0F;
inline constexpr float kEngineAboveInputRpm = 30.0F;
inline constexpr float kIdleRpm = 800.0F;
inline constexpr float kMinimumEngineRpm = 700.0F;
inline constexpr float kTorquePerPedalPercent = 2.0F;  // N m

// The gear ratios of slots 0 to 11 as built; slots 8 to 10 hold placeholders.
inline constexpr float kGearRatios[12] = {0.0F,       15.942857F, 10.038095F, 6.9267397F, 4.915315F, 3.6056738F,
                                          2.7713099F, 2.232406F,  0.5F,       0.4F,       0.3F,      -12.806557F};

// The gear slot whose ratio the unit reports on output 11; -1 for a value that is no slot's ratio.
inline int gearOfRatio(float ratio) {
    for (int slot = 0; slot < 12; ++slot) {
        if (std::fabs(ratio - kGearRatios[slot]) <= 1e-4F) return slot;
    }
    return -1;
}

// Output ports.
enum Output : int {
    kClutchTorques = 0,
    kActuatorCommands = 1,
    kEngineTorqueUpperLimit = 7,
    kEngineTorqueLowerLimit = 8,
    kFixedSpeedOutput = 9,
    kGearRatioOutput = 11,
};

// Input ports.
enum Input : int {
    kReset = 0,
    kInputShaftSpeed = 1,
    kOutputSpeed = 2,
    kTemperature = 4,
    kPedalPosition = 6,
    kSelector = 7,
    kVehicleSpeed = 8,
    kEngineSpeed = 10,
    kMinimumEngineSpeed = 11,
    kEngineTorque = 12,
    kMinimumEngineTorque = 14,
};

struct DriverInput {
    float vehicleSpeed;  // m/s
    float pedal;         // %
    std::int16_t selector = 1;
    bool reset = false;
    float temperature = 353.15F;  // K
};

// What one step showed at the ports.
struct StepRecord {
    int gear;  // target gear slot from output 11
    bool flagShift;
    float clutchTorques[2];
    float commands[8];
    float engineTorqueUpperLimit;
};

// A shift as the records show it: the step in which the target gear changed and how long flag_shift stayed on.
struct ObservedShift {
    int startStep;
    int from;
    int to;
    int flagSteps;
};

inline std::vector<ObservedShift> shiftsIn(const std::vector<StepRecord>& log, int initialGear = 0) {
    std::vector<ObservedShift> shifts;
    int previous = initialGear;
    for (int i = 0; i < static_cast<int>(log.size()); ++i) {
        if (log[i].gear == previous) continue;
        ObservedShift shift{i, previous, log[i].gear, 0};
        for (int j = i; j < static_cast<int>(log.size()) && log[j].flagShift; ++j) ++shift.flagSteps;
        shifts.push_back(shift);
        previous = log[i].gear;
    }
    return shifts;
}

inline std::vector<int> gearSequence(const std::vector<ObservedShift>& shifts, int initialGear = 0) {
    std::vector<int> gears = {initialGear};
    for (const ObservedShift& shift : shifts) gears.push_back(shift.to);
    return gears;
}

// A started unit in a fresh host, with a private copy of the library so that its calibration starts from
// the compiled values.
class HostDriveTest : public ::testing::Test {
protected:
    TcuSession session;
    std::vector<StepRecord> log;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(tcuUnitLoad(TCU_UNIT_PATH, true, session.unit, error)) << error;
        SimHostConfig config;
        config.sfunctionName = kTcuSFunctionName;
        session.host = simHostCreate(config);
        ASSERT_TRUE(tcuStartUp(session));
        ASSERT_EQ(session.host->inputs.size(), 16U);
        ASSERT_EQ(session.host->outputs.size(), 13U);
    }

    void TearDown() override {
        if (session.host) tcuShutDown(session);
        session.host.reset();
        tcuUnitUnload(session.unit);
    }

    SimHost& host() { return *session.host; }

    template <typename T>
    void setInput(int port, T value) {
        simHostInput<T>(host(), port)[0] = value;
    }
    float output(int port, int element = 0) { return simHostOutput<float>(host(), port)[element]; }

    // The vehicle: the output shaft from the vehicle speed; the input shaft a little above the synchronous
    // speed of the gear the unit reported in the previous step; the engine a little above the input shaft,
    // at least at idle; the engine torque proportional to the pedal.
    void setVehicleInputs(const DriverInput& d) {
        const float previousRatio = output(kGearRatioOutput);
        const float outputSpeed = d.vehicleSpeed / kWheelRadius;
        const float inputRpm = outputSpeed * kRpmPerRadPerSecond * previousRatio + kInputAboveSyncRpm;
        setInput<bool>(kReset, d.reset);
        setInput<std::int16_t>(kSelector, d.selector);
        setInput<float>(kPedalPosition, d.pedal);
        setInput<float>(kVehicleSpeed, d.vehicleSpeed);
        setInput<float>(kOutputSpeed, outputSpeed);
        setInput<float>(kInputShaftSpeed, inputRpm / kRpmPerRadPerSecond);
        setInput<float>(kEngineSpeed, std::fmax(kIdleRpm, inputRpm + kEngineAboveInputRpm) / kRpmPerRadPerSecond);
        setInput<float>(kMinimumEngineSpeed, kMinimumEngineRpm / kRpmPerRadPerSecond);
        setInput<float>(kEngineTorque, kTorquePerPedalPercent * d.pedal);
        setInput<float>(kMinimumEngineTorque, 0.0F);
        setInput<float>(kTemperature, d.temperature);
    }

    // One step; records what the ports and the two logged signals show.
    void step(const DriverInput& d) {
        setVehicleInputs(d);
        stepAndRecord();
    }

    // One step on the inputs as they stand.
    void stepAndRecord() {
        host().signalWrites.clear();
        tcuStep(session);
        StepRecord r{};
        r.gear = gearOfRatio(output(kGearRatioOutput));
        // Each step logs gear_ratio (the value of output 11), then flag_shift.
        EXPECT_EQ(host().signalWrites.size(), 2U) << "step " << log.size();
        if (host().signalWrites.size() == 2U) {
            EXPECT_EQ(host().signalWrites[0].value, static_cast<double>(output(kGearRatioOutput)));
            r.flagShift = host().signalWrites[1].value != 0.0;
        }
        r.clutchTorques[0] = output(kClutchTorques, 0);
        r.clutchTorques[1] = output(kClutchTorques, 1);
        for (int k = 0; k < 8; ++k) r.commands[k] = output(kActuatorCommands, k);
        r.engineTorqueUpperLimit = output(kEngineTorqueUpperLimit);
        log.push_back(r);
    }

    void hold(const DriverInput& d, int steps) {
        for (int i = 0; i < steps; ++i) step(d);
    }

    // Accelerates by 1 m/s2 from standstill to the speed (km/h) and holds it for 3 s.
    void accelerateTo(float kmh, float pedal) {
        const float limit = kmh / 3.6F;
        for (int k = 0;; ++k) {
            const float v = static_cast<float>(0.01 * k);
            if (v >= limit) break;
            step({v, pedal});
        }
        hold({limit, pedal}, 300);
    }

    int lastIndex() const { return static_cast<int>(log.size()) - 1; }
};

}  // namespace tcu_drives
