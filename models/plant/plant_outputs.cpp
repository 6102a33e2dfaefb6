// The plant's output hook: the output blocks, the taper pair's loads and the two loss powers, a sum of
// |loss torque × speed| over every bearing, mesh, seal, stirring element and clutch-side component.
// It checks and reports nothing: a table id that selects no table makes the outputs built on its lookup NaN,
// and they stay so; the next event iteration then refuses the undefined values on entry.
#include "model_hooks.h"
#include "output_blocks.h"
#include "tapered_bearing_loads.h"

namespace plant::outputs {
namespace {

// First loss power (536): every component whose speed is a shaft state, an input or a needle-bearing speed.
// The work record holds the table terms of the blocks and this sum's partial terms.
void firstLossPower(Reals r, OutputScratch& w) {
    w.meshLossLower1 = magnitude(r[var::gearMeshLossLag(kGearLower1)] * r[var::inputShaft2W]);
    w.meshLoss8 = magnitude(r[var::gearMeshLossLag(kGear8)] * r[var::inputShaft1W]);
    w.meshLoss7 = magnitude(r[var::gearMeshLossLag(kGear7)] * r[var::inputShaft2W]);
    w.meshLoss6 = magnitude(r[var::gearMeshLossLag(kGear6)] * r[var::inputShaft1W]);
    w.meshLoss3 = magnitude(r[var::gearMeshLossLag(kGear3)] * r[var::inputShaft2W]);
    w.synchronizerLossLower5 = magnitude(r[var::gearSynchronizerTorqueLag(kGearLower5)] *
                                                 r[var::gear::synchronizerSpeedDifference(kGearLower5)]);
    w.synchronizerLossLower4 = magnitude(r[var::gearSynchronizerTorqueLag(kGearLower4)] *
                                                 r[var::gear::synchronizerSpeedDifference(kGearLower4)]);
    w.synchronizerLossLower2 = magnitude(r[var::gearSynchronizerTorqueLag(kGearLower2)] *
                                                 r[var::gear::synchronizerSpeedDifference(kGearLower2)]);
    w.loss10 = magnitude((kLowerShaftRatio * r[var::gear_wLoss10LossLag]) * w.outputSideSpeed);
    w.loss11 = magnitude(r[var::gear_wLoss11LossLag] * w.engineSideSpeed);
    // The shaft-1 terms: taper bearings 5 and 6 (speed and load maps), stirringDF, oil seals 2 and 3.
    w.shaft1Terms = w.taper5SpeedTerm + w.stirringDFLoss + w.oilSeal3Loss +
                            w.oilSeal2Loss + w.taper6SpeedTerm + w.taper6LoadTerm +
                            w.taper5LoadTerm;
    w.lowerTaperLoss = r[var::bRG_Taper3::loss] + r[var::bRG_Taper4::loss];
    w.needleAndShaftLosses =
        r[var::gear::needleLoss(kGear3)] * magnitude(r[var::gear::needleSpeed(kGear3)]) +
        r[var::gear::needleLoss(kGear6)] * magnitude(r[var::gear::needleSpeed(kGear6)]) +
        r[var::gear::needleLoss(kGear7)] * magnitude(r[var::gear::needleSpeed(kGear7)]) +
        r[var::gear::needleLoss(kGear8)] * magnitude(r[var::gear::needleSpeed(kGear8)]) +
        r[var::gear::needleLoss(kGearLower1)] * magnitude(r[var::gear::needleSpeed(kGearLower1)]) +
        r[var::gear::needleLoss(kGearLower2)] * magnitude(r[var::gear::needleSpeed(kGearLower2)]) +
        r[var::gear::needleLoss(kGearLower4)] * magnitude(r[var::gear::needleSpeed(kGearLower4)]) +
        r[var::gear::needleLoss(kGearLower5)] * magnitude(r[var::gear::needleSpeed(kGearLower5)]) +
        w.shaft1Terms * magnitude(w.outputSideSpeed) +
        (w.stirringIP1Loss + w.oilSeal1Loss + w.thrustNeedle1LoadTerm +
         w.radialNeedle1LoadTerm) *
            w.engineSideSpeedMagnitude +
        w.lowerTaperLoss * magnitude(kLowerShaftRatio * w.outputSideSpeed) +
        (r[var::bRG_Taper1::loss] + r[var::bRG_Taper2::loss]) * magnitude(kUpperShaftRatio * w.outputSideSpeed);
    w.lossSum =
        r[var::bRG_Angular2::loss] * magnitude(r[var::inputShaft2W]) +
        r[var::gear::stirringDrag(kGearLower1)] * magnitude(geometry::kGearRatio[kGearLower1] * r[var::inputShaft2W]) +
        r[var::gear::stirringDrag(kGearLower2)] * magnitude(geometry::kGearRatio[kGearLower2] * r[var::inputShaft1W]) +
        r[var::gear::stirringDrag(kGearLower4)] * magnitude(geometry::kGearRatio[kGearLower4] * r[var::inputShaft1W]) +
        r[var::gear::stirringDrag(kGearLower5)] * magnitude(geometry::kGearRatio[kGearLower5] * r[var::inputShaft2W]) +
        w.engineSideSpeedMagnitude * (w.sealRing1Loss + w.sealRing2Loss +
                                              w.radialNeedle1SpeedTerm + w.thrustNeedle1SpeedTerm) +
        (r[var::bRG_Angular1::loss] + r[var::bRG_RadialNeedle6::loss] + r[var::bRG_RadialNeedle7::loss]) *
            magnitude(r[var::inputShaft1W]) +
        (r[var::bRG_RadialNeedle8::loss] + r[var::bRG_RadialNeedle9::loss]) *
            magnitude(r[var::inputShaft1W] - r[var::inputShaft2W]) +
        magnitude(r[var::gearMeshLossLag(kGearLower2)] * r[var::inputShaft1W]) + w.meshLossLower1 +
        w.meshLoss8 + w.meshLoss7 + w.meshLoss6 + w.meshLoss3 +
        w.synchronizerLossLower5 + w.synchronizerLossLower4 + w.synchronizerLossLower2 +
        w.needleAndShaftLosses;
    r[var::lossPower1] =
        w.lossSum +
        magnitude(r[var::gearSynchronizerTorqueLag(kGearLower1)] *
                  r[var::gear::synchronizerSpeedDifference(kGearLower1)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear8)] * r[var::gear::synchronizerSpeedDifference(kGear8)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear7)] * r[var::gear::synchronizerSpeedDifference(kGear7)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear6)] * r[var::gear::synchronizerSpeedDifference(kGear6)]) +
        magnitude(r[var::gearSynchronizerTorqueLag(kGear3)] * r[var::gear::synchronizerSpeedDifference(kGear3)]) +
        magnitude(r[var::gearMeshLossLag(kGearLower5)] * r[var::inputShaft2W]) +
        magnitude(r[var::gearMeshLossLag(kGearLower4)] * r[var::inputShaft1W]) +
        magnitude((kUpperShaftRatio * r[var::gear_wLoss9LossLag]) * w.outputSideSpeed) + w.loss10 +
        w.loss11;
}

// Second loss power (537): the clutch-side components, over the speed differences of the shaft states to
// the engine-side speed and to each other.
void secondLossPower(Reals r, OutputScratch& w) {
    w.inputShaft1Slip = magnitude(r[var::inputShaft1W] - w.engineSideSpeed);
    w.shaftRelativeSpeed = magnitude(r[var::inputShaft1W] - r[var::inputShaft2W]);
    r[var::lossPower2] =
        r[var::Stirring3DCL1::reduced] * w.inputShaft1Slip +
        r[var::bRG_ThrustNeedle3::loss] * w.shaftRelativeSpeed +
        (r[var::Stirring3DCL2::reduced] + r[var::bRG_ThrustNeedle2::loss]) *
            magnitude(r[var::inputShaft2W] - w.engineSideSpeed) +
        magnitude(r[var::clutch2::torque] * magnitude(r[var::inputShaft2W] - w.engineSideSpeed)) +
        magnitude(r[var::clutch1::torque] * magnitude(r[var::inputShaft1W] - w.engineSideSpeed));
}

}  // namespace
}  // namespace plant::outputs

void computeOutputs(double /*t*/, ModelVector x, ModelVector /*der*/) {
    using namespace plant;
    using namespace plant::outputs;
    OutputScratch work;
    heldInputs(x, work);
    outputSideDrags(x, work);
    engineSideDrags(x, work);
    taperBearingLoadStep(x, work);
    taper5LoadTerm(x, work);
    sealRingLosses(x, work);
    firstLossPower(x, work);
    secondLossPower(x, work);
    shaftTorques(x, work);
    speedOutputs(x, work);
}
