// The blend of one group of five tables of Calvorin's loss maps over the oil viscosity, shared by the
// initialization section and the continuous equations. Where the maps keep their table objects and relations is
// in the variable table.
#pragma once

#include <stdint.h>

#include "calvorin_section.h"
#include "vek_solver_instance.h"

namespace calvorin {

// Vector array := the five values.
void FillVector(ModelContext* sd, int32_t array, const double* values);

// The loss of one group at viscosity nu from its grid and its five table values: interpolated inside
// [grid[0], grid[4]), the end values held outside. The three range tests are the relations from firstRelation
// on (below the grid, at or above its end, and which end holds), watched by the root finder; the grid and the
// values go through the abscissa array firstArray and the ordinate array after it.
double BlendOverViscosity(ModelContext* sd, double nu, const double* grid, const double* values, int32_t firstArray,
                          int32_t firstRelation);

} // namespace calvorin
