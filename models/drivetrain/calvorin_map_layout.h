// The blend of one group of five tables of Calvorin's loss maps over the oil viscosity, shared by the
// initialization section and the continuous equations. Where the maps keep their table objects and relations is
// in the variable table.
#pragma once

#include <stdint.h>

#include <span>

#include "calvorin_section.h"
#include "calvorin_vectors.h"
#include "vek_solver_instance.h"

namespace calvorin {

// The five values of a group, and those of a family of groups from the real variable first on.
using GroupValues = std::span<const double, kTablesPerGroup>;
inline GroupValues Group(View<double, RealVar> v, RealVar first) { return GroupValues(&v[first], kTablesPerGroup); }

// Vector array := the five values.
void FillVector(ModelContext* sd, ArrayVariable array, GroupValues values);

// The loss of one group at viscosity nu from its grid and its five table values: interpolated inside
// [grid[0], grid[4]), the end values held outside. The three range tests are the relations from firstRelation
// on (below the grid, at or above its end, and which end holds), watched by the root finder; the grid and the
// values go through the abscissa array firstArray and the ordinate array after it.
double BlendOverViscosity(ModelContext* sd, double nu, GroupValues grid, GroupValues values,
                          ArrayVariable firstArray, Relation firstRelation);

} // namespace calvorin
