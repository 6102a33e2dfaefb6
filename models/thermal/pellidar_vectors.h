// Pellidar's vectors in the model context, each reached only by the positions of its own kind
// (pellidar_variables.h): a bare number, or a position of another vector, does not compile. Model code takes
// every vector from here.
#pragma once

#include "pellidar_variables.h"
#include "typed_positions.h"
#include "vek_arrays.h"
#include "vek_solver_instance.h"

namespace pellidar {

using positions::View;

inline View<double, State> States(const ModelContext* sd) { return {sd->x.raw}; }
inline View<double, State> Derivatives(const ModelContext* sd) { return {sd->xdot.raw}; }
inline View<double, RealVar> Reals(const ModelContext* sd) { return {sd->realVars.raw}; }
inline View<int32_t, IntVar> Integers(const ModelContext* sd) { return {sd->intVars.raw}; }
inline View<char*, StrVar> Strings(const ModelContext* sd) { return {sd->stringVars.raw}; }
inline View<double, Input> Inputs(const ModelContext* sd) { return {sd->realInputs.raw}; }
inline View<double, Output> Outputs(const ModelContext* sd) { return {sd->realOutputs.raw}; }
inline View<double, RealParam> RealParams(const ModelContext* sd) { return {sd->realParams.raw}; }
inline View<char*, StrParam> StringParams(const ModelContext* sd) { return {sd->stringParams.raw}; }
inline View<void*, TableHandle> TableObjects(const ModelContext* sd) { return {sd->externalObjects.raw}; }
inline View<ArrayDescriptor, ArrayVariable> Arrays(const ModelContext* sd) { return {sd->arrayVars.raw}; }

} // namespace pellidar
