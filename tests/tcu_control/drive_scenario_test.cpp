// Whole drives: the step and the state update every 0.01 s against a simple vehicle whose input shaft
// runs at the synchronous speed of the target gear.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control_fixture.h"
#include "control_math.h"

namespace tcu::control::testing {
namespace {

constexpr double kStepSeconds = 0.01;
constexpr float kWheelRadius = 0.31F;
// The gear ratios of slots 0 to 11 as built.
constexpr float kGearRatios[12] = {0.0F,       15.942857F, 10.0380955F, 6.9267397F, 4.915315F, 3.6056738F,
                                   2.7713099F, 2.232406F,  0.5F,        0.4F,       0.3F,      -12.806557F};

struct DriverInput {
    float vehicleSpeed;  // m/s
    float pedal;         // %
    int16_t selector = 1;
    bool reset = false;
};

struct StepRecord {
    int16_t targetGear;
    int16_t scheduleGear;
    bool flagShift;
    int16_t shiftType;
    bool syncReached;
    float commands[8];
    float clutchTorques[2];
    float clutchPhaseProgress;
    float inputSpeedRpm;
    float targetSyncSpeed;
    bool torqueReductionActive;
    float engineTorqueUpperLimit;
    float shiftSpeedDelta;
};

// How the input shaft follows a shift: at once to a little above the synchronous speed of the gear the
// unit shifts to, or only after the clutch phase, falling by a fixed rate (an upshift's inertia phase).
enum class InputShaft { followsTarget, inertiaPhase };

// Feeds the unit what a vehicle would report: output shaft from the vehicle speed, the input shaft by
// the chosen model, a slipping engine.
struct Drive {
    ControlUnit unit;
    std::vector<StepRecord> log;
    InputShaft inputShaft = InputShaft::followsTarget;
    float inputRpm = 0.0F;

    float syncRpm(float outputSpeed, int16_t gear) const {
        return outputSpeed * 9.549298F * kGearRatios[clampGearSlot(gear)] + 5.0F;
    }
    void advanceInputShaft(float outputSpeed) {
        const TcuBlockOutputs& b = unit.rtb();
        const float target = syncRpm(outputSpeed, b.targetGear);
        if (inputShaft == InputShaft::followsTarget || !b.flag_shift) {
            inputRpm = target;
        } else if (b.clutchPhaseProgress < 1.0F) {
            inputRpm = syncRpm(outputSpeed, b.sourceGear);
        } else {
            inputRpm = std::fmax(target, inputRpm - 20.0F);
        }
    }

    void step(const DriverInput& d) {
        PortBuffers& p = unit.ports;
        p.reset = d.reset;
        p.selector = d.selector;
        p.pedalPosition = d.pedal;
        p.vehicleSpeed = d.vehicleSpeed;
        p.outputSpeed = d.vehicleSpeed / kWheelRadius;
        advanceInputShaft(p.outputSpeed);
        p.inputShaftSpeed = rpmToRadPerSec(inputRpm);
        p.engineSpeed = std::fmax(rpmToRadPerSec(800.0F), p.inputShaftSpeed + rpmToRadPerSec(30.0F));
        p.minimumEngineSpeed = rpmToRadPerSec(700.0F);
        p.engineTorque = 2.0F * d.pedal;
        p.minimumEngineTorque = 0.0F;
        unit.step();
        const TcuBlockOutputs& b = unit.rtb();
        StepRecord r{b.targetGear, b.scheduleGear, b.flag_shift, b.shiftType, b.syncReached, {},  {},
                     0.0F,         0.0F,           0.0F,         false,       0.0F,          0.0F};
        for (int k = 0; k < 8; ++k) r.commands[k] = p.actuatorCommands[k];
        r.clutchTorques[0] = p.clutchTorques[0];
        r.clutchTorques[1] = p.clutchTorques[1];
        r.clutchPhaseProgress = b.clutchPhaseProgress;
        r.inputSpeedRpm = 9.549298F * p.inputShaftSpeed;
        r.targetSyncSpeed = b.targetSyncSpeed;
        r.torqueReductionActive = b.torqueReductionActive;
        r.engineTorqueUpperLimit = p.engineTorqueUpperLimit;
        r.shiftSpeedDelta = b.shiftSpeedDelta;
        log.push_back(r);
    }
    void hold(const DriverInput& d, int steps) {
        for (int i = 0; i < steps; ++i) step(d);
    }
    int lastIndex() const { return static_cast<int>(log.size()) - 1; }
};

// A shift as the log shows it: the step in which the target changed and how long flag_shift stayed on.
struct ObservedShift {
    int startStep;
    int16_t from;
    int16_t to;
    int flagSteps;
    int16_t shiftType;
    int firstSyncStep;  // counted from the start step (1 = the start step)
};

std::vector<ObservedShift> shiftsIn(const std::vector<StepRecord>& log, int16_t initialTarget = 0) {
    std::vector<ObservedShift> shifts;
    int16_t previous = initialTarget;
    for (int i = 0; i < static_cast<int>(log.size()); ++i) {
        if (log[i].targetGear == previous) continue;
        ObservedShift s{i, previous, log[i].targetGear, 0, log[i].shiftType, 0};
        for (int j = i; j < static_cast<int>(log.size()) && log[j].flagShift; ++j) {
            ++s.flagSteps;
            if (s.firstSyncStep == 0 && log[j].syncReached) s.firstSyncStep = j - i + 1;
        }
        shifts.push_back(s);
        previous = log[i].targetGear;
    }
    return shifts;
}

// Vehicle speed (km/h) of a shift line at a pedal position, by linear interpolation in double.
double lineSpeed(const std::vector<double>& pedal, const std::vector<double>& speed, double at) {
    for (size_t i = 0; i + 1 < pedal.size(); ++i) {
        if (at <= pedal[i + 1])
            return speed[i] + (speed[i + 1] - speed[i]) * (at - pedal[i]) / (pedal[i + 1] - pedal[i]);
    }
    return speed.back();
}

// With the build values a shift needs: the sync check delay (300 ms, passed in the 32nd step), then
// the countdown 20, 10, 0 from the reload of 30 ms: flag_shift drops in the 34th step.
constexpr int kFlagStepsOfASynchronisedShift = 33;
constexpr int kFirstSyncStep = 32;
// Out of neutral the clutch phase lasts 300 ms after the 10 steps of the actuator ramp.
constexpr int kFlagStepsOutOfNeutral = 42;
// Downshift delay 150 ms at 10 ms per step.
constexpr int kDownshiftDelaySteps = 15;

Drive accelerateTo(float targetKmh, float pedal) {
    Drive drive;
    float v = 0.0F;
    const float limit = targetKmh / 3.6F;
    while (v < limit) {
        drive.step({v, pedal});
        v += 0.01F;  // 1 m/s2
    }
    drive.hold({limit, pedal}, 300);
    return drive;
}

TEST(DriveScenario, FromStandstillUpThroughTheGears) {
    const Drive drive = accelerateTo(150.0F, 30.0F);
    const std::vector<ObservedShift> shifts = shiftsIn(drive.log);
    ASSERT_EQ(shifts.size(), 7U);

    // Up lines of gears 2 to 7 at pedal 30.
    const double upLineKmh[8] = {
        0,
        0,
        lineSpeed({0, 10, 90}, {12, 12, 48}, 30),
        lineSpeed({0, 3, 10, 90}, {20, 20, 30, 77}, 30),
        lineSpeed({0, 5, 10, 15, 30}, {34, 34, 40, 45, 55}, 30),
        lineSpeed({0, 1.9, 2, 4, 4.1, 11, 97}, {45, 45, 45, 50, 50, 60, 157}, 30),
        lineSpeed({0, 1.9, 2, 6, 10, 90}, {60, 60, 60, 60, 70, 214}, 30),
        lineSpeed({0, 2, 2.1, 3, 7, 90}, {90, 90, 90, 90, 90, 279}, 30),
    };
    EXPECT_EQ(shifts[0].from, 0);
    EXPECT_EQ(shifts[0].to, 1);
    EXPECT_EQ(shifts[0].startStep, 0);
    EXPECT_EQ(shifts[0].shiftType, 4);
    EXPECT_EQ(shifts[0].flagSteps, kFlagStepsOutOfNeutral);
    for (int16_t gear = 2; gear <= 7; ++gear) {
        const ObservedShift& s = shifts[gear - 1];
        EXPECT_EQ(s.from, gear - 1);
        EXPECT_EQ(s.to, gear);
        EXPECT_EQ(s.shiftType, 1);
        EXPECT_EQ(s.flagSteps, kFlagStepsOfASynchronisedShift) << "to " << gear;
        EXPECT_EQ(s.firstSyncStep, kFirstSyncStep) << "to " << gear;
        // The target follows the schedule in the step in which the speed reaches the up line.
        const double kmhAtStart = 3.6 * 0.01 * s.startStep;
        EXPECT_NEAR(kmhAtStart, upLineKmh[gear], 0.05) << "to " << gear;
        // The clutch phase completes within the shift; afterwards only the new gear's clutch carries torque.
        float maxProgress = 0.0F;
        for (int j = s.startStep; j < s.startStep + s.flagSteps; ++j) {
            maxProgress = std::fmax(maxProgress, drive.log[j].clutchPhaseProgress);
        }
        EXPECT_GE(maxProgress, 1.0F) << "to " << gear;
        const StepRecord& after = drive.log[s.startStep + s.flagSteps];
        const int column = gear % 2 == 1 ? 0 : 1;
        EXPECT_GT(after.clutchTorques[column], 0.0F) << "to " << gear;
        EXPECT_EQ(after.clutchTorques[1 - column], 0.0F) << "to " << gear;
        // Before the shift only the engaged gear's actuator is still commanded.
        const StepRecord& before = drive.log[s.startStep - 1];
        for (int k = 0; k < 8; ++k) EXPECT_EQ(before.commands[k], k == gear - 1 ? 100.0F : 0.0F) << gear << "/" << k;
    }
    const StepRecord& last = drive.log.back();
    EXPECT_EQ(last.targetGear, 7);
    EXPECT_FALSE(last.flagShift);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(last.commands[k], k == 7 ? 100.0F : 0.0F) << k;
    EXPECT_EQ(drive.unit.ports.clutchTorques[1], 0.0F);
    EXPECT_GT(drive.unit.ports.clutchTorques[0], 0.0F);  // gear 7 runs on clutch column 0
}

Drive cruiseInFifth() {
    Drive drive = accelerateTo(90.0F, 30.0F);
    EXPECT_EQ(drive.log.back().targetGear, 5);
    EXPECT_FALSE(drive.log.back().flagShift);
    return drive;
}

TEST(DriveScenario, UpshiftInertiaPhaseReducesTheEngineTorque) {
    Drive drive;
    drive.inputShaft = InputShaft::inertiaPhase;
    float v = 0.0F;
    while (drive.log.empty() || drive.log.back().targetGear < 2) {
        drive.step({v, 30.0F});
        v += 0.01F;
    }
    const int start = drive.lastIndex();
    drive.hold({v, 30.0F}, 250);
    const std::vector<ObservedShift> shifts = shiftsIn(drive.log);
    const ObservedShift& up = shifts.back();
    ASSERT_EQ(up.to, 2);
    ASSERT_EQ(up.startStep, start);
    ASSERT_GT(up.flagSteps, kFlagStepsOfASynchronisedShift);  // synchronised only after the inertia phase
    ASSERT_LT(up.flagSteps, 200);                             // well before the time-out

    // The latch sets in the first step with the clutch phase complete and ends in the first step in
    // which the input shaft has come down to within 200 rpm (the 1-2 window) above the sync speed.
    int setStep = -1;
    int endStep = -1;
    for (int j = start; j < start + up.flagSteps; ++j) {
        const StepRecord& r = drive.log[j];
        if (setStep < 0 && r.clutchPhaseProgress >= 1.0F) setStep = j;
        if (setStep >= 0 && endStep < 0 && r.targetSyncSpeed + 200.0F > r.inputSpeedRpm) endStep = j;
    }
    ASSERT_GT(setStep, start);
    ASSERT_GT(endStep, setStep);
    const StepRecord& first = drive.log[start];
    const float delta = first.shiftSpeedDelta;
    const float raw = ((delta / 60.0F * 2.0F * 3.141592F) / (500.0F / 1000.0F)) * 0.2F;
    const float reducedLimit = 60.0F - std::fmin(0.8F * raw, 60.0F);
    for (int j = start; j < static_cast<int>(drive.log.size()); ++j) {
        const bool active = j >= setStep && j < endStep;
        EXPECT_EQ(drive.log[j].torqueReductionActive, active) << "step " << j - start;
        EXPECT_EQ(drive.log[j].engineTorqueUpperLimit, active ? reducedLimit : 1000.0F) << "step " << j - start;
    }
    EXPECT_LT(reducedLimit, 60.0F);
}

TEST(DriveScenario, LoadedDownshiftSkipsGearsAfterTheDelay) {
    Drive drive = cruiseInFifth();
    const int kickdown = drive.lastIndex() + 1;
    drive.hold({30.0F / 3.6F, 80.0F}, 200);  // pedal 80: schedule 2, under load
    const std::vector<ObservedShift> shifts = shiftsIn(drive.log);
    const ObservedShift& skip = shifts.back();
    EXPECT_EQ(drive.log[kickdown].scheduleGear, 2);
    EXPECT_EQ(skip.from, 5);
    EXPECT_EQ(skip.to, 2);
    EXPECT_EQ(skip.startStep, kickdown + kDownshiftDelaySteps);
    EXPECT_EQ(skip.shiftType, 3);
    EXPECT_EQ(skip.flagSteps, kFlagStepsOfASynchronisedShift);
    EXPECT_EQ(drive.log.back().targetGear, 2);
    EXPECT_FALSE(drive.log.back().flagShift);
    EXPECT_EQ(drive.log.back().commands[2], 100.0F);
    EXPECT_EQ(drive.log.back().commands[5], 0.0F);
}

TEST(DriveScenario, UnloadedDownshiftsStepOneGearAtATime) {
    Drive drive = cruiseInFifth();
    const int coast = drive.lastIndex() + 1;
    drive.hold({15.0F / 3.6F, 0.0F}, 300);  // pedal released, no engine torque: schedule 2
    const std::vector<ObservedShift> shifts = shiftsIn(drive.log);
    ASSERT_GE(shifts.size(), 3U);
    const ObservedShift* down = &shifts[shifts.size() - 3];
    for (int16_t gear = 4; gear >= 2; --gear, ++down) {
        EXPECT_EQ(down->from, gear + 1);
        EXPECT_EQ(down->to, gear);
        EXPECT_EQ(down->shiftType, 2);
        EXPECT_EQ(down->flagSteps, kFlagStepsOfASynchronisedShift) << "to " << gear;
        // At once for the first gear, then one step after the previous shift has ended.
        EXPECT_EQ(down->startStep, coast + (4 - gear) * (kFlagStepsOfASynchronisedShift + 1)) << "to " << gear;
    }
    EXPECT_EQ(drive.log.back().targetGear, 2);
}

TEST(DriveScenario, SelectorNeutralAndReverseActAtOnce) {
    Drive drive = accelerateTo(50.0F, 30.0F);
    ASSERT_EQ(drive.log.back().targetGear, 3);
    const float v = 50.0F / 3.6F;

    drive.step({v, 30.0F, 0});
    EXPECT_EQ(drive.log.back().targetGear, 0);
    drive.hold({v, 30.0F, 0}, 200);
    EXPECT_EQ(drive.log.back().targetGear, 0);
    EXPECT_EQ(drive.unit.rtb().oddSideGear, 0);
    EXPECT_EQ(drive.unit.rtb().evenSideGear, 0);
    for (float c : drive.log.back().commands) EXPECT_EQ(c, 0.0F);
    EXPECT_EQ(drive.unit.ports.gearRatioOutput, 0.0F);

    drive.hold({0.0F, 0.0F, 0}, 100);
    drive.step({0.0F, 10.0F, -1});
    EXPECT_EQ(drive.log.back().targetGear, 11);
    EXPECT_EQ(drive.log.back().scheduleGear, 11);
    EXPECT_EQ(drive.unit.ports.gearRatioOutput, -12.806557F);
    drive.hold({-1.0F, 10.0F, -1}, 200);
    EXPECT_EQ(drive.log.back().targetGear, 11);
    EXPECT_FALSE(drive.log.back().flagShift);
    EXPECT_GT(drive.unit.ports.clutchTorques[1], 0.0F);  // reverse runs on clutch column 1

    drive.step({0.0F, 10.0F, 1});
    EXPECT_EQ(drive.log.back().targetGear, 1);  // from reverse straight to the schedule gear
}

TEST(DriveScenario, TenMinutesOfVaryingDrivingStayFinite) {
    Drive drive;
    drive.log.reserve(60000);
    for (int i = 0; i < 60000; ++i) {
        const double t = i * kStepSeconds;
        DriverInput d{};
        d.vehicleSpeed = static_cast<float>(std::fmax(0.0, 18.0 + 14.0 * std::sin(t / 23.0) + 8.0 * std::sin(t / 3.7)));
        d.pedal = static_cast<float>(std::fmin(100.0, std::fmax(0.0, 45.0 + 50.0 * std::sin(t / 7.3))));
        const int minute = i / 6000;
        const int secondInMinute = (i / 100) % 60;
        if (secondInMinute < 2 && minute % 3 == 1) d.selector = 0;
        if (secondInMinute < 2 && minute % 3 == 2) d.selector = -1;
        d.reset = (i % 7919) == 0;
        drive.step(d);
        for (float out : drive.unit.ports.singleOutputs()) {
            ASSERT_TRUE(std::isfinite(out)) << "step " << i;
        }
        ASSERT_EQ(drive.unit.ports.engineTorqueLowerLimit, -1000.0F);
        ASSERT_EQ(drive.unit.ports.fixedSpeedOutput, -104.71975708007812F);
        ASSERT_GE(drive.unit.rtb().targetGear, 0);
        ASSERT_LE(drive.unit.rtb().targetGear, 11);
    }
    EXPECT_GT(shiftsIn(drive.log).size(), 50U);
}

}  // namespace
}  // namespace tcu::control::testing
