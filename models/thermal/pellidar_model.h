// Pellidar's callbacks and what its equations and its initialization share.
#pragma once

#include <stdint.h>

#include "pellidar_network.h"
#include "pellidar_variables.h"
#include "pellidar_vectors.h"
#include "tables_and_strings.h"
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

// The 1-D tables are looked up at the one entry of their column list (which names table column 2).
inline constexpr int32_t kTableColumnPosition = 1;

// Table lookups, each followed by the reset of the call pools: a 1-D table at u, and the cooler's conductance
// at its two flows (in l/min).
double Lookup1D(ModelContext* sd, TableHandle handle, double u);
double CoolerConductance(ModelContext* sd);

// The twelve scalar linear equations (Equation, in pellidar_variables.h), each with its coefficient and right
// side from the variables it relates: the continuous equations fall back on the remembered solution, the
// initialization on 0.
void SolveEquation(ModelContext* sd, Equation equation);
void SolveInitialEquation(ModelContext* sd, Equation equation);

// Computes the output variable of one output (gain times its source) in the real-variable vector.
void ComputeOutputVariable(ModelContext* sd, Output output);

// The string variables as texts (tables_and_strings.h).
inline const char* StringVariable(const ModelContext* sd, StrVar s) {
    return vek_model::StringVariable(Strings(sd), s);
}
inline void AssignString(ModelContext* sd, StrVar s, const char* text) {
    vek_model::AssignString(sd, Strings(sd), s, text);
}

} // namespace pellidar
