// Starting-device slip control: whether the starting device stays open (output 12), the slip target
// from the per-gear slip maps, the capacity torque and the corrected starting-clutch torque.
#include "control_math.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr uint32_t kSlipAxisLastIndex = 8;
constexpr uint32_t kSlipMapMaxIndex[2] = {8, 8};
// Map entry (j1, j2) lies at j1 + 9 * j2, so entry (2, 3) is element 2 + 27 = 29.
constexpr uint32_t kSlipMapStride = 9;
constexpr uint32_t kCapacityLastIndex = 20;
constexpr uint32_t kSlipErrorLastIndex = 4;
// At or below this speed in rpm the speed ratio is taken as 0, which also keeps a zero target out
// of the division.
constexpr float kMinimumTargetEngineSpeed = 100.0F;
constexpr float kCapacityScale = 1000000.0F;

using SlipAxis = std::array<float, kSlipAxisLastIndex + 1> TcuCalibration::*;
using SlipMap = std::array<float, (kSlipAxisLastIndex + 1) * kSlipMapStride> TcuCalibration::*;

// Names the calibration members of one slip map without holding values, so the table is a
// compile-time constant while lookups read the current calibration.
struct SlipMapSet {
    SlipAxis speedBreakpoints;
    SlipAxis speedIndex;
    SlipAxis torqueBreakpoints;
    SlipAxis torqueIndex;
    SlipMap map;
};

using Cal = TcuCalibration;
constexpr SlipMapSet kSlipMapsDefault = {&Cal::slipSpeedBreakpointsDefault, &Cal::slipSpeedIndexDefault,
                                         &Cal::slipTorqueBreakpointsDefault, &Cal::slipTorqueIndexDefault,
                                         &Cal::slipMapDefault};
constexpr SlipMapSet kSlipMapsGear1 = {&Cal::slipSpeedBreakpointsGear1, &Cal::slipSpeedIndexGear1,
                                       &Cal::slipTorqueBreakpointsGear1, &Cal::slipTorqueIndexGear1,
                                       &Cal::slipMapGear1};

// The set of each gear slot: 1 and reverse share gear 1's, neutral and slot 10 take the default one.
constexpr SlipMapSet kSlipMapSets[kGearSlots] = {
    kSlipMapsDefault,
    kSlipMapsGear1,
    {&Cal::slipSpeedBreakpointsGear2, &Cal::slipSpeedIndexGear2, &Cal::slipTorqueBreakpointsGear2,
     &Cal::slipTorqueIndexGear2, &Cal::slipMapGear2},
    {&Cal::slipSpeedBreakpointsGear3, &Cal::slipSpeedIndexGear3, &Cal::slipTorqueBreakpointsGear3,
     &Cal::slipTorqueIndexGear3, &Cal::slipMapGear3},
    {&Cal::slipSpeedBreakpointsGear4, &Cal::slipSpeedIndexGear4, &Cal::slipTorqueBreakpointsGear4,
     &Cal::slipTorqueIndexGear4, &Cal::slipMapGear4},
    {&Cal::slipSpeedBreakpointsGear5, &Cal::slipSpeedIndexGear5, &Cal::slipTorqueBreakpointsGear5,
     &Cal::slipTorqueIndexGear5, &Cal::slipMapGear5},
    {&Cal::slipSpeedBreakpointsGear6, &Cal::slipSpeedIndexGear6, &Cal::slipTorqueBreakpointsGear6,
     &Cal::slipTorqueIndexGear6, &Cal::slipMapGear6},
    {&Cal::slipSpeedBreakpointsGear7, &Cal::slipSpeedIndexGear7, &Cal::slipTorqueBreakpointsGear7,
     &Cal::slipTorqueIndexGear7, &Cal::slipMapGear7},
    {&Cal::slipSpeedBreakpointsGear8, &Cal::slipSpeedIndexGear8, &Cal::slipTorqueBreakpointsGear8,
     &Cal::slipTorqueIndexGear8, &Cal::slipMapGear8},
    {&Cal::slipSpeedBreakpointsGear9, &Cal::slipSpeedIndexGear9, &Cal::slipTorqueBreakpointsGear9,
     &Cal::slipTorqueIndexGear9, &Cal::slipMapGear9},
    kSlipMapsDefault,
    kSlipMapsGear1,
};

// Chosen by the gear's value, unclamped: a value outside the gear slots takes the default set.
const SlipMapSet& slipMapSetOf(int16_t gear) {
    if (gear < 0 || gear >= kGearSlots) return kSlipMapsDefault;
    return kSlipMapSets[gear];
}

// Engine torque left for the driveline when engine and vehicle accelerate together through the
// previous gear ratio.
float drivelineTorqueOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const float engineTorque = ctx.in.engineTorque;
    const float scaledRatio = cal.ratioScale * ctx.prev.gearRatio;
    float acceleration = 0.0F;
    // A ratio of 0 would divide by zero; acceleration then stays 0 and the full engine torque is
    // returned.
    if (!(scaledRatio == 0.0F)) {
        // The vehicle inertia is seen from the engine, so it is divided by the ratio squared. With
        // torque 200, vehicle inertia 100, ratio 10 and engine inertia 1 this is 200 / (1 + 1) =
        // 100, which leaves 200 - 1 * 100 = 100.
        acceleration = engineTorque / (ctx.rtb.vehicleInertia / (scaledRatio * scaledRatio) + cal.engineInertia);
    }
    return engineTorque - cal.engineInertia * acceleration;
}

float converterTorqueAt(const TcuCalibration& cal, float prevSyncSpeed, float targetEngineSpeed) {
    const float ratio = kMinimumTargetEngineSpeed >= targetEngineSpeed ? 0.0F : prevSyncSpeed / targetEngineSpeed;
    return lookup1DExtrap(ratio, cal.capacitySpeedRatioBreakpoints.data(), cal.capacityFactor.data(),
                          kCapacityLastIndex) *
           (targetEngineSpeed * targetEngineSpeed) / kCapacityScale;
}

// The starting clutch carries what the converter does not, given as a magnitude of at least 0.
// Driveline 200 and converter 150 leave 50, while 100 and 150 leave 0; in overrun, -50 and 30
// differ by -80 and give 80.
float startClutchBaseTorqueOf(float drivelineTorque, float converterTorque) {
    const float share = drivelineTorque - converterTorque;
    if (drivelineTorque >= 0.0F) {
        return muSingleScalarMax(share, 0.0F);
    }
    return -1.0F * muSingleScalarMin(share, 0.0F);
}

}  // namespace

float slipTargetFor(const TcuCalibration& cal, int16_t prevTarget, float engineTorque, float prevSyncSpeed,
                    float minEngineSpeedRpm) {
    const SlipMapSet& set = slipMapSetOf(prevTarget);
    // The index axes are used twice, as output of the breakpoint lookup and as axis of the map, so
    // both uses must take the same array.
    const float* torqueIndexAxis = (cal.*set.torqueIndex).data();
    const float* speedIndexAxis = (cal.*set.speedIndex).data();
    const float torqueIndex =
        lookup1DClipEnd(engineTorque, (cal.*set.torqueBreakpoints).data(), torqueIndexAxis, kSlipAxisLastIndex);
    const float speedIndex =
        lookup1DClipEnd(prevSyncSpeed, (cal.*set.speedBreakpoints).data(), speedIndexAxis, kSlipAxisLastIndex);
    float mapSlip = lookup2D(torqueIndex, speedIndex, torqueIndexAxis, speedIndexAxis, (cal.*set.map).data(),
                             kSlipMapMaxIndex, kSlipMapStride);
    // The map may only ask for slip in the direction of the torque: a negative entry counts as 0
    // under positive torque, a positive one as 0 at zero or negative torque.
    mapSlip = engineTorque > 0.0F ? muSingleScalarMax(mapSlip, 0.0F) : muSingleScalarMin(mapSlip, 0.0F);
    // Raises the slip until synchronous speed plus slip reaches the minimum engine speed: with
    // minimum 800, synchronous speed 600 and map slip 50 the target is 200, not 50.
    return muSingleScalarMax(minEngineSpeedRpm - prevSyncSpeed, mapSlip);
}

// Has to run before computeStartingDeviceTorque, which reads the previous target, synchronous
// speed, minimum engine speed and open flag stored here.
void computeStartingDeviceOpen(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const InputValues& in = ctx.in;
    StepValues& v = ctx.values;

    v.slipPrevTarget = wrapToInt16(ctx.prev.slipTargetGear);
    v.slipPrevSyncSpeed = ctx.prev.slipSyncSpeed;
    v.minClutchTorque = v.slipPrevTarget == 0 ? 0.0F : cal.minimumClutchTorque;
    v.minEngineSpeedRpm = in.minimumEngineSpeed * kRadPerSecToRpm;

    // Neutral and low vehicle speed each open the device alone; a synchronous speed below the
    // minimum engine speed opens it only while the pedal is under the threshold.
    const bool open = v.slipPrevTarget == 0 ||
                      (v.minEngineSpeedRpm > v.slipPrevSyncSpeed && cal.openPedalThreshold > in.pedalPosition) ||
                      cal.openVehicleSpeed > v.vehicleSpeedKmh;
    v.startingDeviceOpen = open ? 1 : 0;
    *ctx.out.startingDeviceOpen = open;
}

void computeStartingDeviceTorque(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    TcuRtb& rtb = ctx.rtb;
    StepValues& v = ctx.values;
    const int16_t prevTarget = v.slipPrevTarget;
    const float prevSyncSpeed = v.slipPrevSyncSpeed;

    const float drivelineTorque = drivelineTorqueOf(ctx);
    const int16_t prevTarget2 = wrapToInt16(ctx.prev.slipTargetGear2);
    // Right after a target change the two delayed targets differ: for 2 to 3 the next step sees 3
    // and 2, so converter torque and correction are held until both read 3 and the shift flag is
    // clear.
    const bool steadyGear = prevTarget == prevTarget2 && !ctx.prev.flagShift;
    const float slipTarget = slipTargetFor(cal, prevTarget, ctx.in.engineTorque, prevSyncSpeed, v.minEngineSpeedRpm);

    rtb.converterTorque =
        steadyGear ? converterTorqueAt(cal, prevSyncSpeed, slipTarget + prevSyncSpeed) : ctx.prev.converterTorque;
    v.startClutchBaseTorque = startClutchBaseTorqueOf(drivelineTorque, rtb.converterTorque);

    const float actualSlip = v.engineSpeedRpm - prevSyncSpeed;
    // Open is tested before the hold, so a shift with the device open still clears the correction
    // and closing starts from 0.
    if (v.startingDeviceOpen != 0) {
        rtb.slipCorrectionTorque = 0.0F;
    } else if (!steadyGear) {
        rtb.slipCorrectionTorque = ctx.prev.slipCorrectionTorque;
    } else {
        const float correction = lookup1DClipEnd(actualSlip - slipTarget, cal.slipErrorBreakpoints.data(),
                                                 cal.slipCorrection.data(), kSlipErrorLastIndex);
        // The clutch torque is a magnitude, so the sign turns in overrun: an error of 30 with a
        // table value of 20 adds 20 at slip 80 against 50, but takes 20 off at slip -20 against
        // -50.
        rtb.slipCorrectionTorque = actualSlip > 0.0F ? correction : -1.0F * correction;
    }
    v.startClutchTorque = muSingleScalarMax(rtb.slipCorrectionTorque + v.startClutchBaseTorque, 0.0F);
}

}  // namespace tcu::control
