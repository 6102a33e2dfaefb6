#include "cash_karp.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "event_search.h"
#include "library_dimensions.h"
#include "model_hooks.h"
#include "simulation_status.h"

namespace {

constexpr int S = kDimensions.nStates;
constexpr int E = kDimensions.nEvaluated;
constexpr int EP = kDimensions.copiedLength();
constexpr int Z = kDimensions.nIndicators;
constexpr int kStages = 6;
constexpr int kStartStage = 0;  // its derivatives are those at the step's start, evaluated before every attempt
// x entries up to the end of the linearly interpolated block.
constexpr int kLinearBlockEnd = positions::Distance(kFirstVariable, kDimensions.linearBlockLast) + 1;

constexpr double kSafety = 0.9;
constexpr double kGrowthExponent = -0.2;
constexpr double kShrinkExponent = -0.25;
constexpr double kShrinkFloor = 0.1;
constexpr double kGrowthThreshold = 0.0185;
constexpr double kMaximumGrowth = 2.0;
constexpr double kErrorScaleFloor = 1e-4;
constexpr double kLandingNudge = 1e-16;
constexpr double kStretchDivisor = 1000.0;  // a remaining gap below h / 1000 is absorbed
constexpr double kStretchAddition = 4.4e-16;
constexpr double kNoEventOffset = 0.1;
constexpr int kRunEventsMode = 0;

// Work arrays of one call, all of fixed size.
struct Workspace {
    double nodes[kStages - 1];
    double coupling[15];
    double weights[kStages];
    double errorWeights[kStages];
    std::array<std::array<double, S>, kStages> k;
    std::array<double, S> scale;
    std::array<double, S> error;
    std::array<double, S> endDerivative;
    std::array<double, EP> start;
    std::array<double, EP> stage;
    std::array<double, EP> interpolated;
    std::array<double, Z> zOld;
    std::array<double, Z> zNew;
    std::array<double, Z> locateIndicators;
    std::array<double, S> locateDerivatives;
};

// Evaluates the model at t on x (or a copy of its head), derivatives into der; false (reported at reportTime)
// when the evaluation fails.
bool evaluate(double t, double* x, double* der, double reportTime) {
    const ModelVector derivatives{der};
    evaluateEquations(E, t, ModelVector{x}, derivatives);
    if (isFiniteValue(derivatives[kFailureSignal])) return true;
    reportTermination(reportTime, 1, "index-1 and derivative evaluation failure");
    return false;
}

int fail(double t, const char* text) {
    reportTermination(t, 1, text);
    return kIntegrationFailed;
}

// Shortens a step that would pass tEnd to land on it; absorbs a remaining gap below a thousandth of it.
double landingStep(double t, double h, double tEnd, bool& landing) {
    if (t + h > tEnd) {
        landing = true;
        h = tEnd - t;
        double nudge = kLandingNudge * h;
        while (t + h < tEnd) {
            h += nudge;
            nudge += nudge;
        }
    } else if (h / kStretchDivisor > tEnd - t - h) {
        h = (tEnd - t) + kStretchAddition;
    }
    return h;
}

// One attempt from the start values over h: states into x, the scaled error norm as result.
// Returns false when an evaluation fails.
bool attempt(Workspace& w, double* x, double tStart, double h, double tolerance, double& errmax) {
    for (int s = kStartStage + 1; s < kStages; ++s) {
        const double* a = w.coupling + s * (s - 1) / 2;  // stage s's coupling to each stage before it
        for (int i = 0; i < S; ++i) {
            double sum = a[kStartStage] * w.k[kStartStage][i];
            for (int j = kStartStage + 1; j < s; ++j) sum += a[j] * w.k[j][i];
            w.stage[i] = w.start[i] + h * sum;
        }
        if (!evaluate(tStart + w.nodes[s - 1] * h, w.stage.data(), w.k[s].data(), tStart)) return false;
    }
    errmax = 0.0;
    for (int i = 0; i < S; ++i) {
        double advance = w.weights[kStartStage] * w.k[kStartStage][i];
        double error = w.errorWeights[kStartStage] * w.k[kStartStage][i];
        for (int j = kStartStage + 1; j < kStages; ++j) {
            advance += w.weights[j] * w.k[j][i];
            error += w.errorWeights[j] * w.k[j][i];
        }
        x[i] = w.start[i] + h * advance;
        w.error[i] = h * error;
        const double scaled = std::fabs(w.error[i] / w.scale[i]);
        if (std::isnan(scaled) || scaled > errmax) errmax = scaled;
    }
    errmax = errmax / tolerance;
    return true;
}

// Builds with event search: finds the earliest indicator sign change in the step just taken, moves the
// vector there and runs the event iteration. Returns false on a reported failure. Compiled only where the
// build has event search, so that other builds need no event routines.
bool handleEventsInStep(Workspace& w, RealVector vector, std::int64_t* relations, double tOld, double& t) {
    if constexpr (kDimensions.eventSearch) {
        double* x = &vector[kFirstVariable];
        if (!evaluate(t, x, w.endDerivative.data(), t)) return false;
        const ModelVector start{w.start.data()};
        zeroCrossings(tOld, start, start, IndicatorVector{w.zOld.data()});
        zeroCrossings(t, ModelVector{x}, ModelVector{x}, IndicatorVector{w.zNew.data()});
        double tEvent = t + kNoEventOffset;
        bool found = false;
        for (int i = 0; i < Z; ++i) {
            const bool crossed = w.zNew[i] * w.zOld[i] < 0 || (w.zOld[i] == 0 && !(w.zNew[i] == 0));
            if (!crossed) continue;
            const double located = locateEvent(tOld, t, w.start.data(), x, w.k[kStartStage].data(),
                                               w.endDerivative.data(), w.zOld[i], w.zNew[i],
                                               positions::Member(kFirstRelation, i),
                                               w.interpolated.data(), w.locateIndicators.data(),
                                               w.locateDerivatives.data());
            if (!isFiniteValue(located)) {
                reportTerminationOver(t, 1, "event point detection failure");
                return false;
            }
            if (located < tEvent) {
                tEvent = located;
                found = true;
            }
        }
        if (!found) return true;
        const double stepEnd = t;
        t = tEvent;
        vector[kTimeReference] = tEvent;
        hermiteInterpolate(tEvent, tOld, stepEnd, w.start.data(), x, w.k[kStartStage].data(), w.endDerivative.data(),
                           w.interpolated.data());
        std::copy(w.interpolated.begin(), w.interpolated.end(), x);
        if (!evaluate(t, x, w.endDerivative.data(), t)) return false;
        const int result = RunEvents(vector, relations, kRunEventsMode, kDimensions.failedTableSlot,
                                     kDimensions.eventIterationLimit);
        if (result == 0) return true;
        reportTerminationOver(t, 1, "event failure");
        return false;
    } else {
        (void)w, (void)vector, (void)relations, (void)tOld, (void)t;
        return true;
    }
}

}  // namespace

void cashKarpTableau(double* nodes, double* coupling, double* weights, double* errorWeights) {
    static constexpr double kNodes[kStages - 1] = {1.0 / 5.0, 3.0 / 10.0, 3.0 / 5.0, 1.0, 7.0 / 8.0};
    static constexpr double kCoupling[15] = {
        1.0 / 5.0,
        3.0 / 40.0,          9.0 / 40.0,
        3.0 / 10.0,          -9.0 / 10.0,     6.0 / 5.0,
        -11.0 / 54.0,        5.0 / 2.0,       -70.0 / 27.0,     35.0 / 27.0,
        1631.0 / 55296.0,    175.0 / 512.0,   575.0 / 13824.0,  44275.0 / 110592.0,  253.0 / 4096.0};
    static constexpr double kFifthOrder[kStages] = {37.0 / 378.0, 0.0, 250.0 / 621.0, 125.0 / 594.0, 0.0,
                                                    512.0 / 1771.0};
    static constexpr double kFourthOrder[kStages] = {2825.0 / 27648.0, 0.0, 18575.0 / 48384.0, 13525.0 / 55296.0,
                                                     277.0 / 14336.0, 1.0 / 4.0};
    std::copy(std::begin(kNodes), std::end(kNodes), nodes);
    std::copy(std::begin(kCoupling), std::end(kCoupling), coupling);
    std::copy(std::begin(kFifthOrder), std::end(kFifthOrder), weights);
    for (int j = 0; j < kStages; ++j) errorWeights[j] = kFifthOrder[j] - kFourthOrder[j];
    // The fifth-order solution gives the second and the fifth stage no weight: their error weights as the
    // tableau prints them.
    constexpr int kSecondStage = 1, kFifthStage = 4;
    errorWeights[kSecondStage] = 0.0;
    errorWeights[kFifthStage] = -277.0 / 14336.0;
}

void hermiteInterpolate(double tq, double t0, double t1, const double* y0, const double* y1, const double* d0,
                        const double* d1, double* out) {
    const double H = t1 - t0;
    const double s = tq - t0;
    const double r = t1 - tq;
    for (int i = 0; i < S; ++i)
        out[i] = y1[i] * (s * s) * (3.0 * r + s) / (H * H * H) + y0[i] * (r * r) * (3.0 * s + r) / (H * H * H) -
                 d1[i] * (s * s) * r / (H * H) + d0[i] * (r * r) * s / (H * H);
    for (int i = S; i < kLinearBlockEnd; ++i) out[i] = y0[i] + (s / H) * (y1[i] - y0[i]);
    for (int i = kLinearBlockEnd; i < EP; ++i) out[i] = y0[i];
}

int Integrate(RealVector vector, std::int64_t* relations, double tEnd, double tolerance, double* step,
              int* stepsTaken) {
    int uncounted = 0;
    int& count = stepsTaken ? *stepsTaken : uncounted;
    count = 0;
    double* x = &vector[kFirstVariable];
    const double t0 = vector[kTimeReference];
    if (tEnd - t0 < 0 || *step < 0) return fail(t0, "backward integration is not supported");
    // A NaN or infinite time or step would never land: refuse it instead of looping.
    if (!isFiniteValue(t0) || !isFiniteValue(tEnd) || !isFiniteValue(*step))
        return fail(t0, "non-finite time or step size");

    Workspace w;
    double t = t0;
    double h = *step;
    cashKarpTableau(w.nodes, w.coupling, w.weights, w.errorWeights);
    bool landing = false;

    for (;; ++count) {
        if (count == kIntegratorStepLimit) return fail(t, "too many steps in integrate");
        if (!evaluate(t, x, w.k[kStartStage].data(), t)) return kIntegrationFailed;
        const double tOld = t;
        std::copy(x, x + EP, w.start.begin());
        std::copy(x + S, x + EP, w.stage.begin() + S);

        h = landingStep(t, h, tEnd, landing);
        for (int i = 0; i < S; ++i)
            w.scale[i] = std::fabs(x[i]) + std::fabs(h * w.k[kStartStage][i]) + kErrorScaleFloor;

        double errmax = 0.0;
        for (;;) {
            if (!attempt(w, x, tOld, h, tolerance, errmax)) return kIntegrationFailed;
            if (errmax <= 1.0) break;
            h = std::fmax(kSafety * h * std::pow(errmax, kShrinkExponent), kShrinkFloor * h);
            if (t + h == t) return fail(t, "stepsize underflow in integrate");
        }
        const double next = errmax > kGrowthThreshold ? kSafety * h * std::pow(errmax, kGrowthExponent)
                                                      : kMaximumGrowth * h;
        if (!landing) *step = next;
        t = t + h;
        vector[kTimeReference] = t;
        if (!handleEventsInStep(w, vector, relations, tOld, t)) return kIntegrationFailed;
        if (t >= tEnd)
            return evaluate(t, x, w.endDerivative.data(), t) ? kIntegrationSucceeded : kIntegrationFailed;
        h = next;
    }
}
