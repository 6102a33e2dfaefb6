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
constexpr double kDisplacementFactor = 1.5;
constexpr double kStopFactor = 4.00001;

enum RunEventsFailure {
    kIterationLimit = -1,
    kEvaluationFailed = -2,
    kUndefinedOnEntry = -3,
    kUndefinedDuringIteration = -4,
    kBadEvent = -5,
};

bool isNegative(double z) { return z < 0; }
bool isPositive(double z) { return z > 0; }

bool relationIndexInVector(std::int64_t index) { return index >= 1 && index < kDimensions.nReal; }

bool allFinite(const double* x) {
    for (int k = 0; k < E; ++k)
        if (!isFiniteValue(x[k])) return false;
    return true;
}

// A failure text of the event iteration, written only when no failure is recorded yet.
template <typename... Args>
int failEvents(int code, const char* format, Args... args) {
    SimulationStatus& status = currentStatus();
    if (status.code <= kStatusOk) {
        std::snprintf(status.message, sizeof status.message, format, args...);
        status.code = kStatusError;
    }
    return code;
}

// Whether the model stored a failure number in its slot; the number truncated toward zero (capped to int).
bool failureStored(const double* x, int failIndex, int& number) {
    if (failIndex < 0 || !(x[failIndex] > 0)) return false;
    constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
    const double truncated = std::trunc(x[failIndex]);
    number = truncated >= kLargest ? std::numeric_limits<std::int32_t>::max() : static_cast<int>(truncated);
    return true;
}

// The model's own text for its failure; a stored number below 1 still ends the iteration as a failure.
int modelFailure(double t, double* x, int number) {
    tableIdErrorMessage(t, x, number);
    return number > 0 ? number : 1;
}

struct EventVector {
    double* vector;
    double* x;
    double* pre;
    double* z;
    double* derivatives;
};

EventVector viewOf(double* vector) {
    return {vector, vector + kFirstVariableIndex, vector + kDimensions.firstPreValue(),
            vector + kDimensions.firstIndicator(), vector + kDimensions.firstDerivative()};
}

int updateFromIndicators(const EventVector& v, const RelationBlocks& r) {
    zeroCrossings(v.vector[kTimeIndex], v.x, v.pre, v.z);
    return relationsFromIndicators(v.z, v.vector, r.relation, r.previousRelation, r.relationIndex, r.edgeMode,
                                   r.signMode);
}

}  // namespace

RelationBlocks relationBlocks(std::int64_t* relations) {
    return {relations, relations + Z, relations + 2 * Z, relations + 3 * Z, relations + 4 * Z};
}

void initialRelations(const double* z, const double* x, std::int64_t* relation, const std::int64_t* relationIndex,
                      const std::int64_t* edgeMode) {
    for (int i = 0; i < Z; ++i) {
        if (isPositive(z[i])) {
            relation[i] = 1;
        } else if (isNegative(z[i])) {
            relation[i] = 0;
        } else if (relationIndex[i] >= 1) {
            // An index outside the vector holds no relation real: the relation starts false.
            relation[i] = relationIndexInVector(relationIndex[i]) && x[relationIndex[i] - 1] == 1.0;
        } else {
            relation[i] = edgeMode[i] != 0 ? 0 : 1;
        }
    }
}

int relationsFromIndicators(const double* z, const double* vector, std::int64_t* relation,
                            std::int64_t* previousRelation, const std::int64_t* relationIndex,
                            const std::int64_t* edgeMode, const std::int64_t* signMode) {
    bool changed = false;
    for (int i = 0; i < Z; ++i) {
        if (relationIndex[i] >= 1) {
            if (!relationIndexInVector(relationIndex[i])) return -1;
            if (vector[relationIndex[i]] == 1.0) {
                previousRelation[i] = 1;
                relation[i] = isNegative(z[i]) ? 0 : 1;
                changed = changed || isNegative(z[i]);
            } else {
                previousRelation[i] = 0;
                relation[i] = isPositive(z[i]) ? 1 : 0;
                changed = changed || isPositive(z[i]);
            }
        } else if (edgeMode[i] != 0) {
            if (previousRelation[i] == 0 && isPositive(z[i])) {
                relation[i] = 1;
                changed = true;
            } else if (previousRelation[i] == 1 && isNegative(z[i])) {
                previousRelation[i] = 0;
                relation[i] = 0;
            }
        } else if (signMode[i] > 0) {
            previousRelation[i] = 1;
            relation[i] = isNegative(z[i]) ? 0 : 1;
            changed = changed || isNegative(z[i]);
        } else {
            return -1;
        }
    }
    return changed ? 1 : 0;
}

double locateEvent(double tOld, double tNew, const double* yOld, const double* yNew, const double* dOld,
                   const double* dNew, double zOld, double zNew, int indicator, double* stateBuffer,
                   double* indicatorBuffer, double* derivativeBuffer) {
    double a = tOld, b = tNew, fa = zOld, fb = zNew, w = 1.0;
    for (int iteration = 0; iteration < kLocateIterations; ++iteration) {
        double tc = (b * fa - a * fb) / (fa - fb);
        const double spread = kMinimumDisplacement * (b - a);
        const double roundoff = kDisplacementFactor * w * kRoundoff * std::fabs(tc);
        const double delta = spread > roundoff ? spread : roundoff;
        tc = tc - a > b - tc ? tc - delta : tc + delta;
        hermiteInterpolate(tc, tOld, tNew, yOld, yNew, dOld, dNew, stateBuffer);
        evaluateEquations(E, tc, stateBuffer, derivativeBuffer);
        if (!isFiniteValue(derivativeBuffer[kFailureSignal])) {
            reportTermination(tOld, 1, "index-1 and derivative evaluation failure");
            return kNaN;
        }
        zeroCrossings(tc, stateBuffer, stateBuffer, indicatorBuffer);
        const double fc = indicatorBuffer[indicator];
        if (fc * fa == 0) {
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

int RunEvents(double* vector, std::int64_t* relations, int mode, int failIndex, int limit) {
    const EventVector v = viewOf(vector);
    const RelationBlocks r = relationBlocks(relations);
    const double t = vector[kTimeIndex];
    if (!allFinite(v.x)) return failEvents(kUndefinedOnEntry, "undefined value encountered on entry into RunEvents at t=%f", t);
    for (int i = 0; i < Z; ++i) r.previousRelation[i] = r.relation[i];
    for (int k = 0; k < E; ++k) v.pre[k] = v.x[k];
    int changed = updateFromIndicators(v, r);
    if (changed < 0) return failEvents(kBadEvent, "internal error: bad event at t=%f", t);
    if (mode == kEventDuringIntegration && changed == 0) return 0;

    for (long iteration = 0;; ++iteration) {
        for (int j = 0; j < Z; ++j) {
            if (r.relation[j] == r.previousRelation[j]) continue;
            handleDiscreteEvent(j + 1, t, v.x, v.pre);
            if (int number; failureStored(v.x, failIndex, number)) return modelFailure(t, v.x, number);
            r.previousRelation[j] = r.relation[j];
        }
        handleDiscreteEvent(Z + 1, t, v.x, v.pre);
        if (int number; failureStored(v.x, failIndex, number)) return modelFailure(t, v.x, number);
        bool settled = true;
        for (int k = 0; k < E && settled; ++k) settled = v.x[k] == v.pre[k];
        if (settled) return 0;
        if (iteration >= limit)
            return failEvents(kIterationLimit, "maximum number of event iterations reached (%li) at t=%f", iteration, t);
        evaluateEquations(E, t, v.x, v.derivatives);
        if (!isFiniteValue(v.derivatives[kFailureSignal]))
            return failEvents(kEvaluationFailed, "index-1 and derivative evaluation failure on event at t=%f", t);
        if (!allFinite(v.x))
            return failEvents(kUndefinedDuringIteration, "undefined value encountered during execution of RunEvents at t=%f", t);
        for (int k = 0; k < E; ++k) v.pre[k] = v.x[k];
        changed = updateFromIndicators(v, r);
        if (changed < 0) return failEvents(kBadEvent, "internal error: bad event at t=%f", t);
    }
}
