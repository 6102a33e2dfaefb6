// Hysteresis curves: the output by branch state, the state transitions in event mode and the zero functions
// that locate every switch, and the output's derivatives with respect to the input.
#include "vek_hysteresis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Computes the output of a hysteresis curve and its first two derivatives with respect to x from
// the two branches of a band curve. The extern functions bundle their arguments into one Call and
// run Value or Slope on it. Value takes the output from the current branch state, writes the zero
// functions and, in event mode, lets NextState choose the state for later evaluations. Slope reads
// that state and, for kind 2, the switch point Value recorded, so at an event the value operation
// has to come first.
constexpr double kEpsilonFloor = 1e-10;
constexpr double kDegenerateWidth = 1e-65;
constexpr double kCoshLimit = 340.0; // cosh² overflows beyond
constexpr double kSinhLimit = 230.0; // sinh/cosh³ overflows beyond

// Slots of the zero-function array. Prepare fills slots 0 to 6 on the first evaluation; slot 7 is
// written only through the centre evaluation.
enum ZeroIndex { kRate = 0, kAboveB = 1, kBelowA = 2, kBranchDifference = 3, kBlendSlope = 4, kSlopeB = 5,
                 kSlopeA = 6, kCenter = 7 };

double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// The records of one evaluation: null zero-function arrays are replaced by local zeros.
struct Call {
    const CurveTable* curve;
    CurveState** curveState;
    HysteresisState& hs;
    RuntimeRecord* record;
    double* z;
    const double* zPrev;
    const HysteresisParameters& P;
    bool eventMode;
    bool initial;
    // In event mode the array being written is also the source of the last values, so a slot has
    // to be read before it is overwritten.
    const double* Source() const { return eventMode ? z : zPrev; }
};

// Every main operation starts so: the first evaluation's state and zero functions, and the ratio caches.
void Prepare(Call& c, double v) {
    if (!c.hs.initialised) {
        const double fill = c.P.kind == 0 ? 0.0 : 1.0;
        std::fill(c.z, c.z + kSlopeA + 1, fill);
        // Kind 0 starts in the holding state. The other kinds have none and start on the side
        // given by the rate, where a rate of exactly 0 counts as falling.
        c.hs.state = c.P.kind == 0 ? 0 : (v > 0 ? 1 : -1);
        c.hs.initialised = 1;
    }
    CurvePrepareBand(c.curve);
}

// Values (and derivatives) of the two branches, A first, B second, before and after the exchanges.
struct Branches {
    double A[3];
    double B[3];
};

// Entries above the requested order stay 0. The branches are still in column order here;
// ApplyExchanges gives A and B their roles.
Branches Evaluate(const Call& c, double x, int orders) {
    Branches b{};
    b.A[0] = BandFirstBranchValue(x, c.curve, c.curveState, c.record);
    b.B[0] = BandSecondBranchValue(x, c.curve, c.curveState, c.record);
    if (orders >= 1) {
        b.A[1] = BandFirstBranchDerivative(x, c.curve, c.curveState, c.record);
        b.B[1] = BandSecondBranchDerivative(x, c.curve, c.curveState, c.record);
    }
    if (orders >= 2) {
        b.A[2] = BandFirstBranchSecondDerivative(x, c.curve, c.curveState, c.record);
        b.B[2] = BandSecondBranchSecondDerivative(x, c.curve, c.curveState, c.record);
    }
    return b;
}

void Exchange(Branches& b) { std::swap(b.A, b.B); }

// The exchanges: by the sign of the branch difference (of this event, or of the last one), by the blending
// kind, by the invert switch.
void ApplyExchanges(const Call& c, Branches& b) {
    // Outside event mode the sign comes from the previous array, so the roles of the branches stay
    // fixed until their crossing has been handled as an event.
    const double s3 = c.eventMode ? c.z[kBranchDifference] : Sign(c.zPrev[kBranchDifference]);
    // In event mode A is the upper branch after this step. Example: A = 2, B = 5 gives -3 and
    // becomes A = 5, B = 2; kind 2 turns that back to A = 2, B = 5, and invert exchanges once
    // more.
    if (s3 < 0) Exchange(b);
    if (c.P.kind == 2) Exchange(b);
    if (c.P.invert) Exchange(b);
}

// The start output's derivative of the given order (1 or 2) by start mode.
double StartSlope(const Call& c, const Branches& b, double x, int order) {
    switch (c.P.initMode) {
    case 0: return b.A[order];
    case 1: return b.B[order];
    case 2:
        return order == 1 ? BandCenterDerivative(x, c.curve, c.curveState, c.record, nullptr)
                          : BandCenterSecondDerivative(x, c.curve, c.curveState, c.record, nullptr);
    default: {
        const bool aSmaller = b.A[0] <= b.B[0];
        // A clamped start value moves with the limit it was clamped to and is constant inside the
        // band. With branches at 2 and 5 and initValue 7 the output is 5, and its slope is that of
        // the upper branch.
        if (c.P.initValue < std::min(b.A[0], b.B[0])) return aSmaller ? b.A[order] : b.B[order];
        if (c.P.initValue > std::max(b.A[0], b.B[0])) return aSmaller ? b.B[order] : b.A[order];
        return 0.0;
    }
    }
}

// The blend of kind 2: f + g·tanh(u) with u = k·(x - x1).
struct Blend {
    double f, g, u;
};
Blend BlendAt(const HysteresisState& hs, double x, double k) {
    const double f = hs.switchFraction;
    // In state 1 g is 1 - f, so the fraction runs from f towards 1 as u grows; in state -1 g is f,
    // so it runs towards 0 as u falls. With f = 0.25, g is 0.75 in state 1 and 0.25 in state -1.
    return Blend{f, hs.state * (0.5 - f) + 0.5, k * (x - hs.switchAbscissa)};
}

// Transition tests: z[i] < 0, or z[i] > 0 when inverted.
bool Below(const Call& c, int i) { return c.P.invert ? c.z[i] > 0 : c.z[i] < 0; }
bool Above(const Call& c, int i) { return c.P.invert ? c.z[i] < 0 : c.z[i] > 0; }

// States 1 and 2 put the output on B, -1 and -2 on A, and 0 holds it. Magnitude 2 means that the
// branch is followed against its usual direction. The negative states mirror the positive ones
// with A and B exchanged.
int32_t NextState(const Call& c, int32_t state, double vEps, double slopeA, double slopeB) {
    const int32_t kind = c.P.kind;
    if (c.P.invert) {
        // Flipping the slopes here lets the comparisons below keep one sign, as Below and Above do
        // for the zero functions.
        slopeA = -slopeA;
        slopeB = -slopeB;
    }
    switch (state) {
    case 0:
        if (Below(c, kBlendSlope)) return vEps > 0 ? 1 : -1;
        // The held value has met B: a falling input then follows B in state 2, any other in state
        // 1.
        if (Below(c, kAboveB)) return vEps < 0 ? 2 : 1;
        if (Below(c, kBelowA)) return vEps <= 0 ? -1 : -2;
        return 0;
    case 1:
        if (c.z[kRate] < 0) {
            if (kind != 0) return -1;
            // The input has turned back on B. If B drops with it, the output can be held inside
            // the band; otherwise B is followed backwards. A negative slope of A is tested first
            // and moves the output to A at once.
            return slopeA < 0 ? -1 : (slopeB > 0 ? 0 : 2);
        }
        return 1;
    case 2:
        if (c.z[kRate] > 0) return 1;
        if (Below(c, kSlopeA)) return -1;
        if (Above(c, kSlopeB)) return 0;
        return 2;
    case -1:
        if (c.z[kRate] > 0) {
            if (kind != 0) return 1;
            return slopeB < 0 ? 1 : (slopeA > 0 ? 0 : -2);
        }
        return -1;
    case -2:
        if (c.z[kRate] < 0) return -1;
        if (Below(c, kSlopeB)) return 1;
        if (Above(c, kSlopeA)) return 0;
        return -2;
    default: return state;
    }
}

template <typename Body>
double WithCall(const CurveTable* curve, CurveState** curveState, HysteresisState* state, RuntimeRecord* record,
                double* zero, const double* previousZero, const HysteresisParameters* parameters, Body body) {
    if (!curve || !curveState || !state || !record || !parameters) return 0.0;
    double localZero[VEK_HYSTERESIS_ZERO_COUNT] = {};
    double localPrevious[VEK_HYSTERESIS_ZERO_COUNT] = {};
    // What lands in the local arrays is dropped on return. Local previous values of 0 have sign 0,
    // so outside event mode they neither shift the rate nor exchange the branches.
    Call c{curve,
           curveState,
           *state,
           record,
           zero ? zero : localZero,
           previousZero ? previousZero : localPrevious,
           *parameters,
           record->eventMode != 0,
           record->initialFlag != 0};
    return body(c);
}

double Value(Call& c, double x, double v, double k) {
    Prepare(c, v);
    const double eps = std::max(c.P.epsilon, kEpsilonFloor);
    const double* src = c.Source();
    // The shift keeps the last direction until the rate passes eps on the other side. With eps =
    // 0.01 and a positive last value, v = -0.005 gives 0.005 and no reversal, while v = -0.02
    // gives -0.01 and reverses.
    const double vEps = v + Sign(src[kRate]) * eps;
    Branches b = Evaluate(c, x, 0);

    double output = 0.0;
    if (c.initial) {
        switch (c.P.initMode) {
        case 0: output = b.A[0]; break;
        case 1: output = b.B[0]; break;
        case 2: output = BandCenterValue(x, c.curve, c.curveState, c.record, &c.z[kCenter]); break;
        default: output = std::clamp(c.P.initValue, std::min(b.A[0], b.B[0]), std::max(b.A[0], b.B[0]));
        }
    }
    double w = std::fabs(b.A[0] - b.B[0]);
    // Branches that merely cross at x have zero width but different slopes; adding the slope
    // difference keeps such a point from counting as a degenerate band.
    if (w <= kDegenerateWidth)
        w += std::fabs(BandFirstBranchDerivative(x, c.curve, c.curveState, c.record) -
                       BandSecondBranchDerivative(x, c.curve, c.curveState, c.record));
    // Stored before the exchanges, since ApplyExchanges reads this slot in event mode and needs
    // the difference in column order.
    c.z[kBranchDifference] = b.A[0] - b.B[0];

    // Only kind 0 decides its transitions by slopes. They are loaded before the exchanges so that
    // each slope moves together with its value.
    if (c.P.kind == 0) {
        b.A[1] = BandFirstBranchDerivative(x, c.curve, c.curveState, c.record);
        b.B[1] = BandSecondBranchDerivative(x, c.curve, c.curveState, c.record);
    }
    ApplyExchanges(c, b);
    const double A = b.A[0], B = b.B[0], slopeA = b.A[1], slopeB = b.B[1];

    // The output and the zero functions belong to the state before the transition; a new state
    // first shapes the output of the next evaluation.
    const int32_t before = c.hs.state;
    if (!c.initial) {
        if (c.P.kind == 2) {
            // Called for its zero function; the centre value itself is not needed here.
            BandCenterValue(x, c.curve, c.curveState, c.record, &c.z[kCenter]);
            const Blend blend = BlendAt(c.hs, x, k);
            output = B + (A - B) * (blend.f + blend.g * std::tanh(blend.u));
        } else {
            output = before >= 1 ? B : (before <= -1 ? A : c.hs.heldValue);
        }
    }
    c.hs.lastOutput = output;

    if (before == 0) {
        // Blends the two slopes by direction: a rising input weights B, a falling one A. At vEps =
        // eps, t is about 0.482, so B weighs 0.982 and A 0.018.
        const double t = 0.5 * std::tanh(2 * vEps / eps);
        c.z[kAboveB] = output - B;
        c.z[kBelowA] = A - output;
        c.z[kBlendSlope] = (0.5 - t) * slopeA + (0.5 + t) * slopeB;
    } else {
        c.z[kRate] = vEps;
    }
    if (before == 2 || before == -2) {
        c.z[kSlopeB] = slopeB;
        c.z[kSlopeA] = slopeA;
    }
    if (w <= kDegenerateWidth) c.z[kRate] = src[kRate];
    // Between events the state must not move, or the integrator would see a jump inside a step.
    if (!c.eventMode) return output;

    c.hs.state = NextState(c, before, vEps, slopeA, slopeB);
    const bool reversed = (before == 1 || before == -1) && c.hs.state == -before;
    // The start counts as a switch as well, so that the blend sets out from the start output.
    if (c.P.kind == 2 && (reversed || c.initial)) {
        c.hs.switchAbscissa = x;
        const double D = A - B, r = output - B;
        // Without a usable position between the branches the fraction is set to the target's end,
        // which makes g zero and puts the output on that branch. Otherwise A = 2, B = 5 and output
        // 4.25 give -0.75 / -3 = 0.25, and the blend resumes at 4.25 because tanh is 0 at the
        // switch point.
        if (D == 0 || std::fabs(r) > std::fabs(D) || D * r < 0) c.hs.switchFraction = c.hs.state == 1 ? 1.0 : 0.0;
        else c.hs.switchFraction = r / D;
    }
    return output;
}

// First (order 1) or second (order 2) derivative of the output with respect to x; no state changes.
double Slope(Call& c, double x, double v, double k, int order) {
    Prepare(c, v);
    Branches b = Evaluate(c, x, order);
    if (c.initial) return StartSlope(c, b, x, order);
    ApplyExchanges(c, b);
    const int32_t state = c.hs.state;
    // In state 0 the output is held, so both derivatives are 0.
    if (c.P.kind != 2) return state >= 1 ? b.B[order] : (state <= -1 ? b.A[order] : 0.0);

    const Blend blend = BlendAt(c.hs, x, k);
    const double s = blend.f + blend.g * std::tanh(blend.u);
    const double dA = b.A[0] - b.B[0], dA1 = b.A[1] - b.B[1];
    const double au = std::fabs(blend.u);
    if (order == 1) {
        double result = b.B[1] + dA1 * s;
        // Product rule on B + (A - B)·s, where the derivative of tanh(u) is k / cosh²(u). Beyond
        // the limit the term is too small to matter and is left out.
        if (au < kCoshLimit) result += dA * blend.g * k / (std::cosh(blend.u) * std::cosh(blend.u));
        return result;
    }
    BandCenterValue(x, c.curve, c.curveState, c.record, nullptr);
    BandCenterDerivative(x, c.curve, c.curveState, c.record, nullptr);
    BandCenterSecondDerivative(x, c.curve, c.curveState, c.record, nullptr);
    double result = b.B[2] + (b.A[2] - b.B[2]) * s;
    // May become infinite for very large u; the two limits below keep such a value out of the
    // result.
    const double ch = std::cosh(blend.u);
    if (au < kCoshLimit) result += 2 * dA1 * blend.g * k / (ch * ch);
    if (au < kSinhLimit) result -= 2 * dA * blend.g * k * k * std::sinh(blend.u) / (ch * ch * ch);
    return result;
}

} // namespace

extern "C" {

double HysteresisValue(const CurveTable* curve, CurveState** curveState, HysteresisState* state,
                       RuntimeRecord* record, double* zero, const double* previousZero, double x, double v,
                       double sharpness, const HysteresisParameters* parameters) {
    return WithCall(curve, curveState, state, record, zero, previousZero, parameters,
                    [&](Call& c) { return Value(c, x, v, sharpness); });
}

double HysteresisDerivative(const CurveTable* curve, CurveState** curveState, HysteresisState* state,
                            RuntimeRecord* record, double* zero, const double* previousZero, double x, double v,
                            double sharpness, const HysteresisParameters* parameters) {
    return WithCall(curve, curveState, state, record, zero, previousZero, parameters,
                    [&](Call& c) { return Slope(c, x, v, sharpness, 1); });
}

double HysteresisSecondDerivative(const CurveTable* curve, CurveState** curveState, HysteresisState* state,
                                  RuntimeRecord* record, double* zero, const double* previousZero, double x,
                                  double v, double sharpness, const HysteresisParameters* parameters) {
    return WithCall(curve, curveState, state, record, zero, previousZero, parameters,
                    [&](Call& c) { return Slope(c, x, v, sharpness, 2); });
}

} // extern "C"
