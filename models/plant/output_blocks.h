// The plant's six output blocks, which computeOutputs calls in turn. They pass values to their caller and
// to one another only through the caller's work area, and write the outputs 538 to 552.
#pragma once

#include <array>

#include "equation_support.h"

namespace plant::outputs {

// Local to one computeOutputs call; every slot is written before it is read, several are reused.
using OutputScratch = std::array<double, 30>;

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

// work[0] = viscosity, work[1] = output-side speed. t and der come with the signature and are not read.
void outputBlock1(double t, double* x, double* der, OutputScratch& work);
// Shaft-1 terms at the viscosity and rpm1 (work[2]) into work[3..6]; work[7] = engine-side speed.
void outputBlock2(double* x, OutputScratch& work);
// Shaft-2 oil seal and needle load terms into work[11..13]; work[2] becomes bRG_Taper6's speed-map term.
void outputBlock3(double* x, OutputScratch& work);
// bRG_Taper5's load-map term at the loads in work[15] and work[16]; seal-ring and needle speed terms.
void outputBlock4(double* x, OutputScratch& work);
// The two shaft torques (538, 539), the speed copies (540 to 542), 543 and the first needle speed (544).
void outputBlock5(double* x, OutputScratch& work);
// The other needle-bearing relative speeds (545 to 552, 551 being 0).
void outputBlock6(double* x, OutputScratch& work);

}  // namespace plant::outputs
