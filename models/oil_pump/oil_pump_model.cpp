// The oil pump: drag torque from six loss maps over speed and lagged pressure, one per viscosity node,
// blended over the viscosity; outside the outer nodes two relations select the first or the last map.
#include <cmath>

#include "cosim_instance.h"
#include "event_search.h"
#include "model_hooks.h"
#include "oil_pump_variables.h"
#include "simulation_status.h"
#include "table_lookup.h"
#include "unit_factors.h"
#include "vector_interpolation.h"

using namespace oil_pump;

namespace {

constexpr double kRpmPerRadianPerSecond = units::kRpmPerRadPerSecondNearest;
constexpr double kLowerNode = 6.7e-6;
constexpr double kUpperNode = 6.59e-5;
constexpr double kLagRate = -100.0;
constexpr double kLagGain = 0.1;
constexpr double kTanhScale = 10.0;
constexpr int kUpdateKind = 3;
// The inner nodes of the viscosity axis, parameters, follow one another.
static_assert(kNode3 == kNode2 + 1 && kNode4 == kNode2 + 2 && kNode5 == kNode2 + 3);

// The evaluation's scratch values.
constexpr int kSpeedRpm = 0;
constexpr int kWorkValues = 1;

constexpr const char* kNotIntegerTexts[kTableCount] = {
    "variable `Main.Quorrel2.combiTable3D.combiTable2D1[1].tableID`(t) must be integer valued",
    "variable `Main.Quorrel2.combiTable3D.combiTable2D1[2].tableID`(t) must be integer valued",
    "variable `Main.Quorrel2.combiTable3D.combiTable2D1[3].tableID`(t) must be integer valued",
    "variable `Main.Quorrel2.combiTable3D.combiTable2D1[4].tableID`(t) must be integer valued",
    "variable `Main.Quorrel2.combiTable3D.combiTable2D1[5].tableID`(t) must be integer valued",
    "variable `Main.Quorrel2.combiTable3D.combiTable2D1[6].tableID`(t) must be integer valued",
};

// The speed in rpm into work, the six slice values and the derivative of the lagged pressure.
void evaluateSliceTables(int /*count*/, double /*t*/, double* x, double* der, double* work) {
    work[kSpeedRpm] = kRpmPerRadianPerSecond * x[at(kSpeed)];
    const double p = x[at(kPressureLag)];
    for (int k = 1; k <= kTableCount; ++k)
        x[at(kSlice1 + k - 1)] = tableLookup2D(tableIdFromReal(x[at(kTableId1 + k - 1)]), work[kSpeedRpm], p, 0, 0);
    der[at(kPressureLag)] = kLagRate * p + kLagGain * x[at(kPressureInput)];
}

bool isIntegral(double value) { return std::floor(value + 0.5) == value; }

}  // namespace

void setStartValues(CoSimInstance* instance) {
    for (int r = 0; r <= kLastStartValue; ++r) instance->reals[r] = kRealVariables[r].start;
    const RelationBlocks relations = relationBlocks(instance->integers);
    for (int i = 0; i < kDimensions.nIndicators; ++i) {
        relations.edgeMode[i] = 0;
        relations.relationIndex[i] = kIntegerVariables[kRelationIndices + i].start;
        relations.signMode[i] = 0;
    }
    double* x = modelVariables(instance);
    double* z = instance->reals + kFirstIndicator;
    zeroCrossings(modelTime(instance), x, x, z);
    initialRelations(z, x, relations.relation, relations.relationIndex, relations.edgeMode);
}

void evaluateEquations(int count, double t, double* x, double* der) {
    double work[kWorkValues];
    evaluateSliceTables(count, t, x, der, work);
    const ViscosityNodes nodes{kLowerNode, x + at(kNode2), kUpperNode};
    x[at(kDragTorque)] =
        viscositySliceValue(x + at(kSlice1), x[at(kViscosity)], nodes, x[at(kRelationLower)], x[at(kRelationUpper)]);
}

void computeOutputs(double /*t*/, double* x, double* /*der*/) {
    const double w = x[at(kSpeed)];
    const double torque = x[at(kDragTorque)];
    x[at(kPower)] = w * torque;
    x[at(kTorque)] = -std::tanh(kTanhScale * w) * torque;
}

void zeroCrossings(double /*t*/, double* x, double* /*pre*/, double* z) {
    const double viscosity = x[at(kViscosity)];
    z[indicatorAt(kUpperIndicator)] = viscosity - kUpperNode;
    z[indicatorAt(kLowerIndicator)] = -viscosity + kLowerNode;
}

int updateRelations(double /*t*/, double* x) {
    const double viscosity = x[at(kViscosity)];
    const double upper = viscosity >= kUpperNode ? 1.0 : 0.0;
    const double lower = kLowerNode > viscosity ? 1.0 : 0.0;
    bool changed = false;
    if (!(x[at(kRelationUpper)] == upper)) {
        x[at(kRelationUpper)] = upper;
        changed = true;
    }
    if (!(x[at(kRelationLower)] == lower)) {
        x[at(kRelationLower)] = lower;
        changed = true;
    }
    return changed ? 1 : 0;
}

int handleDiscreteEvent(int kind, double /*t*/, double* x, double* /*pre*/) {
    if (kind == 1) {
        x[at(kRelationUpper)] = 1 - x[at(kRelationUpper)];
        return 0;
    }
    if (kind == 2) {
        x[at(kRelationLower)] = 1 - x[at(kRelationLower)];
        return 0;
    }
    if (kind != kUpdateKind) return 0;
    for (int k = 1; k <= kTableCount; ++k)
        if (x[at(kInitialEventFlag)] == 1.0) x[at(kTableId1 + k - 1)] = k;
    for (int k = 1; k <= kTableCount; ++k) {
        if (!isIntegral(x[at(kTableId1 + k - 1)])) {
            x[at(kTableIdErrorNumber)] = k;
            return 1;
        }
    }
    if (x[at(kInitialEventFlag)] == 1.0) x[at(kInitialEventFlag)] = 0.0;
    return 0;
}

void tableIdErrorMessage(double t, double* /*x*/, int number) {
    if (number >= 1 && number <= kTableCount) reportTermination(t, 1, kNotIntegerTexts[number - 1]);
}
