// Construction and release of the model context's records (used by the solver-instance constructor).
#pragma once

#include "vek_solver_instance.h"

// Record sets, array variables, slot arrays, step records, history buffers and pair permutations; false when
// memory ran out or a model table is malformed (what was built is released by FreeModelContextRecords).
bool BuildModelContextRecords(SolverInstance& instance);
// The nonlinear blocks and the model's naming of their variables.
bool BuildBlocks(SolverInstance& instance);
void FreeModelContextRecords(SolverInstance& instance);
