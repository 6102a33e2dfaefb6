// The plant's six output blocks, which computeOutputs calls in turn. They pass values to their caller and
// to one another only through the caller's work area, and write the outputs 538 to 552.
#pragma once

#include <array>

#include "equation_support.h"

namespace plant::outputs {

// Local to one computeOutputs call; every slot is written before it is read, several are reused.
using OutputScratch = std::array<double, 30>;

// What the output blocks and the loss powers hand on to one another in the work area, by meaning; a slot is
// reused once what it held is no longer read.
namespace slot {
constexpr int kHeldViscosity = 0;
constexpr int kThrustNeedle1SpeedTerm = 0;
constexpr int kNeedleRatio = 0;
constexpr int kOutputSideSpeed = 1;
constexpr int kUpperShaftSpeed = 1;
constexpr int kOutputSideRpm = 2;
constexpr int kTaper6SpeedTerm = 2;
constexpr int kLowerShaftSpeed = 2;
constexpr int kTaper5SpeedTerm = 3;
constexpr int kStirringDFLoss = 4;
constexpr int kOilSeal3Loss = 5;
constexpr int kOilSeal2Loss = 6;
constexpr int kEngineSideSpeed = 7;
constexpr int kEngineSideRpm = 8;
constexpr int kOutputSideSignedRpm = 8;
constexpr int kInputShaft1Slip = 8;
constexpr int kStirringIP1Loss = 9;
constexpr int kEngineSideSpeedMagnitude = 10;
constexpr int kLowerShaftRatio = 10;
constexpr int kShaftRelativeSpeed = 10;
constexpr int kOilSeal1Loss = 11;
constexpr int kThrustNeedle1LoadTerm = 12;
constexpr int kRadialNeedle1LoadTerm = 13;
constexpr int kTaper6RadialMagnitude = 14;
constexpr int kTaper6LoadTerm = 14;
constexpr int kTaper6AxialMagnitude = 15;
constexpr int kTaper5RadialMagnitude = 15;
constexpr int kTaper5LoadTerm = 15;
constexpr int kTaper5AxialMagnitude = 16;
constexpr int kSealRingAxis = 16;
constexpr int kSealRing2Loss = 16;
constexpr int kSealRing1Loss = 17;
constexpr int kRadialNeedle1SpeedTerm = 18;
constexpr int kUpperShaftRatio = 19;
// The first loss power's partial terms.
constexpr int kMeshLossLower1 = 8;
constexpr int kLossSum = 8;
constexpr int kMeshLoss8 = 19;
constexpr int kMeshLoss7 = 20;
constexpr int kMeshLoss6 = 21;
constexpr int kMeshLoss3 = 22;
constexpr int kSynchronizerLossLower5 = 23;
constexpr int kSynchronizerLossLower4 = 24;
constexpr int kSynchronizerLossLower2 = 25;
constexpr int kLoss10 = 26;
constexpr int kLoss11 = 27;
constexpr int kShaft1Terms = 28;
constexpr int kNeedleAndShaftLosses = 28;
constexpr int kLowerTaperLoss = 29;
}  // namespace slot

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

// Ratios of the shaft states to the lower-gear speeds, under the names of their fractions.
inline constexpr double k7Over27 = geometry::kGearRatio[kGearLower1];
inline constexpr double k7Over17 = geometry::kGearRatio[kGearLower2];
inline constexpr double k37Over44 = geometry::kGearRatio[kGearLower4];
inline constexpr double k47Over41 = geometry::kGearRatio[kGearLower5];

// The viscosity and the output-side speed into the work area. t and der come with the signature and are not read.
void outputBlock1(double t, double* x, double* der, OutputScratch& work);
// Shaft-1 terms at the viscosity and the output-side rpm; the engine-side speed.
void outputBlock2(double* x, OutputScratch& work);
// Shaft-2 oil seal and needle load terms; bRG_Taper6's speed-map term in place of the output-side rpm.
void outputBlock3(double* x, OutputScratch& work);
// bRG_Taper5's load-map term at its load magnitudes; seal-ring and needle speed terms.
void outputBlock4(double* x, OutputScratch& work);
// The two shaft torques (538, 539), the speed copies (540 to 542), 543 and the first needle speed (544).
void outputBlock5(double* x, OutputScratch& work);
// The other needle-bearing relative speeds (545 to 552, 551 being 0).
void outputBlock6(double* x, OutputScratch& work);

}  // namespace plant::outputs
