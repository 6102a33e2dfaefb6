// The plant's six output blocks, which computeOutputs calls in turn. They pass values to their caller and
// to one another only through the caller's work record, and write the outputs 538 to 552.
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
constexpr int kTaper5Direction = plant::table_id::bRG_Taper5CombiTable1Ds2;
constexpr int kTaper5SpeedMap = plant::table_id::bRG_Taper5CombiTable2D1;
constexpr int kTaper5LoadMap = plant::table_id::bRG_Taper5CombiTable2D2;
constexpr int kTaper6Direction = plant::table_id::bRG_Taper6CombiTable1Ds2;
constexpr int kTaper6SpeedMap = plant::table_id::bRG_Taper6CombiTable2D1;
constexpr int kTaper6LoadMap = plant::table_id::bRG_Taper6CombiTable2D2;
constexpr int kOilSeal1Loss = plant::table_id::oilSeal1CombiTable1Ds1;
constexpr int kOilSeal1Direction = plant::table_id::oilSeal1CombiTable1Ds2;
constexpr int kOilSeal2Loss = plant::table_id::oilSeal2CombiTable1Ds1;
constexpr int kOilSeal2Direction = plant::table_id::oilSeal2CombiTable1Ds2;
constexpr int kOilSeal3Loss = plant::table_id::oilSeal3CombiTable1Ds1;
constexpr int kOilSeal3Direction = plant::table_id::oilSeal3CombiTable1Ds2;
constexpr int kSealRing1Direction = plant::table_id::sealRing1CombiTable1Ds2;
constexpr int kSealRing1Loss = plant::table_id::sealRing1CombiTable2D1;
constexpr int kSealRing2Direction = plant::table_id::sealRing2CombiTable1Ds2;
constexpr int kSealRing2Loss = plant::table_id::sealRing2CombiTable2D1;
constexpr int kStirringDFDirection = plant::table_id::stirringDFCombiTable1Ds2;
constexpr int kStirringDFLoss = plant::table_id::stirringDFCombiTable2D1;
constexpr int kStirringIP1Direction = plant::table_id::stirringIP1CombiTable1Ds2;
constexpr int kStirringIP1Loss = plant::table_id::stirringIP1CombiTable2D1;
constexpr int kRadialNeedle1Direction = plant::table_id::bRG_RadialNeedle1CombiTable1Ds2;
constexpr int kRadialNeedle1SpeedMap = plant::table_id::bRG_RadialNeedle1CombiTable2D1;
constexpr int kRadialNeedle1LoadMap = plant::table_id::bRG_RadialNeedle1CombiTable2D2;
constexpr int kThrustNeedle1Direction = plant::table_id::bRG_ThrustNeedle1CombiTable1Ds2;
constexpr int kThrustNeedle1SpeedMap = plant::table_id::bRG_ThrustNeedle1CombiTable2D1;
constexpr int kThrustNeedle1LoadMap = plant::table_id::bRG_ThrustNeedle1CombiTable2D2;
}  // namespace table_id


// The viscosity and the output-side speed into the work record. t and der come with the signature and are not read.
void holdViscosityAndOutputSideSpeed(double t, double* x, double* der, OutputScratch& work);
// Shaft-1 terms at the viscosity and the output-side rpm; the engine-side speed.
void inputShaft1LossTerms(double* x, OutputScratch& work);
// Shaft-2 oil seal and needle load terms; bRG_Taper6's speed-map term in place of the output-side rpm.
void inputShaft2SealAndNeedleTerms(double* x, OutputScratch& work);
// bRG_Taper5's load-map term at its load magnitudes; seal-ring and needle speed terms.
void taper5LoadAndSealRingTerms(double* x, OutputScratch& work);
// The two shaft torques (538, 539), the speed copies (540 to 542), 543 and the first needle speed (544).
void shaftTorquesAndSpeedOutputs(double* x, OutputScratch& work);
// The other needle-bearing relative speeds (545 to 552, 551 being 0).
void needleBearingRelativeSpeeds(double* x, OutputScratch& work);

}  // namespace plant::outputs
