// The floor of a one-value get (floor_getter.cpp): a component of its own, the getter's exported name.
#pragma once

#include <cstddef>

#include "fmi2/fmi2.h"

// What a component holds for the floor: its Real values, found by value reference.
struct FloorComponent {
    const double* reals;
    std::size_t count;
};

// The getter, exported by this name, has fmi2GetReal's signature.
inline constexpr char kFloorGetterSymbol[] = "floorGetReal";
using FloorGetReal = fmi2Status(fmi2Component, const fmi2ValueReference[], size_t, fmi2Real[]);
