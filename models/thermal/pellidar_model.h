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

// The twelve scalar linear equations a x = b. Equation n (1 .. 12) of the continuous equations keeps
// (a, b, remembered x) in three work slots and reports through assert 12 + n; equation n of the
// initialization keeps (a, b) in two slots, starts from 0 and reports through assert n.
void SolveEquation(ModelContext* sd, int32_t n, double a, double b);
void SolveInitialEquation(ModelContext* sd, int32_t n, double a, double b);
inline constexpr int32_t kScalarEquations = 12;
int32_t EquationSolution(int32_t n); // variable solved by equation n of the continuous equations

// Output variables, by position in the output vector.
void ComputeOutputVariable(ModelContext* sd, int32_t output);

// Net heat flows into the four nodes, summed in the order that the results depend on.
double NetFlowIntoStartDevice(const ModelContext* sd);
double NetFlowIntoOil(const ModelContext* sd);
double NetFlowIntoGear(const ModelContext* sd);
double NetFlowIntoCaseHousing(const ModelContext* sd);

} // namespace pellidar
