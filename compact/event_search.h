// Relations of the event indicators, event location and event iteration, used in builds with event search.
#pragma once

#include <cstdint>

#include "model_positions.h"

// RunEvents modes.
constexpr int kEventDuringIntegration = 0;
constexpr int kInitialEvent = 2;

// One block of the relation bookkeeping: an entry per relation.
using RelationBlock = positions::View<std::int64_t, Indicator>;

// The five blocks of the relation bookkeeping, nIndicators entries each.
struct RelationBlocks {
    RelationBlock relation;
    RelationBlock previousRelation;
    RelationBlock edgeMode;
    RelationBlock relationIndex;  // >= 1: value reference of the Real that holds the relation as 0.0 or 1.0
    RelationBlock signMode;
};

RelationBlocks relationBlocks(std::int64_t* relations);

// Relations from the indicator signs at the start values.
void initialRelations(IndicatorVector z, ModelVector x, const RelationBlocks& blocks);

// Moves the relations by their indicators: 1 when one changed, 0 when none did, -1 for an invalid
// configuration (also a relation index outside the vector).
int relationsFromIndicators(IndicatorVector z, RealVector vector, const RelationBlocks& blocks);

// Time of the sign change of indicator inside [tOld, tNew] on the dense output; NaN on failure.
double locateEvent(double tOld, double tNew, const double* yOld, const double* yNew, const double* dOld,
                   const double* dNew, double zOld, double zNew, Indicator indicator, double* stateBuffer,
                   double* indicatorBuffer, double* derivativeBuffer);

// The event iteration on the variable vector: 0 when settled, n > 0 when the model reported failure n, negative
// for a failure of the iteration (its text in the current status's message unless a failure was recorded
// before). A failure number the model stores at failSlot ends it.
int RunEvents(RealVector vector, std::int64_t* relations, int mode, RealReference failSlot, int limit);
