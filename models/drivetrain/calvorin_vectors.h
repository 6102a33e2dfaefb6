// Calvorin's vectors in the model context, each reached only by the positions of its own kind
// (calvorin_variables.h): a bare number, or a position of another vector, does not compile. Model code takes
// every vector from here.
#pragma once

#include "calvorin_variables.h"
#include "tables_and_strings.h"
#include "typed_positions.h"
#include "vek_solver_instance.h"

namespace calvorin {

using positions::View;

// The states and their derivatives.
inline View<double, State> States(const ModelContext* sd) { return {sd->x}; }
inline View<double, State> Derivatives(const ModelContext* sd) { return {sd->xdot}; }
// The real variables.
inline View<double, RealVar> Reals(const ModelContext* sd) { return {sd->realVars}; }
// The integer variables, the discrete integers and their pre values.
inline View<int32_t, IntVar> Integers(const ModelContext* sd) { return {sd->intVars}; }
inline View<int32_t, DiscreteInt> DiscreteInts(const ModelContext* sd) { return {sd->discreteInts}; }
inline View<int32_t, DiscreteInt> PreValues(const ModelContext* sd) { return {sd->discreteIntsPre}; }
// The string variables, and their texts.
inline View<char*, StrVar> Strings(const ModelContext* sd) { return {sd->stringVars}; }
inline const char* StringVariable(const ModelContext* sd, StrVar s) {
    return vek_model::StringVariable(Strings(sd), s);
}
inline void AssignString(ModelContext* sd, StrVar s, const char* text) {
    vek_model::AssignString(sd, Strings(sd), s, text);
}
// The inputs and outputs.
inline View<double, RealInput> RealInputs(const ModelContext* sd) { return {sd->realInputs}; }
inline View<int32_t, IntInput> IntInputs(const ModelContext* sd) { return {sd->intInputs}; }
inline View<double, Output> Outputs(const ModelContext* sd) { return {sd->realOutputs}; }
// The parameters.
inline View<double, RealParam> RealParams(const ModelContext* sd) { return {sd->realParams}; }
inline View<int32_t, IntParam> IntParams(const ModelContext* sd) { return {sd->intParams}; }
inline View<char*, StrParam> StringParams(const ModelContext* sd) { return {sd->stringParams}; }

} // namespace calvorin
