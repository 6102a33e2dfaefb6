// The plant's six output blocks, which computeOutputs calls in turn. They pass values to their caller and
// to one another only through the caller's work area, and write the outputs 538 to 552.
#pragma once

#include <array>

#include "equation_support.h"

namespace plant::outputs {

// Local to one computeOutputs call; every slot is written before it is read, several are reused.
using OutputScratch = std::array<double, 30>;

using plant::magnitude;

// Table ids of the components whose losses the outputs sum (value references of their table-id reals).
namespace table_id {
constexpr int kTaper5Direction = 593;
constexpr int kTaper5SpeedMap = 594;
constexpr int kTaper5LoadMap = 595;
constexpr int kTaper6Direction = 596;
constexpr int kTaper6SpeedMap = 597;
constexpr int kTaper6LoadMap = 598;
constexpr int kOilSeal1Loss = 608;
constexpr int kOilSeal1Direction = 609;
constexpr int kOilSeal2Loss = 610;
constexpr int kOilSeal2Direction = 611;
constexpr int kOilSeal3Loss = 612;
constexpr int kOilSeal3Direction = 613;
constexpr int kSealRing1Direction = 614;
constexpr int kSealRing1Loss = 615;
constexpr int kSealRing2Direction = 616;
constexpr int kSealRing2Loss = 617;
constexpr int kStirringDFDirection = 618;
constexpr int kStirringDFLoss = 619;
constexpr int kStirringIP1Direction = 620;
constexpr int kStirringIP1Loss = 621;
constexpr int kRadialNeedle1Direction = 622;
constexpr int kRadialNeedle1SpeedMap = 623;
constexpr int kRadialNeedle1LoadMap = 624;
constexpr int kThrustNeedle1Direction = 637;
constexpr int kThrustNeedle1SpeedMap = 638;
constexpr int kThrustNeedle1LoadMap = 639;
}  // namespace table_id

// Ratios of the shaft states to the lower-gear speeds, each the double nearest to its fraction (the output
// shafts' 31/13 and 62/15 are the equations' kUpperShaftRatio and kLowerShaftRatio).
inline constexpr double k7Over27 = 0.25925925925925924;
inline constexpr double k7Over17 = 0.4117647058823529;
inline constexpr double k37Over44 = 0.8409090909090909;
inline constexpr double k47Over41 = 1.146341463414634;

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
