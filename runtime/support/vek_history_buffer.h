/* The sample ring of one delayed variable: the model context holds one per delay, the delays read them, and
 * the driver resets them and commits their samples. */
#ifndef VEK_HISTORY_BUFFER_H
#define VEK_HISTORY_BUFFER_H

#include <stdint.h>

typedef struct HistoryBuffer {
    int32_t capacity;
    int32_t head;
    int32_t reserved;
    double* times;
    double* realValues;
    int32_t* intValues;
    int32_t markerA;
    int32_t markerB;
    int32_t committed;
    int32_t pending;
    int32_t valueType; /* 0 integer, 1 real */
    int32_t usedEnd;   /* entries from here on were never written since the last reset */
} HistoryBuffer;

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the rings (entries written since the last reset) and sets their marks back. */
void ResetHistoryBuffers(HistoryBuffer* buffers, int32_t count);
/* Keeps the sample at each head when it carries new information, and moves the head on. */
void CommitHistoryBuffers(HistoryBuffer* buffers, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
