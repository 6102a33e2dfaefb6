// Piecewise-linear interpolation over six nodes (the third axis of three-dimensional loss maps).
#pragma once

#include <cstdint>

constexpr int kInterpolationNodes = 6;

// y at xi on the polyline through (x_k, y_k), continued straight beyond the end nodes. iLast is the
// interval (from 1) where the search starts. A selected interval whose left node is not below its right
// node raises the assertion through the message callbacks and gives 0.0.
double ModelicaMathVectorsInterpolate(const double* x, const double* y, double xi, std::int32_t iLast);
