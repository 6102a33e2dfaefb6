// The plant's start state: every variable up to the last state derivative at its start value, the plant's
// part of the relation bookkeeping, and the first indicators and relation states derived from them. The
// pre-values, the estimator history, the trailing reals and the previous relation states are left as they
// are.
#include <algorithm>

#include "cosim_instance.h"
#include "event_search.h"
#include "model_hooks.h"
#include "plant_variables.h"

void setStartValues(CoSimInstance* instance) {
    std::copy(plant::kStartValues.begin(), plant::kStartValues.end(), instance->reals);

    // The plant's part of the relation bookkeeping at its Integers' start values.
    const IntegerVector integers{instance->integers};
    for (const Indicator i : {plant::kUpperIndicator, plant::kLowerIndicator})
        for (const IntegerReference block : {plant::kEdgeModes, plant::kRelationIndices, plant::kSignModes}) {
            const IntegerReference r = relationInteger(block, i);
            integers[r] = plant::kIntegerVariables[positions::Index(r)].start;
        }

    const ModelVector x = modelVariables(instance);
    const IndicatorVector z = eventIndicators(instance);
    zeroCrossings(modelTime(instance), x, x, z);
    initialRelations(z, x, relationBlocks(instance->integers));
}
