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

inline View<double, State> States(const ModelContext* sd) { return {sd->x}; }
inline View<double, State> Derivatives(const ModelContext* sd) { return {sd->xdot}; }
inline View<double, RealVar> Reals(const ModelContext* sd) { return {sd->realVars}; }
inline View<int32_t, IntVar> Integers(const ModelContext* sd) { return {sd->intVars}; }
inline View<char*, StrVar> Strings(const ModelContext* sd) { return {sd->stringVars}; }
inline View<double, Input> Inputs(const ModelContext* sd) { return {sd->realInputs}; }
inline View<double, Output> Outputs(const ModelContext* sd) { return {sd->realOutputs}; }
inline View<double, RealParam> RealParams(const ModelContext* sd) { return {sd->realParams}; }
inline View<char*, StrParam> StringParams(const ModelContext* sd) { return {sd->stringParams}; }
inline View<void*, TableHandle> TableObjects(const ModelContext* sd) { return {sd->externalObjects}; }
inline View<ArrayDescriptor, ArrayVariable> Arrays(const ModelContext* sd) { return {sd->arrayVars}; }

} // namespace pellidar
