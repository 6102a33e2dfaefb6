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
    work[0] = r[kViscosity];
    work[1] = r[kOutputSideSpeed];
}

void outputBlock2(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[3] = lookup2D(r, kTaper5SpeedMap, work[0], work[2]);
    work[4] = lookup2D(r, kStirringDFLoss, work[2], work[0]);
    work[5] = lookup1D(r, kOilSeal3Loss, work[2]);
    work[6] = lookup1D(r, kOilSeal2Loss, work[2]);
    work[7] = r[kEngineSideSpeed];
}

void outputBlock3(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[11] = lookup1D(r, kOilSeal1Loss, work[8]);
    work[2] = lookup2D(r, kTaper6SpeedMap, work[0], work[2]);
    work[12] = lookup2D(r, kThrustNeedle1LoadMap, kNeedleLoad, kNeedleLoad);
    work[13] = lookup2D(r, kRadialNeedle1LoadMap, kNeedleLoad, kNeedleLoad);
}

void outputBlock4(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[15] = lookup2D(r, kTaper5LoadMap, work[15], work[16]);
    work[16] = kSealRingAxisScale * r[var::sealRingInputLag];
    work[17] = lookup2D(r, kSealRing1Loss, work[16], work[8]);
    work[16] = lookup2D(r, kSealRing2Loss, work[16], work[8]);
    work[18] = lookup2D(r, kRadialNeedle1SpeedMap, work[0], work[8]);
    work[0] = lookup2D(r, kThrustNeedle1SpeedMap, work[0], work[8]);
}

void outputBlock5(double* x, OutputScratch& work) {
    using namespace table_id;
    const Reals r{x};
    work[8] = kRpmPerRadPerSecond * work[1];
    work[10] = kLowerShaftRatio;
    work[19] = kUpperShaftRatio;
    r[var::outputSideTorque] =
        work[19] * (r[var::gear_wLoss9::meshTorque] + r[var::gear_wLoss9LossLag]) +
        work[10] * (r[var::gear_wLoss10::meshTorque] + r[var::gear_wLoss10LossLag]) +
        work[4] * lookup1D(r, kStirringDFDirection, work[1]) + work[5] * lookup1D(r, kOilSeal3Direction, work[1]) +
        work[6] * lookup1D(r, kOilSeal2Direction, work[1]) +
        (work[2] + work[14]) * lookup1D(r, kTaper6Direction, work[8]) +
        (work[3] + work[15]) * lookup1D(r, kTaper5Direction, work[8]) - kSpeedRateShare * r[kOutputSideSpeedRate];
    r[var::engineSideTorque] =
        work[9] * lookup1D(r, kStirringIP1Direction, work[7]) + work[11] * lookup1D(r, kOilSeal1Direction, work[7]) +
        work[16] * lookup1D(r, kSealRing2Direction, work[7]) + work[17] * lookup1D(r, kSealRing1Direction, work[7]) +
        (work[12] + work[0]) * lookup1D(r, kThrustNeedle1Direction, work[7]) +
        (work[13] + work[18]) * lookup1D(r, kRadialNeedle1Direction, kRpmPerRadPerSecond * work[7]) -
        r[var::bRG_Angular1::torque] - r[var::bRG_RadialNeedle6::torque] - r[var::bRG_RadialNeedle7::torque] -
        r[var::gear_wLoss11::meshTorque] - r[var::inputShaft1TorqueSum] - r[var::inputShaft2ClutchSideTorque] -
        kSpeedRateShare * r[kEngineSideSpeedRate];
    r[var::engineSideSpeedOut1] = work[7];
    r[var::engineSideSpeedOut2] = work[7];
    r[var::outputSideSpeedOut] = work[1];
    r[var::spareOutput1] = 0;
    work[0] = k7Over27;
    work[2] = work[10] * work[1];
    r[var::needleBearingSpeed1] = work[0] * r[var::inputShaft2W] - work[2];
    work[0] = k7Over17;
}

// Each relative speed is ratio × state − factor × output-side speed, the second product taken from the work
// area: 62/15 × speed from work[2] (outputBlock5), 31/13 × speed from work[1].
void outputBlock6(double* x, OutputScratch& work) {
    const Reals r{x};
    r[var::needleBearingSpeed2] = work[0] * r[var::inputShaft1W] - work[2];
    work[0] = k21Over61;
    work[1] = work[19] * work[1];
    r[var::needleBearingSpeed3] = work[0] * r[var::inputShaft2W] - work[1];
    work[0] = k37Over44;
    r[var::needleBearingSpeed4] = work[0] * r[var::inputShaft1W] - work[2];
    work[0] = k47Over41;
    r[var::needleBearingSpeed5] = work[0] * r[var::inputShaft2W] - work[2];
    work[0] = k37Over43;
    r[var::needleBearingSpeed6] = work[0] * r[var::inputShaft1W] - work[1];
    work[0] = k47Over44;
    r[var::needleBearingSpeed7] = work[0] * r[var::inputShaft2W] - work[1];
    r[var::spareOutput2] = 0;
    work[0] = kMinus61Over189;
    r[var::needleBearingSpeed8] = work[0] * r[var::inputShaft1W] - work[1];
}

}  // namespace plant::outputs
