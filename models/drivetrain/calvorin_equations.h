// The pieces of Calvorin's continuous equations and outputs, shared by the files that hold them.
#pragma once

#include <stdint.h>

#include "calvorin_variables.h"
#include "vek_solver_instance.h"

namespace calvorin {

// The callbacks of the model function table (guarded).
int32_t residuals(ModelContext* sd);
int32_t outputs(ModelContext* sd);

// The clutch block of the continuous equations, solved from the last solution; false when it failed.
bool SolveRunningClutch(ModelContext* sd);
// The sliding relations after the block and the clutch's new mode.
void ClutchModeAfterBlock(ModelContext* sd);

// The map stretches of the continuous equations: the drag-torque map (its three group results), the oil-pump
// tables (their five values, from the pump's speed and pressure axes) and the two gearbox loss maps (their
// per-gear results), every table evaluated at the current operating point.
void DragTorqueMap(ModelContext* sd);
void PumpMap(ModelContext* sd);
void GearLossMaps(ModelContext* sd);

} // namespace calvorin
