/* Time delays of model code on the HistoryBuffer rings of the model context: the value a variable
 * had a given time ago (linear interpolation for reals, sample-and-hold for integers) and a zero function
 * that changes sign where the delayed signal passes a stored discontinuity (two samples at one instant).
 * The driver commits the sample written at the head after every accepted step and event iteration.
 *
 * Buffer fields used here: reserved is the read position (last sample at or before the last looked-up
 * time, -1 none); markerA the last discontinuity at or before it, markerB the next one after it (-1 none);
 * committed asks for the markers to be searched again. */
#ifndef VEK_DELAYS_H
#define VEK_DELAYS_H

#include <stdint.h>

#include "vek_runtime_record.h"
#include "vek_history_buffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The value at time t - delay; writes (t, value) at the head first. zero: the delay's zero function, or null
 * when none is wanted. A null buffer, or one that stores nothing, gives the current value. */
double RealDelay(HistoryBuffer* buffer, double value, double delay, double t, RuntimeRecord* rec, double* zero);
/* The same for an integer signal (value truncated towards zero) without interpolation. */
int32_t IntegerDelay(HistoryBuffer* buffer, double value, double delay, double t, RuntimeRecord* rec, double* zero);

/* Moves the read position to the stored interval that contains tq; bounded (between events) it does not
 * cross the markers. */
void DelayFindSample(HistoryBuffer* buffer, double tq, int32_t bounded);
/* Searches the markers around the read position again and clears the committed flag. */
void DelayRefreshMarkers(HistoryBuffer* buffer);
/* Distance of tq to the nearer marker, signed so that it changes sign where tq passes it; 1 without markers. */
double DelayZeroFunction(const HistoryBuffer* buffer, double tq);

#ifdef __cplusplus
}
#endif

#endif
