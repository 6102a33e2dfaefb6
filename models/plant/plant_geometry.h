// The plant's geometry as named data: gear ratios as their exact fractions, the shaft factors, and the
// bearings' shares, arms, angles and preload rules, one table per kind. A fraction computed at compile time is the
// double nearest to it, which is what the equations have always used (variable_names_check.cpp holds each against its
// decimal value).
#pragma once

#include <array>

#include "plant_names.h"

namespace plant::geometry {

// Ratio of each gear subsystem: idler-side speed per speed of the input shaft it runs on, and the factor
// that refers its torques to the shaft's gear with losses (the reciprocal, each its own nearest double).
inline constexpr std::array<double, kGearCount> kGearRatio = {21.0 / 61.0, 37.0 / 43.0, 47.0 / 44.0, 61.0 / 189.0,
                                                              7.0 / 27.0,  7.0 / 17.0,  37.0 / 44.0, 47.0 / 41.0};
inline constexpr std::array<double, kGearCount> kGearRatioInverse = {
    61.0 / 21.0, 43.0 / 37.0, 44.0 / 47.0, 189.0 / 61.0, 27.0 / 7.0, 17.0 / 7.0, 44.0 / 37.0, 41.0 / 47.0};

// The two output shafts turn at these ratios to the output-side speed.
inline constexpr double kUpperShaftRatio = 31.0 / 13.0;
inline constexpr double kLowerShaftRatio = 62.0 / 15.0;

// Speeds in rpm per rad/s of the shaft that drives them: decimal values, not products formed in double.
inline constexpr double kUpperShaftRpm = 22.77139955007118;
inline constexpr double kLowerShaftRpm = 39.470425886790046;
inline constexpr std::array<double, kGearCount> kLowerGearRpm = {
    0, 0, 0, 0, 2.475743559207261, 3.9320632999174143, 8.030090310545628, 10.946754622418167};

// A bearing's share of one gear's mesh forces: c on the radial force in the bearing's plane and on the
// tangential force, and c² (a decimal of its own, not the product) on the squared tangential force.
struct Share {
    double radial;
    double radialSquared;
};

// Arms of the gears' axial forces on a shaft's bearing pair (added on one bearing, subtracted on the other),
// the angle the pair's rule adds between its direction terms, and the preload rule of the pair: a constant
// plus a slope times the preload input, each bearing's induced axial force a factor times its radial load
// and its switch scale twice that.
namespace upper_taper_pair {  // bRG_Taper1 and bRG_Taper2, upper output shaft
inline constexpr double kArmSubsystem3 = 0.32864;
inline constexpr double kArmSubsystem6 = 0.23746;
inline constexpr double kArmSubsystem7 = 0.21361;
inline constexpr double kArmLoss9 = 0.197163;
inline constexpr double kAngle = 1.781791;
inline constexpr double kPreload = 29969.5089;
inline constexpr double kPreloadSlope = -73.806;
inline constexpr double kInduced1 = 0.3136762860727729;
inline constexpr double kInduced2 = 0.31308703819661865;
inline constexpr double kSwitch1 = 0.6273525721455459;
inline constexpr double kSwitch2 = 0.6261740763932373;
}  // namespace upper_taper_pair
namespace bRG_Taper1 {
inline constexpr Share kSubsystem3{0.300918, 0.090551642724};
inline constexpr Share kSubsystem6{0.735011, 0.540241170121};
inline constexpr Share kSubsystem7{0.06283, 0.0039476089};
inline constexpr Share kLoss9{0.868013, 0.753446568169};
}  // namespace bRG_Taper1
namespace bRG_Taper2 {
inline constexpr Share kSubsystem3{0.699082, 0.488715642724};
inline constexpr Share kSubsystem6{0.264989, 0.070219170121};
inline constexpr Share kSubsystem7{0.93717, 0.8782876089};
inline constexpr Share kLoss9{0.131987, 0.017420568169};
}  // namespace bRG_Taper2

namespace lower_taper_pair {  // bRG_Taper3 and bRG_Taper4, lower output shaft
inline constexpr double kArmLoss10 = 0.1063;
inline constexpr double kArmLower1 = 0.31962;
inline constexpr double kArmLower2 = 0.28509;
inline constexpr double kArmLower4 = 0.21863;
inline constexpr double kArmLower5 = 0.18752;
inline constexpr double kAngle = -2.026709;
inline constexpr double kPreload = 30425.88965;
inline constexpr double kPreloadSlope = -79.911;
inline constexpr double kInduced3 = 0.29222676797194624;
inline constexpr double kInduced4 = 0.31269543464665417;
inline constexpr double kSwitch3 = 0.5844535359438925;
inline constexpr double kSwitch4 = 0.6253908692933083;
}  // namespace lower_taper_pair
namespace bRG_Taper3 {
inline constexpr Share kLoss10{0.872868, 0.761898545424};
inline constexpr Share kLower1{0.448156, 0.200843800336};
inline constexpr Share kLower2{0.537411, 0.288810582921};
inline constexpr Share kLower4{0.764162, 0.583943562244};
inline constexpr Share kLower5{0.138455, 0.019169787025};
}  // namespace bRG_Taper3
namespace bRG_Taper4 {
inline constexpr Share kLoss10{0.127132, 0.016162545424};
inline constexpr Share kLower1{0.551844, 0.304531800336};
inline constexpr Share kLower2{0.462589, 0.213988582921};
inline constexpr Share kLower4{0.235838, 0.055619562244};
inline constexpr Share kLower5{0.861545, 0.742259787025};
}  // namespace bRG_Taper4

namespace angular_pair {  // bRG_Angular1 and bRG_Angular2, carrying gears of both output shafts
inline constexpr double kArmSubsystem3 = 0.134242;
inline constexpr double kArmSubsystem6 = 0.242434;
inline constexpr double kArmSubsystem7 = 0.270731;
inline constexpr double kArmLower1 = 0.106329;
inline constexpr double kArmLower2 = 0.150633;
inline constexpr double kArmLower4 = 0.235912;
inline constexpr double kArmLower5 = 0.275835;
inline constexpr double kAngle = 1.494189;  // between the directions of the upper and the lower gear group
inline constexpr double kPreload = 24821.15905;
inline constexpr double kPreloadSlope = -67.387;
inline constexpr double kInducedFactor = 25.0 / 38.0;
}  // namespace angular_pair
namespace bRG_Angular1 {
inline constexpr Share kSubsystem3{0.352114, 0.123984268996};
inline constexpr Share kSubsystem6{0.887228, 0.787173523984};
inline constexpr Share kSubsystem7{0.089929, 0.008087225041};
inline constexpr Share kLower1{0.480554, 0.230932146916};
inline constexpr Share kLower2{0.61321, 0.3760265041};
inline constexpr Share kLower4{0.887228, 0.787173523984};
inline constexpr Share kLower5{0.089929, 0.008087225041};
}  // namespace bRG_Angular1
namespace bRG_Angular2 {
inline constexpr Share kSubsystem3{0.647886, 0.419756268996};
inline constexpr Share kSubsystem6{0.112772, 0.012717523984};
inline constexpr Share kSubsystem7{0.910071, 0.828229225041};
inline constexpr Share kLower1{0.519446, 0.269824146916};
inline constexpr Share kLower2{0.38679, 0.1496065041};
inline constexpr Share kLower4{0.112772, 0.012717523984};
inline constexpr Share kLower5{0.910071, 0.828229225041};
}  // namespace bRG_Angular2

namespace output_taper_pair {  // bRG_Taper5 and bRG_Taper6, carrying the meshes of gear_wLoss9 and gear_wLoss10
inline constexpr double kArm9 = 0.80829;             // on gear_wLoss9's axial force, negative for bRG_Taper6
inline constexpr double kArm10 = 0.8169;             // on gear_wLoss10's axial force, negative for bRG_Taper6
inline constexpr double kMeshPlaneAngle = 0.980542;  // between the force planes of the two meshes
inline constexpr double kInducedAxialFactor = 0.3526093088857546;  // 0.5 / Y with the axial load factor Y = 1.418
inline constexpr double kInducedSwitchScale = 0.7052186177715092;  // 1 / Y
inline constexpr double kPreload = 19568.3591;
inline constexpr double kPreloadSlope = -52.914;
}  // namespace output_taper_pair
namespace bRG_Taper5 {
inline constexpr Share kMeshes{0.626649, 0.392688969201};
}  // namespace bRG_Taper5
namespace bRG_Taper6 {
inline constexpr Share kMeshes{0.373351, 0.139390969201};
}  // namespace bRG_Taper6

}  // namespace plant::geometry
