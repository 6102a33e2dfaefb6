// The plant's two relations on the oil viscosity: relation 1 holds at or above the upper node of the
// viscosity axis, relation 2 below its lower node. Each has an indicator that is positive exactly when it
// holds (zero counts for relation 1 only) and a stored value, 0.0 or 1.0, that the equations read.
#include "model_hooks.h"
#include "plant_layout.h"

using plant::at;

void zeroCrossings(double /*t*/, ModelVector xs, ModelVector /*pre*/, IndicatorVector zs) {
    double* x = xs.base;
    double* z = zs.base;
    const double v = x[at(plant::kViscosity)];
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

int updateRelations(double /*t*/, ModelVector xs) {
    double* x = xs.base;
    const double v = x[at(plant::kViscosity)];
    const bool upperChanged = store(x[at(plant::kRelationUpperValue)], v >= plant::kUpperViscosityNode ? 1.0 : 0.0);
    const bool lowerChanged = store(x[at(plant::kRelationLowerValue)], v < plant::kLowerViscosityNode ? 1.0 : 0.0);
    return upperChanged || lowerChanged ? 1 : 0;
}
