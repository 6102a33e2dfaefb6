// The plant's output blocks, which computeOutputs calls in turn, each for a group of components. They pass
// values to their caller and to one another only through the caller's work record, and write the outputs
// (var::outputSideTorque to var::needleBearingSpeed8).
#pragma once

#include "equation_support.h"

namespace plant::outputs {

// What the output blocks and the loss powers hand on to one another, by meaning; local to one
// computeOutputs call, every member written before it is read.
struct OutputScratch {
    double heldViscosity;
    double thrustNeedle1SpeedTerm;
    double outputSideSpeed;
    double upperShaftSpeed;
    double outputSideRpm;
    double taper6SpeedTerm;
    double lowerShaftSpeed;
    double taper5SpeedTerm;
    double stirringDFLoss;
    double oilSeal3Loss;
    double oilSeal2Loss;
    double engineSideSpeed;
    double engineSideRpm;
    double outputSideSignedRpm;
    double inputShaft1Slip;
    double stirringIP1Loss;
    double engineSideSpeedMagnitude;
    double shaftRelativeSpeed;
    double oilSeal1Loss;
    double thrustNeedle1LoadTerm;
    double radialNeedle1LoadTerm;
    double taper6RadialMagnitude;
    double taper6LoadTerm;
    double taper6AxialMagnitude;
    double taper5RadialMagnitude;
    double taper5LoadTerm;
    double taper5AxialMagnitude;
    double sealRingAxis;
    double sealRing2Loss;
    double sealRing1Loss;
    double radialNeedle1SpeedTerm;
    // The first loss power's partial terms.
    double meshLossLower1;
    double lossSum;
    double meshLoss8;
    double meshLoss7;
    double meshLoss6;
    double meshLoss3;
    double synchronizerLossLower5;
    double synchronizerLossLower4;
    double synchronizerLossLower2;
    double loss10;
    double loss11;
    double shaft1Terms;
    double needleAndShaftLosses;
    double lowerTaperLoss;

    // Every member set to `value`; kOutputScratchMembers below lists them.
    void fill(double value);
    bool operator==(const OutputScratch&) const = default;
};

// Every member of OutputScratch, once: fill runs over this list, and the check below refuses a list that
// misses a member or names one twice.
inline constexpr double OutputScratch::* kOutputScratchMembers[] = {
    &OutputScratch::heldViscosity,
    &OutputScratch::thrustNeedle1SpeedTerm,
    &OutputScratch::outputSideSpeed,
    &OutputScratch::upperShaftSpeed,
    &OutputScratch::outputSideRpm,
    &OutputScratch::taper6SpeedTerm,
    &OutputScratch::lowerShaftSpeed,
    &OutputScratch::taper5SpeedTerm,
    &OutputScratch::stirringDFLoss,
    &OutputScratch::oilSeal3Loss,
    &OutputScratch::oilSeal2Loss,
    &OutputScratch::engineSideSpeed,
    &OutputScratch::engineSideRpm,
    &OutputScratch::outputSideSignedRpm,
    &OutputScratch::inputShaft1Slip,
    &OutputScratch::stirringIP1Loss,
    &OutputScratch::engineSideSpeedMagnitude,
    &OutputScratch::shaftRelativeSpeed,
    &OutputScratch::oilSeal1Loss,
    &OutputScratch::thrustNeedle1LoadTerm,
    &OutputScratch::radialNeedle1LoadTerm,
    &OutputScratch::taper6RadialMagnitude,
    &OutputScratch::taper6LoadTerm,
    &OutputScratch::taper6AxialMagnitude,
    &OutputScratch::taper5RadialMagnitude,
    &OutputScratch::taper5LoadTerm,
    &OutputScratch::taper5AxialMagnitude,
    &OutputScratch::sealRingAxis,
    &OutputScratch::sealRing2Loss,
    &OutputScratch::sealRing1Loss,
    &OutputScratch::radialNeedle1SpeedTerm,
    &OutputScratch::meshLossLower1,
    &OutputScratch::lossSum,
    &OutputScratch::meshLoss8,
    &OutputScratch::meshLoss7,
    &OutputScratch::meshLoss6,
    &OutputScratch::meshLoss3,
    &OutputScratch::synchronizerLossLower5,
    &OutputScratch::synchronizerLossLower4,
    &OutputScratch::synchronizerLossLower2,
    &OutputScratch::loss10,
    &OutputScratch::loss11,
    &OutputScratch::shaft1Terms,
    &OutputScratch::needleAndShaftLosses,
    &OutputScratch::lowerTaperLoss,
};
static_assert(namesEveryMemberOnce(kOutputScratchMembers), "kOutputScratchMembers must list every member once");

inline void OutputScratch::fill(double value) {
    for (double OutputScratch::* member : kOutputScratchMembers) this->*member = value;
}

using plant::magnitude;

// The table ids of the components whose losses the outputs sum, by their role there.
namespace table_id {
constexpr RealReference kTaper5Direction = plant::table_id::bRG_Taper5CombiTable1Ds2;
constexpr RealReference kTaper5SpeedMap = plant::table_id::bRG_Taper5CombiTable2D1;
constexpr RealReference kTaper5LoadMap = plant::table_id::bRG_Taper5CombiTable2D2;
constexpr RealReference kTaper6Direction = plant::table_id::bRG_Taper6CombiTable1Ds2;
constexpr RealReference kTaper6SpeedMap = plant::table_id::bRG_Taper6CombiTable2D1;
constexpr RealReference kTaper6LoadMap = plant::table_id::bRG_Taper6CombiTable2D2;
constexpr RealReference kOilSeal1Loss = plant::table_id::oilSeal1CombiTable1Ds1;
constexpr RealReference kOilSeal1Direction = plant::table_id::oilSeal1CombiTable1Ds2;
constexpr RealReference kOilSeal2Loss = plant::table_id::oilSeal2CombiTable1Ds1;
constexpr RealReference kOilSeal2Direction = plant::table_id::oilSeal2CombiTable1Ds2;
constexpr RealReference kOilSeal3Loss = plant::table_id::oilSeal3CombiTable1Ds1;
constexpr RealReference kOilSeal3Direction = plant::table_id::oilSeal3CombiTable1Ds2;
constexpr RealReference kSealRing1Direction = plant::table_id::sealRing1CombiTable1Ds2;
constexpr RealReference kSealRing1Loss = plant::table_id::sealRing1CombiTable2D1;
constexpr RealReference kSealRing2Direction = plant::table_id::sealRing2CombiTable1Ds2;
constexpr RealReference kSealRing2Loss = plant::table_id::sealRing2CombiTable2D1;
constexpr RealReference kStirringDFDirection = plant::table_id::stirringDFCombiTable1Ds2;
constexpr RealReference kStirringDFLoss = plant::table_id::stirringDFCombiTable2D1;
constexpr RealReference kStirringIP1Direction = plant::table_id::stirringIP1CombiTable1Ds2;
constexpr RealReference kStirringIP1Loss = plant::table_id::stirringIP1CombiTable2D1;
constexpr RealReference kRadialNeedle1Direction = plant::table_id::bRG_RadialNeedle1CombiTable1Ds2;
constexpr RealReference kRadialNeedle1SpeedMap = plant::table_id::bRG_RadialNeedle1CombiTable2D1;
constexpr RealReference kRadialNeedle1LoadMap = plant::table_id::bRG_RadialNeedle1CombiTable2D2;
constexpr RealReference kThrustNeedle1Direction = plant::table_id::bRG_ThrustNeedle1CombiTable1Ds2;
constexpr RealReference kThrustNeedle1SpeedMap = plant::table_id::bRG_ThrustNeedle1CombiTable2D1;
constexpr RealReference kThrustNeedle1LoadMap = plant::table_id::bRG_ThrustNeedle1CombiTable2D2;
}  // namespace table_id


// The viscosity and the two speed inputs into the work record, with the speeds in rpm and the engine side's
// magnitude.
void heldInputs(Reals x, OutputScratch& work);
// The drags of the components that turn with the output side, at its speed in rpm: bRG_Taper5's and
// bRG_Taper6's drag maps, stirringDF, oilSeal3 and oilSeal2.
void outputSideDrags(Reals x, OutputScratch& work);
// The drags of the components that turn with the engine side, at its speed in rpm: stirringIP1, oilSeal1, and
// bRG_ThrustNeedle1 and bRG_RadialNeedle1 (load maps at the fixed load, drag maps).
void engineSideDrags(Reals x, OutputScratch& work);
// seal_rings.cpp: the losses of sealRing1 and sealRing2.
void sealRingLosses(Reals x, OutputScratch& work);
// The torques at the two speed inputs (outputSideTorque, engineSideTorque).
void shaftTorques(Reals x, OutputScratch& work);
// The speed copies (from engineSideSpeedOut1), the spare outputs, and the needle-bearing relative speeds (to
// needleBearingSpeed8).
void speedOutputs(Reals x, OutputScratch& work);

}  // namespace plant::outputs
