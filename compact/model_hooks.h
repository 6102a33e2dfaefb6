// What the runtime calls in a library's model. The model supplies the hooks; the drivers come either from
// the model (builds without event search) or from the runtime's event drivers.
#pragma once

#include <cstdint>

#include "model_positions.h"

struct CoSimInstance;

// Model hooks. x is the variable vector from kFirstVariable on (or an integrator stage copy of its first
// nEvaluated + nParameters entries); der receives the state derivatives, der[s] that of the state s. An
// evaluation that fails leaves a value that is not finite in der[kFailureSignal], the first state's derivative,
// which every caller tests.
inline constexpr RealReference kFailureSignal = kFirstVariable;
void setStartValues(CoSimInstance* instance);
void evaluateEquations(int count, double t, ModelVector x, ModelVector der);
void computeOutputs(double t, ModelVector x, ModelVector der);

// Hooks of builds with event search only. handleDiscreteEvent: kind j + 1 for a change of relation j,
// nIndicators + 1 for the discrete update of each pass; a failure goes into x[failedTableSlot].
void zeroCrossings(double t, ModelVector x, ModelVector pre, IndicatorVector z);
int updateRelations(double t, ModelVector x);
int handleDiscreteEvent(int kind, double t, ModelVector x, ModelVector pre);
void tableIdErrorMessage(double t, ModelVector x, int number);

// Drivers: results only through the simulation status, the instance's own (current while they run).
void initializeModel(CoSimInstance* instance);
void evaluateOutputs(CoSimInstance* instance);
void reevaluateModel(CoSimInstance* instance, int skip);

// Builds with event search, at each communication point before integrating: advances the input-derivative
// history and runs the event iteration for inputs that moved an indicator across zero since the last step.
// Results only through the simulation status.
void startCommunicationStep(CoSimInstance* instance);
