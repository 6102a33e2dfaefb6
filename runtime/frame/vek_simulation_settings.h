/* Solver settings of one instance, their defaults and the settings-text reader; run statistics reset. */
#ifndef VEK_SIMULATION_SETTINGS_H
#define VEK_SIMULATION_SETTINGS_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* saveMode of the FMI layer: the outputs are saved once, when a communication step reaches its end time. */
enum { VEK_SAVE_MODE_COMMUNICATION_POINT = 7 };

typedef struct SimulationSettings {
    double tStart;
    double tStop;
    double dtMin;
    double dtMax;
    double absTol;
    double relTol;
    double dtProtMin;
    int32_t mode;
    int32_t stopTimeDefined;
    int32_t zeros;
    int32_t EventHandlingMode;
    int32_t saveMode;
    int32_t saveMask; /* 2 << saveMode in the solver instance's copy */
    double traceOn;
    int32_t limitdtMin;
    int32_t effJac;
    int32_t parJac;
    int32_t maxOrder;
    double blockTol;
    int32_t blockLinSolv;
    int32_t threadLimit;
    int32_t ignoreMinMax;
    int32_t minmax;
    int32_t hysteresis;
    int32_t scaleEpsilon;
    int32_t adaptEpsilon;
    double epsilon;
    double maxEpsilon;
    int32_t adaptThreshold;
    int32_t adaptFactor;
    int16_t assertOn;
    int16_t assertTraceOn;
    int16_t stopOnError;
} SimulationSettings;

/* Per nonlinear block: the two relation counters of its record and its measured seconds. */
typedef struct BlockStatistics {
    int32_t count;
    int32_t* firstCounters;
    int32_t* secondCounters;
    double* seconds;
    double totalSeconds;
} BlockStatistics;

/* Run counters of a solver instance. */
typedef struct SolverStatistics {
    int32_t lastOrder;
    int32_t acceptedSteps;
    int32_t eventPasses;
    int32_t stateEvents;
    int32_t jacobianEvaluations;
    int32_t codeGenerations;
    int32_t decompositions;
    int32_t eliminations;
    double stepScale;
    double smallestStep;
    int32_t errorTestFailuresLastStep;
    int32_t errorTestFailuresTotal;
    int32_t modelEvaluations;
    int32_t stateCount;
    int32_t columnGroupCount;
    int32_t sampleEvents;
    int32_t timeEventReinits;
    int32_t modelRaisedEvents;
    int32_t requestedEvents;
    int32_t rootEvaluations;
    int32_t spareCounters[3];
    int64_t blockWork;
    BlockStatistics blocks;
} SolverStatistics;

void SimulationSettingsDefaults(SimulationSettings* settings);
/* Whether a step size or tolerance can be taken: positive and finite. A minimum step moreover must be small
 * enough that the time grid's largest count of it is a number. 1 or 0. */
int32_t SimulationPositiveValueValid(double value);
int32_t SimulationMinimumStepValid(double dtMin);
/* The highest integration order of a method (mode 1 BDF, otherwise Adams). */
int32_t SimulationSettingsOrderLimit(int32_t mode);
/* Number of recognised lines; 0 when an argument is null. A value that is not a number (or does not fit an
 * integer field) leaves its field unchanged and the line is not counted. */
int32_t ReadSimulationSettings(FILE* file, SimulationSettings* settings);
int32_t CompareNoCase(const char* a, const char* b);
int32_t DecimalPlaces(double x);
int32_t IndexOfLargest(const int32_t* values, int32_t count);
void ResetSolverStatistics(SolverStatistics* statistics, int32_t states);
/* Reads one line (without its line feed) into *text, growing it; -1 at end of file, 1 when it could not grow. */
int32_t ReadWholeLine(char** text, size_t* capacity, FILE* file);
/* Reads lines up to the first one that holds numbers and returns them in a new array (*values, the caller
 * frees it) with their count; a "//" line sets *comment and ends the call with 0; 0 at end of file. */
int32_t ReadNumberLine(char** text, size_t* capacity, FILE* file, double** values, int32_t* comment);
/* Lines from the current position on that begin with "//" or with a number; the position is kept. */
int32_t CountNumberLines(FILE* file);

#ifdef __cplusplus
}

/* Counters of the statistics stop at their top instead of wrapping: a long run, or a restored state, can bring
 * one there. */
inline void CountStatistic(int32_t& counter, int32_t amount = 1) {
    counter = amount > 0 && counter > INT32_MAX - amount ? INT32_MAX : counter + amount;
}
#endif

#endif
