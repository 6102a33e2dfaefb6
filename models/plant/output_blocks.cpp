#include "output_blocks.h"

namespace plant::outputs {
namespace {

// The needle-bearing load maps are read at fixed loads.
constexpr double kNeedleLoad = 1000.0;
// State 4 in thousandths is the first axis of the seal-ring maps.
constexpr double kSealRingAxisScale = 0.001;
// Share of an estimated speed derivative in the torque at that speed.
constexpr double kSpeedRateShare = 0.01;

constexpr double k21Over61 = geometry::kGearRatio[kGear3];
constexpr double k37Over43 = geometry::kGearRatio[kGear6];
constexpr double k47Over44 = geometry::kGearRatio[kGear7];
constexpr double kMinus61Over189 = -geometry::kGearRatio[kGear8];

}  // namespace

void outputBlock1(double /*t*/, double* x, double* /*der*/, OutputScratch& work) {
    const Reals r{x};
    work[slot::kHeldViscosity] = r[kViscosity];
    work[slot::kOutputSideSpeed] = r[kOutputSideSpeed];
}

void outputBlock2(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[slot::kTaper5SpeedTerm] = lookup2D(r, kTaper5SpeedMap, work[slot::kHeldViscosity], work[slot::kOutputSideRpm]);
    work[slot::kStirringDFLoss] = lookup2D(r, kStirringDFLoss, work[slot::kOutputSideRpm], work[slot::kHeldViscosity]);
    work[slot::kOilSeal3Loss] = lookup1D(r, kOilSeal3Loss, work[slot::kOutputSideRpm]);
    work[slot::kOilSeal2Loss] = lookup1D(r, kOilSeal2Loss, work[slot::kOutputSideRpm]);
    work[slot::kEngineSideSpeed] = r[kEngineSideSpeed];
}

void outputBlock3(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[slot::kOilSeal1Loss] = lookup1D(r, kOilSeal1Loss, work[slot::kEngineSideRpm]);
    work[slot::kTaper6SpeedTerm] = lookup2D(r, kTaper6SpeedMap, work[slot::kHeldViscosity], work[slot::kOutputSideRpm]);
    work[slot::kThrustNeedle1LoadTerm] = lookup2D(r, kThrustNeedle1LoadMap, kNeedleLoad, kNeedleLoad);
    work[slot::kRadialNeedle1LoadTerm] = lookup2D(r, kRadialNeedle1LoadMap, kNeedleLoad, kNeedleLoad);
}

void outputBlock4(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[slot::kTaper5LoadTerm] =
        lookup2D(r, kTaper5LoadMap, work[slot::kTaper5RadialMagnitude], work[slot::kTaper5AxialMagnitude]);
    work[slot::kSealRingAxis] = kSealRingAxisScale * r[var::sealRingInputLag];
    work[slot::kSealRing1Loss] = lookup2D(r, kSealRing1Loss, work[slot::kSealRingAxis], work[slot::kEngineSideRpm]);
    work[slot::kSealRing2Loss] = lookup2D(r, kSealRing2Loss, work[slot::kSealRingAxis], work[slot::kEngineSideRpm]);
    work[slot::kRadialNeedle1SpeedTerm] =
        lookup2D(r, kRadialNeedle1SpeedMap, work[slot::kHeldViscosity], work[slot::kEngineSideRpm]);
    work[slot::kThrustNeedle1SpeedTerm] =
        lookup2D(r, kThrustNeedle1SpeedMap, work[slot::kHeldViscosity], work[slot::kEngineSideRpm]);
}

void outputBlock5(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[slot::kOutputSideSignedRpm] = kRpmPerRadPerSecond * work[slot::kOutputSideSpeed];
    work[slot::kLowerShaftRatio] = kLowerShaftRatio;
    work[slot::kUpperShaftRatio] = kUpperShaftRatio;
    r[var::outputSideTorque] =
        work[slot::kUpperShaftRatio] * (r[var::gear_wLoss9::meshTorque] + r[var::gear_wLoss9LossLag]) +
        work[slot::kLowerShaftRatio] * (r[var::gear_wLoss10::meshTorque] + r[var::gear_wLoss10LossLag]) +
        work[slot::kStirringDFLoss] * lookup1D(r, kStirringDFDirection, work[slot::kOutputSideSpeed]) +
        work[slot::kOilSeal3Loss] * lookup1D(r, kOilSeal3Direction, work[slot::kOutputSideSpeed]) +
        work[slot::kOilSeal2Loss] * lookup1D(r, kOilSeal2Direction, work[slot::kOutputSideSpeed]) +
        (work[slot::kTaper6SpeedTerm] + work[slot::kTaper6LoadTerm]) *
            lookup1D(r, kTaper6Direction, work[slot::kOutputSideSignedRpm]) +
        (work[slot::kTaper5SpeedTerm] + work[slot::kTaper5LoadTerm]) *
            lookup1D(r, kTaper5Direction, work[slot::kOutputSideSignedRpm]) -
        kSpeedRateShare * r[kOutputSideSpeedRate];
    r[var::engineSideTorque] =
        work[slot::kStirringIP1Loss] * lookup1D(r, kStirringIP1Direction, work[slot::kEngineSideSpeed]) +
        work[slot::kOilSeal1Loss] * lookup1D(r, kOilSeal1Direction, work[slot::kEngineSideSpeed]) +
        work[slot::kSealRing2Loss] * lookup1D(r, kSealRing2Direction, work[slot::kEngineSideSpeed]) +
        work[slot::kSealRing1Loss] * lookup1D(r, kSealRing1Direction, work[slot::kEngineSideSpeed]) +
        (work[slot::kThrustNeedle1LoadTerm] + work[slot::kThrustNeedle1SpeedTerm]) *
            lookup1D(r, kThrustNeedle1Direction, work[slot::kEngineSideSpeed]) +
        (work[slot::kRadialNeedle1LoadTerm] + work[slot::kRadialNeedle1SpeedTerm]) *
            lookup1D(r, kRadialNeedle1Direction, kRpmPerRadPerSecond * work[slot::kEngineSideSpeed]) -
        r[var::bRG_Angular1::torque] - r[var::bRG_RadialNeedle6::torque] - r[var::bRG_RadialNeedle7::torque] -
        r[var::gear_wLoss11::meshTorque] - r[var::inputShaft1TorqueSum] - r[var::inputShaft2ClutchSideTorque] -
        kSpeedRateShare * r[kEngineSideSpeedRate];
    r[var::engineSideSpeedOut1] = work[slot::kEngineSideSpeed];
    r[var::engineSideSpeedOut2] = work[slot::kEngineSideSpeed];
    r[var::outputSideSpeedOut] = work[slot::kOutputSideSpeed];
    r[var::spareOutput1] = 0;
    work[slot::kNeedleRatio] = k7Over27;
    work[slot::kLowerShaftSpeed] = work[slot::kLowerShaftRatio] * work[slot::kOutputSideSpeed];
    r[var::needleBearingSpeed1] = work[slot::kNeedleRatio] * r[var::inputShaft2W] - work[slot::kLowerShaftSpeed];
    work[slot::kNeedleRatio] = k7Over17;
}

// Each relative speed is ratio × state − factor × output-side speed, the second product taken from the work
// area: 62/15 × speed from slot::kLowerShaftSpeed (outputBlock5), 31/13 × speed from slot::kUpperShaftSpeed.
void outputBlock6(double* x, OutputScratch& work) {
    const Reals r{x};
    r[var::needleBearingSpeed2] = work[slot::kNeedleRatio] * r[var::inputShaft1W] - work[slot::kLowerShaftSpeed];
    work[slot::kNeedleRatio] = k21Over61;
    work[slot::kUpperShaftSpeed] = work[slot::kUpperShaftRatio] * work[slot::kOutputSideSpeed];
    r[var::needleBearingSpeed3] = work[slot::kNeedleRatio] * r[var::inputShaft2W] - work[slot::kUpperShaftSpeed];
    work[slot::kNeedleRatio] = k37Over44;
    r[var::needleBearingSpeed4] = work[slot::kNeedleRatio] * r[var::inputShaft1W] - work[slot::kLowerShaftSpeed];
    work[slot::kNeedleRatio] = k47Over41;
    r[var::needleBearingSpeed5] = work[slot::kNeedleRatio] * r[var::inputShaft2W] - work[slot::kLowerShaftSpeed];
    work[slot::kNeedleRatio] = k37Over43;
    r[var::needleBearingSpeed6] = work[slot::kNeedleRatio] * r[var::inputShaft1W] - work[slot::kUpperShaftSpeed];
    work[slot::kNeedleRatio] = k47Over44;
    r[var::needleBearingSpeed7] = work[slot::kNeedleRatio] * r[var::inputShaft2W] - work[slot::kUpperShaftSpeed];
    r[var::spareOutput2] = 0;
    work[slot::kNeedleRatio] = kMinus61Over189;
    r[var::needleBearingSpeed8] = work[slot::kNeedleRatio] * r[var::inputShaft1W] - work[slot::kUpperShaftSpeed];
}

}  // namespace plant::outputs
