// Where Calvorin's four loss maps keep their table objects, and the blend of one group of five tables over the
// oil viscosity, shared by the initialization section and the continuous equations.
#pragma once

#include <stdint.h>

#include "calvorin_section.h"
#include "vek_solver_instance.h"

namespace calvorin {

inline constexpr int32_t kTablesPerGroup = 5;
inline constexpr int32_t kGearGroups = kGearPositions;

// Handle slots, by group and table number.
inline constexpr int32_t kDragHandles[kDragGroups][kTablesPerGroup] = {
    {5, 2, 6, 16, 14}, {12, 10, 8, 7, 15}, {17, 18, 13, 11, 9}};
inline constexpr int32_t kTorqueLossHandles[kGearGroups][kTablesPerGroup] = {
    {24, 26, 28, 30, 23},    {25, 31, 37, 42, 49},    {56, 62, 68, 73, 79},      {3, 0, 47, 54, 61},
    {67, 72, 77, 35, 40},    {45, 52, 59, 65, 71},    {76, 34, 39, 44, 51},      {58, 64, 70, 75, 33},
    {38, 43, 50, 57, 63},    {69, 74, 32, 80, 81},    {82, 83, 84, 85, 78},      {86, 87, 46, 53, 60},
    {66, 88, 89, 90, 91},    {92, 93, 94, 95, 96},    {97, 36, 41, 48, 55},      {98, 99, 100, 101, 102},
    {103, 104, 105, 106, 107}, {108, 22, 109, 110, 111}, {112, 113, 114, 115, 116}, {4, 117, 118, 119, 120},
    {122, 123, 124, 126, 1}};
inline constexpr int32_t kSpeedLossHandles[kGearGroups][kTablesPerGroup] = {
    {128, 130, 131, 132, 133}, {134, 135, 136, 137, 138}, {139, 140, 141, 129, 142}, {143, 19, 144, 145, 146},
    {127, 147, 148, 149, 150}, {151, 152, 153, 154, 155}, {156, 157, 158, 159, 160}, {161, 162, 163, 164, 165},
    {166, 167, 168, 169, 170}, {171, 172, 173, 174, 175}, {176, 177, 178, 179, 180}, {181, 182, 183, 184, 185},
    {186, 187, 188, 189, 190}, {191, 192, 193, 194, 195}, {196, 197, 198, 199, 200}, {201, 202, 203, 204, 205},
    {206, 207, 208, 209, 210}, {211, 212, 213, 214, 215}, {216, 217, 27, 29, 218},   {219, 220, 221, 222, 223},
    {224, 225, 226, 227, 228}};
inline constexpr int32_t kPumpHandles[kTablesPerGroup] = {125, 229, 230, 121, 231};

// First relation of each map's blends: group G owns three from first + 3G.
inline constexpr int32_t kTorqueLossFirstRelation = 0, kSpeedLossFirstRelation = 63, kDragFirstRelation = 135;

// Vector array := the five values.
void FillVector(ModelContext* sd, int32_t array, const double* values);

// The loss of one group at viscosity nu from its grid and its five table values: interpolated inside
// [grid[0], grid[4]), the end values held outside. The three range tests are the relations from firstRelation
// on (below the grid, at or above its end, and which end holds), watched by the root finder; the grid and the
// values go through the abscissa array firstArray and the ordinate array after it.
double BlendOverViscosity(ModelContext* sd, double nu, const double* grid, const double* values, int32_t firstArray,
                          int32_t firstRelation);

} // namespace calvorin
