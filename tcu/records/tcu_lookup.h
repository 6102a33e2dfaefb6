// Single-precision characteristic curves and maps. Every subtraction, division, multiplication and addition
// is rounded to single on its own, in the order written, so results are reproducible to the bit.
// Callers guarantee vector lengths of maxIndex + 1 and strictly increasing breakpoints.
#pragma once

#include <cstdint>

namespace tcu {

// Clipped at both ends; at and above the last breakpoint (and for NaN) exactly table[maxIndex].
float lookup1DClip(float x, const float* bp, const float* table, std::uint32_t maxIndex);
// Clipped at both ends; at and above the last breakpoint the last segment with fraction 1. maxIndex >= 1.
float lookup1DClipEnd(float x, const float* bp, const float* table, std::uint32_t maxIndex);
// First and last segments continued as straight lines. maxIndex >= 1.
float lookup1DExtrap(float x, const float* bp, const float* table, std::uint32_t maxIndex);
// Bilinear, clipped at all four edges; element (j1, j2) at j1 + j2 * stride. maxIndex = {max1, max2}.
float lookup2D(float x1, float x2, const float* bp1, const float* bp2, const float* table,
               const std::uint32_t* maxIndex, std::uint32_t stride);
// Interval of x: both indices 0 at or below the first breakpoint, both maxIndex at or above the last.
void findInterval(std::uint32_t* lo, std::uint32_t* hi, float x, const float* bp, std::uint32_t maxIndex);
// Linear interpolation over a breakpoint vector assembled at run time; clipped at both ends.
void interp1DVariable(float* result, const float* table, float x, const float* bp, std::uint32_t maxIndex);

}  // namespace tcu
