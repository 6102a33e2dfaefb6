// Reduction of the six slice values of a three-dimensional loss map to one value at the current oil
// viscosity, switched by the two relation values the events keep.
#pragma once

#include <array>

#include "equation_support.h"

namespace plant {

using ViscosityNodes = std::array<double, kSliceCount>;

// The outer nodes fixed, the inner four the parameters 840..843, read afresh.
ViscosityNodes parameterNodes(Reals r);

// Slice 1 while the viscosity is below the lower node (relation value 839 exactly 1.0), else slice 6 while
// it is at or above the upper one (838 exactly 1.0), else the six-node interpolation at reals[564]; a NaN
// relation value holds no relation. Nodes that are not increasing where the viscosity falls raise the
// interpolation's assertion and give 0.
double reduceOverViscosity(Reals r, int firstSlice, const ViscosityNodes& nodes);

}  // namespace plant
