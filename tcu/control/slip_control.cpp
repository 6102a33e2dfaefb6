// Starting-device slip control: whether the starting device stays open (output 12), the slip target
// from the per-gear slip maps, the capacity torque and the corrected starting-clutch torque.
#include "control_math.h"
#include "stages.h"

namespace tcu::control {

namespace {

constexpr uint32_t kSlipAxisLastIndex = 8;
constexpr uint32_t kSlipMapMaxIndex[2] = {8, 8};
constexpr uint32_t kSlipMapStride = 9;
constexpr uint32_t kCapacityLastIndex = 20;
constexpr uint32_t kSlipErrorLastIndex = 4;
constexpr float kMinimumTargetEngineSpeed = 100.0F;
constexpr float kCapacityScale = 1000000.0F;

struct SlipMapSet {
    const float* speedBreakpoints;
    const float* speedIndex;
    const float* torqueBreakpoints;
    const float* torqueIndex;
    const float* map;
};

// Chosen by the gear's value; no table is indexed by the gear itself.
SlipMapSet slipMapSetOf(const TcuCalibration& c, int16_t gear) {
    switch (gear) {
        case 1:
        case kReverseSlot:
            return {c.slipSpeedBreakpointsGear1.data(), c.slipSpeedIndexGear1.data(),
                    c.slipTorqueBreakpointsGear1.data(), c.slipTorqueIndexGear1.data(), c.slipMapGear1.data()};
        case 2:
            return {c.slipSpeedBreakpointsGear2.data(), c.slipSpeedIndexGear2.data(),
                    c.slipTorqueBreakpointsGear2.data(), c.slipTorqueIndexGear2.data(), c.slipMapGear2.data()};
        case 3:
            return {c.slipSpeedBreakpointsGear3.data(), c.slipSpeedIndexGear3.data(),
                    c.slipTorqueBreakpointsGear3.data(), c.slipTorqueIndexGear3.data(), c.slipMapGear3.data()};
        case 4:
            return {c.slipSpeedBreakpointsGear4.data(), c.slipSpeedIndexGear4.data(),
                    c.slipTorqueBreakpointsGear4.data(), c.slipTorqueIndexGear4.data(), c.slipMapGear4.data()};
        case 5:
            return {c.slipSpeedBreakpointsGear5.data(), c.slipSpeedIndexGear5.data(),
                    c.slipTorqueBreakpointsGear5.data(), c.slipTorqueIndexGear5.data(), c.slipMapGear5.data()};
        case 6:
            return {c.slipSpeedBreakpointsGear6.data(), c.slipSpeedIndexGear6.data(),
                    c.slipTorqueBreakpointsGear6.data(), c.slipTorqueIndexGear6.data(), c.slipMapGear6.data()};
        case 7:
            return {c.slipSpeedBreakpointsGear7.data(), c.slipSpeedIndexGear7.data(),
                    c.slipTorqueBreakpointsGear7.data(), c.slipTorqueIndexGear7.data(), c.slipMapGear7.data()};
        case 8:
            return {c.slipSpeedBreakpointsGear8.data(), c.slipSpeedIndexGear8.data(),
                    c.slipTorqueBreakpointsGear8.data(), c.slipTorqueIndexGear8.data(), c.slipMapGear8.data()};
        case 9:
            return {c.slipSpeedBreakpointsGear9.data(), c.slipSpeedIndexGear9.data(),
                    c.slipTorqueBreakpointsGear9.data(), c.slipTorqueIndexGear9.data(), c.slipMapGear9.data()};
        default:
            return {c.slipSpeedBreakpointsDefault.data(), c.slipSpeedIndexDefault.data(),
                    c.slipTorqueBreakpointsDefault.data(), c.slipTorqueIndexDefault.data(), c.slipMapDefault.data()};
    }
}

// Engine torque left for the driveline when engine and vehicle accelerate together through the
// previous gear ratio.
float drivelineTorqueOf(const StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const float engineTorque = ctx.in.engineTorque;
    const float scaledRatio = cal.ratioScale * ctx.prev.gearRatio;
    float acceleration = 0.0F;
    if (!(scaledRatio == 0.0F)) {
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
    const SlipMapSet set = slipMapSetOf(cal, prevTarget);
    const float torqueIndex = lookup1DClipEnd(engineTorque, set.torqueBreakpoints, set.torqueIndex, kSlipAxisLastIndex);
    const float speedIndex = lookup1DClipEnd(prevSyncSpeed, set.speedBreakpoints, set.speedIndex, kSlipAxisLastIndex);
    float mapSlip =
        lookup2D(torqueIndex, speedIndex, set.torqueIndex, set.speedIndex, set.map, kSlipMapMaxIndex, kSlipMapStride);
    mapSlip = engineTorque > 0.0F ? muSingleScalarMax(mapSlip, 0.0F) : muSingleScalarMin(mapSlip, 0.0F);
    return muSingleScalarMax(minEngineSpeedRpm - prevSyncSpeed, mapSlip);
}

void computeStartingDeviceOpen(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const InputValues& in = ctx.in;
    StepValues& v = ctx.values;

    v.slipPrevTarget = wrapToInt16(ctx.prev.slipTargetGear);
    v.slipPrevSyncSpeed = ctx.prev.slipSyncSpeed;
    v.minClutchTorque = v.slipPrevTarget == 0 ? 0.0F : cal.minimumClutchTorque;
    v.minEngineSpeedRpm = in.minimumEngineSpeed * kRadPerSecToRpm;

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
    const bool steadyGear = prevTarget == prevTarget2 && !ctx.prev.flagShift;
    const float slipTarget = slipTargetFor(cal, prevTarget, ctx.in.engineTorque, prevSyncSpeed, v.minEngineSpeedRpm);

    rtb.converterTorque =
        steadyGear ? converterTorqueAt(cal, prevSyncSpeed, slipTarget + prevSyncSpeed) : ctx.prev.converterTorque;
    v.startClutchBaseTorque = startClutchBaseTorqueOf(drivelineTorque, rtb.converterTorque);

    const float actualSlip = v.engineSpeedRpm - prevSyncSpeed;
    if (v.startingDeviceOpen != 0) {
        rtb.slipCorrectionTorque = 0.0F;
    } else if (!steadyGear) {
        rtb.slipCorrectionTorque = ctx.prev.slipCorrectionTorque;
    } else {
        const float correction = lookup1DClipEnd(actualSlip - slipTarget, cal.slipErrorBreakpoints.data(),
                                                 cal.slipCorrection.data(), kSlipErrorLastIndex);
        rtb.slipCorrectionTorque = actualSlip > 0.0F ? correction : -1.0F * correction;
    }
    v.startClutchTorque = muSingleScalarMax(rtb.slipCorrectionTorque + v.startClutchBaseTorque, 0.0F);
}

}  // namespace tcu::control
