// A model with two clocked partitions behind the runtime's model interface. Its clockPartitions hook describes
// both clock graphs and runs the inference on them; the outputs show the results next to the one state of
// x' = -x. Partition 0: a base clock of 1/10 s with an implicit Euler solver and a subSample(3) clock that
// inherits the solver. Partition 1: two parallel subSample operators with the conflicting factors 2 and 3.
#include "vek_clockinference.h"
#include "vek_solver_instance.h"
#include "vek_statistics.h"

namespace {

constexpr int32_t kImplicitEuler = 5;

// Per partition: clocks, edges, adjacency entries, roots, base clocks, solver clocks, inheriting clocks, paths,
// path steps.
const int32_t kClockCounts[] = {2, 1, 2, 1, 1, 1, 1, 0, 0,  //
                                2, 2, 2, 1, 1, 0, 0, 0, 0};

enum Output { kState, kBaseInterval, kSlowTicks, kFirstStatus, kSecondStatus, kSlowSolver, kOutputs };

void TwoClocks(ClockGraph* graph, int32_t mode, int32_t baseSolver) {
    ClockInferenceInit(graph, mode, 1.0);
    const char hasSolver = baseSolver >= 0 ? '1' : '0';
    ClockGraphSetNode(graph, 0, 0, 1, 1.0, 10, 0, 0, baseSolver, '1', '0', hasSolver, "base");
    ClockGraphSetNode(graph, 1, 1, 1, 0.0, 0, 0, 0, VEK_SOLVER_NONE, '0', '1', '0', "slow");
    graph->rootClocks[0] = 0;
    graph->rootClocks[1] = 1;
    graph->baseClocks[0] = 0;
}

void ClockPartitions(ModelContext* sd) {
    ClockGraph* first = &sd->clockGraphs[0];
    TwoClocks(first, VEK_CLOCK_COUNTER_INTERVALS, kImplicitEuler);
    ClockGraphSetEdge(first, 0, 1, 0, 0, 1, VEK_CLOCK_SUBSAMPLE, 3, 0, '0', -1, '0', "sub3");
    first->solverNodes[0] = 0;
    first->inheritNodes[0] = 1;
    RunClockInference(first);

    ClockGraph* second = &sd->clockGraphs[1];
    TwoClocks(second, VEK_CLOCK_NO_INTERVALS, VEK_SOLVER_NONE);
    ClockGraphSetEdge(second, 0, 1, 0, 0, 1, VEK_CLOCK_SUBSAMPLE, 2, 0, '0', -1, '0', "sub2");
    ClockGraphSetEdge(second, 0, 1, 1, -1, -1, VEK_CLOCK_SUBSAMPLE, 3, 0, '1', 0, '0', "sub3");
    RunClockInference(second);
}

void ModelSizesOf(ModelAllocator, ModelSizes* sizes) {
    sizes->states = 1;
    sizes->realOutputs = kOutputs;
    sizes->partitions = 1;
    sizes->homotopyIndex = -1;
    sizes->clockedPartitions = 2;
}

int32_t Residuals(ModelContext* sd) {
    sd->xdot.raw[0] = -sd->x.raw[0];
    return 0;
}

int32_t Outputs(ModelContext* sd) {
    const ClockGraph& first = sd->clockGraphs[0];
    sd->realOutputs.raw[kState] = sd->x.raw[0];
    sd->realOutputs.raw[kBaseInterval] = first.baseInterval;
    sd->realOutputs.raw[kSlowTicks] = first.nodes[1].tickFactor;
    sd->realOutputs.raw[kFirstStatus] = first.status;
    sd->realOutputs.raw[kSecondStatus] = sd->clockGraphs[1].status;
    sd->realOutputs.raw[kSlowSolver] = first.nodes[1].solverMethod;
    return 0;
}

int32_t StartValues(ModelContext* sd) {
    sd->x.raw[0] = 2.0;
    return 0;
}

int32_t InitialStates(ModelContext* sd) {
    LogStates(sd, "initial ");
    return 0;
}

void ModelFunctionsOf(ModelFunctionTable* table) {
    table->residuals = Residuals;
    table->outputs = Outputs;
    table->startValues = StartValues;
    table->initialStates = InitialStates;
    table->clockPartitionCounts = kClockCounts;
}

} // namespace

extern "C" const ModelBinding vekModelBinding = {
    "{5d0c2a61-8e4b-4f7a-b3c9-2e6f1a7d9b04}",
    "FrameClockModel",
    ModelSizesOf,
    ModelFunctionsOf,
    nullptr,
    ClockPartitions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
