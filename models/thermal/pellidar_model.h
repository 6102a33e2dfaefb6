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

// The twelve scalar linear equations (Equation, in pellidar_variables.h): the continuous equations fall back on
// the remembered solution, the initialization on 0.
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
