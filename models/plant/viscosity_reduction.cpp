/*
 * Gives one loss value from six slices: the stored relation values choose an end slice first, with
 * the lower one winning if both are 1.0, and the current viscosity matters only when neither
 * holds.
 */
#include "viscosity_reduction.h"

#include "vector_interpolation.h"

static_assert(plant::kSliceCount == kInterpolationNodes);

namespace plant {

ViscosityNodes parameterNodes(Reals r) {
    return {kLowerViscosityNode,     r[kFirstViscosityNode],     r[kFirstViscosityNode + 1],
            r[kFirstViscosityNode + 2], r[kFirstViscosityNode + 3], kUpperViscosityNode};
}

double reduceOverViscosity(Reals r, int firstSlice, const ViscosityNodes& nodes) {
    if (r[kRelationLowerValue] == 1.0) return r[firstSlice];
    if (r[kRelationUpperValue] == 1.0) return r[firstSlice + kSliceCount - 1];
    return ModelicaMathVectorsInterpolate(nodes.data(), &r[firstSlice], r[kViscosity], 1);
}

}  // namespace plant
