/* Event-iteration helpers that a model's code may call; nothing in the libraries does. Ranges of indices are
 * first .. last - 1. */
#ifndef VEK_EVENT_SERVICES_H
#define VEK_EVENT_SERVICES_H

#include <stdint.h>

#include "vek_model_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One warning in the message ring for every integer, real (compared exactly) and zero-function sign that
 * differs from its previous value. */
void EventIterationTrace(const int32_t* ints, const int32_t* preInts, const double* reals, const double* preReals,
                         ModelContext* sd, int32_t nInts, int32_t nReals, const double* values,
                         const double* storedSigns, int32_t nSigns);
/* 1 when the sign of some value differs from its stored sign; SignsDiffer then stores all signs. */
int32_t SignsDiffer(const double* values, double* signs, int32_t n);
int32_t SignsDifferOnly(const double* values, const double* signs, int32_t n);
void StoreSigns(const double* values, double* signs, int32_t n);
/* 1 when value differs from pre by more than |pre * factor| + offset. */
int32_t ValueChanged(double value, double pre, double factor, double offset);
void GatherValues(const double* const* pointers, double* destination, int32_t first, int32_t last);
void ScatterValues(const double* source, double* const* pointers, int32_t first, int32_t last);
void CopyThroughPointers(const double* const* sources, double* const* destinations, int32_t first, int32_t last);

#ifdef __cplusplus
}
#endif

#endif
