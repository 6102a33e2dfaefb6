// Calvorin's vectors in the model context, each reached only by the positions of its own kind
// (calvorin_variables.h): a bare number, or a position of another vector, does not compile. Model code takes
// every vector from here.
#pragma once

#include "calvorin_variables.h"
#include "typed_positions.h"
#include "vek_arrays.h"
#include "vek_solver_instance.h"

namespace calvorin {

using positions::View;

// The states and their derivatives.
inline View<double, State> States(const ModelContext* sd) { return {sd->x.raw}; }
inline View<double, State> Derivatives(const ModelContext* sd) { return {sd->xdot.raw}; }
// The real variables.
inline View<double, RealVar> Reals(const ModelContext* sd) { return {sd->realVars.raw}; }
// The integer variables, the discrete integers and their pre values.
inline View<int32_t, IntVar> Integers(const ModelContext* sd) { return {sd->intVars.raw}; }
inline View<int32_t, DiscreteInt> DiscreteInts(const ModelContext* sd) { return {sd->discreteInts.raw}; }
inline View<int32_t, DiscreteInt> PreValues(const ModelContext* sd) { return {sd->discreteIntsPre.raw}; }
// The string variables.
inline View<char*, StrVar> Strings(const ModelContext* sd) { return {sd->stringVars.raw}; }
// The iteration values of the implicit blocks.
inline View<double, BlockValue> BlockValues(const ModelContext* sd) { return {sd->homotopyVariables.raw}; }
// The zero functions: their values, whether each is active and was evaluated at this evaluation, their signs.
inline View<double, Relation> RelationValues(const ModelContext* sd) { return {sd->zeroValues.raw}; }
inline View<uint8_t, Relation> RelationsActive(const ModelContext* sd) { return {sd->zeroActive.raw}; }
inline View<uint8_t, Relation> RelationsEvaluated(const ModelContext* sd) { return {sd->zeroEvaluated.raw}; }
inline View<int32_t, Relation> RelationSigns(const ModelContext* sd) { return {sd->zeroSignsTarget.raw}; }
// The array variables.
inline View<ArrayDescriptor, ArrayVariable> Arrays(const ModelContext* sd) { return {sd->arrayVars.raw}; }
// The table objects (external objects).
inline View<void*, TableHandle> TableObjects(const ModelContext* sd) { return {sd->externalObjects.raw}; }
// The inputs and outputs.
inline View<double, RealInput> RealInputs(const ModelContext* sd) { return {sd->realInputs.raw}; }
inline View<int32_t, IntInput> IntInputs(const ModelContext* sd) { return {sd->intInputs.raw}; }
inline View<double, Output> Outputs(const ModelContext* sd) { return {sd->realOutputs.raw}; }
// The parameters.
inline View<double, RealParam> RealParams(const ModelContext* sd) { return {sd->realParams.raw}; }
inline View<int32_t, IntParam> IntParams(const ModelContext* sd) { return {sd->intParams.raw}; }
inline View<char*, StrParam> StringParams(const ModelContext* sd) { return {sd->stringParams.raw}; }

} // namespace calvorin
