// Piecewise-linear interpolation over six nodes, and the three-dimensional loss maps that use it for their
// third axis, the oil viscosity.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr int kInterpolationNodes = 6;

// y at xi on the polyline through (x_k, y_k), continued straight beyond the end nodes. iLast is the
// interval (from 1) where the search starts. A selected interval whose left node is not below its right
// node raises the assertion through the message callbacks and gives 0.0.
double ModelicaMathVectorsInterpolate(const double* x, const double* y, double xi, std::int32_t iLast);

// The viscosity axis of a loss map: its two end nodes and its four inner nodes, which a model keeps as
// parameters or as fixed values. In axis order (the order of a map's slices too): the lowest node, the inner
// ones, the highest.
constexpr int kLowestNode = 0, kFirstInnerNode = 1, kInnerNodes = 4, kHighestNode = kInterpolationNodes - 1;
static_assert(kFirstInnerNode + kInnerNodes == kHighestNode);
struct ViscosityNodes {
    double lowest;
    const double* inner;
    double highest;
};

// The value of a loss map at `viscosity`, the map given as its six slices, one for each viscosity node, each
// at the map's other two arguments. The first slice while the relation below the axis holds, else the last
// while the relation above it holds (a relation holds when its value is exactly 1.0, so NaN does not), else
// the slices interpolated over the nodes, continued straight beyond the end nodes. Nodes that are not
// increasing where the viscosity falls raise the interpolation's assertion and give 0.
inline double viscositySliceValue(const double* slices, double viscosity, const ViscosityNodes& nodes,
                                  double belowAxis, double aboveAxis) {
    if (belowAxis == 1.0) return slices[kLowestNode];
    if (aboveAxis == 1.0) return slices[kHighestNode];
    double x[kInterpolationNodes];
    x[kLowestNode] = nodes.lowest;
    std::copy_n(nodes.inner, kInnerNodes, x + kFirstInnerNode);
    x[kHighestNode] = nodes.highest;
    return ModelicaMathVectorsInterpolate(x, slices, viscosity, 1);
}
