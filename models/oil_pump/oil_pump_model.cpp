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
// With a constant input u the lag settles where -100 p + 0.1 u is zero, at p = 0.001 u, with a
// time constant of 0.01 s. An input of 1e6 therefore reads the maps at 1000.
constexpr double kLagRate = -100.0;
constexpr double kLagGain = 0.1;
constexpr double kTanhScale = 10.0;
constexpr int kUpdateKind = 3;
// The inner nodes of the viscosity axis, parameters, follow one another.
static_assert(kNode3 == positions::Member(kNode2, 1) && kNode4 == positions::Member(kNode2, 2) &&
              kNode5 == positions::Member(kNode2, 3));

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
void evaluateSliceTables(int /*count*/, double /*t*/, ModelVector x, ModelVector der, double* work) {
    work[kSpeedRpm] = kRpmPerRadianPerSecond * x[kSpeed];
    const double p = x[kPressureLag];
    // All six maps are read at the same speed and pressure; the viscosity enters only in the later
    // blend. The table numbers must be set before, which the first update event does.
    for (int k = 1; k <= kTableCount; ++k)
        x[slice(k)] = tableLookup2D(tableIdFromReal(x[tableId(k)]), work[kSpeedRpm], p, 0, 0);
    der[kPressureLag] = kLagRate * p + kLagGain * x[kPressureInput];
}

}  // namespace

// The order matters: the Reals come first because the zero crossings are computed from the start
// viscosity, and the relations are then initialised from those crossings. At the start viscosity
// 1.0 the upper indicator is positive and the lower one negative.
void setStartValues(CoSimInstance* instance) {
    const RealVector reals = variableVector(instance);
    for (const RealVariable& v : kRealVariables)
        if (v.valueReference <= kLastStartValue) reals[v.valueReference] = v.start;
    const IntegerVector integers{instance->integers};
    for (const Indicator i : {kUpperIndicator, kLowerIndicator}) {
        integers[relationInteger(kEdgeModes, i)] = 0;
        const IntegerReference relationIndex = relationInteger(kRelationIndices, i);
        // The integer's reference serves as the position in the table, so the rows must stay in
        // reference order.
        integers[relationIndex] = kIntegerVariables[positions::Index(relationIndex)].start;
        integers[relationInteger(kSignModes, i)] = 0;
    }
    const ModelVector x = modelVariables(instance);
    const IndicatorVector z = eventIndicators(instance);
    zeroCrossings(modelTime(instance), x, x, z);
    initialRelations(z, x, relationBlocks(instance->integers));
}

// The slices must be fresh before they are blended. The blend takes the stored relations instead
// of comparing the viscosity again, so the chosen branch changes only when a relation is updated.
void evaluateEquations(int count, double t, ModelVector x, ModelVector der) {
    double work[kWorkValues];
    evaluateSliceTables(count, t, x, der, work);
    const ViscosityNodes nodes{kLowerNode, &x[kNode2], kUpperNode};
    x[kDragTorque] = viscositySliceValue(&x[slice(1)], x[kViscosity], nodes, x[kRelationLower], x[kRelationUpper]);
}

void computeOutputs(double /*t*/, ModelVector x, ModelVector /*der*/) {
    const double w = x[kSpeed];
    const double torque = x[kDragTorque];
    x[kPower] = w * torque;
    // The tanh replaces a sign function, so the torque passes smoothly through zero at standstill.
    // At w = 1 the factor is -0.999999996, which turns 1.2049110668 into the start value
    // -1.2049110618.
    x[kTorque] = -std::tanh(kTanhScale * w) * torque;
}

void zeroCrossings(double /*t*/, ModelVector x, ModelVector /*pre*/, IndicatorVector z) {
    const double viscosity = x[kViscosity];
    z[kUpperIndicator] = viscosity - kUpperNode;
    z[kLowerIndicator] = -viscosity + kLowerNode;
}

// Returns 1 if a stored relation had to change. A viscosity of exactly 6.59e-5 already counts as
// upper, while exactly 6.7e-6 does not yet count as lower.
int updateRelations(double /*t*/, ModelVector x) {
    const double viscosity = x[kViscosity];
    const double upper = viscosity >= kUpperNode ? 1.0 : 0.0;
    const double lower = kLowerNode > viscosity ? 1.0 : 0.0;
    bool changed = false;
    if (!(x[kRelationUpper] == upper)) {
        x[kRelationUpper] = upper;
        changed = true;
    }
    if (!(x[kRelationLower] == lower)) {
        x[kRelationLower] = lower;
        changed = true;
    }
    return changed ? 1 : 0;
}

// Kinds 1 and 2 flip one relation without looking at the viscosity, which relies on the stored
// value being 0 or 1. Kind 3 sets and checks the table numbers and returns 1 on failure.
int handleDiscreteEvent(int kind, double /*t*/, ModelVector x, ModelVector /*pre*/) {
    if (kind == 1) {
        x[kRelationUpper] = 1 - x[kRelationUpper];
        return 0;
    }
    if (kind == 2) {
        x[kRelationLower] = 1 - x[kRelationLower];
        return 0;
    }
    if (kind != kUpdateKind) return 0;
    for (int k = 1; k <= kTableCount; ++k)
        if (x[kInitialEventFlag] == 1.0) x[tableId(k)] = k;
    for (int k = 1; k <= kTableCount; ++k) {
        if (!isIntegerValued(x[tableId(k)])) {
            x[kTableIdErrorNumber] = k;
            return 1;
        }
    }
    // Cleared only after every table number has passed, so a failed check leaves the flag at 1.
    if (x[kInitialEventFlag] == 1.0) x[kInitialEventFlag] = 0.0;
    return 0;
}

void tableIdErrorMessage(double t, ModelVector /*x*/, int number) {
    if (number >= 1 && number <= kTableCount) reportTermination(t, 1, kNotIntegerTexts[number - 1]);
}
