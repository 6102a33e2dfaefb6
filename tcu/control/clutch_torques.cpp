// Clutch torques (output 0) and, after the gear actuator commands, the engine torque limits with the
// upshift torque reduction (outputs 7 and 8), the constant speed output 9, the starting-device torque
// (output 10) and the shift timer.
#include "control_math.h"
#include "gear_elements.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr float kTorqueLimit = 1000.0F;
constexpr float kRpmToRadPerSec = 0.10471976F;  // pi / 30
constexpr float kFixedSpeedRpm = -1000.0F;
// Scales the square of the engine speed: a capacity factor of 100 at 2000 rpm gives 100 * 2000 *
// 2000 / 1000000 = 400.
constexpr float kCapacityScale = 1000000.0F;
// The lookups take the index of the last point, not the number of points, so this curve has 21 and
// the reduction windows have 5.
constexpr uint32_t kCapacityLastIndex = 20;
constexpr uint32_t kReductionWindowLastIndex = 4;

struct ColumnTorques {
    float column[2];
};

ColumnTorques shiftingColumnTorques(const StepContext& ctx, int16_t targetRow, int16_t sourceRow, bool open) {
    const TcuCalibration& cal = ctx.cal;
    const TcuRtb& rtb = ctx.rtb;
    const StepValues& v = ctx.values;

    // The same helper serves both directions: what the target gear takes up over the source gear
    // is oncoming, and with the gears swapped it is offgoing. A negative number means no clutch.
    const int16_t oncomingClutch = elementsTakenUp(sourceRow, targetRow).highest;
    const int16_t offgoingClutch = elementsTakenUp(targetRow, sourceRow).highest;

    float oncomingTorque = 0.0F;
    if (oncomingClutch >= 0) {
        // If the target gear uses this clutch while the starting device is open, only the minimum
        // torque is asked for; otherwise the input torque plus the shift inertia, but no less than
        // the calibrated minimum.
        const bool startsFromOpenDevice =
            gearElementCodes.entry[targetRow][clampElementColumn(oncomingClutch)] == kElementCodeInUse &&
            v.startingDeviceOpen == onValueByte(cal);
        oncomingTorque = startsFromOpenDevice
                             ? v.minClutchTorque
                             : muSingleScalarMax(rtb.shiftInertiaTorque + v.inputTorqueAbs, cal.minOncomingTorque);
    }
    // The oncoming clutch takes over in proportion to the clutch phase.
    oncomingTorque = muSingleScalarMin(
        oncomingTorque,
        rtb.clutchPhaseProgress * muSingleScalarMax(v.inputTorqueAbs, static_cast<float>(cal.minTorqueBasis)));

    // For a clutch that is in use but not part of the change. It uses the oncoming torque after
    // its limit by phase, so it rises along with the handover.
    const float slipClutchTorque = open ? v.minClutchTorque : muSingleScalarMax(oncomingTorque, v.startClutchTorque);
    // Once the target gear is actuated, the offgoing clutch carries what the oncoming one doesn't.
    // With input torque 200, inertia torque 30 and phase 0.25, the oncoming 230 is limited to 50
    // and 150 remains here; at phase 1 nothing remains. Before that it holds the full input torque
    // plus the downshift inertia.
    const float offgoingTorque = rtb.actuatedGear == rtb.targetGear
                                     ? muSingleScalarMax(v.inputTorqueAbs - oncomingTorque, 0.0F)
                                     : muSingleScalarMax(rtb.downshiftInertiaTorque + v.inputTorqueAbs, 0.0F);

    const int16_t codes[2] = {v.clutch1Code, v.clutch2Code};
    ColumnTorques torques{};
    // The order of the tests matters: a changing clutch takes its handover torque even if its code
    // says it is in use.
    for (int16_t c = 0; c < 2; ++c) {
        if (oncomingClutch == c) {
            torques.column[c] = oncomingTorque;
        } else if (offgoingClutch == c) {
            torques.column[c] = offgoingTorque;
        } else if (codes[c] == kElementCodeInUse) {
            torques.column[c] = slipClutchTorque;
        } else {
            torques.column[c] = 0.0F;
        }
    }
    return torques;
}

// Without a shift there is no handover, so each clutch in use gets the same torque and the others
// get zero.
ColumnTorques steadyColumnTorques(const StepContext& ctx, bool open) {
    const StepValues& v = ctx.values;
    const float slipClutchTorque = open ? v.minClutchTorque : muSingleScalarMax(v.minClutchTorque, v.startClutchTorque);
    return {{v.clutch1Code == kElementCodeInUse ? slipClutchTorque : 0.0F,
             v.clutch2Code == kElementCodeInUse ? slipClutchTorque : 0.0F}};
}

using WindowCurve = std::array<float, kReductionWindowLastIndex + 1> TcuCalibration::*;

// Member pointers name the curves without tying the table to one calibration; the values are read
// from the calibration of the current step.
struct ReductionWindowCurve {
    WindowCurve breakpoints;
    WindowCurve window;
};

// The window of the upshift from each source gear to the next, indexed by source gear (1 to 8 have one).
constexpr ReductionWindowCurve kUpshiftWindows[kGearSlots] = {
    {},
    {&TcuCalibration::reductionWindowBreakpoints12, &TcuCalibration::reductionWindow12},
    {&TcuCalibration::reductionWindowBreakpoints23, &TcuCalibration::reductionWindow23},
    {&TcuCalibration::reductionWindowBreakpoints34, &TcuCalibration::reductionWindow34},
    {&TcuCalibration::reductionWindowBreakpoints45, &TcuCalibration::reductionWindow45},
    {&TcuCalibration::reductionWindowBreakpoints56, &TcuCalibration::reductionWindow56},
    {&TcuCalibration::reductionWindowBreakpoints67, &TcuCalibration::reductionWindow67},
    {&TcuCalibration::reductionWindowBreakpoints78, &TcuCalibration::reductionWindow78},
    {&TcuCalibration::reductionWindowBreakpoints89, &TcuCalibration::reductionWindow89},
    {},
    {},
    {},
};
constexpr ReductionWindowCurve kOtherWindow = {&TcuCalibration::reductionWindowBreakpointsOther,
                                               &TcuCalibration::reductionWindowOther};

// Chosen by the unclamped pair: a gear pair outside the table takes the window of every other pair.
const ReductionWindowCurve& reductionWindowCurveOf(int16_t source, int16_t target) {
    // The range test protects the table index. Gear 3 to 4 finds its own window, while 3 to 5, 4
    // to 3 and 9 to 10 end at kOtherWindow, the last because its entry is empty.
    if (target == source + 1 && source >= 0 && source < kGearSlots) {
        const ReductionWindowCurve& upshift = kUpshiftWindows[source];
        if (upshift.breakpoints != nullptr) return upshift;
    }
    return kOtherWindow;
}

// Works as a latch: it is set by the phase and shift type below, cleared by the end of the shift
// or by the speed test, and otherwise keeps the value of the previous step. With synchronous speed
// 1500 and window 100 it clears at an input speed of 1590 but not at 1700.
uint8_t torqueReductionActiveOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const TcuRtb& rtb = ctx.rtb;
    const ReductionWindowCurve& curve = reductionWindowCurveOf(rtb.sourceGear, rtb.targetGear);
    const float window = lookup1DClip(rtb.targetSyncSpeed, (cal.*curve.breakpoints).data(), (cal.*curve.window).data(),
                                      kReductionWindowLastIndex);
    if (rtb.flag_shift == 0) return 0;
    // Ends once the input speed has come down to within the window above the synchronous speed.
    if (rtb.targetSyncSpeed + window > ctx.values.inputSpeedRpm) return 0;
    // Reached only after both clearing tests, so the reduction can't start when the speed is
    // already within the window.
    if (rtb.clutchPhaseProgress >= 1.0F && static_cast<float>(rtb.shiftType) == 1.0F) return onValueByte(cal);
    return ctx.prev.torqueReductionActive;
}

}  // namespace

void computeClutchTorques(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const int16_t targetRow = targetGearRow(ctx.rtb);
    const int16_t sourceRow = clampGearSlot(ctx.rtb.sourceGear);
    const bool open = ctx.values.startingDeviceOpen != 0;

    const ColumnTorques torques = ctx.rtb.flag_shift != 0 ? shiftingColumnTorques(ctx, targetRow, sourceRow, open)
                                                          : steadyColumnTorques(ctx, open);
    for (int c = 0; c < 2; ++c) {
        // The larger factor of the two gears applies, so a clutch used by either keeps its full
        // factor during the change: 1.0 and 1.2 turn 150 into 180.
        const float factor =
            muSingleScalarMax(clutchTorqueFactor(cal, targetRow, c), clutchTorqueFactor(cal, sourceRow, c));
        ctx.out.clutchTorques[c] = factor * torques.column[c];
    }
}

void computeTorqueLimits(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const InputValues& in = ctx.in;
    TcuRtb& rtb = ctx.rtb;
    const StepValues& v = ctx.values;
    const TcuStepOutputs& out = ctx.out;

    *out.fixedSpeedOutput = kRpmToRadPerSec * kFixedSpeedRpm;

    // Has to be set before the upper limit, which reads it: while active, engine torque 250 with
    // reduction 60 gives 190, otherwise the limit is 1000.
    rtb.torqueReductionActive = torqueReductionActiveOf(ctx);
    *out.engineTorqueUpperLimit =
        rtb.torqueReductionActive == onValueByte(cal) ? in.engineTorque - v.upshiftTorqueReduction : kTorqueLimit;
    *out.engineTorqueLowerLimit = -kTorqueLimit;

    // Added to the speed-dependent torque, so the output doesn't fall to zero with the engine
    // speed unless this share is zero.
    const float deviceShare = v.startingDeviceOpen != 0 ? v.minClutchTorque : v.startClutchBaseTorque;
    *out.startingDeviceTorque = lookup1DClip(v.speedRatio, cal.capacitySpeedRatioBreakpoints.data(),
                                             cal.capacityFactor.data(), kCapacityLastIndex) *
                                    v.engineSpeedRpm * v.engineSpeedRpm / kCapacityScale +
                                deviceShare;

    // Adds one step period for each step of a running shift, so 40 becomes 50 with a period of 10,
    // and restarts at zero once the target gear is reached.
    rtb.shiftTimer =
        (rtb.targetGear == v.currentGear || rtb.flag_shift == 0) ? 0.0F : cal.stepPeriodMs + v.shiftTimerPrev;
}

}  // namespace tcu::control
