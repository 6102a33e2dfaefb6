/*
 * Supplies the model equations and event hooks of a ramp that rises at slope 1 to the threshold
 * 0.5 and at slope 2 after it. The indicator changes sign at the crossing, an event flips the
 * stored relation, and the next evaluation reads that relation to choose the slope. The hooks
 * share their state through the variable vector, where the fault input selects the failure to
 * provoke.
 */
#include <cstdio>
#include <limits>

#include "cosim_instance.h"
#include "event_search.h"
#include "model_hooks.h"
#include "simulation_status.h"
#include "table_lookup.h"

using namespace event_probe;

namespace {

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
    const RealVector v = variableVector(instance);
    for (int k = 0; k < positions::Distance(kTime, kRampDerivative); ++k) v[positions::Member(kTime, k)] = 0.0;
    v[kSlope] = 1.0;
    v[kThreshold] = 0.5;
    v[kRampDerivative] = 1.0;
    const RelationBlocks relations = relationBlocks(instance->integers);
    relations.edgeMode[kCrossing] = 0;
    relations.relationIndex[kCrossing] = positions::Index(kRelation);
    relations.signMode[kCrossing] = 0;
    const ModelVector x = modelVariables(instance);
    // The indicator must be filled first, here with 0 - 0.5 = -0.5, because the initial relations
    // are derived from it.
    zeroCrossings(v[kTime], x, x, eventIndicators(instance));
    initialRelations(eventIndicators(instance), x, relations);
}

void evaluateEquations(int, double, ModelVector x, ModelVector der) {
    // Reads the stored relation, not the ramp, so the slope changes only once an event has updated
    // the relation.
    const bool holds = x[kRelation] == 1.0;
    x[kSlope] = holds ? 2.0 : 1.0;
    der[kRamp] = x[kSlope];
    if (holds && x[kFault] == kDerivativeNaN) der[kRamp] = kNaN;
    if (holds && x[kFault] == kVariableNaN) x[kPasses] = kNaN;
}

void computeOutputs(double, ModelVector, ModelVector) {}

void zeroCrossings(double, ModelVector x, ModelVector, IndicatorVector z) { z[kCrossing] = x[kRamp] - x[kThreshold]; }

int updateRelations(double, ModelVector x) {
    const double relation = x[kRamp] >= x[kThreshold] ? 1.0 : 0.0;
    // The negated equality also reports a change when the stored relation is NaN.
    const bool changed = !(x[kRelation] == relation);
    x[kRelation] = relation;
    return changed;
}

int handleDiscreteEvent(int kind, double, ModelVector x, ModelVector) {
    if (kind == 1) {
        x[kRelation] = 1 - x[kRelation];
        x[kEvents] += 1;
    } else if (kind == 2) {
        if (x[kFault] == kRestless) x[kPasses] += 1;
        // The return value stays 0; the failure shows only through this variable.
        if (x[kFault] == kStoreFailure) x[kFailure] = kStoredFailureNumber;
    }
    return 0;
}

void tableIdErrorMessage(double t, ModelVector, int number) {
    // The longest int takes 11 characters, giving 51 plus the terminator, which fits in 64.
    char text[64];
    std::snprintf(text, sizeof text, "probe identifier %d must be integer valued", number);
    reportTermination(t, 1, text);
}
