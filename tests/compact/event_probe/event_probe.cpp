#include <cstdio>
#include <limits>

#include "cosim_instance.h"
#include "event_search.h"
#include "model_hooks.h"
#include "simulation_status.h"
#include "table_lookup.h"

using namespace event_probe;

namespace {

constexpr int at(int valueReference) { return valueReference - 1; }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr double kStepTable[] = {0.0, 0.0, 1.0, 1.0};
constexpr std::int64_t kRows[] = {2};
constexpr std::int64_t kColumns[] = {2};
constexpr std::int64_t kSmoothness[] = {0};
constexpr std::int64_t kExtrapolation[] = {1};
constexpr const double* kData[] = {kStepTable};

}  // namespace

const TableCatalog tableCatalog{1, kRows, kColumns, kSmoothness, kExtrapolation, kData};

void setStartValues(CoSimInstance* instance) {
    double* v = instance->reals;
    for (int i = 0; i < kDimensions.firstDerivative(); ++i) v[i] = 0.0;
    v[kSlope] = 1.0;
    v[kThreshold] = 0.5;
    v[kDimensions.firstDerivative()] = 1.0;
    const RelationBlocks relations = relationBlocks(instance->integers);
    relations.edgeMode[kCrossing] = 0;
    relations.relationIndex[kCrossing] = kRelation;
    relations.signMode[kCrossing] = 0;
    double* x = modelVariables(instance);
    zeroCrossings(v[kTime], x, x, v + kIndicator);
    initialRelations(v + kIndicator, x, relations.relation, relations.relationIndex, relations.edgeMode);
}

void evaluateEquations(int, double, double* x, double* der) {
    const bool holds = x[at(kRelation)] == 1.0;
    x[at(kSlope)] = holds ? 2.0 : 1.0;
    der[at(kRamp)] = x[at(kSlope)];
    if (holds && x[at(kFault)] == kDerivativeNaN) der[at(kRamp)] = kNaN;
    if (holds && x[at(kFault)] == kVariableNaN) x[at(kPasses)] = kNaN;
}

void computeOutputs(double, double*, double*) {}

void zeroCrossings(double, double* x, double*, double* z) { z[kCrossing] = x[at(kRamp)] - x[at(kThreshold)]; }

int updateRelations(double, double* x) {
    const double relation = x[at(kRamp)] >= x[at(kThreshold)] ? 1.0 : 0.0;
    const bool changed = !(x[at(kRelation)] == relation);
    x[at(kRelation)] = relation;
    return changed;
}

int handleDiscreteEvent(int kind, double, double* x, double*) {
    if (kind == 1) {
        x[at(kRelation)] = 1 - x[at(kRelation)];
        x[at(kEvents)] += 1;
    } else if (kind == 2) {
        if (x[at(kFault)] == kRestless) x[at(kPasses)] += 1;
        if (x[at(kFault)] == kStoreFailure) x[at(kFailure)] = kStoredFailureNumber;
    }
    return 0;
}

void tableIdErrorMessage(double t, double*, int number) {
    char text[64];
    std::snprintf(text, sizeof text, "probe identifier %d must be integer valued", number);
    reportTermination(t, 1, text);
}
