/* Zero functions of the model's relations (hysteresis offsets, signs and pre signs) and the discrete values
 * that the event iteration compares with their pre values. */
#ifndef VEK_ZERO_FUNCTIONS_H
#define VEK_ZERO_FUNCTIONS_H

#include <stdint.h>

#include "vek_model_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Relation kind of a zero function from its ZeroFunctionInfo entry (3: never generates an event). */
int32_t RelationKindOf(const ZeroFunctionInfo* info);

/* Called by a model's code once per relation evaluation a <op> b. */
void SetZeroFunction(double a, double b, int32_t index, ModelContext* sd);
void UpdateZeroFunctionPre(ModelContext* sd, int32_t index);

int32_t ZeroSign(const ModelContext* sd, int32_t index);
void HysteresisEpsilon(ModelContext* sd, int32_t index);
void UpdateHysteresis(ModelContext* sd);
void ResetCrossingCounts(ModelContext* sd);
int32_t ZeroSignChanged(ModelContext* sd);
int32_t ZeroCrossingsChanged(ModelContext* sd);
void SyncZeroSigns(ModelContext* sd);
void MoveEvaluatedToActive(ModelContext* sd);
void ClearZeroEvaluated(ModelContext* sd);
void ResetZeroFunctions(ModelContext* sd);

int32_t DiscreteChanged(const ModelContext* sd, double absTol, double relTol);
void CopyDiscreteToPre(ModelContext* sd);
void CopyDiscreteRealsToPre(ModelContext* sd);
/* Copies a set of discrete values (integers, reals, strings) into the current discrete values. */
void RestoreDiscreteFromPre(ModelContext* sd, const int32_t* ints, const double* reals, char* const* strings);

void CopyRealValues(const double* source, double* destination, int32_t n);
void CopyRealRange(const double* source, double* destination, int32_t first, int32_t last);

/* Pushes one warning per discrete value that still moves (the last passes before a cycle is reported). */
void EventPassTrace(ModelContext* sd, int32_t pass, double absTol, double relTol);

#ifdef __cplusplus
}
#endif

#endif
