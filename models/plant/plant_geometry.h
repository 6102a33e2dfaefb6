// The plant's geometry as named data: gear ratios as their exact fractions, and the shaft factors the
// equations read. A fraction computed at compile time is the double nearest to it, which is what the
// equations have always used (variable_names_check.cpp holds each against its decimal value).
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

}  // namespace plant::geometry
