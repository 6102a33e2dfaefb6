#include "loss_map_reduction.h"

#include "vector_interpolation.h"

namespace plant {

double reducedMapValue(Reals r, int firstSlice, ViscosityAxis axis) {
    if (r[kRelationLowerValue] == 1.0) return r[firstSlice];
    if (r[kRelationUpperValue] == 1.0) return r[firstSlice + 5];
    std::array<double, 6> nodes = kFixedViscosityNodes;
    if (axis == ViscosityAxis::parameters)
        for (int k = 0; k < kParameterCount; ++k) nodes[k + 1] = r[kFirstViscosityNode + k];
    return ModelicaMathVectorsInterpolate(nodes.data(), &r[firstSlice], r[kViscosity], 1);
}

}  // namespace plant
