// Relations of the event indicators, event location and event iteration, used in builds with event search.
#pragma once

#include <cstdint>

// RunEvents modes.
constexpr int kEventDuringIntegration = 0;
constexpr int kInitialEvent = 2;

// The five blocks of the relation bookkeeping, nIndicators entries each.
struct RelationBlocks {
    std::int64_t* relation;
    std::int64_t* previousRelation;
    std::int64_t* edgeMode;
    std::int64_t* relationIndex;  // >= 1: vector index of the Real that holds the relation as 0.0 or 1.0
    std::int64_t* signMode;
};

RelationBlocks relationBlocks(std::int64_t* relations);

// Relations from the indicator signs at the start values; x is the vector from index 1.
void initialRelations(const double* z, const double* x, std::int64_t* relation, const std::int64_t* relationIndex,
                      const std::int64_t* edgeMode);

// Moves the relations by their indicators: 1 when one changed, 0 when none did, -1 for an invalid
// configuration (also a relation index outside the vector).
int relationsFromIndicators(const double* z, const double* vector, std::int64_t* relation,
                            std::int64_t* previousRelation, const std::int64_t* relationIndex,
                            const std::int64_t* edgeMode, const std::int64_t* signMode);

// Time of the sign change of indicator inside [tOld, tNew] on the dense output; NaN on failure.
double locateEvent(double tOld, double tNew, const double* yOld, const double* yNew, const double* dOld,
                   const double* dNew, double zOld, double zNew, int indicator, double* stateBuffer,
                   double* indicatorBuffer, double* derivativeBuffer);

// The event iteration at vector[0]: 0 when settled, n > 0 when the model reported failure n, negative for
// a failure of the iteration (its text in the current status's message unless a failure was recorded before).
int RunEvents(double* vector, std::int64_t* relations, int mode, int failIndex, int limit);
