// The relations of Pellidar's thermal network that its continuous equations, its outputs and its
// initialization all evaluate, each written once: the heat paths between the nodes and the boundary
// temperatures, the oil cooler's heat flow and the net flow into each node; and the unit conversions' factors.
#pragma once

#include <stdint.h>

#include "pellidar_variables.h"
#include "vek_solver_instance.h"

namespace pellidar {

// Unit conversions at the tables' axes: the vehicle speed in km/h (the speed table), volume flows in l/min (the
// cooler table), the oil temperature in degrees Celsius (the oil tables); and the oil's kinematic viscosity in
// m^2/s from the nu table's mm^2/s.
inline constexpr double kKmhPerMs = 3.6;
inline constexpr double kLitrePerMinPerCubicMetrePerSecond = 60000.0;
inline constexpr double kZeroCelsius = 273.15;
inline constexpr double kSquareMetrePerSquareMillimetre = 1e-06;

// The heat flow at the oil cooler's oil port: its temperature difference (oil minus coolant side) times the
// conductance from its table, with the sign of the flow into the oil.
inline double CoolerHeatFlow(double temperatureDifference, double conductance) {
    return -(temperatureDifference * conductance);
}

// The nine heat paths of the network, by the prefix of their variables. Each joins two temperatures (nodes or
// boundary temperatures) and has three variables: the difference between them, in the order listed below; the
// heat flow at its port a; and the flow at its port b, the same flow negated.
enum class HeatPath : int32_t {
    sdEngine, // starting device - engine side (R1)
    cooler,   // oil - coolant side (the cooler's conductance table)
    oilSd,    // oil - starting device (R6)
    oilGear,  // oil - gear set (R7)
    chAir,    // ambient air - case housing (the speed table's resistance)
    chSd,     // case housing - starting device (R3)
    chOil,    // case housing - oil (R5)
    chGear,   // case housing - gear set (R4)
    chEngine, // case housing - engine side (R2)
};
inline constexpr int32_t kHeatPaths = 9;

// The temperature difference of a path, from the states and the inputs, into its variable.
void ComputeTemperatureDifference(ModelContext* sd, HeatPath path);
// The heat flow at a path's port b: the flow at its port a, negated.
void ComputeFlowAtPortB(ModelContext* sd, HeatPath path);

// Net heat flows into the four nodes, summed in the order that the results depend on.
double NetFlowIntoStartDevice(const ModelContext* sd);
double NetFlowIntoOil(const ModelContext* sd);
double NetFlowIntoGear(const ModelContext* sd);
double NetFlowIntoCaseHousing(const ModelContext* sd);

} // namespace pellidar
