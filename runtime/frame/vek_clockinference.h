/* Clock inference of the clocked partitions of a model: one graph per partition whose nodes are the clocks and
 * whose edges are the sub-clock conversion operators (subSample, superSample, two shift kinds). The inference
 * checks the graph, derives unknown conversion factors and solver methods and expresses every clock's tick as a
 * multiple and offset of one base tick. */
#ifndef VEK_CLOCKINFERENCE_H
#define VEK_CLOCKINFERENCE_H

#include <stddef.h>
#include <stdint.h>

#include "vek_model_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_CLOCK_MESSAGE_CAPACITY 1001 /* 1000 characters and the terminating zero */

/* Operator kinds of ClockEdge.kind; the shift kinds count as factor 1. */
enum { VEK_CLOCK_SUBSAMPLE = 0, VEK_CLOCK_SUPERSAMPLE = 1, VEK_CLOCK_SHIFT = 2, VEK_CLOCK_BACKSHIFT = 3 };

/* intervalMode values. */
enum { VEK_CLOCK_NO_INTERVALS = 1, VEK_CLOCK_COUNTER_INTERVALS = 2, VEK_CLOCK_REAL_INTERVALS = 3 };

/* Results of RunClockInference (graph status). 1 and 2 are warnings: the inference goes on. */
enum {
    VEK_CLOCK_CONSISTENT = 0,
    VEK_CLOCK_UNKNOWN_SOLVER = 1,
    VEK_CLOCK_NO_BASE_CLOCK = 2,
    VEK_CLOCK_CONFLICTING_SOLVERS = 3,
    VEK_CLOCK_CONFLICTING_FACTORS = 4,
    VEK_CLOCK_INVERTED_OPERATOR = 5,
    VEK_CLOCK_NONINTEGER_FACTOR = 6,
    VEK_CLOCK_UNDERDETERMINED = 7,
    VEK_CLOCK_INCONSISTENT_BASE_CLOCKS = 8,
    VEK_CLOCK_INCONSISTENT_LOOP = 9,
    VEK_CLOCK_TICKS_BEFORE_BASE = 10,
    VEK_CLOCK_ALLOCATION_FAILED = 11,
    VEK_CLOCK_MALFORMED_GRAPH = 12 /* an index of the graph points outside its arrays */
};

/* Solver methods (index into the table of SolverMethodText). */
enum { VEK_SOLVER_NONE = -1, VEK_SOLVER_EXTERNAL = 0, VEK_SOLVER_INVALID = 9 };

typedef struct ClockFraction {
    int32_t numerator;
    int32_t denominator;
} ClockFraction;

typedef struct ClockNode {
    int32_t index;
    int32_t adjacencyStart;
    int32_t adjacencyCount;
    double intervalCounter;
    int32_t resolution;
    int32_t numerator;   /* the interval is numerator / denominator */
    int32_t denominator;
    int32_t shiftOffset;
    int32_t offsetTick;
    int32_t tickFactor;  /* base ticks per tick of this clock */
    int32_t visit;
    int32_t solverMethod;
    char* name;
    char hasInterval; /* '0' / '1' */
    char mayInherit;
    char hasSolver;
} ClockNode;

typedef struct ClockEdge {
    int32_t from;
    int32_t to;
    int32_t next;   /* next edge between the same clocks; -1 ends the chain */
    int32_t factor; /* 0: not given; the resolution of a shift kind */
    int32_t shiftCounter;
    int32_t kind;
    char flag;
    char* name;
} ClockEdge;

typedef struct ClockPath {
    int32_t firstStep;
    int32_t stepCount;
    int32_t clockA;
    int32_t clockB;
    ClockFraction forward;  /* product of the known conversions from a to b */
    ClockFraction backward; /* the same from b to a */
    int32_t unknownCount;
    char isLoop;
    char done;
} ClockPath;

typedef struct ClockPathStep {
    int32_t position; /* within its path */
    int32_t path;
    int32_t nextSharing; /* next step of another path on the same edge, -1 none */
    int32_t edge;
    ClockFraction forward;  /* product of the path's known conversions up to and including this step */
    ClockFraction backward;
    char factorKnown;
    char direction; /* '1': the edge is passed from its from clock to its to clock */
} ClockPathStep;

typedef struct ClockGraph {
    int32_t m_NumClocks;
    int32_t baseClockCount;
    int32_t solverNodeCount;
    int32_t inheritNodeCount;
    int32_t m_NumEdges;
    int32_t* rootClocks; /* rootCount + 1 entries */
    int32_t rootCount;
    int32_t m_NumPaths;
    int32_t m_NumSteps;
    char* message;
    ClockNode* nodes;
    ClockEdge* edges;
    int32_t adjacencyCount;
    int32_t* adjNode;
    int32_t* adjEdge;
    int32_t* baseClocks;
    int32_t* solverNodes;
    int32_t* inheritNodes;
    int32_t intervalMode;
    ClockPath* paths;
    ClockPathStep* steps;
    int32_t visit;
    int32_t lcmDenominator;
    int32_t gcdNumerator;
    double baseInterval;
    int32_t status;
} ClockGraph;

/* What ClockGraphFromDescription copies: the counts and the arrays of one graph. */
typedef struct ClockGraphDescription {
    int32_t clocks, edges, adjacency, roots, baseClocks, solverNodes, inheritNodes, paths, steps;
    const ClockNode* nodeArray;
    const ClockEdge* edgeArray;
    const int32_t* adjNode;
    const int32_t* adjEdge;
    const int32_t* baseClockArray;
    const int32_t* rootClockArray; /* roots + 1 entries */
    const int32_t* solverNodeArray;
    const int32_t* inheritNodeArray;
    const ClockPath* pathArray;
    const ClockPathStep* stepArray;
} ClockGraphDescription;

typedef void (*ClockRelease)(void* block);

/* 1. Without clocked partitions the graph array becomes null; otherwise one graph per partition with its arrays
 * sized from the nine count arrays of sd.clockCounts. */
int32_t ClockGraphsCreate(ModelContext* sd, ModelAllocator allocator);
void ClockGraphsFree(ModelContext* sd, ClockRelease release);

/* 0, or -1 when the message buffer could not be allocated. */
int32_t ClockInferenceInit(ClockGraph* graph, int32_t intervalMode, double baseInterval);
/* The setters return 0, or -1 (nothing changed) for an index outside the graph. */
int32_t ClockGraphSetNode(ClockGraph* graph, int32_t i, int32_t adjacencyStart, int32_t adjacencyCount,
                          double intervalCounter, int32_t resolution, int32_t numerator, int32_t denominator,
                          int32_t solverMethod, char hasInterval, char mayInherit, char hasSolver, const char* name);
int32_t ClockGraphSetEdge(ClockGraph* graph, int32_t from, int32_t to, int32_t e, int32_t positionAtFrom,
                          int32_t positionAtTo, int32_t kind, int32_t factor, int32_t shiftCounter, char chainFlag,
                          int32_t previousEdge, char flag, const char* name);
int32_t ClockGraphSetNodeInterval(ClockGraph* graph, int32_t i, double intervalCounter, int32_t numerator,
                                  int32_t denominator, int32_t resolution, int32_t offsetTick, int32_t tickFactor,
                                  int32_t solverMethod);
int32_t ClockGraphSetEdgeFactors(ClockGraph* graph, int32_t e, int32_t factor, int32_t shiftCounter);
int32_t ClockGraphSetPath(ClockGraph* graph, int32_t p, const ClockPath* path);
int32_t ClockGraphSetStep(ClockGraph* graph, int32_t s, const ClockPathStep* step);
/* Builds the graph's arrays on the C heap from a description; status 11 and a message when memory ran out. */
int32_t ClockGraphFromDescription(ClockGraph* graph, const ClockGraphDescription* description);
void ClockGraphDestroy(ClockGraph* graph);
const char* ClockGraphMessage(const ClockGraph* graph);

int32_t SolverMethodFromName(const char* name);
const char* SolverMethodText(int32_t method);

int32_t RunClockInference(ClockGraph* graph);

#ifdef __cplusplus
}
#endif

#endif
