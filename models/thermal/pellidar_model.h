// Pellidar's callbacks and what its equations and its initialization share.
#pragma once

#include <stdint.h>

#include "pellidar_variables.h"
#include "vek_solver_instance.h"

namespace pellidar {

// Callbacks of the model function table.
int32_t residuals(ModelContext* sd);
int32_t outputs(ModelContext* sd);
void updateMemory(ModelContext* sd);
int32_t startValues(ModelContext* sd);
int32_t initialStates(ModelContext* sd);
int32_t initializationSection(ModelContext* sd);
int32_t freeExternalObjects(ModelContext* sd);

// Unit conversions.
inline constexpr double kKmhPerMs = 3.6;
inline constexpr double kLitrePerMinPerCubicMetrePerSecond = 60000.0;
inline constexpr double kZeroCelsius = 273.15;
inline constexpr double kSquareMetrePerSquareMillimetre = 1e-06;

// The 1-D tables are looked up at the one entry of their column list (which names table column 2).
inline constexpr int32_t kTableColumnPosition = 1;

// The twelve scalar linear equations a x = b, named by the variable each solves, in the order of the
// continuous equations. The continuous equations keep (a, b, remembered x) of each in three work slots; the
// initialization solves them in its own order, keeps (a, b) in two slots and starts each from 0.
enum class Equation : int32_t {
    sdEngineQ,      // startDevice.RtoEngine.port_a.Q_flow
    oilSdQ,         // oil.RtoStartingDevice.port_a.Q_flow
    oilGearQ,       // oil.RtoGear.port_a.Q_flow
    chAirQ,         // caseHousing.thQfOut9.heatFlowSensor4.port_a.Q_flow
    chSdQ,          // caseHousing.RtoStartingDevice.port_a.Q_flow
    derStartDevice, // der(startDevice.startDeviceHeatCapacity.T)
    chOilQ,         // caseHousing.RtoOil.port_a.Q_flow
    derOil,         // der(oil.oilHeatCapacity.T)
    chGearQ,        // caseHousing.RtoGear.port_a.Q_flow
    derGear,        // der(gear.gearHeatCapacity.T)
    chEngineQ,      // caseHousing.RtoEngine.port_a.Q_flow
    derCaseHousing, // der(caseHousing.caseHousingHeatCapacity.T)
};
inline constexpr int32_t kScalarEquations = 12;
void SolveEquation(ModelContext* sd, Equation equation, double a, double b);
void SolveInitialEquation(ModelContext* sd, Equation equation, double a, double b);

// Computes the output variable of one output (gain times its source) in the real-variable vector.
void ComputeOutputVariable(ModelContext* sd, Output output);

// Net heat flows into the four nodes, summed in the order that the results depend on.
double NetFlowIntoStartDevice(const ModelContext* sd);
double NetFlowIntoOil(const ModelContext* sd);
double NetFlowIntoGear(const ModelContext* sd);
double NetFlowIntoCaseHousing(const ModelContext* sd);

} // namespace pellidar
