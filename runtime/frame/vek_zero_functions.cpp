// Zero functions of relations with hysteresis, their signs, and the discrete values of the event iteration.
#include "vek_zero_functions.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "vek_solver_instance.h"
#include "vek_string_store.h"

namespace {

constexpr size_t kTraceTextCapacity = 255; // 254 characters and the terminator

// NaN fails both comparisons and so gives 0, the same as an exact zero.
int32_t SignOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// Relation kinds by the relation code of the model's table (codes above 5 stay 0).
constexpr int32_t kKindByCode[] = {-2, -1, 2, 1, 0, 0};
// Lies outside the values of kKindByCode, so no relation code can produce it; ZeroCrossingsChanged
// and MoveEvaluatedToActive test for it.
constexpr int32_t kKindNoEvent = 3;

bool Active(const ModelContext* sd, int32_t i) { return sd->zeroActive.raw[i] != 0; }

// The mixed tolerance of a discrete real: relative factor relTol, offset absTol.
bool RealMoved(double v, double p, double absTol, double relTol) {
    // With relTol 1e-3 and absTol 1e-6, v = 100 allows a difference of 0.100001: p = 100.05 has
    // not moved, p = 100.2 has. The factor applies to the current value v, not to p. A NaN on
    // either side makes the second comparison false and counts as not moved.
    return v != p && fabs(p - v) > fabs(v) * relTol + absTol;
}

// A null pointer compares equal to an empty string.
bool StringsDiffer(const char* a, const char* b) { return strcmp(a ? a : "", b ? b : "") != 0; }

void PushTrace(ModelContext* sd, const char* text) { MessageRingAddWarning(text, &sd->runtime); }

// offset multiplied n times by the integer factor, one multiplication at a time (the rounding of the
// repeated product is kept). Once the product is zero, infinite or not a number, or the factor is ±1, further
// multiplications can only flip its sign: that is done at once, so a huge count (a damaged restored state)
// costs at most the few thousand multiplications that reach such a value.
double Adapted(double offset, int32_t factor, int64_t n) {
    // A count of zero or less returns the offset unchanged; offset 0.001 with factor 2 and n = 3
    // gives 0.008.
    for (; n > 0; --n) {
        if (factor == 1 || factor == -1 || offset == 0.0 || !std::isfinite(offset)) {
            // n still includes the current multiplication, so an odd remainder means one net sign
            // flip.
            if (factor < 0 && n % 2 == 1) offset = -offset;
            break;
        }
        offset *= factor;
    }
    return offset;
}

} // namespace

extern "C" {

int32_t RelationKindOf(const ZeroFunctionInfo* info) {
    if (info->eventFlag == 0) return kKindNoEvent;
    const int32_t code = info->relationCode;
    return code >= 0 && code <= 5 ? kKindByCode[code] : 0;
}

// With a nonzero offset, a value of exactly zero keeps the pre sign, so touching the threshold is
// no crossing. Without an offset, the relation kind decides which side zero belongs to. NaN also
// ends at the pre sign, because it differs from 0.0 but is neither above nor below it.
int32_t ZeroSign(const ModelContext* sd, int32_t i) {
    const double value = sd->zeroValues.raw[i];
    if (sd->hysteresisEpsilon[i] != 0.0 || value != 0.0) {
        if (value > 0.0) return 1;
        if (value < 0.0) return -1;
        return sd->zeroSignsPre[i];
    }
    switch (sd->relationKinds[i]) {
    case 1:
    case -2: return 1;
    case 2:
    case -1: return -1;
    default: return 0;
    }
}

// The offset points to the side of the pre sign, so a relation must overshoot before its sign
// flips: with epsilon 0.01 and pre sign 1, the value a - b + 0.01 turns negative only once a - b
// is below -0.01. A pre sign of 0 takes the side that ZeroSign picks for that kind at an exact
// zero. Kinds 0 and 3 get no direction.
void HysteresisEpsilon(ModelContext* sd, int32_t i) {
    const SimulationSettings& settings = *sd->settings;
    if (settings.hysteresis == 0 || sd->hysteresisActive == 0) {
        sd->hysteresisEpsilon[i] = 0.0;
        return;
    }
    const int32_t pre = sd->zeroSignsPre[i];
    double direction = 0.0;
    switch (sd->relationKinds[i]) {
    case -2:
    case 1: direction = pre >= 0 ? 1.0 : -1.0; break;
    case -1:
    case 2: direction = pre > 0 ? 1.0 : -1.0; break;
    default: break;
    }
    double offset = direction * settings.epsilon;
    // Growth starts once the crossing count exceeds the threshold: count 8, threshold 5 and factor
    // 10 enlarge the offset 1000 times. The cast to 64 bits keeps the subtraction from
    // overflowing.
    if (sd->runtime.eventMode)
        offset = Adapted(offset, settings.adaptFactor, static_cast<int64_t>(sd->crossingCounts[i]) - settings.adaptThreshold);
    // Uses the operands stored by the last SetZeroFunction; the lower bound of 1 keeps small
    // operands from shrinking the offset.
    if (settings.scaleEpsilon)
        offset *= std::max({1.0, fabs(sd->relationLeft[i]), fabs(sd->relationRight[i])});
    sd->hysteresisEpsilon[i] = offset;
}

void SetZeroFunction(double a, double b, int32_t index, ModelContext* sd) {
    if (index < 0 || index >= sd->size.zeroFunctions) return;
    // An inactive function has no usable pre sign, so it is taken from the operands themselves. It
    // must be set before HysteresisEpsilon, which derives the direction from it.
    if (sd->zeroActive.raw[index] == 0) {
        sd->zeroSignsPre[index] = SignOf(a - b);
        HysteresisEpsilon(sd, index);
    }
    sd->zeroValues.raw[index] = a - b + sd->hysteresisEpsilon[index];
    // ZeroSign reads the value and offset just stored, so this has to follow the assignment above.
    sd->zeroSigns[index] = ZeroSign(sd, index);
    sd->relationLeft[index] = a;
    sd->relationRight[index] = b;
}

// The offset follows the new pre sign, but zeroValues keeps the old offset until the next
// SetZeroFunction.
void UpdateZeroFunctionPre(ModelContext* sd, int32_t index) {
    if (index < 0 || index >= sd->size.zeroFunctions) return;
    sd->zeroSignsPre[index] = sd->zeroSigns[index];
    HysteresisEpsilon(sd, index);
}

void UpdateHysteresis(ModelContext* sd) {
    for (int32_t i = 0; i < sd->size.zeroFunctions; ++i) HysteresisEpsilon(sd, i);
}

void ResetCrossingCounts(ModelContext* sd) {
    const int32_t n = sd->size.zeroFunctions;
    // The counts are cleared first, because in event mode the offsets computed below depend on
    // them.
    std::fill_n(sd->crossingCounts, n, 0);
    if (sd->settings->hysteresis && sd->hysteresisActive)
        UpdateHysteresis(sd);
    else
        std::fill_n(sd->hysteresisEpsilon, n, 0.0);
}

// Stops at the first difference, leaving later signs not refreshed. Unlike ZeroCrossingsChanged,
// it also considers kind 3 and changes neither counts nor pre signs.
int32_t ZeroSignChanged(ModelContext* sd) {
    for (int32_t i = 0; i < sd->size.zeroFunctions; ++i) {
        if (!Active(sd, i)) continue;
        sd->zeroSigns[i] = ZeroSign(sd, i);
        if (sd->zeroSigns[i] != sd->zeroSignsPre[i]) return 1;
    }
    return 0;
}

int32_t ZeroCrossingsChanged(ModelContext* sd) {
    const int32_t n = sd->size.zeroFunctions;
    int32_t crossed = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!Active(sd, i)) continue;
        sd->zeroSigns[i] = ZeroSign(sd, i);
        if (sd->relationKinds[i] != kKindNoEvent && sd->zeroSigns[i] != sd->zeroSignsPre[i]) {
            ++sd->crossingCounts[i];
            crossed = 1;
            // At most one crossing is counted per call, that of the lowest index.
            break;
        }
    }
    // Accepts the new signs of all active functions, including those after the break, so the same
    // crossing is not reported again.
    SyncZeroSigns(sd);
    return crossed;
}

// Offsets are not recomputed here, although they depend on the pre signs; UpdateHysteresis does
// that.
void SyncZeroSigns(ModelContext* sd) {
    for (int32_t i = 0; i < sd->size.zeroFunctions; ++i) {
        if (!Active(sd, i)) continue;
        sd->zeroSigns[i] = ZeroSign(sd, i);
        sd->zeroSignsPre[i] = sd->zeroSigns[i];
    }
}

void MoveEvaluatedToActive(ModelContext* sd) {
    for (int32_t i = 0; i < sd->size.zeroFunctions; ++i) {
        // Kind 3 keeps its active flag whether or not it was evaluated.
        if (sd->relationKinds[i] != kKindNoEvent) sd->zeroActive.raw[i] = sd->zeroEvaluated.raw[i];
        sd->zeroEvaluated.raw[i] = 0;
    }
}

void ClearZeroEvaluated(ModelContext* sd) { std::fill_n(sd->zeroEvaluated.raw, sd->size.zeroFunctions, uint8_t{0}); }

void ResetZeroFunctions(ModelContext* sd) {
    const int32_t n = sd->size.zeroFunctions;
    std::fill_n(sd->zeroValues.raw, n, 0.0);
    std::fill_n(sd->zeroValuesSaved, n, 0.0);
    std::fill_n(sd->hysteresisEpsilon, n, 0.0);
    std::fill_n(sd->zeroSigns, n, 0);
    std::fill_n(sd->zeroSignsPre, n, 0);
    std::fill_n(sd->crossingCounts, n, 0);
    // Being active, a function skips the pre sign initialisation in SetZeroFunction and starts
    // from pre sign 0.
    std::fill_n(sd->zeroActive.raw, n, uint8_t{1});
    std::fill_n(sd->zeroEvaluated.raw, n, uint8_t{0});
}

// Integers must match exactly, while reals have the tolerance of RealMoved.
int32_t DiscreteChanged(const ModelContext* sd, double absTol, double relTol) {
    if (!sd) return 0;
    for (int32_t i = 0; i < sd->size.discreteReals; ++i)
        if (RealMoved(sd->discreteReals[i], sd->discreteRealsPre[i], absTol, relTol)) return 1;
    for (int32_t i = 0; i < sd->size.discreteInts; ++i)
        if (sd->discreteInts.raw[i] != sd->discreteIntsPre.raw[i]) return 1;
    for (int32_t i = 0; i < sd->size.discreteStrings; ++i)
        if (StringsDiffer(sd->discreteStrings[i], sd->discreteStringsPre[i])) return 1;
    return 0;
}

void CopyDiscreteRealsToPre(ModelContext* sd) {
    if (sd) CopyRealValues(sd->discreteReals, sd->discreteRealsPre, sd->size.discreteReals);
}

void CopyDiscreteToPre(ModelContext* sd) {
    if (!sd) return;
    std::copy_n(sd->discreteInts.raw, sd->size.discreteInts, sd->discreteIntsPre.raw);
    CopyDiscreteRealsToPre(sd);
    for (int32_t i = 0; i < sd->size.discreteStrings; ++i)
        vek::StoreString(sd->stringPools, sd->discreteStringsPre[i], sd->discreteStringsPreCapacity[i],
                         sd->discreteStrings[i]);
}

// Each source must hold as many entries as the model has discrete values of that type; the pre
// values stay untouched.
void RestoreDiscreteFromPre(ModelContext* sd, const int32_t* ints, const double* reals, char* const* strings) {
    if (!sd) return;
    std::copy_n(ints, sd->size.discreteInts, sd->discreteInts.raw);
    CopyRealValues(reals, sd->discreteReals, sd->size.discreteReals);
    for (int32_t i = 0; i < sd->size.discreteStrings; ++i)
        vek::StoreString(sd->stringPools, sd->discreteStrings[i], sd->discreteStringsCapacity[i], strings[i]);
}

// The destination must not start inside the source range, as std::copy_n requires.
void CopyRealValues(const double* source, double* destination, int32_t n) {
    if (n > 0) std::copy_n(source, n, destination);
}

// Both arrays use the same index and last is excluded: first 2 and last 5 copy elements 2, 3 and
// 4.
void CopyRealRange(const double* source, double* destination, int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) destination[i] = source[i];
}

// Applies the same tests as DiscreteChanged to integers and reals; strings are not listed.
void EventPassTrace(ModelContext* sd, int32_t pass, double absTol, double relTol) {
    char text[kTraceTextCapacity];
    for (int32_t i = 0; i < sd->size.discreteInts; ++i) {
        if (sd->discreteInts.raw[i] == sd->discreteIntsPre.raw[i]) continue;
        snprintf(text, sizeof text, "Event step %d: z_int[%lu] = %d\tpre(z_int) = %d\n", pass,
                 static_cast<unsigned long>(i), sd->discreteInts.raw[i], sd->discreteIntsPre.raw[i]);
        PushTrace(sd, text);
    }
    for (int32_t i = 0; i < sd->size.discreteReals; ++i) {
        if (!RealMoved(sd->discreteReals[i], sd->discreteRealsPre[i], absTol, relTol)) continue;
        // Fixed notation of a huge real can need over 300 characters; snprintf then cuts the text
        // to the buffer and still terminates it.
        snprintf(text, sizeof text, "Event step %d: z_real[%lu] = %.15f\tpre(z_real) = %.15f\n", pass,
                 static_cast<unsigned long>(i), sd->discreteReals[i], sd->discreteRealsPre[i]);
        PushTrace(sd, text);
    }
}

} // extern "C"
