// Event-iteration helpers: traces of what changed in a pass, sign bookkeeping of zero functions and copies
// through the pointer tables of the models' code.
#include "vek_event_services.h"

#include <math.h>
#include <stdio.h>

#include "vek_runtime_record.h"

namespace {

// Compares event-iteration values and zero-function signs with their previous ones and moves
// doubles through pointer tables. Signs are kept as -1, 0 or 1 in arrays the caller owns; nothing
// is remembered here between calls. StoreSigns sets the reference that later sign comparisons
// read.
constexpr size_t kTraceCapacity = 255; // 254 characters and the terminator

// Both zeros and NaN give 0, since neither comparison holds for them.
double SignOf(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

} // namespace

extern "C" {

// A null array skips its own section only; a null sd skips everything. A NaN real differs even
// from itself, so it is reported on every call.
void EventIterationTrace(const int32_t* ints, const int32_t* preInts, const double* reals, const double* preReals,
                         ModelContext* sd, int32_t nInts, int32_t nReals, const double* values,
                         const double* storedSigns, int32_t nSigns) {
    if (!sd) return;
    for (int32_t i = 0; ints && preInts && i < nInts; ++i)
        if (ints[i] != preInts[i])
            RingWarning<kTraceCapacity>(&sd->runtime, "Event Iteration: z_int[%d] = %d\tpre(z_int) = %d\n", i, ints[i],
                                        preInts[i]);
    for (int32_t i = 0; reals && preReals && i < nReals; ++i)
        if (reals[i] != preReals[i])
            RingWarning<kTraceCapacity>(&sd->runtime, "Event Iteration: z_real[%d] = %.15f\tpre(z_real) = %.15f\n", i,
                                        reals[i], preReals[i]);
    for (int32_t i = 0; values && storedSigns && i < nSigns; ++i)
        if (SignOf(values[i]) != storedSigns[i])
            RingWarning<kTraceCapacity>(&sd->runtime, "Event Iteration: sign(zf[%d]) = %g\tsign(old_zf) = %g\n", i,
                                        SignOf(values[i]), storedSigns[i]);
}

int32_t SignsDifferOnly(const double* values, const double* signs, int32_t n) {
    // Reaching exactly zero counts as a change: value 0 against stored sign 1 returns 1. An empty
    // range returns 0.
    for (int32_t i = 0; i < n; ++i)
        if (SignOf(values[i]) != signs[i]) return 1;
    return 0;
}

void StoreSigns(const double* values, double* signs, int32_t n) {
    for (int32_t i = 0; i < n; ++i) signs[i] = SignOf(values[i]);
}

int32_t SignsDiffer(const double* values, double* signs, int32_t n) {
    // Compare before storing: once the signs are overwritten, the difference can no longer be
    // seen.
    const int32_t differ = SignsDifferOnly(values, signs, n);
    StoreSigns(values, signs, n);
    return differ;
}

int32_t ValueChanged(double value, double pre, double factor, double offset) {
    // With pre 100, factor 0.01 and offset 0.5 the threshold is 1.5: 101.5 gives 0, 102 gives 1. A
    // NaN on either side gives 0.
    return value != pre && fabs(value - pre) > fabs(pre * factor) + offset ? 1 : 0;
}

void GatherValues(const double* const* pointers, double* destination, int32_t first, int32_t last) {
    // The same index serves both arrays: first 2, last 4 fills destination[2] and destination[3],
    // not its start.
    for (int32_t i = first; i < last; ++i) destination[i] = *pointers[i];
}

void ScatterValues(const double* source, double* const* pointers, int32_t first, int32_t last) {
    // If two entries point to one variable, the higher index wins.
    for (int32_t i = first; i < last; ++i) *pointers[i] = source[i];
}

void CopyThroughPointers(const double* const* sources, double* const* destinations, int32_t first, int32_t last) {
    // Copies one at a time in ascending order, so a source that is also an earlier destination
    // yields its new value.
    for (int32_t i = first; i < last; ++i) *destinations[i] = *sources[i];
}

} // extern "C"
