/*
 * Finds the time of an event and carries out the changes it causes. locateEvent narrows an
 * integration step to the point where one indicator changes sign. RunEvents works at the time held
 * in the vector: it derives relations from the indicators, runs the handlers of those that differ
 * from their previous value, and repeats with re-evaluated equations until the variables equal
 * their pre values. Variables and relations are changed in place in the caller's arrays, and
 * failure texts go to the current status.
 */
#include "event_search.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "cash_karp.h"
#include "library_dimensions.h"
#include "model_hooks.h"
#include "simulation_status.h"

namespace {

constexpr int E = kDimensions.nEvaluated;
constexpr int Z = kDimensions.nIndicators;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int kLocateIterations = 100;
constexpr double kMinimumDisplacement = 1e-6;
constexpr double kRoundoff = 4.4e-16;
// The stop width must exceed two displacements, or trial points moved in from both ends could not
// close the bracket far enough. At t = 1 with w = 1, one displacement is at least 6.6e-16 and the
// stop width is about 1.76e-15.
constexpr double kDisplacementFactor = 1.5;
constexpr double kStopFactor = 4.00001;

// Negative, so that callers can tell these failures from the positive numbers modelFailure
// returns; 0 is success.
enum RunEventsFailure {
    kIterationLimit = -1,
    kEvaluationFailed = -2,
    kUndefinedOnEntry = -3,
    kUndefinedDuringIteration = -4,
    kBadEvent = -5,
};

// With nReal = 10 the accepted indices are 1 to 9; 0 and below mean that the relation has no Real.
bool relationIndexInVector(std::int64_t index) { return index >= 1 && index < kDimensions.nReal; }

// The Real a relation index names, once relationIndexInVector has accepted it.
RealReference relationReal(std::int64_t index) { return static_cast<RealReference>(index); }

// The k-th evaluated variable and the k-th relation, for the loops over all of them.
RealReference evaluated(int k) { return positions::Member(kFirstVariable, k); }
Indicator relationNumber(int k) { return positions::Member(kFirstRelation, k); }

bool allFinite(ModelVector x) {
    for (int k = 0; k < E; ++k)
        if (!isFiniteValue(x[evaluated(k)])) return false;
    return true;
}

// pre takes the values of x.
void copyToPreValues(ModelVector pre, ModelVector x) {
    for (int k = 0; k < E; ++k) pre[evaluated(k)] = x[evaluated(k)];
}

// A failure text of the event iteration, written only when no failure is recorded yet.
template <typename... Args>
int failEvents(int code, const char* format, Args... args) {
    SimulationStatus& status = currentStatus();
    // A pending warning is overwritten, but an earlier failure keeps its text because it is nearer
    // the cause; the code is returned either way.
    if (status.code <= kStatusOk) {
        std::snprintf(status.message, sizeof status.message, format, args...);
        status.code = kStatusError;
    }
    return code;
}

// Whether the model stored a failure number in its slot; the number truncated toward zero (capped to int).
bool failureStored(ModelVector x, RealReference failSlot, int& number) {
    // Written as a negated comparison so that NaN counts as no stored failure.
    if (failSlot == kNoReal || !(x[failSlot] > 0)) return false;
    constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
    const double truncated = std::trunc(x[failSlot]);
    // The cap comes before the cast, since converting a double beyond the int range is undefined.
    number = truncated >= kLargest ? std::numeric_limits<std::int32_t>::max() : static_cast<int>(truncated);
    return true;
}

// The model's own text for its failure; a stored number below 1 still ends the iteration as a failure.
int modelFailure(double t, ModelVector x, int number) {
    tableIdErrorMessage(t, x, number);
    // A stored 0.5 truncates to 0, which RunEvents would pass on as success, so 1 is returned
    // instead.
    return number > 0 ? number : 1;
}

struct EventVector {
    RealVector vector;
    ModelVector x;
    ModelVector pre;
    IndicatorVector z;
    ModelVector derivatives;
};

EventVector viewOf(RealVector vector) {
    return {vector, ModelVector{&vector[kFirstVariable]}, ModelVector{&vector[kDimensions.firstPreValue()]},
            IndicatorVector{&vector[kDimensions.firstIndicator()]},
            ModelVector{&vector[kDimensions.firstDerivative()]}};
}

int updateFromIndicators(const EventVector& v, const RelationBlocks& r) {
    zeroCrossings(v.vector[kTimeReference], v.x, v.pre, v.z);
    return relationsFromIndicators(v.z, v.vector, r);
}

}  // namespace

// The array holds five consecutive blocks of Z integers and so needs 5 * Z elements; with Z = 3
// the blocks start at 0, 3, 6, 9 and 12.
RelationBlocks relationBlocks(std::int64_t* relations) {
    return {{relations}, {relations + Z}, {relations + 2 * Z}, {relations + 3 * Z}, {relations + 4 * Z}};
}

void initialRelations(IndicatorVector z, ModelVector x, const RelationBlocks& b) {
    for (int k = 0; k < Z; ++k) {
        const Indicator i = relationNumber(k);
        if (z[i] > 0) {
            b.relation[i] = 1;
        } else if (z[i] < 0) {
            b.relation[i] = 0;
        } else if (b.relationIndex[i] >= 1) {
            // An index outside the vector holds no relation real: the relation starts false.
            b.relation[i] = relationIndexInVector(b.relationIndex[i]) && x[relationReal(b.relationIndex[i])] == 1.0;
        } else {
            // At exactly zero an edge relation starts false, so that a later positive indicator
            // counts as a rise. A sign relation starts true, as relationsFromIndicators also
            // treats zero.
            b.relation[i] = b.edgeMode[i] != 0 ? 0 : 1;
        }
    }
}

// Returns 1 when a relation moved, 0 when none did and -1 for a relation of no valid kind; after
// -1 the relations before it are already updated.
int relationsFromIndicators(IndicatorVector z, RealVector vector, const RelationBlocks& b) {
    bool changed = false;
    for (int k = 0; k < Z; ++k) {
        const Indicator i = relationNumber(k);
        if (b.relationIndex[i] >= 1) {
            if (!relationIndexInVector(b.relationIndex[i])) return -1;
            // The Real is the reference, not the stored relation: with 1.0 there, z = -0.2 gives
            // previous 1, relation 0 and a change, while z = 0 keeps the relation true.
            if (vector[relationReal(b.relationIndex[i])] == 1.0) {
                b.previousRelation[i] = 1;
                b.relation[i] = z[i] < 0 ? 0 : 1;
                changed = changed || z[i] < 0;
            } else {
                b.previousRelation[i] = 0;
                b.relation[i] = z[i] > 0 ? 1 : 0;
                changed = changed || z[i] > 0;
            }
        } else if (b.edgeMode[i] != 0) {
            // Fires on a rise only. Once RunEvents has handled it, previousRelation is 1 and the
            // same positive z does not fire again. A fall clears both values without reporting a
            // change, so no handler runs and the next rise can fire.
            if (b.previousRelation[i] == 0 && z[i] > 0) {
                b.relation[i] = 1;
                changed = true;
            } else if (b.previousRelation[i] == 1 && z[i] < 0) {
                b.previousRelation[i] = 0;
                b.relation[i] = 0;
            }
        } else if (b.signMode[i] > 0) {
            // The previous value counts as true at each update, so a change is reported as long as
            // z stays negative.
            b.previousRelation[i] = 1;
            b.relation[i] = z[i] < 0 ? 0 : 1;
            changed = changed || z[i] < 0;
        } else {
            return -1;
        }
    }
    return changed ? 1 : 0;
}

// Keeps a bracket from a to b around the sign change and shrinks it by secant steps, taking the
// states at each trial time from Hermite interpolation. zOld and zNew must have opposite signs,
// which also keeps the secant's divisor from being zero. Returns the right end of the final
// bracket, or NaN after reporting a failure. The buffers hold the last trial point, which need not
// be the returned time.
double locateEvent(double tOld, double tNew, const double* yOld, const double* yNew, const double* dOld,
                   const double* dNew, double zOld, double zNew, Indicator indicator, double* stateBuffer,
                   double* indicatorBuffer, double* derivativeBuffer) {
    const ModelVector state{stateBuffer};
    const ModelVector derivatives{derivativeBuffer};
    double a = tOld, b = tNew, fa = zOld, fb = zNew, w = 1.0;
    for (int iteration = 0; iteration < kLocateIterations; ++iteration) {
        double tc = (b * fa - a * fb) / (fa - fb);
        const double spread = kMinimumDisplacement * (b - a);
        const double roundoff = kDisplacementFactor * w * kRoundoff * std::fabs(tc);
        const double delta = spread > roundoff ? spread : roundoff;
        // Moves the trial point away from the nearer end, so that the zero tends to fall in the
        // shorter part. With a = 0, b = 1, fa = -1 and fb = 3, the secant gives 0.25 and the trial
        // point becomes 0.250001.
        tc = tc - a > b - tc ? tc - delta : tc + delta;
        hermiteInterpolate(tc, tOld, tNew, yOld, yNew, dOld, dNew, stateBuffer);
        evaluateEquations(E, tc, state, derivatives);
        if (!isFiniteValue(derivatives[kFailureSignal])) {
            reportTermination(tOld, 1, "index-1 and derivative evaluation failure");
            return kNaN;
        }
        const IndicatorVector z{indicatorBuffer};
        zeroCrossings(tc, state, state, z);
        const double fc = z[indicator];
        if (fc * fa == 0) {
            // An exact zero shows no side, so the bracket stays and both the displacement floor
            // and the stop width double.
            w = 2 * w;
        } else if (fc * fa > 0) {
            a = tc;
            fa = fc;
            w = 1.0;
        } else {
            b = tc;
            fb = fc;
            w = 1.0;
        }
        if (kStopFactor * w * kRoundoff * std::fabs(b) > b - a) return b;
    }
    reportTermination(tOld, 1, "event detection error");
    return kNaN;
}

int RunEvents(RealVector vector, std::int64_t* relations, int mode, RealReference failSlot, int limit) {
    const EventVector v = viewOf(vector);
    const RelationBlocks r = relationBlocks(relations);
    const double t = vector[kTimeReference];
    if (!allFinite(v.x)) return failEvents(kUndefinedOnEntry, "undefined value encountered on entry into RunEvents at t=%f", t);
    // Edge relations are judged against previousRelation, so it must hold the current relation
    // before the first update; the other kinds overwrite it.
    for (int k = 0; k < Z; ++k) r.previousRelation[relationNumber(k)] = r.relation[relationNumber(k)];
    copyToPreValues(v.pre, v.x);
    int changed = updateFromIndicators(v, r);
    if (changed < 0) return failEvents(kBadEvent, "internal error: bad event at t=%f", t);
    // In the other modes the loop runs at least once, even when no relation moved.
    if (mode == kEventDuringIntegration && changed == 0) return 0;

    for (long iteration = 0;; ++iteration) {
        for (int j = 0; j < Z; ++j) {
            const Indicator relation = relationNumber(j);
            if (r.relation[relation] == r.previousRelation[relation]) continue;
            handleDiscreteEvent(j + 1, t, v.x, v.pre);
            if (int number; failureStored(v.x, failSlot, number)) return modelFailure(t, v.x, number);
            // Marks the change as handled, so a later pass runs this handler only if an update
            // makes the two differ again.
            r.previousRelation[relation] = r.relation[relation];
        }
        handleDiscreteEvent(Z + 1, t, v.x, v.pre);
        if (int number; failureStored(v.x, failSlot, number)) return modelFailure(t, v.x, number);
        bool settled = true;
        // NaN never equals itself, so an undefined value cannot pass as settled.
        for (int k = 0; k < E && settled; ++k) settled = v.x[evaluated(k)] == v.pre[evaluated(k)];
        if (settled) return 0;
        // The count starts at 0, so a limit of 2 allows three passes before the failure.
        if (iteration >= limit)
            return failEvents(kIterationLimit, "maximum number of event iterations reached (%li) at t=%f", iteration, t);
        evaluateEquations(E, t, v.x, v.derivatives);
        if (!isFiniteValue(v.derivatives[kFailureSignal]))
            return failEvents(kEvaluationFailed, "index-1 and derivative evaluation failure on event at t=%f", t);
        if (!allFinite(v.x))
            return failEvents(kUndefinedDuringIteration, "undefined value encountered during execution of RunEvents at t=%f", t);
        copyToPreValues(v.pre, v.x);
        changed = updateFromIndicators(v, r);
        if (changed < 0) return failEvents(kBadEvent, "internal error: bad event at t=%f", t);
    }
}
