// The plant's two relations on the oil viscosity: relation 1 holds at or above the upper node of the
// viscosity axis, relation 2 below its lower node. Each has an indicator that is positive exactly when it
// holds (zero counts for relation 1 only) and a stored value, 0.0 or 1.0, that the equations read.
#include "model_hooks.h"
#include "plant_layout.h"

void zeroCrossings(double /*t*/, ModelVector x, ModelVector /*pre*/, IndicatorVector z) {
    const double v = x[plant::kViscosity];
    z[plant::kUpperIndicator] = v - plant::kUpperViscosityNode;
    z[plant::kLowerIndicator] = -v + plant::kLowerViscosityNode;
}

namespace {

// Stores the relation's value; true when it changed (a NaN stored value always counts as changed).
bool store(double& stored, double value) {
    if (stored == value) return false;
    stored = value;
    return true;
}

}  // namespace

int updateRelations(double /*t*/, ModelVector x) {
    const double v = x[plant::kViscosity];
    const bool upperChanged = store(x[plant::kRelationUpperValue], v >= plant::kUpperViscosityNode ? 1.0 : 0.0);
    const bool lowerChanged = store(x[plant::kRelationLowerValue], v < plant::kLowerViscosityNode ? 1.0 : 0.0);
    return upperChanged || lowerChanged ? 1 : 0;
}
