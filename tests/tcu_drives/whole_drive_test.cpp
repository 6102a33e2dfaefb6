// Whole drives through the test host: gear sequences, shift phases and actuator commands over drives of
// minutes, with expectations worked out from the calibration as built.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host_drive.h"

namespace tcu_drives {
namespace {

// Timings of a shift, in 0.01 s steps counted from the step in which the target gear changes (step 0):
// - the sync band is first checked in the step whose previous shift timer (10 ms per step) exceeds the sync
//   check delay of 300 ms: step 31;
// - once synchronised with the clutch phase complete, the end countdown shows 20, 10, 0 (reload 30 ms, 10 ms
//   per step) and flag_shift drops in the step that shows 0: step 33, so the flag is on for 33 steps;
// - a gear actuator command ramps by 10 per step from 0 to 100 (steps 0 to 9); the clutch phase timer starts
//   in the first step after that (step 10) and the phase takes 150 ms for an upshift (progress 1 in step 24)
//   and 300 ms out of neutral (progress 1 in step 39, countdown 20, 10, 0 in steps 40 to 42).
constexpr int kSynchronisedShiftSteps = 33;
constexpr int kShiftOutOfNeutralSteps = 42;
constexpr int kActuatorRampSteps = 10;
constexpr int kUpshiftClutchPhaseSteps = 15;
// The loaded downshift waits for the downshift delay, 150 ms.
constexpr int kDownshiftDelaySteps = 15;
// The time the side without the target gear keeps its gear after a shift, by target gear (ms).
constexpr int kPreselectHoldMs[8] = {0, 100, 200, 300, 400, 500, 600, 700};
constexpr float kActuatorEngaged = 100.0F;
constexpr float kActuatorStep = 10.0F;

// Vehicle speed (km/h) of a shift line at a pedal position, by linear interpolation.
double lineSpeed(const std::vector<double>& pedal, const std::vector<double>& speed, double at) {
    for (size_t i = 0; i + 1 < pedal.size(); ++i) {
        if (at <= pedal[i + 1]) return speed[i] + (speed[i + 1] - speed[i]) * (at - pedal[i]) / (pedal[i + 1] - pedal[i]);
    }
    return speed.back();
}

// The clutch column that carries a gear: column 0 for the odd gears, column 1 for the even gears and reverse.
int clutchColumn(int gear) {
    return gear % 2 == 1 ? 0 : 1;
}

class WholeDriveTest : public HostDriveTest {};

TEST_F(WholeDriveTest, FromStandstillUpThroughTheGears) {
    constexpr float kPedal = 30.0F;
    const float torque = kTorquePerPedalPercent * kPedal;  // the input torque; the clutch ramp basis max(T, 30)
    accelerateTo(150.0F, kPedal);
    const std::vector<ObservedShift> shifts = shiftsIn(log);
    ASSERT_EQ(gearSequence(shifts), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(shifts[0].startStep, 0);
    EXPECT_EQ(shifts[0].flagSteps, kShiftOutOfNeutralSteps);

    // Up lines of gears 2 to 7 at the pedal position.
    const double upLineKmh[8] = {0, 0,
                                 lineSpeed({0, 10, 90}, {12, 12, 48}, kPedal),
                                 lineSpeed({0, 3, 10, 90}, {20, 20, 30, 77}, kPedal),
                                 lineSpeed({0, 5, 10, 15, 30}, {34, 34, 40, 45, 55}, kPedal),
                                 lineSpeed({0, 1.9, 2, 4, 4.1, 11, 97}, {45, 45, 45, 50, 50, 60, 157}, kPedal),
                                 lineSpeed({0, 1.9, 2, 6, 10, 90}, {60, 60, 60, 60, 70, 214}, kPedal),
                                 lineSpeed({0, 2, 2.1, 3, 7, 90}, {90, 90, 90, 90, 90, 279}, kPedal)};
    for (int gear = 2; gear <= 7; ++gear) {
        SCOPED_TRACE("upshift to " + std::to_string(gear));
        const ObservedShift& s = shifts[gear - 1];
        EXPECT_NEAR(3.6 * 0.01 * s.startStep, upLineKmh[gear], 0.04);  // the step in which the speed reaches the line
        EXPECT_EQ(s.flagSteps, kSynchronisedShiftSteps);
        const int on = clutchColumn(gear);
        for (int j = 0; j < s.flagSteps; ++j) {
            const StepRecord& r = log[s.startStep + j];
            // The new gear's actuator ramps up from 0; the engaged gear's actuator stays engaged.
            EXPECT_EQ(r.commands[gear], std::fmin(kActuatorStep * static_cast<float>(j + 1), kActuatorEngaged)) << j;
            EXPECT_EQ(r.commands[gear - 1], kActuatorEngaged) << j;
            // The oncoming clutch takes over in proportion to the clutch phase, which starts once the actuator is
            // engaged, and the offgoing clutch carries the rest of the input torque. Once the phase is complete
            // the oncoming clutch carries all of it (with the shift's inertia torque) and the offgoing one none.
            const int phaseStep = std::max(0, j - kActuatorRampSteps + 1);
            if (phaseStep <= kUpshiftClutchPhaseSteps) {
                const float progress = static_cast<float>(10 * phaseStep) / 150.0F;
                EXPECT_FLOAT_EQ(r.clutchTorques[on], progress * torque) << j;
                EXPECT_NEAR(r.clutchTorques[on] + r.clutchTorques[1 - on], torque, 1e-4) << j;
            } else {
                EXPECT_GE(r.clutchTorques[on], torque) << j;
                EXPECT_EQ(r.clutchTorques[1 - on], 0.0F) << j;
            }
        }
        // Afterwards only the new gear's clutch carries torque.
        const StepRecord& after = log[s.startStep + s.flagSteps];
        EXPECT_FALSE(after.flagShift);
        EXPECT_GT(after.clutchTorques[on], 0.0F);
        EXPECT_EQ(after.clutchTorques[1 - on], 0.0F);
        // The previous gear's actuator is released once the other side's hold time has run out after the
        // shift: by 10 per step down to 0.
        const int releaseStart = s.startStep + kSynchronisedShiftSteps - 1 + kPreselectHoldMs[gear] / 10;
        ASSERT_LT(releaseStart + 10, static_cast<int>(log.size()));
        EXPECT_EQ(log[releaseStart - 1].commands[gear - 1], kActuatorEngaged);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(log[releaseStart + i].commands[gear - 1], kActuatorEngaged - kActuatorStep * static_cast<float>(i + 1)) << i;
        }
    }
    const StepRecord& last = log.back();
    EXPECT_FALSE(last.flagShift);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(last.commands[k], k == 7 ? kActuatorEngaged : 0.0F) << k;
    EXPECT_GT(last.clutchTorques[0], 0.0F);  // gear 7 runs on clutch column 0
    EXPECT_EQ(last.clutchTorques[1], 0.0F);
}

// The input shaft keeps the first gear's speed until the clutch phase is complete, then falls by 20 rpm per
// step towards the second gear's synchronous speed: the shift ends only once the input shaft is within the
// sync band (30 rpm) of that speed, and meanwhile the engine torque is reduced by the share of the shift's
// inertia torque while the input shaft is more than the 1-2 window (200 rpm) above it.
TEST_F(WholeDriveTest, UpshiftEndsWhenTheInputShaftIsSynchronous) {
    constexpr float kPedal = 30.0F;
    const float torque = kTorquePerPedalPercent * kPedal;
    float v = 0.0F;
    for (int k = 0; log.empty() || log.back().gear < 2; ++k) {
        v = static_cast<float>(0.01 * k);
        step({v, kPedal});
    }
    const int start = lastIndex();
    const float outputRpm = v / kWheelRadius * kRpmPerRadPerSecond;
    const float firstGearRpm = outputRpm * kGearRatios[1] + kInputAboveSyncRpm;  // as set in the start step
    const float syncRpm = outputRpm * kGearRatios[2];
    const int phaseComplete = kActuatorRampSteps + kUpshiftClutchPhaseSteps - 1;
    const auto inputRpm = [&](int j) {
        return j <= phaseComplete ? firstGearRpm
                                  : std::fmax(syncRpm + kInputAboveSyncRpm,
                                              firstGearRpm - 20.0F * static_cast<float>(j - phaseComplete));
    };
    // What the unit reads back from the port, in rpm.
    const auto seenRpm = [&](int j) { return kRpmPerRadPerSecond * (inputRpm(j) / kRpmPerRadPerSecond); };
    for (int j = 1; j < 250; ++j) {
        setVehicleInputs({v, kPedal});
        setInput<float>(kInputShaftSpeed, inputRpm(j) / kRpmPerRadPerSecond);
        setInput<float>(kEngineSpeed, (inputRpm(j) + kEngineAboveInputRpm) / kRpmPerRadPerSecond);
        stepAndRecord();
    }
    int syncStep = 31;
    while (!(syncRpm + 30.0F > seenRpm(syncStep))) ++syncStep;
    int windowStep = phaseComplete;
    while (!(syncRpm + 200.0F > seenRpm(windowStep))) ++windowStep;
    ASSERT_GT(syncStep, 40);  // well after the sync check delay: the synchronisation decides
    ASSERT_GT(windowStep, phaseComplete + 10);

    const ObservedShift up = shiftsIn(log).back();
    EXPECT_EQ(up.startStep, start);
    EXPECT_EQ(up.flagSteps, syncStep + 2);
    const float delta = seenRpm(0) - syncRpm;
    const float rawInertiaTorque = ((delta / 60.0F * 2.0F * 3.141592F) / (500.0F / 1000.0F)) * 0.2F;
    const float reducedLimit = torque - std::fmin(0.8F * rawInertiaTorque, torque);
    for (int j = 0; j < 250; ++j) {
        const bool reduced = j >= phaseComplete && j < windowStep;
        EXPECT_EQ(log[start + j].engineTorqueUpperLimit, reduced ? reducedLimit : 1000.0F) << j;
    }
    EXPECT_LT(reducedLimit, torque);
}

TEST_F(WholeDriveTest, LoadedKickdownSkipsGearsAfterTheDelay) {
    accelerateTo(150.0F, 30.0F);
    ASSERT_EQ(log.back().gear, 7);
    // Down to 80 km/h at pedal 20: seventh holds down to its down line, 72 km/h.
    hold({80.0F / 3.6F, 20.0F}, 300);
    ASSERT_EQ(log.back().gear, 7);
    ASSERT_FALSE(log.back().flagShift);

    // Full pedal at 80 km/h asks for gear 4 (down line of 5 at 96, of 4 at 68 km/h). Under load the unit
    // waits for the delay, then takes the lowest gear within three below the engaged one that runs on the
    // other clutch: 4, skipping 6 and 5.
    const int kickdown = lastIndex() + 1;
    hold({80.0F / 3.6F, 100.0F}, 200);
    for (int j = 0; j < kDownshiftDelaySteps; ++j) EXPECT_EQ(log[kickdown + j].gear, 7) << j;
    const std::vector<ObservedShift> shifts = shiftsIn(log);
    const ObservedShift& skip = shifts.back();
    EXPECT_EQ(skip.from, 7);
    EXPECT_EQ(skip.to, 4);
    EXPECT_EQ(skip.startStep, kickdown + kDownshiftDelaySteps);
    EXPECT_EQ(skip.flagSteps, kSynchronisedShiftSteps);
    EXPECT_EQ(log.back().gear, 4);
    EXPECT_FALSE(log.back().flagShift);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(log.back().commands[k], k == 4 ? kActuatorEngaged : 0.0F) << k;
    EXPECT_GT(log.back().clutchTorques[1], 0.0F);
    EXPECT_EQ(log.back().clutchTorques[0], 0.0F);
}

TEST_F(WholeDriveTest, UnloadedDownshiftsStepOneGearAtATime) {
    accelerateTo(150.0F, 30.0F);
    ASSERT_EQ(log.back().gear, 7);
    // Pedal released (no engine torque) at 15 km/h: the schedule asks for gear 2 without load.
    const int coast = lastIndex() + 1;
    hold({15.0F / 3.6F, 0.0F}, 250);
    std::vector<ObservedShift> shifts = shiftsIn(log);
    ASSERT_GE(shifts.size(), 5U);
    shifts.erase(shifts.begin(), shifts.end() - 5);
    for (int i = 0; i < 5; ++i) {
        const int from = 7 - i;
        SCOPED_TRACE("downshift from " + std::to_string(from));
        EXPECT_EQ(shifts[i].from, from);
        EXPECT_EQ(shifts[i].to, from - 1);
        EXPECT_EQ(shifts[i].flagSteps, kSynchronisedShiftSteps);
        // At once for the first gear, then in the step after the previous shift has ended.
        EXPECT_EQ(shifts[i].startStep, coast + i * (kSynchronisedShiftSteps + 1));
    }
    EXPECT_EQ(log.back().gear, 2);
    EXPECT_FALSE(log.back().flagShift);
}

TEST_F(WholeDriveTest, SelectorNeutralAndReverseActAtOnce) {
    accelerateTo(50.0F, 30.0F);
    ASSERT_EQ(log.back().gear, 3);
    const float v = 50.0F / 3.6F;

    // Neutral: no gear from the very step; every actuator falls back by 10 per step.
    const int neutral = lastIndex() + 1;
    hold({v, 30.0F, 0}, 100);
    for (int j = 0; j < 100; ++j) {
        const StepRecord& r = log[neutral + j];
        EXPECT_EQ(r.gear, 0) << j;
        for (int k = 0; k < 8; ++k) EXPECT_LE(r.commands[k], std::fmax(0.0F, 100.0F - 10.0F * static_cast<float>(j + 1))) << j;
    }
    EXPECT_EQ(shiftsIn(log).back().flagSteps, kSynchronisedShiftSteps);
    EXPECT_EQ(log.back().clutchTorques[0], 0.0F);
    EXPECT_EQ(log.back().clutchTorques[1], 0.0F);

    // To a stop in neutral, then reverse: at once, on clutch column 1.
    hold({0.0F, 0.0F, 0}, 100);
    const int reverse = lastIndex() + 1;
    hold({0.0F, 10.0F, -1}, 50);
    hold({-1.0F, 10.0F, -1}, 100);
    EXPECT_EQ(log[reverse].gear, 11);
    const ObservedShift intoReverse = shiftsIn(log).back();
    EXPECT_EQ(intoReverse.startStep, reverse);
    EXPECT_EQ(intoReverse.flagSteps, kSynchronisedShiftSteps);
    EXPECT_EQ(log.back().gear, 11);
    EXPECT_GT(log.back().clutchTorques[1], 0.0F);
    EXPECT_EQ(log.back().clutchTorques[0], 0.0F);

    // Drive again: straight from reverse to the schedule gear.
    step({0.0F, 10.0F, 1});
    EXPECT_EQ(log.back().gear, 1);
}

TEST_F(WholeDriveTest, TenMinutesOfVaryingDrivingStayFinite) {
    constexpr int kSteps = 60000;
    log.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        const double t = i * 0.01;
        DriverInput d{};
        d.vehicleSpeed = static_cast<float>(std::fmax(0.0, 18.0 + 14.0 * std::sin(t / 23.0) + 8.0 * std::sin(t / 3.7)));
        d.pedal = static_cast<float>(std::fmin(100.0, std::fmax(0.0, 45.0 + 50.0 * std::sin(t / 7.3))));
        d.temperature = static_cast<float>(333.15 + 40.0 * std::sin(t / 97.0));
        const int minute = i / 6000;
        const int second = (i / 100) % 60;
        if (second < 2 && minute % 3 == 1) d.selector = 0;
        if (second < 2 && minute % 3 == 2) d.selector = -1;
        d.reset = i % 7919 == 0;
        step(d);
        for (double value : tcuOutputValues(host())) ASSERT_TRUE(std::isfinite(value)) << "step " << i;
        ASSERT_NE(log.back().gear, -1) << "step " << i;
        ASSERT_EQ(output(kEngineTorqueLowerLimit), -1000.0F);
        ASSERT_EQ(output(kFixedSpeedOutput), -104.71975708007812F);
    }
    EXPECT_GT(shiftsIn(log).size(), 50U);
}

}  // namespace
}  // namespace tcu_drives
