// The plant's start state: every variable up to the last state derivative at its start value, the plant's
// part of the relation bookkeeping, and the first indicators and relation states derived from them. The
// pre-values, the estimator history, the trailing reals and the previous relation states are left as they
// are.
#include "cosim_instance.h"
#include "event_search.h"
#include "model_hooks.h"
#include "plant_variables.h"

void setStartValues(CoSimInstance* instance) {
    double* reals = instance->reals;
    for (int r = 0; r <= plant::kLastStartValue; ++r) reals[r] = plant::kStartValues[r];

    const RelationBlocks relations = relationBlocks(instance->integers);
    for (int i = 0; i < plant::kIndicatorCount; ++i) {
        const Indicator relation = positions::Member(kFirstRelation, i);
        relations.edgeMode[relation] = plant::kIntegerVariables[plant::kEdgeModes + i].start;
        relations.relationIndex[relation] = plant::kIntegerVariables[plant::kRelationIndices + i].start;
        relations.signMode[relation] = plant::kIntegerVariables[plant::kSignModes + i].start;
    }

    const ModelVector x = modelVariables(instance);
    const IndicatorVector z = eventIndicators(instance);
    zeroCrossings(modelTime(instance), x, x, z);
    initialRelations(z, x, relations);
}
