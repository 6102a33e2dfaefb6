// The plant's output hook: the six output blocks, the taper pair's loads and the two loss powers, a sum of
// |loss torque × speed| over every bearing, mesh, seal, stirring element and clutch-side component.
// It checks and reports nothing: a table id that selects no table makes the outputs built on its lookup NaN,
// and they stay so; the next event iteration then refuses the undefined values on entry.
#include "model_hooks.h"
#include "output_blocks.h"
#include "tapered_bearing_loads.h"

namespace plant::outputs {
namespace {

// First loss power (536): every component whose speed is a shaft state, an input or a needle-bearing speed.
// The work slots hold the table terms of the blocks; slots 8, 10 and 19 to 29 are this sum's scratch.
void firstLossPower(Reals r, OutputScratch& w) {
    w[slot::kMeshLossLower1] = magnitude(r[var::gearMeshLossLag(kGearLower1)] * r[var::inputShaft2W]);
    w[slot::kMeshLoss8] = magnitude(r[var::gearMeshLossLag(kGear8)] * r[var::inputShaft1W]);
    w[slot::kMeshLoss7] = magnitude(r[var::gearMeshLossLag(kGear7)] * r[var::inputShaft2W]);
    w[slot::kMeshLoss6] = magnitude(r[var::gearMeshLossLag(kGear6)] * r[var::inputShaft1W]);
    w[slot::kMeshLoss3] = magnitude(r[var::gearMeshLossLag(kGear3)] * r[var::inputShaft2W]);
    w[slot::kSynchronizerLossLower5] = magnitude(r[var::gearSynchronizerTorqueLag(kGearLower5)] *
                                                 r[var::gear::synchronizerSpeedDifference(kGearLower5)]);
    w[slot::kSynchronizerLossLower4] = magnitude(r[var::gearSynchronizerTorqueLag(kGearLower4)] *
                                                 r[var::gear::synchronizerSpeedDifference(kGearLower4)]);
    w[slot::kSynchronizerLossLower2] = magnitude(r[var::gearSynchronizerTorqueLag(kGearLower2)] *
                                                 r[var::gear::synchronizerSpeedDifference(kGearLower2)]);
    w[slot::kLoss10] = magnitude((kLowerShaftRatio * r[var::gear_wLoss10LossLag]) * w[slot::kOutputSideSpeed]);
    w[slot::kLoss11] = magnitude(r[var::gear_wLoss11LossLag] * w[slot::kEngineSideSpeed]);
    // The shaft-1 terms: taper bearings 5 and 6 (speed and load maps), stirringDF, oil seals 2 and 3.
    w[slot::kShaft1Terms] = w[slot::kTaper5SpeedTerm] + w[slot::kStirringDFLoss] + w[slot::kOilSeal3Loss] +
                            w[slot::kOilSeal2Loss] + w[slot::kTaper6SpeedTerm] + w[slot::kTaper6LoadTerm] +
                            w[slot::kTaper5LoadTerm];
    w[slot::kLowerTaperLoss] = r[var::bRG_Taper3::loss] + r[var::bRG_Taper4::loss];
    w[slot::kNeedleAndShaftLosses] =
        r[var::gear::needleLoss(kGear3)] * magnitude(r[var::gear::needleSpeed(kGear3)]) +
        r[var::gear::needleLoss(kGear6)] * magnitude(r[var::gear::needleSpeed(kGear6)]) +
        r[var::gear::needleLoss(kGear7)] * magnitude(r[var::gear::needleSpeed(kGear7)]) +
        r[var::gear::needleLoss(kGear8)] * magnitude(r[var::gear::needleSpeed(kGear8)]) +
        r[var::gear::needleLoss(kGearLower1)] * magnitude(r[var::gear::needleSpeed(kGearLower1)]) +
        r[var::gear::needleLoss(kGearLower2)] * magnitude(r[var::gear::needleSpeed(kGearLower2)]) +
        r[var::gear::needleLoss(kGearLower4)] * magnitude(r[var::gear::needleSpeed(kGearLower4)]) +
        r[var::gear::needleLoss(kGearLower5)] * magnitude(r[var::gear::needleSpeed(kGearLower5)]) +
        w[slot::kNeedleAndShaftLosses] * magnitude(w[slot::kOutputSideSpeed]) +
        (w[slot::kStirringIP1Loss] + w[slot::kOilSeal1Loss] + w[slot::kThrustNeedle1LoadTerm] +
         w[slot::kRadialNeedle1LoadTerm]) *
            w[slot::kEngineSideSpeedMagnitude] +
        w[slot::kLowerTaperLoss] * magnitude(kLowerShaftRatio * w[slot::kOutputSideSpeed]) +
        (r[var::bRG_Taper1::loss] + r[var::bRG_Taper2::loss]) * magnitude(kUpperShaftRatio * w[slot::kOutputSideSpeed]);
    w[slot::kLossSum] =
        r[var::bRG_Angular2::loss] * magnitude(r[var::inputShaft2W]) +
        r[var::gear::stirringDrag(kGearLower1)] * magnitude(k7Over27 * r[var::inputShaft2W]) +
        r[var::gear::stirringDrag(kGearLower2)] * magnitude(k7Over17 * r[var::inputShaft1W]) +
        r[var::gear::stirringDrag(kGearLower4)] * magnitude(k37Over44 * r[var::inputShaft1W]) +
        r[var::gear::stirringDrag(kGearLower5)] * magnitude(k47Over41 * r[var::inputShaft2W]) +
        w[slot::kEngineSideSpeedMagnitude] * (w[slot::kSealRing1Loss] + w[slot::kSealRing2Loss] +
                                              w[slot::kRadialNeedle1SpeedTerm] + w[slot::kThrustNeedle1SpeedTerm]) +
        (r[var::bRG_Angular1::loss] + r[var::bRG_RadialNeedle6::loss] + r[var::bRG_RadialNeedle7::loss]) *
            magnitude(r[var::inputShaft1W]) +
        (r[var::bRG_RadialNeedle8::loss] + r[var::bRG_RadialNeedle9::loss]) *
            magnitude(r[var::inputShaft1W] - r[var::inputShaft2W]) +
        magnitude(r[var::gearMeshLossLag(kGearLower2)] * r[var::inputShaft1W]) + w[slot::kLossSum] +
        w[slot::kMeshLoss8] + w[slot::kMeshLoss7] + w[slot::kMeshLoss6] + w[slot::kMeshLoss3] +
        w[slot::kSynchronizerLossLower5] + w[slot::kSynchronizerLossLower4] + w[slot::kSynchronizerLossLower2] +
        w[slot::kNeedleAndShaftLosses];
    r[var::lossPower1] =
        w[slot::kLossSum] +
        magnitude(r[var::gearSynchronizerTorqueLag(kGearLower1)] *
                  r[var::gear::synchronizerSpeedDifference(kGearLower1)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear8)] * r[var::gear::synchronizerSpeedDifference(kGear8)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear7)] * r[var::gear::synchronizerSpeedDifference(kGear7)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear6)] * r[var::gear::synchronizerSpeedDifference(kGear6)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear3)] * r[var::gear::synchronizerSpeedDifference(kGear3)]) +
        magnitude(r[var::gearMeshLossLag(kGearLower5)] * r[var::inputShaft2W]) +
        magnitude(r[var::gearMeshLossLag(kGearLower4)] * r[var::inputShaft1W]) +
        magnitude((kUpperShaftRatio * r[var::gear_wLoss9LossLag]) * w[slot::kOutputSideSpeed]) + w[slot::kLoss10] +
        w[slot::kLoss11];
}

// Second loss power (537): the clutch-side components, over the speed differences of the shaft states to
// the engine-side speed and to each other.
void secondLossPower(Reals r, OutputScratch& w) {
    w[slot::kInputShaft1Slip] = magnitude(r[var::inputShaft1W] - w[slot::kEngineSideSpeed]);
    w[slot::kShaftRelativeSpeed] = magnitude(r[var::inputShaft1W] - r[var::inputShaft2W]);
    r[var::lossPower2] =
        r[var::Stirring3DCL1::reduced] * w[slot::kInputShaft1Slip] +
        r[var::bRG_ThrustNeedle3::loss] * w[slot::kShaftRelativeSpeed] +
        (r[var::Stirring3DCL2::reduced] + r[var::bRG_ThrustNeedle2::loss]) *
            magnitude(r[var::inputShaft2W] - w[slot::kEngineSideSpeed]) +
        magnitude(r[var::clutch2::torque] * magnitude(r[var::inputShaft2W] - w[slot::kEngineSideSpeed])) +
        magnitude(r[var::clutch1::torque] * magnitude(r[var::inputShaft1W] - w[slot::kEngineSideSpeed]));
}

}  // namespace
}  // namespace plant::outputs

void computeOutputs(double t, double* x, double* der) {
    using namespace plant;
    using namespace plant::outputs;
    const Reals r{x};
    OutputScratch work;
    outputBlock1(t, x, der, work);
    work[outputs::slot::kOutputSideRpm] = magnitude(kRpmPerRadPerSecond * work[outputs::slot::kOutputSideSpeed]);
    outputBlock2(x, work);
    work[outputs::slot::kEngineSideRpm] = magnitude(kRpmPerRadPerSecond * work[outputs::slot::kEngineSideSpeed]);
    work[outputs::slot::kStirringIP1Loss] =
        lookup2D(r, outputs::table_id::kStirringIP1Loss, work[outputs::slot::kEngineSideRpm],
                 work[outputs::slot::kHeldViscosity]);
    work[outputs::slot::kEngineSideSpeedMagnitude] = magnitude(work[outputs::slot::kEngineSideSpeed]);
    outputBlock3(x, work);
    taperBearingLoadStep(r, work);
    outputBlock4(x, work);
    firstLossPower(r, work);
    secondLossPower(r, work);
    outputBlock5(x, work);
    outputBlock6(x, work);
}
