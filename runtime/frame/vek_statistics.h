/* Diagnostics of the solver driver: profiling timers, per-block statistics, texts that summarise a run, traces
 * of states, derivatives, discrete changes and zero functions, a progress line, a tab-separated result file and
 * the file of zero-function crossing counts. */
#ifndef VEK_STATISTICS_H
#define VEK_STATISTICS_H

#include <stdint.h>
#include <stdio.h>

#include "vek_solver_instance.h"

#ifdef __cplusplus
extern "C" {
#endif

struct BlockRecord;

#define VEK_STATISTICS_TEXT_CAPACITY 2000 /* what the statistics texts need at most */
#define VEK_RESULT_FILE_NAME_CAPACITY 260
#define VEK_TRACE_TEXT_LIMIT 9999         /* characters of one trace text sent to the logger */
#define VEK_TRACE_MESSAGE_TYPE 5          /* the logger's debug type */

typedef struct ProfilingTimer {
    int64_t frequency; /* counts per second */
    int64_t total;
    uint32_t slotCount;
    int64_t* slots; /* null when slotCount is 0 */
    int64_t totalStart;
    int64_t slotStart;
    int16_t disabled;
} ProfilingTimer;

/* Timers: slot -1 is the total measurement, slots 0 .. slotCount-1 one per nonlinear block. Create: 0, or -1
 * when memory ran out (*place stays null). */
int32_t ProfilingTimerCreate(ProfilingTimer** place, uint32_t slotCount, int16_t disabled);
void ProfilingTimerStart(ProfilingTimer* timer, int32_t slot);
void ProfilingTimerStop(ProfilingTimer* timer, int32_t slot);
void ProfilingTimerRead(const ProfilingTimer* timer, double* totalSeconds, double* slotSeconds);
void ProfilingTimerFree(ProfilingTimer* timer);

/* 0, or -1 when memory ran out (what was allocated is freed). */
int32_t BlockStatisticsCreate(BlockStatistics* statistics, int32_t count);
void BlockStatisticsFree(BlockStatistics* statistics);
void BlockStatisticsFromTimer(BlockStatistics* statistics, const struct BlockRecord* blocks,
                              const ProfilingTimer* timer);

/* Texts into a caller's buffer of capacity characters (VEK_STATISTICS_TEXT_CAPACITY suffices). */
void SolverStatisticsText(SolverInstance* instance, char* buffer, size_t capacity);
void RootStatisticsText(SolverInstance* instance, char* buffer, size_t capacity);
void PrintSolverStatistics(SolverInstance* instance);

/* Traces through the instance logger (type 5, the heading as label). */
void LogStates(ModelContext* sd, const char* prefix);
void LogDerivatives(ModelContext* sd, const char* prefix);
void LogDiscreteChanges(ModelContext* sd, uint32_t step);
void LogDummyPivoting(ModelContext* sd);
void LogZeroFunctionSigns(ModelContext* sd, const int32_t* flags);

/* Traces to a stream. */
int32_t TraceSignChanges(const double* values, double* oldSigns, int32_t count, FILE* stream, uint32_t step);
int32_t TraceDiscreteChanges(const ModelContext* sd, int32_t intCount, int32_t realCount, FILE* stream,
                             uint32_t step);
/* Prints "time / stop time" when forced or when more than a second passed since *lastMilliseconds. */
void TraceProgress(int64_t* lastMilliseconds, double time, double stopTime, int32_t force);

/* Result file. */
void ResultFileName(char name[VEK_RESULT_FILE_NAME_CAPACITY], const char* baseName, int32_t index);
void WriteResultHeader(FILE* stream, const OutputInfo* outputs, int32_t count);
void WriteResultRow(FILE* stream, const OutputInfo* outputs, const ModelContext* sd, int32_t count,
                    int32_t timeDecimals, int32_t realDecimals);
void WriteRealRow(FILE* stream, const double* first, int32_t firstCount, int32_t firstDecimals, const double* second,
                  int32_t secondCount, int32_t secondDecimals, const double* third, int32_t thirdCount,
                  int32_t thirdDecimals);
void WriteNameHeader(FILE* stream, const char* first, int32_t firstCount, const char* second, int32_t secondCount,
                     const char* third, int32_t thirdCount);

/* Crossing counts: 0, or -1 when the file could not be written. WriteRootCounters consumes the counters (they
 * are 0 afterwards where they were written). */
int32_t WriteRootCounterFile(SolverInstance* instance);
int32_t WriteRootCounters(const char* fileName, int32_t* counters, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
