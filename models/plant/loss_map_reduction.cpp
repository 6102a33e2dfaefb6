/*
 * Turns six slice values into one by interpolation over viscosity, both outer nodes constant.
 */
#include "loss_map_reduction.h"

#include "vector_interpolation.h"

namespace plant {

// One node per slice: four inner nodes plus the two outer make six.
static_assert(kSliceCount == kInterpolationNodes && kParameterCount == kInterpolationNodes - 2);

double reducedMapValue(Reals r, RealReference firstSlice, ViscosityAxis axis) {
    // Points into the reals, so the inner nodes must be consecutive there.
    const double* inner = axis == ViscosityAxis::parameters ? &r[kFirstViscosityNode] : kDefaultViscosityNodes;
    return viscositySliceValue(&r[firstSlice], r[kViscosity], {kLowerViscosityNode, inner, kUpperViscosityNode},
                               r[kRelationLowerValue], r[kRelationUpperValue]);
}

}  // namespace plant
